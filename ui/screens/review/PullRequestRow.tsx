// One pull request of the list: its state, number, title, unread mark, author and time, then
// its refs, checks summary, "CI failing", the mergeable and review badges and its labels.
import { memo } from "react";
import type { PullRequest } from "../../bridge/records";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { PrStateIcon } from "./PrStateIcon";
import type { Policy } from "../../bridge/records";
import { checksSummary, decisionBadge, mergeBadge } from "./pullRequests";

// Drawn again only when its request or its selection changes: a scrolled list mounts the rows
// coming into view and leaves the others alone.
export const PullRequestRow = memo(function PullRequestRow({ pr, selected, policies }: {
  pr: PullRequest; selected: boolean; policies: readonly Policy[] | null;
}) {
  const t = useText();
  const checks = checksSummary(pr.checks);
  const mergeable = mergeBadge(pr, policies);
  const decision = decisionBadge(pr.reviewDecision);
  const author = pr.author?.name ?? "";
  const passing = checks ? t("review.checksPassing", { passing: checks.passing, total: checks.total }) : "";
  return (
    <div className={cx("vnt-pr-row", selected && "vnt-pr-row-selected")}>
      <div className="vnt-pr-row-line">
        <PrStateIcon pr={pr} />
        <span className="vnt-pr-number">#{pr.number}</span>
        <span className="vnt-pr-title">{pr.title}</span>
        {pr.unreadActivity && <span className="vnt-pr-unread"><span aria-hidden="true" className="vnt-dot vnt-pr-unread-dot" /><span className="vnt-visually-hidden">{t("review.unreadActivity")}</span></span>}
        {author && <Avatar name={author} colour={pr.author?.avatarColor} />}
        {pr.updatedAt && <span className="vnt-muted vnt-pr-time">{formatRelativeTime(pr.updatedAt, t)}</span>}
      </div>
      <div className="vnt-pr-row-line vnt-pr-row-meta">
        <span className="vnt-mono vnt-pr-refs">{pr.baseRef} ← {pr.headRef}</span>
        {checks && (
          <span className="vnt-pr-checks" role="img" aria-label={passing} title={passing}>
            <span aria-hidden="true" className={`vnt-dot vnt-pr-dot-${checks.dot}`} />
            <span aria-hidden="true">{checks.passing}/{checks.total}</span>
          </span>
        )}
        {checks?.failing && <Badge tone="danger">{t("review.ciFailing")}</Badge>}
        <Badge tone={mergeable.tone}>{t(mergeable.key)}</Badge>
        <Badge tone={decision.tone}>{t(decision.key)}</Badge>
        {(pr.labels ?? []).map((label) => <Badge key={label} tone="outline">{label}</Badge>)}
      </div>
    </div>
  );
});
