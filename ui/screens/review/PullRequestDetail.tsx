// One pull request in detail: its header, the action row, checks, reviewers, files, the
// read-only conversation and what stands between it and a merge. Its comments and the policies
// are read once as it opens; every change to the provider opens the provider's own page.
import { ExternalLink, X } from "lucide-react";
import { useEffect, useState } from "react";
import type { PullRequest } from "../../bridge/records";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { CheckStateBadge } from "../../kit/primitives/Badges";
import { ProviderMark, providerOfWord } from "../../kit/primitives/ProviderMarks";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { PrStateIcon } from "./PrStateIcon";
import {
  commentBody, commentPlace, decisionBadge, durationText, mergeCards, notReadyToMerge, readDetail, reviewStateKey, stateLabelKey, stateTone,
  statisticsText, type DetailRead, type MergeCard,
} from "./pullRequests";

const UNREAD: DetailRead = { comments: [], partial: false, warnings: [], policies: [], readFailed: false };

export function PullRequestDetail({ repositoryId, pr, onClose }: { repositoryId: string; pr: PullRequest; onClose(): void }) {
  const t = useText();
  const client = useCoreClient();
  const [read, setRead] = useState<DetailRead>(UNREAD);
  const [commentsRead, setCommentsRead] = useState(false);
  const [openFailed, setOpenFailed] = useState(false);
  useEffect(() => {
    let live = true;
    void readDetail(client, repositoryId, pr.number, () => live, (change) => {
      setRead((before) => ({ ...before, ...change }));
      if ("comments" in change) setCommentsRead(true);
    });
    return () => { live = false; };
  }, [client, repositoryId, pr.number]);

  const open = (url: string | null | undefined) => {
    if (!url) return;
    setOpenFailed(false);
    client.openProviderResource(repositoryId, url).catch(() => setOpenFailed(true));
  };
  const checks = pr.checks ?? [];
  const reviewers = pr.reviewers ?? [];
  const cards = mergeCards(pr, read.policies);
  const author = pr.author?.name ?? "";
  return (
    <article className="vnt-pr-detail" aria-label={t("review.detailLabel", { number: pr.number })}>
      <header className="vnt-pr-detail-header">
        <div className="vnt-pr-row-line">
          <PrStateIcon pr={pr} />
          <span className="vnt-pr-number">#{pr.number}</span>
          <Badge tone={stateTone(pr)}>{t(stateLabelKey(pr))}</Badge>
          {pr.provider && <ProviderMark provider={providerOfWord(pr.provider)} className="vnt-icon-sm" />}
          <Button variant="ghost" size="iconSm" aria-label={t("common.close")} className="vnt-pr-close" onClick={onClose}>
            <X aria-hidden="true" className="vnt-icon-sm" />
          </Button>
        </div>
        <h2 className="vnt-pr-detail-title">{pr.title}</h2>
        <p className="vnt-pr-row-line vnt-muted">
          {author && <Avatar name={author} colour={pr.author?.avatarColor} />}
          <span>{author}</span>
          {pr.createdAt && <span>{t("review.opened", { time: formatRelativeTime(pr.createdAt, t) })}</span>}
          <span className="vnt-mono">{pr.baseRef} ← {pr.headRef}</span>
        </p>
      </header>

      <div className="vnt-pr-actions">
        <Button size="sm" onClick={() => open(pr.url)}><ExternalLink aria-hidden="true" className="vnt-icon-xs" />{t("history.openProvider")}</Button>
        <span className="vnt-muted vnt-pr-stats">{statisticsText(pr, t)}</span>
      </div>
      {openFailed && <p role="alert" className="vnt-pr-error">{t("review.providerOpenFailed")}</p>}
      {read.readFailed && <p role="note" className="vnt-review-partial vnt-review-partial-alert">{t("review.providerReadFailedTitle")}</p>}
      {read.partial && <p role="note" className="vnt-review-partial">{t("review.providerActivityPartial")}</p>}
      {read.warnings.map((w) => <p key={w} role="note" className="vnt-review-partial">{w}</p>)}

      <Section title={t("review.checks")} count={checks.length}>
        <ul className="vnt-pr-items">
          {checks.map((check) => (
            <li key={check.id} className="vnt-pr-item">
              <CheckStateBadge value={check.state} />
              <span className="vnt-pr-item-name">{check.name}</span>
              <span className="vnt-muted">{durationText(check.durationSec, t)}</span>
              {check.url && (
                <Button variant="ghost" size="iconSm" aria-label={t("review.openCheck", { name: check.name })} tooltip={t("review.openCheck", { name: check.name })}
                  onClick={() => open(check.url)}><ExternalLink aria-hidden="true" className="vnt-icon-xs" /></Button>
              )}
            </li>
          ))}
        </ul>
      </Section>

      <Section title={t("review.reviewers")} count={reviewers.length}>
        {reviewers.length === 0 ? <p className="vnt-muted">{t(pr.detailsPartial ? "review.providerDetailUnavailable" : "review.noReviewers")}</p> : (
          <ul className="vnt-pr-items">
            {reviewers.map((reviewer) => {
              const badge = decisionBadge(reviewer.state);
              return (
                <li key={reviewer.person.name} className="vnt-pr-item">
                  <Avatar name={reviewer.person.name} colour={reviewer.person.avatarColor} />
                  <span className="vnt-pr-item-name">{reviewer.person.name}</span>
                  <Badge tone={badge.tone}>{t(badge.key)}</Badge>
                </li>
              );
            })}
          </ul>
        )}
      </Section>

      <Section title={t("review.filesChanged")} count={pr.detailsPartial ? undefined : pr.changedFiles ?? 0}>
        <p className="vnt-muted">{t(pr.detailsPartial ? "review.providerDetailUnavailable" : "review.filesChangedNote")}</p>
      </Section>

      <Section title={t("review.conversation")} count={commentsRead ? read.comments.length : undefined}>
        {!commentsRead ? <p role="status" className="vnt-muted">{t("common.loading")}</p> : read.comments.length === 0 ? (
          <p className="vnt-muted">{t("review.noComments")}</p>
        ) : (
          <ul className="vnt-pr-comments">
            {read.comments.map((comment) => {
              const place = commentPlace(comment);
              return (
                <li key={comment.id} className="vnt-pr-comment">
                  <p className="vnt-pr-row-line">
                    <Avatar name={comment.author.name} colour={comment.author.avatarColor} />
                    <strong>{comment.author.name}</strong>
                    <span className="vnt-muted">{formatRelativeTime(comment.createdAt, t)}</span>
                    {comment.isSuggestion && <Badge tone="feature">{t("review.suggestion")}</Badge>}
                    {comment.kind === "review" && <Badge tone={decisionBadge(comment.reviewState ?? undefined).tone}>{t(reviewStateKey(comment.reviewState))}</Badge>}
                    {comment.isResolved && <Badge tone="success">{t("review.resolved")}</Badge>}
                  </p>
                  <p className="vnt-pr-comment-body">{commentBody(comment, t)}</p>
                  {place && <p className="vnt-mono vnt-muted">{place}</p>}
                </li>
              );
            })}
          </ul>
        )}
        <p className="vnt-muted" role="note">{t("review.readOnlyNote")}</p>
      </Section>

      <Section title={t("review.merge")}>
        {cards.map((card) => <MergeCardView key={cardKey(card)} card={card} />)}
        <p>{t(notReadyToMerge(pr, read.policies) ? "review.notReady" : "review.providerActions")}</p>
        <div><Button variant="primary" size="sm" onClick={() => open(pr.url)}>{t("review.reviewOnProvider")}</Button></div>
      </Section>
    </article>
  );
}

const cardKey = (card: MergeCard) => (card.kind === "policy" ? `policy-${card.policy.id}` : card.kind);

function MergeCardView({ card }: { card: MergeCard }) {
  const t = useText();
  switch (card.kind) {
    case "policy":
      return (
        <Callout tone="danger" title={t("review.blockedByPolicyCard", { policy: card.policy.name })}>
          {card.policy.description && <p>{card.policy.description}</p>}
          {card.unsignedCommits !== null && <><p>{t("review.unsignedCommits", { count: card.unsignedCommits })}</p><p>{t("review.unsignedAdvice")}</p></>}
          {card.policy.source && <p className="vnt-muted">{card.policy.source}</p>}
        </Callout>
      );
    case "conflict":
      return <Callout tone="warning" title={t("review.conflictsWith", { base: card.base })}>{t("review.conflictAdvice")}</Callout>;
    case "changes-requested":
      return <Callout tone="warning" title={t("review.changesRequested")}>{t("review.changesRequestedAdvice", { names: card.names.join(", ") })}</Callout>;
    default:
      return <Callout tone="danger" title={t("review.failingChecks", { count: card.count })}>{t("review.failingChecksAdvice")}</Callout>;
  }
}

function Section({ title, count, children }: { title: string; count?: number; children: React.ReactNode }) {
  return (
    <section className="vnt-pr-section" aria-label={title}>
      <h3 className="vnt-pr-section-title">{title}{count !== undefined && <span className="vnt-count-pill">{count}</span>}</h3>
      {children}
    </section>
  );
}
