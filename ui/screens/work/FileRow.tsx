// One changed file of the changes panel: kind, path, line counts, the stage or unstage button and
// the "More actions" menu (also opened by a right click), with the panel's pointer and key
// rules. The row's own button carries the focus; its action buttons sit beside it, never
// inside it.
import { Binary, HardDrive, Package } from "lucide-react";
import { memo, useEffect, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode, type RefObject } from "react";
import { Button } from "../../kit/elements/Button";
import { plainIcon } from "../../kit/elements/plainIcon";
import { useFileLocation } from "../../kit/lists/useFileLocation";
import { cx } from "../../kit/primitives/classes";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { focusNextRow } from "../../kit/lists/VirtualList";
import { useText } from "../../kit/TextLookup";
import { opensMenu } from "../history/CommitRow";
import { FileActionsMenu } from "../history/FileActionsMenu";
import { FILE_KINDS } from "../history/rowModel";
import { fileKindOf, type PanelFile } from "./changesModel";

// What a row may do, as plain values so that an unchanged row is not drawn again.
export interface FileRowActions {
  // The stage or unstage button's label (null: no button) and its Safe Mode reason.
  button: string | null;
  buttonReason?: string;
  canStage: boolean;
  canUnstage: boolean;
  // The reason the menu's changing items are off (Safe Mode, an operation owning the index).
  menuReason?: string;
  // Why "Discard…" is off, where it is off for more than staging is.
  discardReason?: string;
}

// The panel's handlers, one stable object for every row.
export interface FileRowHandlers {
  onClick(file: PanelFile, event: MouseEvent): void;
  onToggle(file: PanelFile): void;
  onOpen(file: PanelFile): void;
  onAct(file: PanelFile): void;
  onStageKey(file: PanelFile, stage: boolean): void;
  onDiscard(file: PanelFile): void;
  onClearSelection(): void;
}

export interface FileRowProps extends FileRowActions {
  repositoryId: string;
  file: PanelFile;
  selected: boolean;
  busy: boolean;
  tabIndex: number;
  nameOnly?: string;
  indent?: number;
  handlers: FileRowHandlers;
}

const ROW_ICONS = { lfs: HardDrive, submodule: Package, binary: Binary } as const;
// The icon set's three dots, drawn by every row.
const MORE_ICON = plainIcon("M12 11a1 1 0 1 0 0 2a1 1 0 1 0 0-2M19 11a1 1 0 1 0 0 2a1 1 0 1 0 0-2M5 11a1 1 0 1 0 0 2a1 1 0 1 0 0-2");

export const FileRow = memo(function FileRow(props: FileRowProps) {
  const { file, selected, busy, tabIndex, nameOnly, indent, handlers: on } = props;
  const actions = props;
  const t = useText();
  const rowRef = useRef<HTMLButtonElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  // The row's buttons show only while it is pointed at, holds the focus or is the list's
  // current row: they are made the first time one of those happens, not for every row a
  // scroll passes over.
  const [armed, setArmed] = useState(false);
  const actionsShown = armed || menuOpen || tabIndex === 0;
  const kind = FILE_KINDS[fileKindOf(file)];
  const { entry } = file;
  const slash = entry.path.lastIndexOf("/");
  const directory = slash >= 0 ? entry.path.slice(0, slash + 1) : "";
  const name = nameOnly ?? entry.path.slice(slash + 1);
  const groupWord = t(file.group === "changes" ? "work.surface.changes.groupChangesLabel" : "work.surface.changes.groupStagedLabel");
  const tooltip = entry.oldPath ? `${entry.oldPath} → ${entry.path}` : entry.path;
  const counts = (entry.additions ?? 0) > 0 || (entry.deletions ?? 0) > 0;
  const icons: [keyof typeof ROW_ICONS, string][] = [];
  if (entry.isLfs) icons.push(["lfs", t("nav.lfs")]);
  if (fileKindOf(file) === "submodule" || entry.submoduleRepoId) icons.push(["submodule", t("nav.submodules")]);
  if (entry.isBinary) icons.push(["binary", t("work.binaryFile")]);

  const keyDown = (event: KeyboardEvent<HTMLButtonElement>) => {
    if (event.target !== event.currentTarget) return;
    const key = event.key.length === 1 ? event.key.toLowerCase() : event.key;
    let handled = true;
    if (key === "Enter") on.onOpen(file);
    else if (key === " ") { on.onToggle(file); focusNextRow(event.currentTarget); }
    else if (key === "s") { if (actions.canStage) on.onStageKey(file, true); }
    else if (key === "u") { if (actions.canUnstage) on.onStageKey(file, false); }
    else if (key === "m" || opensMenu(event)) setMenuOpen(true);
    else if (key === "Escape") on.onClearSelection();
    else handled = false;
    if (handled) { event.preventDefault(); event.stopPropagation(); }
  };

  const menuButton = (
    <button type="button" className="vnt-row-menu-button" tabIndex={-1} aria-label={t("work.surface.changes.moreActions")} aria-haspopup="menu"
      onClick={(event) => { event.stopPropagation(); if (!menuOpen) setMenuOpen(true); }}>
      {MORE_ICON}
    </button>
  );
  return (
    <div className={cx("vnt-work-file", selected && "vnt-work-file-selected", busy && "vnt-work-file-busy")} title={tooltip}
      onContextMenu={(event) => { event.preventDefault(); setMenuOpen(true); }}
      onPointerEnter={armed ? undefined : () => setArmed(true)} onFocus={armed ? undefined : () => setArmed(true)}>
      <button ref={rowRef} type="button" data-row-focus="" tabIndex={tabIndex} className="vnt-work-file-main"
        style={indent === undefined ? undefined : { paddingInlineStart: indent }} aria-pressed={selected}
        aria-label={`${entry.path} (${groupWord})`}
        onClick={(event) => on.onClick(file, event)} onKeyDown={keyDown}
        onKeyUp={(event) => { if (event.key === " ") event.preventDefault(); }}>
        <span className={`vnt-file-kind vnt-file-kind-${kind.tone}`} title={kind.label} role="img" aria-label={kind.label}>{kind.letter}</span>
        {!nameOnly && directory && <span className="vnt-work-file-dir">{directory}</span>}
        <span className="vnt-work-file-name">{name}</span>
        {icons.map(([icon, label]) => {
          const Icon = ROW_ICONS[icon];
          return <span key={icon} className="vnt-work-file-icon" title={label} role="img" aria-label={label}><Icon aria-hidden="true" className="vnt-icon-xs" /></span>;
        })}
        {busy && <span className="vnt-work-file-busy-text">{t("work.surface.changes.rowBusy")}</span>}
        {!busy && counts && (
          <span className="vnt-work-file-counts">
            <span className="vnt-diff-count-add">+{entry.additions ?? 0}</span> <span className="vnt-diff-count-del">−{entry.deletions ?? 0}</span>
          </span>
        )}
      </button>
      <span className="vnt-work-file-actions">
        {actionsShown && actions.button && (
          <Button size="xs" variant="ghost" tabIndex={-1} disabledReason={actions.buttonReason}
            onClick={(event) => { event.stopPropagation(); on.onAct(file); }}>{actions.button}</Button>
        )}
        {/* The menu kit and the file's location join a row only while its menu is open: a list
            of plain rows scrolls cheaply. */}
        {menuOpen ? <FileRowMenu {...props} trigger={menuButton} rowRef={rowRef} onClose={() => setMenuOpen(false)} /> : actionsShown && menuButton}
      </span>
    </div>
  );
});

// The row's "More actions" menu, also its context menu: open the diff, the file actions, then
// stage, unstage and discard. Opening it prepares the file's location.
function FileRowMenu({ repositoryId, file, handlers: on, canStage, canUnstage, menuReason, discardReason, trigger, rowRef, onClose }: FileRowProps & {
  trigger: ReactNode; rowRef: RefObject<HTMLButtonElement | null>; onClose(): void;
}) {
  const t = useText();
  const location = useFileLocation(repositoryId, file.entry.path);
  useEffect(() => { void location.prepare(); }, [location.prepare]); // eslint-disable-line react-hooks/exhaustive-deps
  return (
    <MenuRoot open onOpenChange={(open) => { if (!open) onClose(); }} modal>
      <MenuTrigger asChild>{trigger}</MenuTrigger>
      <MenuContent align="end" aria-label={t("work.surface.changes.moreActions")}
        onCloseAutoFocus={(event) => { event.preventDefault(); rowRef.current?.focus(); }}>
        <MenuItem onSelect={() => on.onOpen(file)}>{t("contextMenu.openDiff")}</MenuItem>
        <FileActionsMenu actions={location} kind="dropdown" />
        <MenuSeparator />
        {canStage && <MenuItem disabled={!!menuReason} title={menuReason} onSelect={() => on.onStageKey(file, true)}>{t("work.stageFile")}</MenuItem>}
        {canUnstage && <MenuItem disabled={!!menuReason} title={menuReason} onSelect={() => on.onStageKey(file, false)}>{t("work.unstageFile")}</MenuItem>}
        <MenuItem disabled={!!(menuReason ?? discardReason)} title={menuReason ?? discardReason} className="vnt-menu-item-danger"
          onSelect={() => on.onDiscard(file)}>{t("work.discard")}</MenuItem>
      </MenuContent>
    </MenuRoot>
  );
}
