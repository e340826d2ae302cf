// A row's actions menu, opened from its "…" button, a right click, the context-menu key or
// Shift+F10. Closing gives the focus back to the row. Items whose screen is not in this version
// stay disabled with the availability reason.
import { MoreHorizontal } from "lucide-react";
import { DropdownMenu as Kit } from "radix-ui";
import type { RefObject } from "react";
import { NOT_AVAILABLE_KEY } from "../../kit/availability";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { actionReady, type MenuAction, type MenuEntry } from "./commitMenu";

function Entries({ entries, onAction }: { entries: MenuEntry[]; onAction(action: MenuAction): void }) {
  const t = useText();
  const reason = t(NOT_AVAILABLE_KEY);
  return entries.map((entry) => {
    if (entry.kind === "separator") return <MenuSeparator key={entry.id} />;
    if (entry.kind === "submenu") {
      return (
        <Kit.Sub key={entry.id}>
          <Kit.SubTrigger className="vnt-menu-item" data-menu-id={entry.id}>{entry.label}</Kit.SubTrigger>
          <Kit.Portal>
            <Kit.SubContent className="vnt-menu" sideOffset={2} collisionPadding={8}>
              <Entries entries={entry.items} onAction={onAction} />
            </Kit.SubContent>
          </Kit.Portal>
        </Kit.Sub>
      );
    }
    const ready = actionReady(entry.action);
    return (
      <MenuItem key={entry.id} data-menu-id={entry.id} disabled={!entry.enabled || !ready}
        title={entry.enabled && !ready ? reason : undefined}
        className={cx(entry.danger && "vnt-menu-item-danger")} onSelect={() => onAction(entry.action)}>
        {entry.label}
      </MenuItem>
    );
  });
}

export function RowMenu({ open, onOpenChange, entries, label, onAction, rowRef, heading }: {
  open: boolean; onOpenChange(open: boolean): void; entries: () => MenuEntry[]; label: string; onAction(action: MenuAction): void;
  rowRef: RefObject<HTMLElement | null>; heading?: string;
}) {
  const button = (
    <button type="button" className="vnt-row-menu-button" aria-label={label} tabIndex={-1} aria-haspopup="menu"
      onClick={(event) => { event.stopPropagation(); if (!open) onOpenChange(true); }} onKeyDown={(event) => event.stopPropagation()}>
      <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
    </button>
  );
  // The menu kit joins a row only while its menu is open: a list of plain rows scrolls cheaply.
  if (!open) return button;
  return (
    <MenuRoot open onOpenChange={onOpenChange} modal>
      <MenuTrigger asChild>{button}</MenuTrigger>
      <MenuContent align="end" aria-label={heading ?? label} onCloseAutoFocus={(event) => { event.preventDefault(); rowRef.current?.focus(); }}
        onClick={(event) => event.stopPropagation()}>
        {heading && <div className="vnt-menu-label">{heading}</div>}
        <Entries entries={entries()} onAction={onAction} />
      </MenuContent>
    </MenuRoot>
  );
}
