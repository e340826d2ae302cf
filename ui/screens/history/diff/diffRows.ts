// The row models of a file diff, shared by the read-only viewer and the partial-staging reader:
// which hunks a layout draws, which changes count as visible, unified and side-by-side rows with
// their line keys, partner lines for word marks, the overview markers and the row width.
import type { DiffHunk, DiffLine, FileDiff } from "../../../bridge/records";

export type DiffLayout = "side-by-side" | "unified" | "compact";
export const DIFF_LAYOUTS: readonly DiffLayout[] = ["side-by-side", "unified", "compact"];

export interface HeaderRow { kind: "header"; hunkIndex: number; hunk: DiffHunk; key: string }
export interface LineRow { kind: "line"; hunkIndex: number; line: DiffLine; position: number; key: string }
export interface SplitRow {
  kind: "split";
  hunkIndex: number;
  left: DiffLine | null;
  right: DiffLine | null;
  leftKey: string | null;
  rightKey: string | null;
  key: string;
}
export type UnifiedRow = HeaderRow | LineRow;
export type SplitLayoutRow = HeaderRow | SplitRow;
export type DiffRow = HeaderRow | LineRow | SplitRow;

// Lines longer than this are replaced by a placeholder; drawing them would freeze the page.
export const LONG_LINE_LIMIT = 65_536;
export const MAX_ROW_CHARS = 5_000;
export const MIN_ROW_CHARS = 72;
export const MAX_MARKER_BUCKETS = 160;

export function hunksForLayout(diff: FileDiff, layout: DiffLayout): DiffHunk[] {
  if (layout === "compact") return diff.displayHunks ?? diff.hunks;
  return diff.fullHunks ?? diff.displayHunks ?? diff.hunks;
}

// The full-file layouts fall back to changed sections when the back end offers no whole file.
export const showsFullContextNotice = (diff: FileDiff, layout: DiffLayout) => layout !== "compact" && !diff.fullHunks;

// Null: every change counts. Otherwise the changes that survive the display options, so a change
// the whitespace preference hides is drawn like an unchanged line in the full-file layouts.
export function visibleChangeSet(diff: FileDiff, layout: DiffLayout): ReadonlySet<string> | null {
  if (layout === "compact" || !diff.displayHunks) return null;
  const set = new Set<string>();
  for (const hunk of diff.displayHunks) {
    for (const line of hunk.lines) {
      if (line.kind === "del" && line.oldLineNo !== undefined) set.add(`old:${line.oldLineNo}`);
      if (line.kind === "add" && line.newLineNo !== undefined) set.add(`new:${line.newLineNo}`);
    }
  }
  return set;
}

export function isHighlighted(line: DiffLine | null, visible: ReadonlySet<string> | null): boolean {
  if (!line || (line.kind !== "add" && line.kind !== "del")) return false;
  if (!visible) return true;
  return visible.has(line.kind === "add" ? `new:${line.newLineNo}` : `old:${line.oldLineNo}`);
}

export const lineKey = (hunk: DiffHunk, position: number) => `${hunk.id}:${position}`;
const header = (hunk: DiffHunk, hunkIndex: number): HeaderRow => ({ kind: "header", hunkIndex, hunk, key: `h:${hunk.id}` });

export function unifiedRows(hunks: readonly DiffHunk[]): UnifiedRow[] {
  const rows: UnifiedRow[] = [];
  hunks.forEach((hunk, hunkIndex) => {
    rows.push(header(hunk, hunkIndex));
    hunk.lines.forEach((line, position) => rows.push({ kind: "line", hunkIndex, line, position, key: lineKey(hunk, position) }));
  });
  return rows;
}

// Runs of deletions are paired with the run of additions that follows them, row by row.
export function splitRows(hunks: readonly DiffHunk[]): SplitLayoutRow[] {
  const rows: SplitLayoutRow[] = [];
  hunks.forEach((hunk, hunkIndex) => {
    rows.push(header(hunk, hunkIndex));
    const lines = hunk.lines;
    let r = 0;
    while (r < lines.length) {
      if (lines[r].kind === "context") {
        const key = lineKey(hunk, r);
        rows.push({ kind: "split", hunkIndex, left: lines[r], right: lines[r], leftKey: key, rightKey: key, key: `s:${key}` });
        r += 1;
        continue;
      }
      const deletions: number[] = [];
      while (r + deletions.length < lines.length && lines[r + deletions.length].kind === "del") deletions.push(r + deletions.length);
      const afterDeletions = r + deletions.length;
      const additions: number[] = [];
      while (afterDeletions + additions.length < lines.length && lines[afterDeletions + additions.length].kind === "add") {
        additions.push(afterDeletions + additions.length);
      }
      if (deletions.length === 0 && additions.length === 0) {
        const key = lineKey(hunk, r);
        rows.push({ kind: "split", hunkIndex, left: lines[r], right: lines[r], leftKey: key, rightKey: key, key: `s:${key}` });
        r += 1;
        continue;
      }
      for (let i = 0; i < Math.max(deletions.length, additions.length); i += 1) {
        const d = deletions[i];
        const a = additions[i];
        rows.push({
          kind: "split", hunkIndex,
          left: d === undefined ? null : lines[d], right: a === undefined ? null : lines[a],
          leftKey: d === undefined ? null : lineKey(hunk, d), rightKey: a === undefined ? null : lineKey(hunk, a),
          key: `s:${hunk.id}:${d ?? "_"}:${a ?? "_"}`,
        });
      }
      r = afterDeletions + additions.length;
    }
  });
  return rows;
}

// Row index to row index: the i-th deletion and the i-th addition of each changed block.
export function partnerMap(rows: readonly UnifiedRow[]): Map<number, number> {
  const partners = new Map<number, number>();
  let deletions: number[] = [];
  let additions: number[] = [];
  const flush = () => {
    for (let i = 0; i < Math.min(deletions.length, additions.length); i += 1) {
      partners.set(deletions[i], additions[i]);
      partners.set(additions[i], deletions[i]);
    }
    deletions = [];
    additions = [];
  };
  rows.forEach((row, index) => {
    if (row.kind === "line" && row.line.kind === "del") deletions.push(index);
    else if (row.kind === "line" && row.line.kind === "add") additions.push(index);
    else flush();
  });
  flush();
  return partners;
}

// The keys of the highlighted changed lines a row holds (what partial staging selects).
export function changedLineKeys(row: DiffRow, visible: ReadonlySet<string> | null): string[] {
  if (row.kind === "header") return [];
  if (row.kind === "line") return isHighlighted(row.line, visible) ? [row.key] : [];
  const keys: string[] = [];
  if (row.leftKey && isHighlighted(row.left, visible) && row.left?.kind === "del") keys.push(row.leftKey);
  if (row.rightKey && isHighlighted(row.right, visible) && row.right?.kind === "add") keys.push(row.rightKey);
  return keys;
}

export function changedLineKeysInRange(rows: readonly DiffRow[], from: number, to: number, visible: ReadonlySet<string> | null): string[] {
  const [start, end] = from <= to ? [from, to] : [to, from];
  const keys: string[] = [];
  for (let i = Math.max(0, start); i <= Math.min(rows.length - 1, end); i += 1) keys.push(...changedLineKeys(rows[i], visible));
  return keys;
}

export type MarkerKind = "deletion" | "addition";
export interface ChangeMarker { bucket: number; target: number; kinds: MarkerKind[] }

function rowKinds(row: DiffRow, visible: ReadonlySet<string> | null): MarkerKind[] {
  if (row.kind === "header") return [];
  if (row.kind === "line") {
    if (!isHighlighted(row.line, visible)) return [];
    return [row.line.kind === "del" ? "deletion" : "addition"];
  }
  const kinds: MarkerKind[] = [];
  if (row.left?.kind === "del" && isHighlighted(row.left, visible)) kinds.push("deletion");
  if (row.right?.kind === "add" && isHighlighted(row.right, visible)) kinds.push("addition");
  return kinds;
}

// At most 160 buckets over the rows; each remembers its first changed row as its jump target.
export function changeMarkers(rows: readonly DiffRow[], visible: ReadonlySet<string> | null): ChangeMarker[] {
  if (rows.length === 0) return [];
  const buckets = Math.min(MAX_MARKER_BUCKETS, rows.length);
  const found = new Map<number, ChangeMarker>();
  rows.forEach((row, index) => {
    const kinds = rowKinds(row, visible);
    if (kinds.length === 0) return;
    const bucket = Math.min(buckets - 1, Math.floor((index / rows.length) * buckets));
    let marker = found.get(bucket);
    if (!marker) found.set(bucket, (marker = { bucket, target: index, kinds: [] }));
    for (const kind of kinds) if (!marker.kinds.includes(kind)) marker.kinds.push(kind);
  });
  for (const marker of found.values()) marker.kinds.sort((a, b) => (a === b ? 0 : a === "deletion" ? -1 : 1));
  return [...found.values()];
}

// The content width in characters: the longest text plus room for the gutters, within bounds.
export function rowWidthChars(rows: readonly DiffRow[], layout: DiffLayout): number {
  let longest = 0;
  for (const row of rows) {
    const length = row.kind === "header" ? row.hunk.header.length
      : row.kind === "line" ? row.line.content.length
        : Math.max(row.left?.content.length ?? 0, row.right?.content.length ?? 0);
    if (length > longest) longest = length;
  }
  const pad = layout === "side-by-side" ? 14 : 22;
  return Math.min(MAX_ROW_CHARS, Math.max(MIN_ROW_CHARS, longest + pad));
}

export const isLongLine = (text: string) => text.length > LONG_LINE_LIMIT;
