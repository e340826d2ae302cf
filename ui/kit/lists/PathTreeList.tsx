// A file list as a folder tree over the virtual list: folders fold and unfold (remembered under
// the caller's storage key), with "Expand all" and "Collapse all" above.
import { ChevronRight, Folder } from "lucide-react";
import { useEffect, useMemo, useState, type ReactNode } from "react";
import { safeStorage } from "../../stores/storage";
import { translate } from "../../text";
import { Button } from "../elements/Button";
import { allFolders, folderIndent, PATH_TREE_ROW_HEIGHT, pathTreeRows, readCollapsed, readPathView, writeCollapsed,
  type PathFile, type PathTreeRow, type PathView } from "./pathTree";
import { VirtualList } from "./VirtualList";

export interface PathTreeListProps<F extends PathFile> {
  files: readonly F[];
  storageKey: string;
  label: string;
  maxHeight: number;
  renderFile(row: Extract<PathTreeRow<F>, { kind: "file" }>, tabIndex: number): ReactNode;
  onActivateFile(file: F): void;
}

export function PathTreeList<F extends PathFile>({ files, storageKey, label, maxHeight, renderFile, onActivateFile }: PathTreeListProps<F>) {
  const storage = useMemo(() => safeStorage(), []);
  const [collapsed, setCollapsed] = useState<Set<string>>(() => readCollapsed(storage, storageKey));
  useEffect(() => { setCollapsed(readCollapsed(storage, storageKey)); }, [storage, storageKey]);
  const change = (next: Set<string>) => {
    setCollapsed(next);
    writeCollapsed(storage, storageKey, next);
  };
  const rows = useMemo(() => pathTreeRows(files, collapsed), [files, collapsed]);
  const folders = useMemo(() => allFolders(files), [files]);
  const toggle = (path: string, expand?: boolean) => {
    const next = new Set(collapsed);
    const open = expand ?? next.has(path);
    if (open) next.delete(path);
    else next.add(path);
    change(next);
  };

  return (
    <div className="vnt-path-tree">
      <div className="vnt-path-tree-bar">
        <Button size="xs" variant="ghost" disabled={collapsed.size === 0} onClick={() => change(new Set())}>{translate("common.expandAll")}</Button>
        <Button size="xs" variant="ghost" disabled={folders.length === 0 || folders.every((f) => collapsed.has(f))}
          onClick={() => change(new Set(folders))}>{translate("common.collapseAll")}</Button>
      </div>
      <VirtualList count={rows.length} rowHeight={PATH_TREE_ROW_HEIGHT} maxHeight={maxHeight} ariaLabel={label}
        onActivate={(i) => {
          const row = rows[i];
          if (row.kind === "folder") toggle(row.path);
          else onActivateFile(row.file);
        }}
        onRowKeyDown={(event, i) => {
          const row = rows[i];
          if (!row || row.kind !== "folder") return false;
          if (event.key === "ArrowRight" && !row.expanded) toggle(row.path, true);
          else if (event.key === "ArrowLeft" && row.expanded) toggle(row.path, false);
          else if (event.key === "Enter" || event.key === " ") toggle(row.path);
          else return false;
          event.preventDefault();
          return true;
        }}
        renderRow={(i, isCurrent) => {
          const row = rows[i];
          if (row.kind === "file") return renderFile(row, isCurrent ? 0 : -1);
          return (
            <button type="button" data-row-focus="" tabIndex={isCurrent ? 0 : -1} className="vnt-path-tree-folder"
              style={{ paddingInlineStart: folderIndent(row.depth) }} aria-expanded={row.expanded}
              aria-label={row.fileCount === 1 ? translate("common.folderFilesOne", { name: row.name })
                : translate("common.folderFiles", { name: row.name, count: row.fileCount })} onClick={() => toggle(row.path)}>
              <ChevronRight aria-hidden="true" className={row.expanded ? "vnt-chevron vnt-chevron-open" : "vnt-chevron"} />
              <Folder aria-hidden="true" className="vnt-icon-xs" />
              <span className="vnt-path-tree-name">{row.name}</span>
              <span className="vnt-count-pill">{row.fileCount}</span>
            </button>
          );
        }} />
    </div>
  );
}

// The stored choice between the flat path list and the tree, and its setter.
export function usePathViewChoice(key: string): [PathView, (view: PathView) => void] {
  const storage = useMemo(() => safeStorage(), []);
  const [view, setView] = useState<PathView>(() => readPathView(storage, key));
  useEffect(() => { setView(readPathView(storage, key)); }, [storage, key]);
  return [view, (next) => { setView(next); storage.setItem(key, next); }];
}
