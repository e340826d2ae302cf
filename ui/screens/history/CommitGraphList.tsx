// The commit graph list: the rows on the one virtual list, each drawing its slice of the graph;
// the graph column scrolls sideways when it holds more than ten lanes; the list asks for more
// commits as its end comes into view.
import { useCallback, useMemo, useState, type ReactNode, type WheelEvent } from "react";
import type { CommitNode, HealthStatus, RepositoryStatus } from "../../bridge/records";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useText } from "../../kit/TextLookup";
import { indexCommits, rebaseActions, type GraphRow } from "./commitGraph";
import { commitMenu, stashMenu, type MenuAction } from "./commitMenu";
import { CommitRow } from "./CommitRow";
import { clampGraphOffset, graphEdges, indexEdges, laneColour, laneLayout, ROW_HEIGHT, VISIBLE_GRAPH_WIDTH, wheelSideways } from "./graphGeometry";
import type { GraphListShared } from "./graphListShared";
import type { Overlay, Overlays } from "./rowModel";
import { OverlaysMenu } from "./OverlaysMenu";
import { StashRow } from "./StashRow";
import { useElementSize } from "./useElementSize";

// Rows left below the visible ones when the next page is asked for.
const PAGE_AHEAD_ROWS = 60;
// The graph's rows cost more to draw than other lists', so more are kept ready beyond each edge
// and a fast scroll shows drawn rows rather than blank ones.
const GRAPH_OVERSCAN = 18;

export interface CommitGraphListProps {
  rows: readonly GraphRow[];
  all: readonly CommitNode[];
  overlays: Overlays;
  headOid: string | null;
  selectedOid: string | null;
  rewritten: ReadonlySet<string>;
  incoming: ReadonlySet<string>;
  boundary: string | null;
  diverged: boolean;
  emphasis: ReadonlySet<string>;
  currentBranch: string | null;
  compare: { on: boolean; base: string | null; head: string | null };
  status?: RepositoryStatus;
  health?: HealthStatus | null;
  select(oid: string): void;
  toggleCompare?(oid: string): void;
  act(row: CommitNode, action: MenuAction): void;
  onNearEnd?(): void;
  view?: "graph" | "list";
  // Work mode's uncommitted-changes row, above the first commit, drawn with the graph's geometry.
  topRow?: (geometry: TopRowGeometry) => ReactNode;
  // Offered in the column header's overlays menu when given.
  onToggleOverlay?: (overlay: Overlay) => void;
}

export interface TopRowGeometry {
  refWidth: number;
  graphWidth: number;
  graphOffset: number;
  // The HEAD row's lane position and colour, and its index among the rows (-1: not listed).
  headX: number;
  headColour: string;
  headIndex: number;
}

// The column header above the rows: it stays where it is while they scroll.
const GRAPH_HEADER_HEIGHT = 28;

export function CommitGraphList({ rows, all, overlays, headOid, selectedOid, rewritten, incoming, boundary, diverged, emphasis,
  currentBranch, compare, health = null, select, toggleCompare, act, onNearEnd, view = "graph", topRow, onToggleOverlay }: CommitGraphListProps) {
  const t = useText();
  const [box, size] = useElementSize<HTMLDivElement>();
  const [menuOid, setMenuOid] = useState<string | null>(null);
  const [offset, setOffset] = useState(0);
  const showGraph = view === "graph";
  const layout = useMemo(() => laneLayout(rows), [rows]);
  const edges = useMemo(() => indexEdges(showGraph ? graphEdges(rows, all, layout) : []), [rows, all, layout, showGraph]);
  const index = useMemo(() => indexCommits(all), [all]);
  const graphOffset = clampGraphOffset(offset, layout.width);
  const refWidth = size.width >= 588 ? 176 : 96;
  const rebaseCache = useMemo(() => new Map<string, ReturnType<typeof rebaseActions>>(), [index, headOid]);
  const shared: GraphListShared = useMemo(() => ({
    rows, layout, edges, emphasis, headOid, rewritten, incoming, boundary, diverged, overlays, health, currentBranch, compare, graphOffset,
    refWidth, showGraph, select, toggleCompare, act,
    menuFor: (row) => {
      if (row.stashIndex !== undefined) return stashMenu({ index: row.stashIndex, message: row.subject, oid: row.oid }, t);
      let rebase = rebaseCache.get(row.oid);
      if (!rebase) {
        rebase = rebaseActions(index, headOid, row.oid);
        rebaseCache.set(row.oid, rebase);
      }
      return commitMenu(row, { headOid, currentBranch: currentBranch ?? "HEAD", rebase, compareOffered: !!toggleCompare && showGraph }, t);
    },
  }), [rows, layout, edges, emphasis, headOid, rewritten, incoming, boundary, diverged, overlays, health, currentBranch, compare, graphOffset,
    refWidth, showGraph, select, toggleCompare, act, rebaseCache, index, t]);

  const headIndex = headOid ? rows.findIndex((r) => r.oid === headOid) : -1;
  const headLane = headIndex >= 0 ? rows[headIndex].lane ?? 0 : 0;
  const top = topRow?.({ refWidth, graphWidth: Math.min(layout.width, VISIBLE_GRAPH_WIDTH), graphOffset, headX: layout.x(headLane),
    headColour: laneColour(headLane), headIndex });
  const visibleRows = Math.ceil((size.height || 600) / ROW_HEIGHT);
  const firstVisible = useCallback((first: number) => {
    if (first + visibleRows + PAGE_AHEAD_ROWS >= rows.length) onNearEnd?.();
  }, [visibleRows, rows.length, onNearEnd]);

  const wheel = (event: WheelEvent<HTMLDivElement>) => {
    if (!showGraph || layout.width <= VISIBLE_GRAPH_WIDTH) return;
    if (!(event.target instanceof Element) || !event.target.closest(".vnt-graph-column")) return;
    const by = wheelSideways(event.deltaX, event.deltaY, event.shiftKey);
    if (by === null) return;
    event.preventDefault();
    setOffset((current) => clampGraphOffset(current + by, layout.width));
  };
  const hidden = layout.width - VISIBLE_GRAPH_WIDTH;

  return (
    <div ref={box} className="vnt-commit-graph" data-view={view} onWheel={wheel}
      style={{ ["--vantorel-graph-offset" as string]: `${graphOffset}px` }}>
      {showGraph && (
        <div className="vnt-graph-header" role="presentation">
          <span className="vnt-graph-header-cell vnt-graph-header-refs" style={{ width: refWidth }}>{t("history.columnRefs")}</span>
          <span className="vnt-graph-header-cell" style={{ width: Math.min(layout.width, VISIBLE_GRAPH_WIDTH) }}>{t("history.columnGraph")}</span>
          <span className="vnt-graph-header-cell vnt-graph-header-message">
            {t("history.columnMessage")}
            {onToggleOverlay && <OverlaysMenu overlays={overlays} onToggle={onToggleOverlay} compact />}
          </span>
        </div>
      )}
      <VirtualList count={rows.length} rowHeight={ROW_HEIGHT} overscan={GRAPH_OVERSCAN} header={top} headerHeight={ROW_HEIGHT}
        maxHeight={Math.max(size.height - (hidden > 0 ? 10 : 0) - (showGraph ? GRAPH_HEADER_HEIGHT : 0), ROW_HEIGHT)}
        ariaLabel={t(showGraph ? "history.commitGraph" : "history.commitList")}
        onActivate={(i) => select(rows[i].oid)} onFirstVisibleIndexChange={firstVisible} itemKey={(i) => rows[i].oid}
        renderRow={(i, current) => {
          const row = rows[i];
          const props = { index: i, shared, selected: row.oid === selectedOid, current, menuOpen: menuOid === row.oid, onMenu: setMenuOid };
          return row.stashIndex !== undefined ? <StashRow {...props} /> : <CommitRow {...props} />;
        }} />
      {showGraph && hidden > 0 && (
        <>
          {graphOffset > 0 && <span className="vnt-graph-fade vnt-graph-fade-left" style={{ left: refWidth }} aria-hidden="true" />}
          {graphOffset < hidden && <span className="vnt-graph-fade vnt-graph-fade-right" style={{ left: refWidth + VISIBLE_GRAPH_WIDTH - 12 }} aria-hidden="true" />}
          <div className="vnt-graph-hscroll vantorel-graph-hscroll" style={{ marginLeft: refWidth, width: VISIBLE_GRAPH_WIDTH }}
            onScroll={(event) => setOffset(event.currentTarget.scrollLeft)} aria-hidden="true"
            ref={(element) => { if (element && Math.round(element.scrollLeft) !== graphOffset) element.scrollLeft = graphOffset; }}>
            <div style={{ width: layout.width, height: 1 }} />
          </div>
        </>
      )}
    </div>
  );
}
