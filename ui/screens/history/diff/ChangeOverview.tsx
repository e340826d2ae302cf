// The change overview strip beside the rows: a slider over the file's rows showing where the
// changes are and which part is visible; a click, a drag or a key moves the viewer there.
import { useRef, type KeyboardEvent, type PointerEvent } from "react";
import { useText } from "../../../kit/TextLookup";
import type { ChangeMarker } from "./diffRows";
import { markerTop, rowAtPointer, stripKey, stripValue, viewportBox } from "./overview";

export function ChangeOverview({ rows, markers, firstVisible, visibleRows, onJump }: {
  rows: number; markers: readonly ChangeMarker[]; firstVisible: number; visibleRows: number; onJump(row: number): void;
}) {
  const t = useText();
  const strip = useRef<HTMLDivElement>(null);
  const dragging = useRef(false);
  if (rows === 0) return null;
  const value = stripValue(firstVisible, rows);
  const box = viewportBox(value - 1, visibleRows, rows);
  const jumpTo = (event: PointerEvent<HTMLDivElement>) => {
    const rect = event.currentTarget.getBoundingClientRect();
    onJump(rowAtPointer(event.clientY, rect.top, rect.height, rows));
  };
  const keyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const to = stripKey(event.key, value, rows);
    if (to === null) return;
    event.preventDefault();
    onJump(to);
  };
  return (
    <div ref={strip} className="vnt-diff-overview" role="slider" tabIndex={0} aria-label={t("work.surface.diff.changeOverview")}
      aria-valuemin={1} aria-valuemax={rows} aria-valuenow={value} aria-orientation="vertical"
      aria-valuetext={t("work.surface.diff.filePosition", { current: value, total: rows })} title={t("work.surface.diff.overviewHint")}
      onKeyDown={keyDown}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        strip.current?.focus();
        dragging.current = true;
        event.currentTarget.setPointerCapture?.(event.pointerId);
        jumpTo(event);
      }}
      onPointerMove={(event) => { if (dragging.current) jumpTo(event); }}
      onPointerUp={(event) => {
        dragging.current = false;
        event.currentTarget.releasePointerCapture?.(event.pointerId);
      }}>
      <div className="vnt-diff-overview-viewport" style={{ top: `${box.top * 100}%`, height: `${box.height * 100}%` }} aria-hidden="true" />
      {markers.map((marker) => {
        const top = markerTop(marker, rows);
        const style = { top: `calc(${top.percent}% - ${top.pixels}px)` };
        return marker.kinds.length === 2 ? (
          <span key={marker.bucket} className="vnt-diff-marker vnt-diff-marker-both" style={style} aria-hidden="true">
            <span className="vnt-diff-marker-deletion" /><span className="vnt-diff-marker-addition" />
          </span>
        ) : <span key={marker.bucket} className={`vnt-diff-marker vnt-diff-marker-${marker.kinds[0]}`} style={style} aria-hidden="true" />;
      })}
    </div>
  );
}
