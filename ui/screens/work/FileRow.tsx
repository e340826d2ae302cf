// One changed file of the changes panel: kind, path, line counts, the stage or unstage button and
// the "More actions" menu, with the panel's pointer and key rules. The row's own button carries
// the focus; its action buttons sit beside it, never inside it.
import { Binary, HardDrive, MoreHorizontal, Package } from "lucide-react";
import { ContextMenu as CM } from "radix-ui";
import { memo, useRef, useState, type KeyboardEvent, type MouseEvent, type ReactNode } from "react";
import { Button } from "../../shell/elements/Button";
import { useFileLocation } from "../../shell/lists/useFileLocation";
import { cx } from "../../shell/primitives/classes";
import { ContextMenuContent, ContextMenuItem } from "../../shell/primitives/Kit";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../shell/primitives/Menu";
import { useText } from "../../shell/TextLookup";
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

export const FileRow = memo(function FileRow(props: FileRowProps) {
  const { repositoryId, file, selected, busy, tabIndex, nameOnly, indent, handlers: on } = props;
  const actions = props;
  const t = useText();
  const rowRef = useRef<HTMLButtonElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const location = useFileLocation(repositoryId, file.entry.path);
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
    else if (key === " ") on.onToggle(file);
    else if (key === "s") { if (actions.canStage) on.onStageKey(file, true); }
    else if (key === "u") { if (actions.canUnstage) on.onStageKey(file, false); }
    else if (key === "m" || opensMenu(event)) { void location.prepare(); setMenuOpen(true); }
    else if (key === "Escape") on.onClearSelection();
    else handled = false;
    if (handled) { event.preventDefault(); event.stopPropagation(); }
  };

  const menuItems = (Item: typeof MenuItem | typeof ContextMenuItem, Separator: ReactNode) => (
    <>
      <Item onSelect={() => on.onOpen(file)}>{t("contextMenu.openDiff")}</Item>
      <FileActionsMenu actions={location} kind={Item === MenuItem ? "dropdown" : "context"} />
      {Separator}
      {actions.canStage && <Item disabled={!!actions.menuReason} title={actions.menuReason} onSelect={() => on.onStageKey(file, true)}>{t("work.stageFile")}</Item>}
      {actions.canUnstage && <Item disabled={!!actions.menuReason} title={actions.menuReason} onSelect={() => on.onStageKey(file, false)}>{t("work.unstageFile")}</Item>}
      <Item disabled={!!actions.menuReason} title={actions.menuReason} className="vnt-menu-item-danger" onSelect={() => on.onDiscard(file)}>{t("work.discard")}</Item>
    </>
  );

  return (
    <CM.Root onOpenChange={(open) => { if (open) void location.prepare(); }}>
      <CM.Trigger asChild>
        <div className={cx("vnt-work-file", selected && "vnt-work-file-selected", busy && "vnt-work-file-busy")} title={tooltip}>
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
            {actions.button && (
              <Button size="xs" variant="ghost" tabIndex={-1} disabledReason={actions.buttonReason}
                onClick={(event) => { event.stopPropagation(); on.onAct(file); }}>{actions.button}</Button>
            )}
            <MenuRoot open={menuOpen} onOpenChange={(open) => { if (open) void location.prepare(); setMenuOpen(open); }} modal>
              <MenuTrigger asChild>
                <button type="button" className="vnt-row-menu-button" tabIndex={-1} aria-label={t("work.surface.changes.moreActions")}>
                  <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
                </button>
              </MenuTrigger>
              <MenuContent align="end" onCloseAutoFocus={(event) => { event.preventDefault(); rowRef.current?.focus(); }}>
                {menuItems(MenuItem, <MenuSeparator />)}
              </MenuContent>
            </MenuRoot>
          </span>
        </div>
      </CM.Trigger>
      <ContextMenuContent>
        {menuItems(ContextMenuItem, <CM.Separator className="vnt-menu-separator" />)}
      </ContextMenuContent>
    </CM.Root>
  );
});
