// The notification button and its popover. The list is empty in this version: no command
// feeds it yet.
import { Bell, BellDot } from "lucide-react";
import { useState } from "react";
import { useAppData } from "../stores";
import { Button } from "../kit/elements/Button";
import { PopoverPanel, PopoverRoot, PopoverTrigger } from "../kit/primitives/Popover";
import { useText } from "../kit/TextLookup";

export function NotificationCentre() {
  const t = useText();
  const notifications = useAppData((s) => s.notifications);
  const [read, setRead] = useState(false);
  const unread = read ? 0 : notifications.length;
  const label = unread > 0 ? `${t("shell.notifications")} (${unread})` : t("shell.notifications");
  return (
    <PopoverRoot>
      <PopoverTrigger asChild>
        <Button variant="ghost" size="iconSm" aria-label={label}>
          {unread > 0 ? <BellDot aria-hidden="true" className="vnt-icon-sm" /> : <Bell aria-hidden="true" className="vnt-icon-sm" />}
          {unread > 0 && <span className="vnt-bell-badge" aria-hidden="true">{unread}</span>}
        </Button>
      </PopoverTrigger>
      <PopoverPanel aria-label={t("notifications.title")}>
        <div className="vnt-notifications-head">
          <h2 className="vnt-notifications-title">{t("notifications.title")}</h2>
          <Button size="xs" variant="ghost" disabled={unread === 0} onClick={() => setRead(true)}>{t("notifications.markAllRead")}</Button>
        </div>
        {notifications.length === 0 && <p className="vnt-notifications-empty">{t("notifications.empty")}</p>}
      </PopoverPanel>
    </PopoverRoot>
  );
}
