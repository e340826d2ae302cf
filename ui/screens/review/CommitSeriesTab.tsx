// The commit series tab: the commits the checked-out branch would publish, oldest first, with
// their signature state, and the push that goes through the operation preview.
import { Check, CircleHelp, Minus, Upload, X } from "lucide-react";
import type { CommitNode } from "../../bridge/records";
import { Avatar } from "../../kit/elements/Avatar";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState, SectionHeader } from "../../kit/elements/Callout";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData } from "../../stores";
import { formatRelativeTime } from "../../text";
import { ReviewSkeleton } from "./ReviewSkeleton";
import { isConventional, seriesView } from "./reviewModel";

const SIGNATURES = {
  "signed-valid": { key: "review.series.signedValid", Icon: Check },
  "signed-invalid": { key: "review.series.signedInvalid", Icon: X },
  unknown: { key: "review.series.signatureUnknown", Icon: CircleHelp },
  unsigned: { key: "review.series.unsigned", Icon: Minus },
} as const;

export function CommitSeriesTab({ repositoryId, statusFailure }: { repositoryId: string; statusFailure: string | null }) {
  const t = useText();
  const client = useCoreClient();
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  const commits = useAppData((s) => s.commitsByRepo[repositoryId]);
  const snapshot = useAppData((s) => s.historySnapshotByRepo[repositoryId]);
  const safeMode = useAppData((s) => s.healthByRepo[repositoryId]?.safeMode === true);
  const refresh = () => { appDataStore.getState().loadCommits(client, repositoryId, { force: true }).catch(() => undefined); };

  if (!status && statusFailure) return <Callout tone="danger" title={t("review.series.statusUnavailable")}>{statusFailure}</Callout>;
  if (!commits && snapshot?.status === "error") {
    return (
      <Callout tone="danger" title={t("review.series.historyUnavailable")}>
        <Button size="sm" onClick={refresh}>{t("history.refreshHistory")}</Button>
      </Callout>
    );
  }
  if (!status || !commits) return <ReviewSkeleton bars={4} />;

  const view = seriesView(commits, status, snapshot?.status === "ready" && snapshot.nextOffset !== null);
  const push = view.push;
  const openPush = () => {
    if (!push || push.disabled || safeMode) return;
    navigationStore.getState().openPreview({ repositoryId, type: "push",
      intent: t("review.series.pushIntent", { branch: push.intentBranch }), parameters: push.parameters });
  };
  const upstreamText = view.upstream === null ? t("review.series.noUpstream")
    : t("review.series.tracking", { upstream: view.upstream || t("review.series.unknownUpstream") });
  return (
    <div className="vnt-review-series">
      <section className="vnt-review-card" aria-label={t("review.series.title")}>
        <h2 className="vnt-review-card-title">{t("review.series.title")}</h2>
        <p className="vnt-muted">{upstreamText}</p>
        {push && (
          <Button variant="primary" disabled={push.disabled} disabledReason={safeMode ? t("work.surface.safeMode.disabled") : undefined} onClick={openPush}>
            <Upload aria-hidden="true" className="vnt-icon-sm" />{t(push.labelKey)}
          </Button>
        )}
      </section>
      <section className="vnt-review-section" aria-label={t("review.series.commitList", { branch: view.branch ?? "HEAD" })}>
        <SectionHeader title={t("review.series.commitList", { branch: view.branch ?? "HEAD" })} count={view.rows.length} />
        {view.partial?.kind === "more" && (
          <div className="vnt-review-partial" role="status">
            <span>{t("review.series.partialHistory", { shown: view.partial.shown, total: view.partial.total })}</span>
            <Button size="sm" loading={!!snapshot?.loadingMore}
              onClick={() => { appDataStore.getState().loadMoreCommits(client, repositoryId).catch(() => undefined); }}>
              {t(snapshot?.loadingMore ? "history.loadingOlder" : "history.loadOlder")}
            </Button>
          </div>
        )}
        {view.partial?.kind === "unavailable" && (
          <div className="vnt-review-partial vnt-review-partial-alert" role="alert">
            <span>{t("review.series.partialHistoryUnavailable")}</span>
            <Button size="sm" onClick={refresh}>{t("history.refreshHistory")}</Button>
          </div>
        )}
        {view.rows.length > 0 && (
          <ol className="vnt-review-series-list">
            {view.rows.map(({ number, commit }) => <SeriesRow key={commit.oid} number={number} commit={commit} />)}
          </ol>
        )}
        {view.empty && (
          <EmptyState title={t("review.series.emptyTitle")}
            body={view.empty === "up-to-date" ? t("review.series.emptyBody") : t("review.series.noUpstream")} />
        )}
      </section>
    </div>
  );
}

function SeriesRow({ number, commit }: { number: number; commit: CommitNode }) {
  const t = useText();
  const signature = SIGNATURES[commit.signature ?? "unsigned"];
  const label = t(signature.key);
  const author = commit.author?.name ?? "";
  return (
    <li className="vnt-review-series-row">
      <span className="vnt-review-series-number">{number}</span>
      <Tooltip content={label}>
        <span className={`vnt-signature vnt-signature-${commit.signature ?? "unsigned"}`} role="img" aria-label={label} tabIndex={0}>
          <signature.Icon aria-hidden="true" className="vnt-icon-sm" />
        </span>
      </Tooltip>
      <span className="vnt-review-series-subject">{commit.subject}</span>
      {isConventional(commit.subject) && (
        <Tooltip content={t("review.series.conventional")}>
          <span tabIndex={0}><Badge tone="success">{t("review.series.conventional")}</Badge></span>
        </Tooltip>
      )}
      {author && <Avatar name={author} colour={commit.author?.avatarColor} />}
      <span className="vnt-mono vnt-muted">{commit.shortOid || commit.oid.slice(0, 7)}</span>
      <span className="vnt-muted vnt-review-time">{commit.authoredAt ? formatRelativeTime(commit.authoredAt, t) : ""}</span>
    </li>
  );
}
