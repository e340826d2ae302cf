import { describe, expect, it } from "vitest";
import { NOTIFICATION_KINDS, type AppNotification } from "../bridge/records";
import { listedNotifications, notificationTarget, readNotification } from "./notifications";

const payload = (over: Record<string, unknown> = {}) =>
  ({ id: "ntf-1", kind: "operation-failed", title: "T", body: "B", createdAt: "2026-01-01T00:00:00Z", read: false, ...over });

describe("notification payloads", () => {
  it.each(NOTIFICATION_KINDS)("reads a payload of the kind %s", (kind) => {
    expect(readNotification(payload({ kind }))?.kind).toBe(kind);
  });

  it.each<[string, unknown]>([
    ["an unknown kind", payload({ kind: "agent-waiting" })],
    ["no title", payload({ title: undefined })],
    ["a read flag that is text", payload({ read: "false" })],
    ["not an object", "ntf-1"],
  ])("refuses %s", (_name, given) => expect(readNotification(given)).toBeNull());

  it("keeps the repository and a whole action, and drops half an action", () => {
    expect(readNotification(payload({ repositoryId: "r-1", action: { label: "Open", command: "nav:work:" } })))
      .toMatchObject({ repositoryId: "r-1", action: { label: "Open", command: "nav:work:" } });
    expect(readNotification(payload({ action: { label: "Open" } }))).not.toHaveProperty("action");
  });
});

describe("the notification list", () => {
  const n = (id: string, createdAt: string, read = false, over: Partial<AppNotification> = {}) =>
    readNotification(payload({ id, createdAt, read, ...over }))!;

  it("lists the unread first, then the newest first; read here counts as read", () => {
    const list = [n("a", "2026-01-01T00:00:00Z"), n("b", "2026-01-03T00:00:00Z", true), n("c", "2026-01-02T00:00:00Z"),
      n("d", "2026-01-04T00:00:00Z")];
    expect(listedNotifications(list, new Set()).map((x) => x.id)).toEqual(["d", "c", "a", "b"]);
    expect(listedNotifications(list, new Set(["d"])).map((x) => x.id)).toEqual(["c", "a", "d", "b"]);
  });

  it.each<[string, string | undefined, string | undefined, ReturnType<typeof notificationTarget>]>([
    ["work of a named repository", "nav:work:r-2", "r-1", { mode: "work", repoId: "r-2" }],
    ["doctor of its own repository", "nav:doctor:", "r-1", { mode: "doctor", repoId: "r-1" }],
    ["another command", "open:https://example.test", "r-1", null],
    ["no action", undefined, "r-1", null],
  ])("an action to %s", (_name, command, repositoryId, expected) => {
    const action = command === undefined ? undefined : { label: "Go", command };
    expect(notificationTarget(n("x", "2026-01-01T00:00:00Z", false, { repositoryId, action }))).toEqual(expected);
  });
});
