// The local changes tab: what the working tree still holds, an interrupted operation, and the
// way to Work mode where it is dealt with.
import { ArrowRight } from "lucide-react";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState, SectionHeader } from "../../kit/elements/Callout";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { navigationStore, useAppData } from "../../stores";
import { FILE_KINDS } from "../history/rowModel";
import { ReviewSkeleton } from "./ReviewSkeleton";
import { localSummary } from "./reviewModel";

const COUNTS = [
  ["staged", "review.local.staged"], ["unstaged", "review.local.unstaged"], ["untracked", "review.local.untracked"],
  ["conflicted", "review.local.conflicted"],
] as const;

export function LocalChangesTab({ repositoryId, statusFailure }: { repositoryId: string; statusFailure: string | null }) {
  const t = useText();
  const status = useAppData((s) => s.statusByRepo[repositoryId]);
  if (!status && statusFailure) return <Callout tone="danger" title={t("review.local.statusUnavailable")}>{statusFailure}</Callout>;
  if (!status) return <ReviewSkeleton bars={3} />;

  const summary = localSummary(status);
  const openWork = () => navigationStore.getState().navigate({ mode: "work", repoId: repositoryId });
  const operation = summary.inProgress;
  return (
    <div className="vnt-review-local">
      {operation && (
        <div className="vnt-review-card vnt-review-card-warning" role="region" aria-label={t("review.local.inProgressTitle", { ...operation })}>
          <h2 className="vnt-review-card-title">{t("review.local.inProgressTitle", { ...operation })}</h2>
          <p>{t("review.local.inProgressBody", { kind: operation.kind })}</p>
          <Button onClick={openWork}>{t("review.local.openInWork")}</Button>
        </div>
      )}
      <section className="vnt-review-card" aria-label={t("review.local.summaryTitle")}>
        <h2 className="vnt-review-card-title">{t("review.local.summaryTitle")}</h2>
        <div className="vnt-review-tiles">
          {COUNTS.map(([kind, key]) => (
            <div key={kind} className={cx("vnt-review-tile", kind === "conflicted" && summary.counts.conflicted > 0 && "vnt-review-tile-alarm")}>
              <span className="vnt-review-tile-label">{t(key)}</span>
              <span className="vnt-review-tile-value">{summary.counts[kind]}</span>
            </div>
          ))}
        </div>
      </section>
      {summary.total > 0 ? (
        <section className="vnt-review-section" aria-label={t("review.local.topFiles")}>
          <SectionHeader title={t("review.local.topFiles")} count={summary.total} />
          <ul className="vnt-review-top-files">
            {summary.top.map((file) => {
              const kind = FILE_KINDS[file.kind];
              return (
                <li key={file.key} className="vnt-review-top-file">
                  <span className={`vnt-file-kind vnt-file-kind-${kind.tone}`} title={kind.label} role="img" aria-label={kind.label}>{kind.letter}</span>
                  <span className="vnt-review-file-path">{file.path}</span>
                  {(file.additions > 0 || file.deletions > 0) && (
                    <span className="vnt-review-file-counts">
                      <span className="vnt-diff-count-add">+{file.additions}</span> <span className="vnt-diff-count-del">−{file.deletions}</span>
                    </span>
                  )}
                </li>
              );
            })}
          </ul>
          {summary.more > 0 && <p className="vnt-muted">{t("review.local.moreFiles", { count: summary.more })}</p>}
        </section>
      ) : (
        <EmptyState title={t("work.noChanges")} body={t("work.noChangesHint")} />
      )}
      <div>
        <Button variant="primary" onClick={openWork}>{t("review.local.openInWork")}<ArrowRight aria-hidden="true" className="vnt-icon-sm" /></Button>
      </div>
    </div>
  );
}
