// The review of a share before it is created: what it is, what recipients will read (counts,
// sample paths, links and submodules, names that cannot be shared), what its mode means with
// the paths of continuous integration, and the findings; in one scrolling region whose bottom
// fades with a "More below" button while there is more to read.
import { ChevronDown } from "lucide-react";
import { useEffect, useRef, useState, type ReactNode, type RefObject } from "react";
import type { ShareCreateMode, ShareManifestPreview, ShareRecipientPushTarget, ShareSourceReviewSnapshot } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { VirtualList } from "../../kit/lists/VirtualList";
import { Separator } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { formatBytes, formatDateTime } from "../../text";
import { nearSizeLimit, SHARE_SIZE_LIMIT, type Blocker, type RulePath, type ShareAccessSummary } from "./manifest";
import { ShareBlockers } from "./ShareBlockers";
import { ShareFindingsReview, ShareUnprojectableNames } from "./ShareFindingsReview";

export const SAMPLE_SHOWN = 12;
const SAMPLE_ROW_HEIGHT = 22;
const SAMPLE_MAX_HEIGHT = 330;

export interface ShareReviewPanelProps {
  shareName: string;
  slug: string;
  organizationName: string;
  sourceRepositoryLabel: string;
  snapshot: ShareSourceReviewSnapshot | null;
  mode: ShareCreateMode;
  pushTarget?: ShareRecipientPushTarget;
  leading?: ReactNode;
  access: ShareAccessSummary;
  preview: ShareManifestPreview | null;
  previewFailed: boolean;
  blockers: readonly Blocker[];
  acknowledged: ReadonlySet<string>;
  onExclude(path: string): void;
  onAcknowledge(subjectDigest: string): void;
  maxHeight?: number;
}

const branchName = (ref: string) => ref.replace(/^refs\/heads\//, "");

function RulePaths({ paths, heading, empty }: { paths: readonly RulePath[]; heading: string; empty: string }) {
  return (
    <div className="vnt-share-section">
      <h4 className="vnt-share-section-title">{heading}</h4>
      {paths.length === 0 ? <p className="vnt-share-note">{empty}</p> : (
        <ul className="vnt-share-list">
          {paths.map((p) => <li key={p.path}><span className="vnt-share-path">{p.path}{p.isDir ? "/" : ""}</span></li>)}
        </ul>
      )}
    </div>
  );
}

export function SampledPaths({ access, preview, previewFailed }: Pick<ShareReviewPanelProps, "access" | "preview" | "previewFailed">) {
  const t = useText();
  const [showAll, setShowAll] = useState(false);
  const paths = access.sampledPaths;
  const count = showAll ? paths.length : Math.min(SAMPLE_SHOWN, paths.length);
  let body: ReactNode;
  if (previewFailed) body = <p className="vnt-share-note">{t("share.review.previewFailed")}</p>;
  else if (!preview) body = <p className="vnt-share-note">{t("share.review.previewPending")}</p>;
  else if (paths.length === 0) body = <p className="vnt-share-note">{t("share.review.sampleEmpty")}</p>;
  else {
    body = (
      <>
        <VirtualList count={count} rowHeight={SAMPLE_ROW_HEIGHT} maxHeight={SAMPLE_MAX_HEIGHT} ariaLabel={t("share.review.sampleHeading")}
          className="vnt-share-samples"
          renderRow={(i, current) => <span className="vnt-share-path vnt-share-sample" data-row-focus="" tabIndex={current ? 0 : -1}>{paths[i]}</span>} />
        {!showAll && paths.length > SAMPLE_SHOWN && (
          <Button size="xs" variant="link" onClick={() => setShowAll(true)}>{t("share.review.sampleShowAll", { count: paths.length })}</Button>
        )}
        {access.sampleTruncated && <p className="vnt-share-note">{t("share.review.sampleTruncated")}</p>}
      </>
    );
  }
  return (
    <details className="vnt-share-details">
      <summary>{t("share.review.sampleHeading")}</summary>
      <div className="vnt-share-section">{body}</div>
    </details>
  );
}

// While the end of the region is out of view, the bottom fades and a button scrolls to it.
function useEndInView(region: RefObject<HTMLElement | null>, marker: RefObject<HTMLElement | null>) {
  const [inView, setInView] = useState(true);
  useEffect(() => {
    const root = region.current;
    const end = marker.current;
    if (!root || !end || typeof IntersectionObserver === "undefined") return;
    const observer = new IntersectionObserver(([entry]) => setInView(entry.isIntersecting), { root });
    observer.observe(end);
    return () => observer.disconnect();
  }, [region, marker]);
  return inView;
}

function ModeSection({ mode, pushTarget, branch, repository, access, onExclude }: {
  mode: ShareCreateMode; pushTarget: ShareRecipientPushTarget; branch: string; repository: string; access: ShareAccessSummary; onExclude(path: string): void;
}) {
  const t = useText();
  const text = mode !== "pr-bridge" ? t("share.review.modeReadOnly")
    : pushTarget === "direct" ? t("share.review.modePrBridgeDirect", { branch, repository }) : t("share.review.modePrBridge", { repository });
  return (
    <section className="vnt-share-section" aria-labelledby="vnt-share-mode">
      <h3 className="vnt-share-section-title" id="vnt-share-mode">{t("share.review.modeHeading")}</h3>
      <p className="vnt-share-note">{text}</p>
      {mode === "pr-bridge" && (
        <>
          <p className="vnt-share-note">{t("share.review.ciPolicy")}</p>
          {access.ciPaths.length === 0 ? <p className="vnt-share-note">{t("share.review.ciNoneSeen")}</p> : (
            <ul className="vnt-share-list">
              {access.ciPaths.map((path) => (
                <li key={path}>
                  <span className="vnt-share-path">{path}</span>
                  <Badge tone="warning">{t("share.review.ciRefused")}</Badge>
                  <Button size="xs" variant="outline" onClick={() => onExclude(path)}>{t("share.review.exclude")}</Button>
                </li>
              ))}
            </ul>
          )}
          <p className="vnt-share-note">{t("share.review.ciOverrideLater")}</p>
        </>
      )}
    </section>
  );
}

export function ShareReviewPanel({ shareName, slug, organizationName, sourceRepositoryLabel, snapshot, mode, pushTarget = "pull-request",
  leading, access, preview, previewFailed, blockers, acknowledged, onExclude, onAcknowledge, maxHeight }: ShareReviewPanelProps) {
  const t = useText();
  const region = useRef<HTMLDivElement>(null);
  const marker = useRef<HTMLDivElement>(null);
  const endInView = useEndInView(region, marker);
  const branch = snapshot ? branchName(snapshot.sourceBranch) : "";
  return (
    <div className="vnt-share-review">
      <div ref={region} className="vnt-share-review-region" role="region" aria-label={t("share.review.regionLabel")} tabIndex={0}
        style={{ maxHeight }}>
        {leading}
        {leading && snapshot && <Separator />}
        {snapshot && (
          <>
            <ShareBlockers blockers={blockers} variant="create" />
            <section className="vnt-share-section" aria-labelledby="vnt-share-summary">
              <h3 className="vnt-share-section-title" id="vnt-share-summary">{t("share.review.summaryHeading")}</h3>
              <dl className="vnt-share-pairs">
                <dt>{t("share.review.name")}</dt><dd>{shareName}</dd>
                <dt>{t("share.review.slug")}</dt><dd className="vnt-mono">{slug}</dd>
                <dt>{t("share.review.organization")}</dt><dd>{organizationName}</dd>
                <dt>{t("share.review.source")}</dt><dd>{t("share.review.sourceValue", { repository: sourceRepositoryLabel, branch })}</dd>
                <dt>{t("share.review.reviewedCommit")}</dt>
                <dd><span className="vnt-mono">{snapshot.sourceOid.slice(0, 12)}</span> {t("share.review.observedAt", { time: formatDateTime(snapshot.fetchedAt) })}</dd>
              </dl>
            </section>
            <section className="vnt-share-section" aria-labelledby="vnt-share-access">
              <h3 className="vnt-share-section-title" id="vnt-share-access">{t("share.review.accessHeading")}</h3>
              <p className="vnt-share-measure">
                <span>{access.fileCount === null ? t("share.review.filesUnknown") : t(access.fileCount === 1 ? "share.review.filesOne" : "share.review.files", { count: access.fileCount })}</span>
                <span>{access.totalBytesApprox === null ? t("share.review.sizeUnknown") : t("share.review.size", { size: formatBytes(access.totalBytesApprox) })}</span>
                <span>{t(access.ruleCount === 1 ? "share.review.rulesOne" : "share.review.rules", { count: access.ruleCount })}</span>
              </p>
              {nearSizeLimit(access.totalBytesApprox) && (
                <p className="vnt-share-note" role="status">{t("share.review.nearCap", { cap: formatBytes(SHARE_SIZE_LIMIT) })}</p>
              )}
              <p className="vnt-share-box">{t("share.review.semantics")}</p>
              <RulePaths paths={access.includedPaths} heading={t("share.review.includedHeading")} empty={t("share.review.includedEmpty")} />
              <RulePaths paths={access.excludedPaths} heading={t("share.review.excludedHeading")} empty={t("share.review.excludedEmpty")} />
            </section>
            <SampledPaths access={access} preview={preview} previewFailed={previewFailed} />
            {access.includedSymlinks.length > 0 && <p className="vnt-share-note">{t("share.review.symlinks", { count: access.includedSymlinks.length })}</p>}
            {access.excludedGitlinks.length > 0 && <p className="vnt-share-note">{t("share.review.gitlinks", { count: access.excludedGitlinks.length })}</p>}
            <ShareUnprojectableNames access={access} />
            <ModeSection mode={mode} pushTarget={pushTarget} branch={branch} repository={sourceRepositoryLabel} access={access} onExclude={onExclude} />
            <ShareFindingsReview access={access} acknowledged={acknowledged} onAcknowledge={onAcknowledge} onExclude={onExclude} />
            <p className="vnt-share-note">{t("share.review.recallHonesty")}</p>
          </>
        )}
        <div ref={marker} className="vnt-share-review-marker" aria-hidden="true" />
      </div>
      {!endInView && (
        <div className="vnt-share-review-fade">
          <Button size="xs" variant="secondary" onClick={() => marker.current?.scrollIntoView({ behavior: "smooth", block: "end" })}>
            <ChevronDown aria-hidden="true" className="vnt-icon-xs" />{t("share.review.moreBelow")}
          </Button>
        </div>
      )}
    </div>
  );
}
