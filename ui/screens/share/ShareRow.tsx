// One full share in the list: a button with its name, status badge and a line of branch,
// recipients and creation time; its actions open from the "…" button, a right click, the
// context-menu key or Shift+F10, and closing gives the focus back to the row.
import { MoreHorizontal } from "lucide-react";
import { useRef, useState, type KeyboardEvent } from "react";
import type { Share } from "../../bridge/records";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Badge } from "../../kit/elements/Badge";
import { MenuContent, MenuItem, MenuRoot, MenuTrigger } from "../../kit/primitives/Menu";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatDateTime } from "../../text";
import { isRetired, rowActions, shareRowLine, shareStatusLabel, shareStatusTone, type RowAction } from "./list";

export const SHARE_ROW_HEIGHT = 58;

export const opensMenu = (event: KeyboardEvent) => event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);

const ACTION_KEYS: Readonly<Record<Exclude<RowAction, "toggleHidden">, string>> = {
  open: "share.rowOpen", quickShare: "share.rowQuickShare", copyCloneUrl: "share.rowCopyCloneUrl", revoke: "share.rowRevoke",
  remove: "share.rowRemove",
};

export interface ShareRowProps {
  share: Share;
  selected: boolean;
  current: boolean;
  hidden: boolean;
  // Actions whose screen is not in this version yet.
  unavailable: ReadonlySet<RowAction>;
  onAction(action: RowAction): void;
}

export function ShareRow({ share, selected, current, hidden, unavailable, onAction }: ShareRowProps) {
  const t = useText();
  const row = useRef<HTMLButtonElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const reason = t(NOT_AVAILABLE_KEY);
  const label = (action: RowAction) => action === "toggleHidden" ? t(hidden ? "share.restoreRetired" : "share.removeRetired") : t(ACTION_KEYS[action]);
  const actionsLabel = t("share.rowActions", { name: share.name });
  const button = (
    <button type="button" className="vnt-share-row-menu" aria-label={actionsLabel} aria-haspopup="menu" tabIndex={current ? 0 : -1}
      onClick={() => { if (!menuOpen) setMenuOpen(true); }}>
      <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
    </button>
  );
  return (
    <div className={cx("vnt-share-row", selected && "vnt-share-row-selected", isRetired(share) && "vnt-share-row-retired")}
      onContextMenu={(event) => { event.preventDefault(); setMenuOpen(true); }}>
      <button ref={row} type="button" className="vnt-share-row-main" data-row-focus aria-current={selected || undefined}
        onClick={() => onAction("open")}
        onKeyDown={(event) => { if (opensMenu(event)) { event.preventDefault(); event.stopPropagation(); setMenuOpen(true); } }}>
        <span className="vnt-share-row-head">
          <span className="vnt-share-row-name">{share.name}</span>
          <Badge tone={shareStatusTone(share.status, share.sync)}>{shareStatusLabel(share.status, share.statusDetail, share.sync, t)}</Badge>
        </span>
        <span className="vnt-share-row-line">{shareRowLine(share, t, formatDateTime)}</span>
      </button>
      {!menuOpen ? button : (
        <MenuRoot open onOpenChange={setMenuOpen} modal>
          <MenuTrigger asChild>{button}</MenuTrigger>
          <MenuContent align="end" aria-label={actionsLabel}
            onCloseAutoFocus={(event) => { event.preventDefault(); row.current?.focus(); }}>
            {rowActions(share).map((action) => (
              <MenuItem key={action} disabled={unavailable.has(action)} title={unavailable.has(action) ? reason : undefined}
                className={cx(action === "remove" && "vnt-menu-item-danger")} onSelect={() => onAction(action)}>
                {label(action)}
              </MenuItem>
            ))}
          </MenuContent>
        </MenuRoot>
      )}
    </div>
  );
}
