// A commit's changed files: a heading with the summary chip, the path or tree view remembered per
// repository, and one row per file that opens its diff, with the file menu on its context menu.
import { ContextMenu as CM } from "radix-ui";
import type { ChangedFile } from "../../bridge/records";
import { isAvailable, NOT_AVAILABLE_KEY } from "../../kit/availability";
import { pathTreeKey, pathTreeViewKey, PATH_TREE_ROW_HEIGHT, folderIndent } from "../../kit/lists/pathTree";
import { PathTreeList, usePathViewChoice } from "../../kit/lists/PathTreeList";
import { useFileLocation } from "../../kit/lists/useFileLocation";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { ContextMenuContent, ContextMenuItem, ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { changedFileKind, fileLabel, filesChip, shortPath } from "./detailsView";
import { FileActionsMenu } from "./FileActionsMenu";
import { FILE_KINDS } from "./rowModel";

export type InspectorPane = "diff" | "history" | "blame";
const LIST_MAX_HEIGHT = 420;
const SCOPE = "commit-files";

interface FileRowProps {
  repositoryId: string;
  file: ChangedFile;
  omitted: boolean;
  selected: boolean;
  tabIndex: number;
  nameOnly?: string;
  indent?: number;
  onOpen(file: ChangedFile, pane: InspectorPane): void;
}

function FileRow({ repositoryId, file, omitted, selected, tabIndex, nameOnly, indent, onOpen }: FileRowProps) {
  const t = useText();
  const actions = useFileLocation(repositoryId, file.path);
  const kind = FILE_KINDS[changedFileKind(file, omitted)];
  const label = fileLabel(file);
  const blameReason = isAvailable("blame") ? undefined : t(NOT_AVAILABLE_KEY);
  return (
    <CM.Root onOpenChange={(open) => { if (open) void actions.prepare(); }}>
      <CM.Trigger asChild>
        <button type="button" data-row-focus="" tabIndex={tabIndex} className={cx("vnt-changed-file", selected && "vnt-changed-file-selected")}
          style={indent === undefined ? undefined : { paddingInlineStart: indent }} aria-current={selected || undefined}
          aria-label={t("history.openCommitFileDiff", { path: file.path })} title={label} onClick={() => onOpen(file, "diff")}>
          <span className={`vnt-file-kind vnt-file-kind-${kind.tone}`} title={kind.label} aria-hidden="true">{kind.letter}</span>
          <span className="vnt-changed-file-path">{nameOnly ?? shortPath(label)}</span>
          {!omitted && (
            <span className="vnt-changed-file-counts">
              <span className="vnt-diff-count-add">+{file.additions}</span> <span className="vnt-diff-count-del">−{file.deletions}</span>
            </span>
          )}
        </button>
      </CM.Trigger>
      <ContextMenuContent>
        <ContextMenuItem onSelect={() => onOpen(file, "diff")}>{t("contextMenu.openDiff")}</ContextMenuItem>
        <ContextMenuItem onSelect={() => onOpen(file, "history")}>{t("contextMenu.fileHistory")}</ContextMenuItem>
        <ContextMenuItem disabled={!!blameReason} title={blameReason} onSelect={() => onOpen(file, "blame")}>{t("contextMenu.blameFile")}</ContextMenuItem>
        <CM.Separator className="vnt-menu-separator" />
        <FileActionsMenu actions={actions} kind="context" />
      </ContextMenuContent>
    </CM.Root>
  );
}

export function ChangedFiles({ repositoryId, files, omitted, selectedPath, onOpen }: {
  repositoryId: string; files: ChangedFile[]; omitted: boolean; selectedPath: string | null; onOpen(file: ChangedFile, pane: InspectorPane): void;
}) {
  const t = useText();
  const [view, setView] = usePathViewChoice(pathTreeViewKey(SCOPE, repositoryId));
  const chip = filesChip({ changedFiles: files, diffstatOmitted: omitted }, t);
  const row = (file: ChangedFile, tabIndex: number, nameOnly?: string, indent?: number) => (
    <FileRow repositoryId={repositoryId} file={file} omitted={omitted} selected={file.path === selectedPath} tabIndex={tabIndex}
      nameOnly={nameOnly} indent={indent} onOpen={onOpen} />
  );
  return (
    <section className="vnt-details-section" aria-label={t("history.changedFiles")}>
      <div className="vnt-details-files-head">
        <h3 className="vnt-details-heading">{t("history.changedFiles")}</h3>
        {chip && <span className="vnt-count-pill">{chip}</span>}
        <ToggleGroup className="vnt-details-files-view" value={view} label={t("history.fileListView")} onValueChange={(v) => setView(v === "tree" ? "tree" : "path")}>
          <ToggleItem value="path">{t("history.pathView")}</ToggleItem>
          <ToggleItem value="tree">{t("history.treeView")}</ToggleItem>
        </ToggleGroup>
      </div>
      {view === "path" ? (
        <VirtualList count={files.length} rowHeight={PATH_TREE_ROW_HEIGHT} maxHeight={LIST_MAX_HEIGHT} ariaLabel={t("history.changedFiles")}
          onActivate={(i) => onOpen(files[i], "diff")} renderRow={(i, current) => row(files[i], current ? 0 : -1)} />
      ) : (
        <PathTreeList files={files} storageKey={pathTreeKey(SCOPE, repositoryId)} label={t("history.changedFiles")} maxHeight={LIST_MAX_HEIGHT}
          onActivateFile={(file) => onOpen(file, "diff")}
          renderFile={(r, tabIndex) => row(r.file, tabIndex, r.name, folderIndent(r.depth))} />
      )}
    </section>
  );
}
