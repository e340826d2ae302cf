// The working-file reader's rules: which entry it shows, when hunk and line staging is offered,
// the line selection, the partial request it sends, and the texts its copy menu writes.
import type { DiffHunk, FileDiff, RepositoryStatus, StatusEntry } from "../../bridge/records";
import type { Translate } from "../../text";
import type { DiffPreferences } from "../history/diff/diffPreferences";
import { filePatch } from "../history/commitPatch";
import { changedLineKeys, changedLineKeysInRange, lineKey, type UnifiedRow } from "../history/diff/diffRows";

export type ReaderGroup = "changes" | "staged";

// The entry by id: in the staged list for "staged", else among the conflicted, unstaged and
// untracked entries.
export function readerEntry(status: RepositoryStatus | undefined, fileId: string, group: string): StatusEntry | null {
  if (!status) return null;
  const lists = group === "staged" ? [status.staged] : [status.conflicted, status.unstaged, status.untracked];
  for (const list of lists) {
    const found = list.find((e) => e.id === fileId);
    if (found) return found;
  }
  return null;
}

// What the reader does when the loaded status no longer has its entry: follow it to the other
// side, close, or stay.
export function followEntry(status: RepositoryStatus | undefined, fileId: string, group: string): "stay" | "other-side" | "close" {
  if (!status || readerEntry(status, fileId, group)) return "stay";
  return readerEntry(status, fileId, group === "staged" ? "changes" : "staged") ? "other-side" : "close";
}

export const isConflictedEntry = (status: RepositoryStatus | undefined, entry: StatusEntry | null) =>
  !!entry && !!status?.conflicted.some((e) => e.id === entry.id);

export function partialOffered(diff: FileDiff | null, entry: StatusEntry | null): boolean {
  if (!diff || !entry || entry.kind !== "modified") return false;
  if (diff.isBinary || diff.isImage || diff.tooLarge || diff.hunks.length === 0) return false;
  return !diff.hunks.some((h) => h.lines.some((l) => l.kind === "meta"));
}

// The staging view is the "changes only" layout with the default whitespace and context.
export const stagingLayout = (preferences: DiffPreferences) =>
  preferences.view === "compact" && preferences.whitespace === "show" && preferences.contextLines === 3;

export function kindBadgeTone(kind: string): "danger" | "success" | "warning" {
  if (kind === "deleted" || kind === "conflicted") return "danger";
  if (kind === "added" || kind === "untracked") return "success";
  return "warning";
}

export const additionShare = (additions: number, deletions: number) => Math.round((additions / Math.max(1, additions + deletions)) * 100);

// Line selection: keys "{hunkId}:{position}" of changed lines only.
export const rowKeys = (rows: readonly UnifiedRow[], from: number, to: number) => changedLineKeysInRange(rows, from, to, null);

export const hunkKeys = (rows: readonly UnifiedRow[], hunkIndex: number) =>
  rows.filter((r) => r.hunkIndex === hunkIndex).flatMap((r) => changedLineKeys(r, null));

// Space/Enter on a row: select its changed lines unless all already are, then remove them.
export function toggleKeys(selection: ReadonlySet<string>, keys: readonly string[]): Set<string> {
  const next = new Set(selection);
  const all = keys.length > 0 && keys.every((k) => next.has(k));
  for (const k of keys) {
    if (all) next.delete(k);
    else next.add(k);
  }
  return next;
}

export const addKeys = (selection: ReadonlySet<string>, keys: readonly string[]) => new Set([...selection, ...keys]);

export interface PartialDiffSelection { hunkId: string; lineIndexes: number[] }
// The file by its byte form, as the page holds it (bytePaths.ts).
export interface PartialDiffMutationRequest { rawPath: string; staged: boolean; expectedStateToken: string; selections: PartialDiffSelection[] }

// One selection per hunk holding selected lines, in hunk order, positions ascending.
export function lineSelections(hunks: readonly DiffHunk[], selected: ReadonlySet<string>): PartialDiffSelection[] {
  const out: PartialDiffSelection[] = [];
  for (const hunk of hunks) {
    const lineIndexes = hunk.lines.map((_, i) => i).filter((i) => selected.has(lineKey(hunk, i)));
    if (lineIndexes.length > 0) out.push({ hunkId: hunk.id, lineIndexes });
  }
  return out;
}

export type PartialAction = "stage" | "unstage" | "discard";

export function partialRequest(action: PartialAction, path: string, diff: FileDiff, selections: PartialDiffSelection[], label: string) {
  const request: PartialDiffMutationRequest = { rawPath: path, staged: action === "unstage", expectedStateToken: diff.stateToken, selections };
  return { type: action, intent: `${label} ${path}`, parameters: { partialDiff: JSON.stringify(request) } };
}

// The hunk holding the first visible row; the nearest headers above and below it.
export function currentHunk(rows: readonly UnifiedRow[], first: number): number | null {
  const row = rows[Math.min(Math.max(0, first), rows.length - 1)];
  return row ? row.hunkIndex : null;
}

export function neighbourHeader(rows: readonly UnifiedRow[], first: number, direction: -1 | 1): number | null {
  for (let i = first + direction; i >= 0 && i < rows.length; i += direction) if (rows[i].kind === "header") return i;
  return null;
}

// One hunk as plain text: its header, then its lines without markers.
export const hunkText = (hunk: DiffHunk) => [hunk.header, ...hunk.lines.map((l) => l.content)].join("\n");

// The patch of the shown side: a file header and the hunks with their markers, which `git apply`
// takes as it stands.
export function readerPatch(entry: Pick<StatusEntry, "path" | "oldPath">, diff: FileDiff): string {
  return `${filePatch({ path: entry.path, oldPath: entry.oldPath ?? undefined }, diff)}\n`;
}

export const sideLabel = (group: string, t: Translate) => t(group === "staged" ? "work.surface.diff.sideStaged" : "work.surface.diff.sideUnstaged");
