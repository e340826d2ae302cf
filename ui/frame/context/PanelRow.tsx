// One row of the context panel: icon, label, trailing marks, and its menu, opened from the "…"
// button, a right click, the context-menu key or Shift+F10.
import { MoreHorizontal } from "lucide-react";
import { useRef, useState, type ReactNode } from "react";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import type { PanelMenuEntry } from "./panelModel";

export interface PanelRowProps {
  icon: ReactNode;
  label: ReactNode;
  name: string;
  mono?: boolean;
  active?: boolean;
  dimmed?: boolean;
  tooltip?: string;
  trailing?: ReactNode;
  onActivate?: () => void;
  onDoubleActivate?: () => void;
  onPointerEnter?: () => void;
  onPointerLeave?: () => void;
  menu?: () => PanelMenuEntry[];
}

export function PanelRow({ icon, label, name, mono = true, active, dimmed, tooltip, trailing, onActivate, onDoubleActivate,
  onPointerEnter, onPointerLeave, menu }: PanelRowProps) {
  const t = useText();
  const row = useRef<HTMLDivElement>(null);
  const [open, setOpen] = useState(false);
  const actionsLabel = t("panel.itemActions", { item: name });
  return (
    <div ref={row} className={cx("vnt-panel-row", active && "vnt-panel-row-active", dimmed && "vnt-panel-row-dimmed")}
      role="button" tabIndex={0} title={tooltip} aria-current={active || undefined} data-name={name}
      onClick={onActivate} onDoubleClick={onDoubleActivate} onPointerEnter={onPointerEnter} onPointerLeave={onPointerLeave}
      onContextMenu={(event) => { if (menu) { event.preventDefault(); setOpen(true); } }}
      onKeyDown={(event) => {
        if (event.target !== event.currentTarget) return;
        if (event.key === "Enter" || event.key === " ") { event.preventDefault(); (onActivate ?? onDoubleActivate)?.(); }
        if (menu && (event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey))) { event.preventDefault(); setOpen(true); }
      }}>
      <span className="vnt-panel-row-icon" aria-hidden="true">{icon}</span>
      <span className={cx("vnt-panel-row-label", mono && "vnt-mono")}>{label}</span>
      {trailing && <span className="vnt-panel-row-trailing">{trailing}</span>}
      {menu && (
        <MenuRoot open={open} onOpenChange={setOpen} modal>
          <MenuTrigger asChild>
            <button type="button" className="vnt-row-menu-button" aria-label={actionsLabel}
              onClick={(event) => event.stopPropagation()} onDoubleClick={(event) => event.stopPropagation()}>
              <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
            </button>
          </MenuTrigger>
          {open && (
            <MenuContent align="end" aria-label={actionsLabel} onClick={(event) => event.stopPropagation()}
              onCloseAutoFocus={(event) => { event.preventDefault(); row.current?.focus(); }}>
              <PanelMenuEntries entries={menu()} />
            </MenuContent>
          )}
        </MenuRoot>
      )}
    </div>
  );
}

export function PanelMenuEntries({ entries }: { entries: PanelMenuEntry[] }) {
  return entries.map((entry, i) => {
    if (entry.kind === "heading") return <div key={i} className="vnt-menu-label">{entry.text}</div>;
    if (entry.kind === "separator") return <MenuSeparator key={i} />;
    return (
      <MenuItem key={i} disabled={entry.disabled} title={entry.disabled ? entry.reason : undefined}
        className={cx(entry.danger && "vnt-menu-item-danger")} onSelect={entry.action}>{entry.text}</MenuItem>
    );
  });
}
