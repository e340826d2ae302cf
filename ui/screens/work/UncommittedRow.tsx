// The first row of work mode's graph: the staged count, a connector down to the HEAD row, and the
// summary of what changed by kind. A click selects the uncommitted changes; its menu stashes,
// stages, unstages or discards everything through the preview.
import { useRef, useState } from "react";
import { Badge } from "../../kit/elements/Badge";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import type { TopRowGeometry } from "../history/CommitGraphList";
import { opensMenu } from "../history/CommitRow";
import type { MenuAction } from "../history/commitMenu";
import { ROW_HEIGHT, ROW_CENTRE } from "../history/graphGeometry";
import { RowMenu } from "../history/RowMenu";
import { FILE_KINDS } from "../history/rowModel";
import { changedFileCount, kindCounts, kindCountsText, kindGlyph, uncommittedMenu, type PanelGroups } from "./changesModel";

export function UncommittedRow({ geometry, groups, selected, onSelect, onAction }: {
  geometry: TopRowGeometry; groups: PanelGroups; selected: boolean; onSelect(): void; onAction(action: MenuAction): void;
}) {
  const t = useText();
  const ref = useRef<HTMLDivElement>(null);
  const [menuOpen, setMenuOpen] = useState(false);
  const count = changedFileCount(groups);
  const counts = kindCounts(groups);
  const connector = geometry.headIndex >= 0 ? ROW_HEIGHT * (geometry.headIndex + 1) : ROW_CENTRE;
  const x = geometry.headX - geometry.graphOffset;
  const title = count > 0 ? t("work.surface.wip.title") : t("work.surface.wip.clean");
  return (
    <div ref={ref} role="button" tabIndex={0} aria-pressed={selected} aria-label={title} data-testid="uncommitted-row"
      className={cx("vnt-commit-row vnt-uncommitted-row", selected && "vnt-commit-row-selected")}
      onClick={onSelect}
      onKeyDown={(event) => {
        if (opensMenu(event)) { event.preventDefault(); setMenuOpen(true); return; }
        if ((event.key === "Enter" || event.key === " ") && event.target === event.currentTarget) { event.preventDefault(); onSelect(); }
      }}
      onContextMenu={(event) => { event.preventDefault(); setMenuOpen(true); }}>
      <span className="vnt-commit-refs" style={{ width: geometry.refWidth }}>
        {groups.staged.length > 0 && <Badge tone="accent">{t("work.stagedChanges")} · {groups.staged.length}</Badge>}
      </span>
      <span className="vnt-graph-column" style={{ width: geometry.graphWidth }}>
        <svg className="vnt-uncommitted-graph" width={geometry.graphWidth} height={ROW_HEIGHT} overflow="visible" aria-hidden="true">
          <line x1={x} y1={ROW_CENTRE} x2={x} y2={ROW_CENTRE + connector} stroke={geometry.headColour} strokeWidth={1} />
          <circle cx={x} cy={ROW_CENTRE} r={4.5} fill="var(--vantorel-warning)" />
        </svg>
      </span>
      <span className="vnt-commit-message">
        <span className={cx("vnt-uncommitted-title", count === 0 && "vnt-muted")}>{title}</span>
        {count > 0 && (
          <>
            <span className="vnt-kind-summary" role="img" aria-label={kindCountsText(counts)}>
              {counts.map(([kind, n]) => (
                <span key={kind} className={`vnt-kind-count vnt-file-kind-${FILE_KINDS[kind].tone}`} title={kindCountsText([[kind, n]])}>
                  {kindGlyph(kind)}{n}
                </span>
              ))}
            </span>
            <span className="vnt-muted">{count === 1 ? t("work.surface.wip.countOne") : t("work.surface.wip.count", { count })}</span>
          </>
        )}
      </span>
      <RowMenu open={menuOpen} onOpenChange={setMenuOpen} entries={() => uncommittedMenu(groups, t)} label={t("work.surface.changes.moreActions")}
        heading={t("work.surface.wip.title")} rowRef={ref} onAction={onAction} />
    </div>
  );
}
