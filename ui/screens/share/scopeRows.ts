// What the scope tree shows, as plain functions of its state: the state of one entry's row under
// the draft, the lines of the list (entries and the status line of each folder), what a click
// on an entry makes of the draft, and the stored set of expanded folders.
import type { ShareRule, ShareTreeEntry } from "../../bridge/records";
import type { KeyValueStorage } from "../../stores/storage";
import { readJson } from "../../stores/storage";
import {
  EMPTY_DRAFT, checkSharePath, classifySharePath, governingRule, isStrictAncestor, normalizeShareRules, type RuleDraft,
  type RuleSetErrorCode, type SharePathState,
} from "./rules";

export type ScopeAction = "include" | "clear-include" | "exclude" | "clear-exclude" | "select-directory";
export type ScopeCheckbox = "checked" | "unchecked" | "indeterminate";
export type ScopeBadge = "shared" | "inherited" | "partial" | "excluded";

export interface ScopeRowState {
  state: SharePathState;
  checkbox: ScopeCheckbox;
  badge: ScopeBadge | null;
  governingPath: string | null;
  selectable: boolean;
  expandable: boolean;
  action: ScopeAction | null;
}

const BADGES: Readonly<Record<SharePathState, ScopeBadge | null>> = {
  "not-shared": null, "shared-explicit": "shared", "shared-inherited": "inherited", partial: "partial", excluded: "excluded",
};
const ACTIONS: Readonly<Record<SharePathState, ScopeAction>> = {
  "not-shared": "include", "shared-explicit": "clear-include", "shared-inherited": "exclude", excluded: "clear-exclude",
  partial: "select-directory",
};

export const ARIA_CHECKED: Readonly<Record<ScopeCheckbox, "true" | "false" | "mixed">> = {
  checked: "true", unchecked: "false", indeterminate: "mixed",
};

export function scopeRowState(entry: ShareTreeEntry, rules: readonly ShareRule[]): ScopeRowState {
  const path = entry.path;
  if (path === null) {
    return { state: "not-shared", checkbox: "unchecked", badge: null, governingPath: null, selectable: false, expandable: false, action: null };
  }
  const isFolder = entry.kind === "dir";
  const state = classifySharePath(rules, path, isFolder);
  const shared = state === "shared-explicit" || state === "shared-inherited";
  const checkbox: ScopeCheckbox = isFolder && state === "partial" ? "indeterminate" : shared ? "checked" : "unchecked";
  const governing = governingRule(rules, path);
  const selectable = entry.kind !== "gitlink" && entry.selectable;
  return {
    state, checkbox, badge: BADGES[state],
    governingPath: governing && governing.path !== path ? governing.path : null,
    selectable, expandable: isFolder, action: selectable ? ACTIONS[state] : null,
  };
}

// Why a click changed nothing: the row, or the normalisation's error.
export type ScopeRefusal = "not-selectable" | RuleSetErrorCode;
export type ScopeClickResult = { ok: true; draft: RuleDraft } | { ok: false; cause: ScopeRefusal };

export function applyScopeClick(entry: ShareTreeEntry, draft: RuleDraft): ScopeClickResult {
  const row = scopeRowState(entry, draft.rules);
  const path = entry.path;
  if (!row.action || path === null) return { ok: false, cause: "not-selectable" };
  const isDir = entry.kind === "dir";
  let rules: ShareRule[];
  switch (row.action) {
    case "include": rules = [...draft.rules, { path, kind: "include", isDir }]; break;
    case "exclude": rules = [...draft.rules, { path, kind: "exclude", isDir }]; break;
    case "clear-include": rules = draft.rules.filter((r) => !(r.kind === "include" && r.path === path)); break;
    case "clear-exclude": rules = draft.rules.filter((r) => !(r.kind === "exclude" && r.path === path)); break;
    case "select-directory":
      rules = [...draft.rules.filter((r) => r.path !== path && !isStrictAncestor(path, r.path)), { path, kind: "include", isDir: true }];
      break;
  }
  if (rules.length === 0) return { ok: true, draft: EMPTY_DRAFT };
  const normalized = normalizeShareRules(rules);
  if (!normalized.ok) return { ok: false, cause: normalized.error.code };
  return { ok: true, draft: { rules: normalized.rules, dropped: normalized.dropped } };
}

export const REFUSAL_TEXTS: Readonly<Record<ScopeRefusal, string>> = {
  "not-selectable": "share.scopeTree.notSelectable",
  "too-many-rules": "share.scopeTree.errorTooManyRules",
  "rule-set-too-large": "share.scopeTree.errorRuleSetTooLarge",
  "conflicting-rule": "share.scopeTree.errorConflictingRule",
  "invalid-path": "share.scopeTree.errorInvalidPath",
  "empty-rule-set": "share.scopeTree.errorInvalidPath",
};

// The folders of one tree, the top one under "".
export interface FolderState {
  dir: string | null;
  entries: readonly ShareTreeEntry[];
  nextCursor: string | null;
  loading: boolean;
  error: string | null;
}

export interface SearchState {
  treeKey: string;
  query: string;
  entries: readonly ShareTreeEntry[];
  truncated: boolean;
  loading: boolean;
  error: string | null;
}

export type StatusKind = "loading" | "error" | "more" | "empty";
interface RowPlace { key: string; depth: number; level: number; posinset: number; setsize: number }
export type ScopeRow =
  | (RowPlace & { kind: "entry"; entry: ShareTreeEntry; expanded: boolean })
  | (RowPlace & { kind: StatusKind; folderKey: string; message: string; retryable: boolean });

export const TOP_FOLDER = "";

export const treeKeyOf = (orgId: string, repositoryId: string, sourceOid: string) => `${orgId} ${repositoryId} ${sourceOid}`;
export const folderRequestId = (treeKey: string, folderKey: string) => `share-tree:${treeKey}:${folderKey}`;

const place = (key: string, depth: number, posinset: number, setsize: number): RowPlace =>
  ({ key, depth, level: depth + 1, posinset, setsize });

function folderStatus(folderKey: string, folder: FolderState | undefined): { kind: StatusKind; message: string; retryable: boolean } | null {
  if (!folder || folder.loading) return { kind: "loading", message: "share.scopeTree.loading", retryable: false };
  if (folder.error !== null) return { kind: "error", message: folder.error, retryable: true };
  if (folder.nextCursor !== null) return { kind: "more", message: "share.scopeTree.loadMore", retryable: false };
  if (folder.entries.length === 0 && folderKey !== TOP_FOLDER) return { kind: "empty", message: "share.scopeTree.emptyFolder", retryable: false };
  return null;
}

// Depth first from the top folder; an expanded folder's rows follow its own. Status messages
// are text keys, except a folder's error, which is the error's own text.
export function treeRows(folders: Readonly<Record<string, FolderState>>, expanded: ReadonlySet<string>): ScopeRow[] {
  const rows: ScopeRow[] = [];
  const walk = (folderKey: string, depth: number) => {
    const folder = folders[folderKey];
    const entries = folder?.entries ?? [];
    const status = folderStatus(folderKey, folder);
    const setsize = entries.length + (status ? 1 : 0);
    entries.forEach((entry, i) => {
      const open = entry.kind === "dir" && entry.path !== null && expanded.has(entry.path);
      rows.push({ ...place(entry.entryId, depth, i + 1, setsize), kind: "entry", entry, expanded: open });
      if (open) walk(entry.entryId, depth + 1);
    });
    if (status) rows.push({ ...place(`${folderKey}:status`, depth, setsize, setsize), ...status, folderKey });
  };
  walk(TOP_FOLDER, 0);
  return rows;
}

export function searchRows(search: SearchState | null): ScopeRow[] {
  if (!search) return [{ ...place(":searching", 0, 1, 1), kind: "loading", folderKey: TOP_FOLDER, message: "share.scopeTree.searching", retryable: false }];
  const statuses: { kind: StatusKind; message: string }[] = [];
  if (search.loading) statuses.push({ kind: "loading", message: "share.scopeTree.searching" });
  if (search.error !== null) statuses.push({ kind: "error", message: search.error });
  const setsize = search.entries.length + statuses.length;
  const rows: ScopeRow[] = search.entries.map((entry, i) => ({ ...place(entry.entryId, 0, i + 1, setsize), kind: "entry", entry, expanded: false }));
  statuses.forEach((status, i) => rows.push({
    ...place(`:search-${status.kind}`, 0, search.entries.length + i + 1, setsize), ...status, folderKey: TOP_FOLDER, retryable: false }));
  return rows;
}

// A folder opens in the tree only; filter results are never expanded.
export const canExpand = (row: Extract<ScopeRow, { kind: "entry" }>, filtering: boolean) =>
  !filtering && row.entry.kind === "dir" && row.entry.path !== null;

export type TreeKeyMove =
  | { kind: "expand" | "collapse"; entry: ShareTreeEntry }
  | { kind: "focus"; index: number }
  | { kind: "nothing" };

// Right opens a closed folder and enters an open one; Left closes an open folder, else goes up
// to the nearest row above with a smaller depth. Null: not a key of the tree's own.
export function treeKeyMove(rows: readonly ScopeRow[], index: number, key: string, filtering: boolean): TreeKeyMove | null {
  const row = rows[index];
  if (!row || (key !== "ArrowRight" && key !== "ArrowLeft")) return null;
  const folder = row.kind === "entry" && canExpand(row, filtering) ? row : null;
  if (key === "ArrowRight") {
    if (!folder) return { kind: "nothing" };
    return folder.expanded ? { kind: "focus", index: index + 1 } : { kind: "expand", entry: folder.entry };
  }
  if (folder?.expanded) return { kind: "collapse", entry: folder.entry };
  for (let i = index - 1; i >= 0; i -= 1) if (rows[i].depth < row.depth) return { kind: "focus", index: i };
  return { kind: "nothing" };
}

// Entries whose check box is not unchecked, of all the folder's entries.
export function partialCount(entries: readonly ShareTreeEntry[], rules: readonly ShareRule[]): { selected: number; total: number } {
  let selected = 0;
  for (const entry of entries) if (scopeRowState(entry, rules).checkbox !== "unchecked") selected += 1;
  return { selected, total: entries.length };
}

// Where the expanded folders of one repository's tree are stored.
export function scopeTreeStorageKey(accountId: string, orgId: string, repositoryId: string): string {
  return `vantorel.shareTree.${encodeURIComponent(accountId)}.${encodeURIComponent(orgId)}.${encodeURIComponent(repositoryId)}`;
}

// Stored paths pass the path check before they are used; anything else is left out.
export function readExpanded(storage: KeyValueStorage, key: string): Set<string> {
  const stored = readJson(storage, key);
  const paths = new Set<string>();
  if (!Array.isArray(stored)) return paths;
  for (const value of stored as unknown[]) {
    if (typeof value !== "string") continue;
    const checked = checkSharePath(value);
    if (checked.ok) paths.add(checked.path);
  }
  return paths;
}

export function writeExpanded(storage: KeyValueStorage, key: string, paths: ReadonlySet<string>): void {
  storage.setItem(key, JSON.stringify([...paths].sort()));
}
