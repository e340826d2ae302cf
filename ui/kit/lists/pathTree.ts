// A file list shown as folders: the rows under a set of collapsed folders, and where that set
// and the choice between the flat and the tree view are kept.
import { readJson, type KeyValueStorage } from "../../stores/storage";

export interface PathFile { path: string }

export type PathTreeRow<F extends PathFile> =
  | { kind: "folder"; name: string; path: string; depth: number; expanded: boolean; fileCount: number }
  | { kind: "file"; name: string; path: string; depth: number; file: F };

export const PATH_TREE_ROW_HEIGHT = 25;
export const folderIndent = (depth: number) => 7 + 10 * depth;

const byText = (a: string, b: string) => (a < b ? -1 : a > b ? 1 : 0);

export function pathTreeRows<F extends PathFile>(files: readonly F[], collapsed: ReadonlySet<string>): PathTreeRow<F>[] {
  const sorted = [...files].sort((a, b) => byText(a.path, b.path));
  const counts = new Map<string, number>();
  for (const file of sorted) {
    const parts = file.path.split("/");
    for (let i = 1; i < parts.length; i += 1) {
      const folder = parts.slice(0, i).join("/");
      counts.set(folder, (counts.get(folder) ?? 0) + 1);
    }
  }
  const listed = new Set<string>();
  const rows: PathTreeRow<F>[] = [];
  for (const file of sorted) {
    const parts = file.path.split("/");
    let hidden = false;
    for (let i = 1; i < parts.length && !hidden; i += 1) {
      const folder = parts.slice(0, i).join("/");
      if (!listed.has(folder)) {
        listed.add(folder);
        rows.push({ kind: "folder", name: parts[i - 1], path: folder, depth: i - 1,
          expanded: !collapsed.has(folder), fileCount: counts.get(folder) ?? 0 });
      }
      if (collapsed.has(folder)) hidden = true;
    }
    if (!hidden) rows.push({ kind: "file", name: parts[parts.length - 1], path: file.path, depth: parts.length - 1, file });
  }
  return rows;
}

export function allFolders(files: readonly PathFile[]): string[] {
  const folders = new Set<string>();
  for (const { path } of files) {
    const parts = path.split("/");
    for (let i = 1; i < parts.length; i += 1) folders.add(parts.slice(0, i).join("/"));
  }
  return [...folders].sort(byText);
}

export const pathTreeKey = (scope: string, id: string) => `vantorel.pathTree.${scope}.${encodeURIComponent(id)}`;
export const pathTreeViewKey = (scope: string, id: string) => `vantorel.pathTreeView.${scope}.${encodeURIComponent(id)}`;

// A missing key, text that is not JSON or not a list gives none; only texts are taken.
export function readCollapsed(storage: KeyValueStorage, key: string): Set<string> {
  const stored = readJson(storage, key);
  if (!Array.isArray(stored)) return new Set();
  return new Set(stored.filter((entry): entry is string => typeof entry === "string"));
}

export function writeCollapsed(storage: KeyValueStorage, key: string, collapsed: ReadonlySet<string>) {
  storage.setItem(key, JSON.stringify([...collapsed]));
}

export type PathView = "path" | "tree";

export function readPathView(storage: KeyValueStorage, key: string): PathView {
  return storage.getItem(key) === "tree" ? "tree" : "path";
}
