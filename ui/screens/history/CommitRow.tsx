// A commit row of the graph or list view: badges, the graph slice, the message with its chips,
// author and time; the whole row is one focusable button.
import { memo, useRef, type KeyboardEvent } from "react";
import { Check, CircleHelp, X } from "lucide-react";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge, HealthBadge } from "../../kit/elements/Badge";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { CommitSubject } from "./CommitSubject";
import { GraphCell } from "./GraphCell";
import { VISIBLE_GRAPH_WIDTH } from "./graphGeometry";
import type { GraphListShared } from "./graphListShared";
import { RefBadges } from "./RefBadges";
import { RowMenu } from "./RowMenu";
import { cachedRelativeTime, foldWhitespace, incomingTooltip, rowLabel, SIGNATURES } from "./rowModel";

const SIGNATURE_ICONS = { check: Check, cross: X, question: CircleHelp } as const;

export const opensMenu = (event: KeyboardEvent) => event.key === "ContextMenu" || (event.key === "F10" && event.shiftKey);

export const CommitRow = memo(function CommitRow({ index, shared, selected, current, menuOpen, onMenu }: {
  index: number; shared: GraphListShared; selected: boolean; current: boolean; menuOpen: boolean; onMenu(oid: string | null): void;
}) {
  const t = useText();
  const ref = useRef<HTMLDivElement>(null);
  const row = shared.rows[index];
  const isHead = row.oid === shared.headOid;
  const incoming = shared.incoming.has(row.oid) && !selected;
  const rewrite = shared.overlays.pendingRewrite && shared.rewritten.has(row.oid);
  const signature = shared.overlays.signatures && row.signature && row.signature !== "unsigned" ? SIGNATURES[row.signature] : null;
  const SignatureIcon = signature ? SIGNATURE_ICONS[signature.icon] : null;
  const { compare } = shared;
  const compareMark = compare.base === row.oid ? "B" : compare.head === row.oid ? "H" : "·";
  const body = foldWhitespace(row.body);
  const graphWidth = Math.min(shared.layout.width, VISIBLE_GRAPH_WIDTH);
  return (
    <div ref={ref} role="button" tabIndex={current ? 0 : -1} data-row-focus="" data-oid={row.oid} aria-label={rowLabel(row, isHead)}
      aria-pressed={selected}
      className={cx("vnt-commit-row", selected && "vnt-commit-row-selected", incoming && "vnt-commit-row-incoming",
        shared.boundary === row.oid && "vnt-commit-row-boundary")}
      onClick={() => shared.select(row.oid)}
      onContextMenu={(event) => { event.preventDefault(); onMenu(row.oid); }}
      onKeyDown={(event) => { if (opensMenu(event)) { event.preventDefault(); event.stopPropagation(); onMenu(row.oid); } }}>
      <span className="vnt-commit-refs" style={{ width: shared.refWidth }}>
        <RefBadges refs={row.refs} lane={row.lane ?? 0} overlays={shared.overlays} currentBranch={shared.currentBranch} isHead={isHead} />
      </span>
      {shared.showGraph && (
        <span className="vnt-graph-column" style={{ width: graphWidth }}>
          <span className="vnt-graph-slide" style={{ transform: `translateX(${-shared.graphOffset}px)` }}>
            <GraphCell index={index} rows={shared.rows} layout={shared.layout} edges={shared.edges} emphasis={shared.emphasis}
              isHead={isHead} selected={selected} rewrite={rewrite} stash={false} />
          </span>
        </span>
      )}
      <span className="vnt-commit-message">
        {compare.on && shared.toggleCompare && (
          <button type="button" tabIndex={-1} className={cx("vnt-compare-mark", compareMark === "B" && "vnt-compare-base", compareMark === "H" && "vnt-compare-head")}
            aria-label={t(compare.base === row.oid ? "history.markBase" : "history.markHead")}
            onClick={(event) => { event.stopPropagation(); shared.toggleCompare?.(row.oid); }}>{compareMark}</button>
        )}
        <CommitSubject subject={row.subject} />
        {incoming && <span title={incomingTooltip(shared.incoming.size)}><Badge tone="info">{t("history.incoming")}</Badge></span>}
        {rewrite && <span title={t("history.rewritePendingTooltip")}><Badge tone="warning">{t("history.rewritePending")}</Badge></span>}
        {shared.boundary === row.oid && (
          <span className="vnt-boundary-chip" title={shared.diverged ? t("history.lastSharedTooltip") : undefined}>
            {t(shared.diverged ? "history.lastShared" : "history.lastPulled")}
          </span>
        )}
        {body && <span className="vnt-commit-body">{body}</span>}
        {signature && SignatureIcon && (
          <span className={`vnt-signature vnt-signature-${row.signature}`} title={t(signature.key)} role="img" aria-label={t(signature.key)}>
            <SignatureIcon aria-hidden="true" className="vnt-icon-xs" />
          </span>
        )}
        {isHead && shared.overlays.health && shared.health && <span className="vnt-commit-health"><HealthBadge report={{ status: shared.health }} /></span>}
        {shared.overlays.authors && row.author && (
          <span className="vnt-commit-author" title={`${row.author.name} <${row.author.email}>`}>
            <Avatar name={row.author.name} colour={row.author.avatarColor} /><span className="vnt-commit-author-name">{row.author.name}</span>
          </span>
        )}
        <span className="vnt-commit-time">{row.committedAt ? cachedRelativeTime(row.committedAt, (time) => formatRelativeTime(time, t)) : ""}</span>
      </span>
      <RowMenu open={menuOpen} onOpenChange={(open) => onMenu(open ? row.oid : null)} entries={() => shared.menuFor(row)} label={t("history.commitActions")}
        onAction={(action) => shared.act(row, action)} rowRef={ref} />
    </div>
  );
});
