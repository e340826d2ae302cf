// A stash row: its message in the feature colour, "stash@{N}" and its time; its menu applies,
// pops or drops it.
import { memo, useRef } from "react";
import { Badge } from "../../kit/elements/Badge";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { opensMenu } from "./CommitRow";
import { GraphCell } from "./GraphCell";
import { VISIBLE_GRAPH_WIDTH } from "./graphGeometry";
import type { GraphListShared } from "./graphListShared";
import { RowMenu } from "./RowMenu";
import { cachedRelativeTime } from "./rowModel";

export const StashRow = memo(function StashRow({ index, shared, selected, current, menuOpen, onMenu }: {
  index: number; shared: GraphListShared; selected: boolean; current: boolean; menuOpen: boolean; onMenu(oid: string | null): void;
}) {
  const t = useText();
  const ref = useRef<HTMLDivElement>(null);
  const row = shared.rows[index];
  const name = `stash@{${row.stashIndex}}`;
  return (
    <div ref={ref} role="button" tabIndex={current ? 0 : -1} data-row-focus="" data-oid={row.oid} aria-label={`${name}, ${row.subject}`} aria-pressed={selected}
      className={cx("vnt-commit-row vnt-stash-row", selected && "vnt-commit-row-selected")}
      onClick={() => shared.select(row.oid)}
      onContextMenu={(event) => { event.preventDefault(); onMenu(row.oid); }}
      onKeyDown={(event) => { if (opensMenu(event)) { event.preventDefault(); event.stopPropagation(); onMenu(row.oid); } }}>
      <span className="vnt-commit-refs" style={{ width: shared.refWidth }} />
      {shared.showGraph && (
        <span className="vnt-graph-column" style={{ width: Math.min(shared.layout.width, VISIBLE_GRAPH_WIDTH) }}>
          <span className="vnt-graph-slide" style={{ transform: `translateX(${-shared.graphOffset}px)` }}>
            <GraphCell index={index} rows={shared.rows} layout={shared.layout} edges={shared.edges} emphasis={shared.emphasis}
              isHead={false} selected={selected} rewrite={false} stash />
          </span>
        </span>
      )}
      <span className="vnt-commit-message">
        <span className="vnt-commit-subject vnt-stash-subject">{row.subject}</span>
        <Badge tone="feature">{name}</Badge>
        <span className="vnt-commit-time">{row.committedAt ? cachedRelativeTime(row.committedAt, (time) => formatRelativeTime(time, t)) : ""}</span>
      </span>
      <RowMenu open={menuOpen} onOpenChange={(open) => onMenu(open ? row.oid : null)} entries={() => shared.menuFor(row)} label={t("history.commitActions")}
        heading={name} onAction={(action) => shared.act(row, action)} rowRef={ref} />
    </div>
  );
});
