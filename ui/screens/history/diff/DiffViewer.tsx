// The one read-only diff viewer: a file diff in the side-by-side, unified or changes-only layout
// on the shared virtual list (19-pixel rows), with word marks, syntax highlighting and the
// change overview strip. A new state token or layout starts a fresh grid.
import { memo, useCallback, useEffect, useMemo, useState, type CSSProperties } from "react";
import type { DiffLine, FileDiff } from "../../../bridge/records";
import { VirtualList } from "../../../kit/lists/VirtualList";
import { useText } from "../../../kit/TextLookup";
import { useElementSize } from "../useElementSize";
import { ChangeOverview } from "./ChangeOverview";
import { DiffCode } from "./DiffCode";
import {
  changeMarkers, hunksForLayout, isHighlighted, partnerMap, rowWidthChars, splitRows, unifiedRows, visibleChangeSet,
  type DiffLayout, type DiffRow, type SplitLayoutRow, type UnifiedRow,
} from "./diffRows";
import { ROW_HEIGHT, visibleRowCount } from "./overview";
import { wordDiff, type WordSegment } from "./wordDiff";

export function DiffViewer({ diff, layout }: { diff: FileDiff; layout: DiffLayout }) {
  return <DiffBody key={`${diff.stateToken || diff.path}\u0000${layout}`} diff={diff} layout={layout} />;
}

type Visible = ReadonlySet<string> | null;
type Jump = { index: number; request: number };

const lineTone = (line: DiffLine | null, visible: Visible) =>
  (isHighlighted(line, visible) ? (line?.kind === "add" ? "vnt-diff-add" : "vnt-diff-del") : undefined);
const glyph = (line: DiffLine, visible: Visible) =>
  (isHighlighted(line, visible) ? (line.kind === "add" ? "+" : "\u2212") : "");

function DiffBody({ diff, layout }: { diff: FileDiff; layout: DiffLayout }) {
  const t = useText();
  const [box, size] = useElementSize<HTMLDivElement>();
  const [first, setFirst] = useState(0);
  const [jump, setJump] = useState<Jump | null>(null);
  const model = useMemo(() => {
    const hunks = hunksForLayout(diff, layout);
    const visible = visibleChangeSet(diff, layout);
    const rows: DiffRow[] = layout === "side-by-side" ? splitRows(hunks) : unifiedRows(hunks);
    return { rows, visible, markers: changeMarkers(rows, visible), width: rowWidthChars(rows, layout) };
  }, [diff, layout]);
  const onJump = useCallback((index: number) => setJump((j) => ({ index, request: (j?.request ?? 0) + 1 })), []);

  if (model.rows.length === 0) {
    return <p className="vnt-diff-empty vnt-muted" role="status">{t("work.surface.diff.noVisibleChanges")}</p>;
  }
  const height = Math.max(size.height, ROW_HEIGHT);
  const grids = layout === "side-by-side"
    ? <SplitGrids rows={model.rows as SplitLayoutRow[]} visible={model.visible} language={diff.language} width={model.width}
      height={height} jump={jump} onFirst={setFirst} />
    : <UnifiedGrid rows={model.rows as UnifiedRow[]} visible={model.visible} language={diff.language} width={model.width}
      height={height} jump={jump} onFirst={setFirst} />;
  return (
    <div className="vnt-diff-viewer" data-layout={layout}>
      <div ref={box} className="vnt-diff-grids" data-native-context-menu="true">{grids}</div>
      <ChangeOverview rows={model.rows.length} markers={model.markers} firstVisible={first}
        visibleRows={visibleRowCount(size.height)} onJump={onJump} />
    </div>
  );
}

interface GridProps<R> {
  rows: R[];
  visible: Visible;
  language: string | undefined;
  width: number;
  height: number;
  jump: Jump | null;
  onFirst(index: number): void;
}

const rowStyle = (chars: number): CSSProperties => ({ right: "auto", width: `max(100%, ${chars}ch)` });

function HeaderCells({ text, tabIndex }: { text: string; tabIndex: number }) {
  return <div role="gridcell" className="vnt-diff-hunk" data-row-focus="" tabIndex={tabIndex}>{text}</div>;
}

// Memoised: the first visible row changes on every scrolled frame, and only the strip follows it.
const UnifiedGrid = memo(function UnifiedGrid({ rows, visible, language, width, height, jump, onFirst }: GridProps<UnifiedRow>) {
  const t = useText();
  const segmentsOf = useWordSegments(rows, visible);
  return (
    <VirtualList count={rows.length} rowHeight={ROW_HEIGHT} maxHeight={height} ariaLabel={t("work.surface.diff.linesLabel")}
      role="grid" itemRole="row" horizontal className="vnt-diff-grid" onFirstVisibleIndexChange={onFirst}
      scrollTargetIndex={jump?.index} scrollTargetRequest={jump?.request}
      getRowProps={(i) => ({ className: rows[i].kind === "line" ? lineTone((rows[i] as { line: DiffLine }).line, visible) : "vnt-diff-hunk-row",
        style: rowStyle(width) })}
      renderRow={(i, current) => {
        const row = rows[i];
        if (row.kind === "header") return <HeaderCells text={row.hunk.header} tabIndex={current ? 0 : -1} />;
        return (
          <>
            <span role="gridcell" className="vnt-diff-no">{row.line.oldLineNo ?? ""}</span>
            <span role="gridcell" className="vnt-diff-no">{row.line.newLineNo ?? ""}</span>
            <span role="gridcell" className="vnt-diff-glyph">{glyph(row.line, visible)}</span>
            <span role="gridcell" className="vnt-diff-code" data-row-focus="" tabIndex={current ? 0 : -1}>
              <DiffCode text={row.line.content} language={language} segments={segmentsOf(i)} />
            </span>
          </>
        );
      }} />
  );
});

// The word marks of each changed line of unified rows against its partner line, worked out when
// the row is first drawn.
export function useWordSegments(rows: readonly UnifiedRow[], visible: Visible) {
  const partners = useMemo(() => partnerMap(rows), [rows]);
  const words = useMemo(() => new Map<number, WordSegment[] | null>(), [rows]);
  return (index: number): WordSegment[] | null => {
    const row = rows[index];
    const partner = partners.get(index);
    if (row.kind !== "line" || partner === undefined || !isHighlighted(row.line, visible)) return null;
    if (!words.has(index)) {
      const other = rows[partner];
      const otherText = other.kind === "line" ? other.line.content : "";
      const result = row.line.kind === "del" ? wordDiff(row.line.content, otherText)?.before : wordDiff(otherText, row.line.content)?.after;
      words.set(index, result ?? null);
    }
    return words.get(index) ?? null;
  };
}

// Keeps two scroll areas at the same position, in both directions.
function useMirroredScroll(left: HTMLDivElement | null, right: HTMLDivElement | null) {
  useEffect(() => {
    const a = left?.querySelector<HTMLElement>(".vnt-virtual-list");
    const b = right?.querySelector<HTMLElement>(".vnt-virtual-list");
    if (!a || !b) return;
    const follow = (from: HTMLElement, to: HTMLElement) => () => {
      if (to.scrollTop !== from.scrollTop) to.scrollTop = from.scrollTop;
      if (to.scrollLeft !== from.scrollLeft) to.scrollLeft = from.scrollLeft;
    };
    const ab = follow(a, b);
    const ba = follow(b, a);
    a.addEventListener("scroll", ab, { passive: true });
    b.addEventListener("scroll", ba, { passive: true });
    return () => {
      a.removeEventListener("scroll", ab);
      b.removeEventListener("scroll", ba);
    };
  }, [left, right]);
}

const SplitGrids = memo(function SplitGrids({ rows, visible, language, width, height, jump, onFirst }: GridProps<SplitLayoutRow>) {
  const t = useText();
  const [left, setLeft] = useState<HTMLDivElement | null>(null);
  const [right, setRight] = useState<HTMLDivElement | null>(null);
  useMirroredScroll(left, right);
  const words = useMemo(() => new Map<number, ReturnType<typeof wordDiff>>(), [rows]);
  const pairOf = (index: number) => {
    const row = rows[index];
    if (row.kind !== "split" || row.left?.kind !== "del" || row.right?.kind !== "add") return null;
    if (!isHighlighted(row.left, visible) || !isHighlighted(row.right, visible)) return null;
    if (!words.has(index)) words.set(index, wordDiff(row.left.content, row.right.content));
    return words.get(index) ?? null;
  };
  const side = (which: "left" | "right") => {
    const label = t(which === "left" ? "work.surface.diff.oldLinesLabel" : "work.surface.diff.newLinesLabel");
    const lineOf = (row: SplitLayoutRow) => (row.kind === "split" ? (which === "left" ? row.left : row.right) : null);
    return (
      <VirtualList count={rows.length} rowHeight={ROW_HEIGHT} maxHeight={height} ariaLabel={label} role="grid" itemRole="row"
        horizontal className="vnt-diff-grid" onFirstVisibleIndexChange={which === "left" ? onFirst : undefined}
        scrollTargetIndex={which === "left" ? jump?.index : undefined} scrollTargetRequest={which === "left" ? jump?.request : undefined}
        getRowProps={(i) => ({ className: rows[i].kind === "header" ? "vnt-diff-hunk-row" : lineTone(lineOf(rows[i]), visible),
          style: rowStyle(width) })}
        renderRow={(i, current) => {
          const row = rows[i];
          if (row.kind === "header") return <HeaderCells text={row.hunk.header} tabIndex={current ? 0 : -1} />;
          const line = lineOf(row);
          const pair = pairOf(i);
          const number = line ? (which === "left" ? line.oldLineNo : line.newLineNo) : undefined;
          return (
            <>
              <span role="gridcell" className="vnt-diff-no">{number ?? ""}</span>
              <span role="gridcell" className="vnt-diff-glyph">{line ? glyph(line, visible) : ""}</span>
              <span role="gridcell" className="vnt-diff-code" data-row-focus="" tabIndex={current ? 0 : -1}>
                {line && <DiffCode text={line.content} language={language} segments={pair ? (which === "left" ? pair.before : pair.after) : null} />}
              </span>
            </>
          );
        }} />
    );
  };
  return (
    <div className="vnt-diff-split">
      <div ref={setLeft} className="vnt-diff-side">{side("left")}</div>
      <div ref={setRight} className="vnt-diff-side">{side("right")}</div>
    </div>
  );
});
