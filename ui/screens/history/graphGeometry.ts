// Where the graph column puts lanes, edges and nodes. Lane numbers and edges come from the back
// end with each commit; this module only compacts the lanes in use and draws in row coordinates
// (row i spans y = 32 i .. 32 i + 32), so every row can show its own slice of one drawing.
import type { CommitNode } from "../../bridge/records";

export const ROW_HEIGHT = 32;
export const LANE_SPACING = 14;
export const ROW_CENTRE = ROW_HEIGHT / 2;
export const DANGLING_LENGTH = 35.2;
export const VISIBLE_LANES = 10;

export const columnWidth = (lanes: number) => (lanes <= 1 ? 48 : Math.max(48, 20 + LANE_SPACING * (lanes - 1)));
// The graph column shows at most this much; wider drawings scroll sideways.
export const VISIBLE_GRAPH_WIDTH = columnWidth(VISIBLE_LANES);

export interface LaneLayout {
  width: number;
  x(lane: number): number;
}

export function laneLayout(rows: readonly CommitNode[]): LaneLayout {
  const used = new Set<number>();
  for (let i = 0; i < rows.length; i += 1) {
    const row = rows[i];
    used.add(row.lane ?? 0);
    const edges = row.laneEdges;
    if (!edges) continue;
    for (let j = 0; j < edges.length; j += 1) {
      used.add(edges[j].fromLane);
      used.add(edges[j].toLane);
    }
  }
  const sorted = [...used].sort((a, b) => a - b);
  const ranks = new Map(sorted.map((lane, rank) => [lane, rank]));
  const n = sorted.length;
  const width = columnWidth(n);
  const offset = n <= 1 ? width / 2 : (width - LANE_SPACING * (n - 1)) / 2;
  return { width, x: (lane) => offset + (ranks.get(lane) ?? 0) * LANE_SPACING };
}

const GRAPH_COLOURS = [1, 3, 4, 5, 6, 7, 8];
export const FEATURE_COLOUR = "var(--vantorel-feature)";

const COLOURS = GRAPH_COLOURS.map((c) => `var(--vantorel-graph-${c})`);
export function laneColour(lane: number): string {
  if (lane <= 0) return "var(--vantorel-accent-strong)";
  return COLOURS[(lane - 1) % COLOURS.length];
}

export const rowCentre = (row: number) => row * ROW_HEIGHT + ROW_CENTRE;

export interface DrawnEdge {
  // The child's row among the shown rows, and the parent's (null: the parent is not shown).
  childRow: number;
  parentRow: number | null;
  // The ends in the drawing's coordinates; the path is made when a row draws it.
  ends: { x1: number; y1: number; x2: number; y2: number; merge: boolean };
  colour: string;
  dash?: string;
  // The vertical extent of the path, for finding the rows it crosses.
  top: number;
  bottom: number;
}

const n2 = (v: number) => Math.round(v * 100) / 100;

// The path from the child (x1, y1) to the parent (x2, y2), in the graph's coordinates.
export function edgePath(x1: number, y1: number, x2: number, y2: number, merge: boolean): string {
  if (y2 < y1) {
    [x1, y1, x2, y2] = [x2, y2, x1, y1];
    merge = !merge;
  }
  if (x1 === x2 || y1 === y2) return `M${n2(x1)} ${n2(y1)}L${n2(x2)} ${n2(y2)}`;
  const s = Math.min(ROW_HEIGHT, y2 - y1);
  const o = 0.6 * s;
  if (merge) {
    return `M${n2(x1)} ${n2(y1)}C${n2(x1)} ${n2(y1 + o)} ${n2(x2)} ${n2(y1 + s - o)} ${n2(x2)} ${n2(y1 + s)}L${n2(x2)} ${n2(y2)}`;
  }
  return `M${n2(x1)} ${n2(y1)}L${n2(x1)} ${n2(y2 - s)}C${n2(x1)} ${n2(y2 - s + o)} ${n2(x2)} ${n2(y2 - o)} ${n2(x2)} ${n2(y2)}`;
}

// The edge's path moved up by `dy`: a row draws in its own small coordinates, which the renderer
// handles far faster than offsets of millions of pixels into one tall drawing.
export function edgePathFrom({ ends: { x1, y1, x2, y2, merge } }: DrawnEdge, dy: number): string {
  return edgePath(x1, y1 - dy, x2, y2 - dy, merge);
}

// Every edge of the shown rows; `all` is the full loaded list that `toRow` indexes.
export function graphEdges(rows: readonly CommitNode[], all: readonly CommitNode[], layout: LaneLayout): DrawnEdge[] {
  // Unfiltered rows hold each parent where `toRow` says; the lookup by oid is made only when a
  // filter or a stash row has moved them.
  let shownAt: Map<string, number> | undefined;
  const rowOf = (parent: CommitNode, toRow: number) => {
    if (rows[toRow] === parent) return toRow;
    if (!shownAt) {
      shownAt = new Map();
      rows.forEach((row, i) => { if (!shownAt?.has(row.oid)) shownAt?.set(row.oid, i); });
    }
    return shownAt.get(parent.oid) ?? null;
  };
  const out: DrawnEdge[] = [];
  rows.forEach((row, childRow) => {
    const edges = row.laneEdges;
    if (!edges) return;
    for (const edge of edges) {
      const parent = all[edge.toRow];
      const parentRow = parent ? rowOf(parent, edge.toRow) : null;
      const stash = edge.kind === "stash";
      const colour = stash ? FEATURE_COLOUR : laneColour(edge.kind === "merge" ? edge.toLane : edge.fromLane);
      const x1 = layout.x(edge.fromLane);
      const y1 = rowCentre(childRow);
      if (parentRow === null) {
        const ends = { x1, y1, x2: x1, y2: y1 + DANGLING_LENGTH, merge: false };
        out.push({ childRow, parentRow, colour, dash: "2 3", ends, top: y1, bottom: y1 + DANGLING_LENGTH });
        continue;
      }
      const y2 = rowCentre(parentRow);
      const ends = { x1, y1, x2: layout.x(edge.toLane), y2, merge: edge.kind === "merge" };
      out.push({ childRow, parentRow, colour, dash: stash ? "3 3" : undefined, ends,
        top: Math.min(y1, y2), bottom: Math.max(y1, y2) });
    }
  });
  return out;
}

// The edges that cross each row, found through blocks of rows so that a long lane costs one
// entry per block rather than one per row.
const BLOCK_ROWS = 64;
export interface EdgeIndex { edgesAt(row: number): DrawnEdge[] }

export function indexEdges(edges: readonly DrawnEdge[]): EdgeIndex {
  const blocks = new Map<number, DrawnEdge[]>();
  for (const edge of edges) {
    const first = Math.floor(edge.top / ROW_HEIGHT / BLOCK_ROWS);
    const last = Math.floor(edge.bottom / ROW_HEIGHT / BLOCK_ROWS);
    for (let b = first; b <= last; b += 1) {
      const list = blocks.get(b);
      if (list) list.push(edge);
      else blocks.set(b, [edge]);
    }
  }
  return {
    edgesAt(row) {
      const top = row * ROW_HEIGHT;
      const bottom = top + ROW_HEIGHT;
      return (blocks.get(Math.floor(row / BLOCK_ROWS)) ?? []).filter((edge) => edge.bottom > top && edge.top < bottom);
    },
  };
}

// Emphasis: nodes outside the set fade; an edge is strong when its child is in the set and it
// dangles or its parent is in the set too. An empty set emphasises everything.
export function nodeEmphasised(oid: string, set: ReadonlySet<string>): boolean {
  return set.size === 0 || set.has(oid);
}

export function edgeEmphasised(edge: DrawnEdge, rows: readonly CommitNode[], set: ReadonlySet<string>): boolean {
  if (set.size === 0) return true;
  if (!set.has(rows[edge.childRow].oid)) return false;
  return edge.parentRow === null || set.has(rows[edge.parentRow].oid);
}

// The sideways offset of a graph wider than its visible column, in whole pixels.
export function clampGraphOffset(offset: number, width: number): number {
  return Math.round(Math.max(0, Math.min(Math.max(0, width - VISIBLE_GRAPH_WIDTH), offset)));
}

// How a wheel movement over the graph column scrolls it sideways; null leaves it to the page.
export function wheelSideways(deltaX: number, deltaY: number, shift: boolean): number | null {
  if (shift) return deltaY !== 0 ? deltaY : deltaX || null;
  return Math.abs(deltaX) > Math.abs(deltaY) ? deltaX : null;
}
