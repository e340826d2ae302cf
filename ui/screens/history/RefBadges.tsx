// A row's reference badges: at most two, then "+{n}"; the checked-out branch in bold with a check.
import { Check, Cloud, GitBranch, Tag } from "lucide-react";
import type { CommitRef } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { useText } from "../../kit/TextLookup";
import { laneColour } from "./graphGeometry";
import { badgeTooltip, referenceBadges, type Overlays, type RefBadge } from "./rowModel";

const ICON = "vnt-icon-xs";

function badgeLook(badge: RefBadge, lane: number) {
  switch (badge.kind) {
    case "tag": return { colour: "var(--vantorel-warning)", Icon: Tag };
    case "agent": return { colour: "var(--vantorel-feature)", Icon: GitBranch };
    case "remote": return { colour: "var(--vantorel-info)", Icon: Cloud };
    default: return { colour: laneColour(lane), Icon: GitBranch };
  }
}

export function RefBadges({ refs, lane, overlays, currentBranch, isHead, limit }: {
  refs: readonly CommitRef[]; lane: number; overlays: Overlays; currentBranch: string | null; isHead: boolean; limit?: number;
}) {
  const t = useText();
  const { badges, more } = referenceBadges(refs, overlays, currentBranch, limit);
  return (
    <span className="vnt-ref-badges">
      {isHead && <Badge tone="accent" className="vnt-head-badge">{t("history.head")}</Badge>}
      {badges.map((badge) => {
        const folded = badge.folded.length > 0 && <Cloud aria-hidden="true" className={ICON} />;
        if (badge.kind === "current") {
          return (
            <span key={badge.ref.name} className="vnt-badge vnt-tone-accent vnt-ref-badge vnt-ref-current" title={badgeTooltip(badge, t)}
              data-ref={badge.ref.name}>
              <Check aria-hidden="true" className={ICON} />{folded}
              <span className="vnt-ref-name">{badge.ref.shortName}</span>
              <span className="vnt-visually-hidden">{t("history.checkedOutBranch")}</span>
            </span>
          );
        }
        const { colour, Icon } = badgeLook(badge, lane);
        return (
          <span key={badge.ref.name} className="vnt-ref-badge vnt-ref-pill" style={{ color: colour, borderColor: colour }}
            title={badgeTooltip(badge, t)} data-ref={badge.ref.name}>
            <Icon aria-hidden="true" className={ICON} />{folded}
            <span className="vnt-ref-name">{badge.ref.shortName}</span>
          </span>
        );
      })}
      {more > 0 && <Badge tone="neutral" className="vnt-ref-more">+{more}</Badge>}
    </span>
  );
}
