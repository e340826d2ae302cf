// What every row of one graph list shares; it changes with the data, not with the selection, so
// that a new selection redraws only the rows it touches.
import type { CommitNode, HealthStatus } from "../../bridge/records";
import type { MenuAction, MenuEntry } from "./commitMenu";
import type { GraphRow } from "./commitGraph";
import type { EdgeIndex, LaneLayout } from "./graphGeometry";
import type { Overlays } from "./rowModel";

export interface GraphListShared {
  rows: readonly GraphRow[];
  layout: LaneLayout;
  edges: EdgeIndex;
  emphasis: ReadonlySet<string>;
  headOid: string | null;
  rewritten: ReadonlySet<string>;
  incoming: ReadonlySet<string>;
  boundary: string | null;
  diverged: boolean;
  overlays: Overlays;
  // The repository's health, drawn on the HEAD row with the "health" overlay; null without a report.
  health: HealthStatus | null;
  currentBranch: string | null;
  compare: { on: boolean; base: string | null; head: string | null };
  graphOffset: number;
  refWidth: number;
  showGraph: boolean;
  select(oid: string): void;
  toggleCompare?(oid: string): void;
  menuFor(row: GraphRow): MenuEntry[];
  act(row: CommitNode, action: MenuAction): void;
}
