// The notification button and its popover: what the core told the person, unread first, each
// with its kind, its text, when it came and, for a way into the work or doctor mode, its action.
import { Archive, Bell, BellDot, CircleX, Download, GitMerge, HeartPulse, LoaderCircle, type LucideIcon } from "lucide-react";
import { useMemo, useState } from "react";
import type { AppNotification, NotificationKind } from "../bridge/records";
import { navigationStore, useAppData } from "../stores";
import { formatRelativeTime } from "../text";
import { Button } from "../kit/elements/Button";
import { PopoverPanel, PopoverRoot, PopoverTrigger } from "../kit/primitives/Popover";
import { useText } from "../kit/TextLookup";
import { listedNotifications, notificationTarget } from "./notifications";

const KIND_ICONS: Partial<Record<NotificationKind, LucideIcon>> = {
  "operation-in-progress": LoaderCircle, "operation-failed": CircleX, "conflict-requires-input": GitMerge,
  "repo-health-changed": HeartPulse, "update-available": Download, "recovery-retention-expiring": Archive,
};

export function NotificationCentre() {
  const t = useText();
  const notifications = useAppData((s) => s.notifications);
  const readError = useAppData((s) => s.notificationsRead.error);
  const [open, setOpen] = useState(false);
  // Marked read in this popover only: the core keeps no read state of its own.
  const [readHere, setReadHere] = useState<ReadonlySet<string>>(new Set());
  const listed = useMemo(() => listedNotifications(notifications, readHere), [notifications, readHere]);
  const unread = listed.filter((n) => !n.read && !readHere.has(n.id)).length;
  const label = unread > 0 ? `${t("shell.notifications")} (${unread})` : t("shell.notifications");
  const markRead = (ids: readonly string[]) => setReadHere((held) => new Set([...held, ...ids]));
  const act = (notification: AppNotification) => {
    const target = notificationTarget(notification);
    if (!target) return;
    markRead([notification.id]);
    navigationStore.getState().navigate({ mode: target.mode, repoId: target.repoId });
    setOpen(false);
  };
  return (
    <PopoverRoot open={open} onOpenChange={setOpen}>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="iconSm" aria-label={label}>
          {unread > 0 ? <BellDot aria-hidden="true" className="vnt-icon-sm" /> : <Bell aria-hidden="true" className="vnt-icon-sm" />}
          {unread > 0 && <span className="vnt-bell-badge" aria-hidden="true">{unread}</span>}
        </Button>
      </PopoverTrigger>
      <PopoverPanel aria-label={t("notifications.title")}>
        <div className="vnt-notifications-head">
          <h2 className="vnt-notifications-title">{t("notifications.title")}</h2>
          <Button size="xs" variant="ghost" disabled={unread === 0} onClick={() => markRead(listed.map((n) => n.id))}>
            {t("notifications.markAllRead")}</Button>
        </div>
        {readError && <p className="vnt-field-error" role="alert">{readError}</p>}
        {listed.length === 0 && !readError && <p className="vnt-notifications-empty">{t("notifications.empty")}</p>}
        {listed.length > 0 && (
          <ul className="vnt-notifications-list" aria-label={t("notifications.title")}>
            {listed.map((notification) => {
              const Icon = KIND_ICONS[notification.kind] ?? Bell;
              const unreadRow = !notification.read && !readHere.has(notification.id);
              const target = notificationTarget(notification);
              return (
                <li key={notification.id} className="vnt-notification-row" data-kind={notification.kind}>
                  <Icon aria-hidden="true" className="vnt-icon-sm vnt-notification-icon" />
                  <div className="vnt-notification-text">
                    <p className="vnt-notification-title">
                      {notification.title}
                      {unreadRow && <span className="vnt-notification-unread" role="img" aria-label={t("notifications.unread")} />}
                    </p>
                    <p className="vnt-notification-body">{notification.body}</p>
                    <p className="vnt-notification-meta">
                      <time dateTime={notification.createdAt}>{formatRelativeTime(notification.createdAt, t)}</time>
                      {target && notification.action && (
                        <Button size="xs" variant="outline" onClick={() => act(notification)}>{notification.action.label}</Button>
                      )}
                    </p>
                  </div>
                </li>
              );
            })}
          </ul>
        )}
      </PopoverPanel>
    </PopoverRoot>
  );
}
