// The notification list's rules, apart from its drawing: which payloads are notifications, the
// order they are listed in, and where an action goes.
import { NOTIFICATION_KINDS, type AppNotification } from "../bridge/records";

const text = (value: unknown): value is string => typeof value === "string";

// A payload of the "notification" event, or null when it is not one.
export function readNotification(payload: unknown): AppNotification | null {
  if (typeof payload !== "object" || payload === null) return null;
  const p = payload as Record<string, unknown>;
  if (!text(p.id) || !text(p.title) || !text(p.body) || !text(p.createdAt) || typeof p.read !== "boolean") return null;
  if (!NOTIFICATION_KINDS.includes(p.kind as AppNotification["kind"])) return null;
  const action = p.action as Record<string, unknown> | undefined;
  return {
    id: p.id, kind: p.kind as AppNotification["kind"], title: p.title, body: p.body, createdAt: p.createdAt, read: p.read,
    ...(text(p.repositoryId) ? { repositoryId: p.repositoryId } : {}),
    ...(action && text(action.label) && text(action.command) ? { action: { label: action.label, command: action.command } } : {}),
  };
}

// Unread first, then newest first.
export function listedNotifications(list: readonly AppNotification[], readHere: ReadonlySet<string>): AppNotification[] {
  const unread = (n: AppNotification) => !n.read && !readHere.has(n.id);
  return [...list].sort((a, b) => Number(unread(b)) - Number(unread(a)) || Date.parse(b.createdAt) - Date.parse(a.createdAt));
}

// The mode and repository an action opens: "nav:work:<id>" or "nav:doctor:<id>", an empty id
// meaning the notification's own repository; null for any other action.
export function notificationTarget(notification: AppNotification): { mode: "work" | "doctor"; repoId: string | undefined } | null {
  const command = notification.action?.command ?? "";
  for (const mode of ["work", "doctor"] as const) {
    const prefix = `nav:${mode}:`;
    if (command.startsWith(prefix)) return { mode, repoId: command.slice(prefix.length) || notification.repositoryId };
  }
  return null;
}
