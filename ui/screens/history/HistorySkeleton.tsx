// The rows' place held while the history loads, so nothing jumps when it arrives.
import { skeletonOpacity } from "./historyView";

const ROWS = Array.from({ length: 14 }, (_, i) => i);

export function HistorySkeleton() {
  return (
    <div className="vnt-history-skeleton" aria-busy="true" data-testid="history-skeleton">
      {ROWS.map((i) => <div key={i} className="vnt-history-skeleton-row vnt-pulse" style={{ opacity: skeletonOpacity(i) }} aria-hidden="true" />)}
    </div>
  );
}
