// The reader's staging view: the unified rows of the diff with a selection box on each changed
// line, the hunk actions in each header row, and the keys that select lines with the keyboard
// alone. The line selection belongs to the diff's state token; the reader owns it.
import { Trash2 } from "lucide-react";
import { memo, useMemo, useRef, type KeyboardEvent } from "react";
import type { DiffHunk } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { DiffCode } from "../history/diff/DiffCode";
import { changedLineKeys, type UnifiedRow } from "../history/diff/diffRows";
import { useWordSegments } from "../history/diff/DiffViewer";
import { ROW_HEIGHT } from "../history/diff/overview";
import { addKeys, hunkKeys, rowKeys, toggleKeys } from "./readerModel";

export interface HunkActions {
  // The label of the side's hunk action ("Stage hunk" or "Unstage hunk"), and whether discard is offered.
  label: string;
  discard: boolean;
  disabledReason?: string;
  disabled: boolean;
  run(hunk: DiffHunk, action: "apply" | "discard"): void;
}

export interface StagingGridProps {
  rows: UnifiedRow[];
  language: string | undefined;
  height: number;
  selectable: boolean;
  selected: ReadonlySet<string>;
  onSelect(next: Set<string>): void;
  hunkActions: HunkActions | null;
  jump: { index: number; request: number } | null;
  onFirst(index: number): void;
}

export const StagingGrid = memo(function StagingGrid({ rows, language, height, selectable, selected, onSelect, hunkActions, jump, onFirst }: StagingGridProps) {
  const t = useText();
  const segmentsOf = useWordSegments(rows, null);
  const anchor = useRef<number | null>(null);
  // A Shift+Arrow step moves the focus without moving the anchor.
  const stepping = useRef(false);
  const width = useMemo(() => rows.reduce((w, r) => Math.max(w, r.kind === "line" ? r.line.content.length : r.hunk.header.length), 0) + 16, [rows]);

  const keyDown = (event: KeyboardEvent<HTMLDivElement>, index: number, focusIndex: (i: number) => void): boolean => {
    if (!selectable) return false;
    const row = rows[index];
    if (event.shiftKey && (event.key === "ArrowDown" || event.key === "ArrowUp")) {
      const to = Math.max(0, Math.min(rows.length - 1, index + (event.key === "ArrowDown" ? 1 : -1)));
      const from = anchor.current ?? index;
      stepping.current = true;
      focusIndex(to);
      onSelect(addKeys(selected, rowKeys(rows, from, to)));
    } else if ((event.ctrlKey || event.metaKey) && event.key.toLowerCase() === "a") {
      onSelect(addKeys(selected, hunkKeys(rows, row.hunkIndex)));
    } else if (event.key === " " || event.key === "Enter") {
      if (event.shiftKey) onSelect(addKeys(selected, rowKeys(rows, anchor.current ?? index, index)));
      else {
        onSelect(toggleKeys(selected, changedLineKeys(row, null)));
        anchor.current = index;
      }
    } else {
      return false;
    }
    event.preventDefault();
    return true;
  };

  return (
    <VirtualList count={rows.length} rowHeight={ROW_HEIGHT} maxHeight={height} ariaLabel={t("work.surface.diff.linesLabel")}
      role="grid" itemRole="row" horizontal className="vnt-diff-grid vnt-staging-grid" onFirstVisibleIndexChange={onFirst}
      scrollTargetIndex={jump?.index} scrollTargetRequest={jump?.request} onRowKeyDown={keyDown}
      getRowProps={(i) => {
        const row = rows[i];
        if (row.kind === "header") return { className: "vnt-diff-hunk-row", style: { right: "auto", width: `max(100%, ${width}ch)` } };
        const keys = changedLineKeys(row, null);
        const all = keys.length > 0 && keys.every((k) => selected.has(k));
        return {
          className: cx(row.line.kind === "add" && "vnt-diff-add", row.line.kind === "del" && "vnt-diff-del", all && "vnt-staging-row-selected"),
          "aria-selected": selectable && keys.length > 0 ? all : undefined,
          style: { right: "auto", width: `max(100%, ${width}ch)` },
          onFocus: () => { if (stepping.current) stepping.current = false; else anchor.current = i; },
        };
      }}
      renderRow={(i, current) => {
        const row = rows[i];
        if (row.kind === "header") {
          return (
            <div role="gridcell" className="vnt-diff-hunk vnt-staging-hunk" data-row-focus="" tabIndex={current ? 0 : -1}>
              <span className="vnt-staging-hunk-header">{row.hunk.header}</span>
              {hunkActions && <HunkButtons hunk={row.hunk} actions={hunkActions} />}
            </div>
          );
        }
        const key = row.key;
        const changed = row.line.kind === "add" || row.line.kind === "del";
        return (
          <>
            <span role="gridcell" className="vnt-staging-box">
              {selectable && changed && (
                <input type="checkbox" tabIndex={-1} checked={selected.has(key)} aria-label={`${row.line.kind === "add" ? "+" : "−"} ${row.line.content}`}
                  onMouseDown={(event) => event.preventDefault()}
                  onChange={() => onSelect(toggleKeys(selected, [key]))} />
              )}
            </span>
            <span role="gridcell" className="vnt-diff-no">{row.line.oldLineNo ?? ""}</span>
            <span role="gridcell" className="vnt-diff-no">{row.line.newLineNo ?? ""}</span>
            <span role="gridcell" className="vnt-diff-glyph">{row.line.kind === "add" ? "+" : row.line.kind === "del" ? "\u2212" : ""}</span>
            <span role="gridcell" className="vnt-diff-code" data-row-focus="" tabIndex={current ? 0 : -1}>
              <DiffCode text={row.line.content} language={language} segments={segmentsOf(i)} />
            </span>
          </>
        );
      }} />
  );
});

export function HunkButtons({ hunk, actions }: { hunk: DiffHunk; actions: HunkActions }) {
  const t = useText();
  return (
    <span className="vnt-staging-hunk-actions">
      <Button size="xs" variant="ghost" tabIndex={-1} aria-label={`${actions.label} ${hunk.header}`} disabled={actions.disabled && !actions.disabledReason}
        disabledReason={actions.disabledReason} onClick={(event) => { event.stopPropagation(); actions.run(hunk, "apply"); }}>{actions.label}</Button>
      {actions.discard && (
        <Button size="iconXs" variant="danger" tabIndex={-1} aria-label={`${t("work.discardHunk")} ${hunk.header}`} tooltip={t("work.discardHunk")}
          disabled={actions.disabled && !actions.disabledReason} disabledReason={actions.disabledReason}
          onClick={(event) => { event.stopPropagation(); actions.run(hunk, "discard"); }}>
          <Trash2 aria-hidden="true" className="vnt-icon-xs" />
        </Button>
      )}
    </span>
  );
}
