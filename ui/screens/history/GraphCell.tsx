// One row's slice of the graph drawing: the edges that cross the row and the row's node, moved
// into the row's own coordinates and clipped to it.
import { memo } from "react";
import type { CommitNode } from "../../bridge/records";
import { edgeEmphasised, edgePathFrom, FEATURE_COLOUR, laneColour, nodeEmphasised, ROW_HEIGHT, rowCentre, type EdgeIndex, type LaneLayout } from "./graphGeometry";

export interface GraphCellProps {
  index: number;
  rows: readonly CommitNode[];
  layout: LaneLayout;
  edges: EdgeIndex;
  emphasis: ReadonlySet<string>;
  isHead: boolean;
  selected: boolean;
  rewrite: boolean;
  stash: boolean;
}

export const GraphCell = memo(function GraphCell({ index, rows, layout, edges, emphasis, isHead, selected, rewrite, stash }: GraphCellProps) {
  const row = rows[index];
  const x = layout.x(row.lane ?? 0);
  const top = index * ROW_HEIGHT;
  const y = rowCentre(index) - top;
  const strong = nodeEmphasised(row.oid, emphasis);
  return (
    <svg className="vnt-graph-cell" width={layout.width} height={ROW_HEIGHT} viewBox={`0 0 ${layout.width} ${ROW_HEIGHT}`}
      aria-hidden="true" data-lane={row.lane ?? 0}>
      {edges.edgesAt(index).map((edge, i) => {
        const on = edgeEmphasised(edge, rows, emphasis);
        return <path key={i} d={edgePathFrom(edge, top)} fill="none" stroke={edge.colour} strokeDasharray={edge.dash}
          strokeWidth={on ? 2 : 1.1} strokeOpacity={on ? 1 : 0.5} />;
      })}
      <g opacity={strong ? 1 : 0.45}>
        {stash ? (
          <>
            <rect x={x - 5.5} y={y - 5.5} width={11} height={11} rx={3} fill="var(--vantorel-bg)" stroke={FEATURE_COLOUR} strokeDasharray="2 2" strokeWidth={1.4} />
            {selected && <rect x={x - 10.8} y={y - 10.8} width={21.6} height={21.6} rx={5} fill="none" stroke={FEATURE_COLOUR} strokeWidth={1.4} />}
          </>
        ) : (
          <>
            {isHead
              ? <circle cx={x} cy={y} r={7.6} fill="var(--vantorel-bg)" stroke="var(--vantorel-accent-strong)" strokeWidth={2} data-node="head" />
              : <circle cx={x} cy={y} r={5.2} fill={laneColour(row.lane ?? 0)} stroke="var(--vantorel-bg)" strokeWidth={1.4} data-node="commit" />}
            {selected && <circle cx={x} cy={y} r={10.8} fill="none" stroke="var(--vantorel-fg-muted)" strokeWidth={1.4} />}
            {rewrite && <circle cx={x} cy={y} r={9.4} fill="none" stroke="var(--vantorel-warning)" strokeDasharray="2 2" strokeWidth={1.4} />}
          </>
        )}
      </g>
    </svg>
  );
});
