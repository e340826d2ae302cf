// The names that cannot be shared and the findings of the content review, each blocking or
// advisory; advisory ones that may be acknowledged carry the button that does it.
import { CircleCheck, TriangleAlert } from "lucide-react";
import type { ShareFindingCategory, ShareScanFinding } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useText } from "../../kit/TextLookup";
import type { ShareAccessSummary } from "./manifest";
import { reasonText } from "./ScopeTreeRow";

export const FINDING_ROW_HEIGHT = 104;
const FINDINGS_MAX_HEIGHT = 416;

const CATEGORY_TEXTS: Readonly<Record<ShareFindingCategory, string>> = {
  "known-secret": "share.review.categoryKnownSecret",
  "high-entropy": "share.review.categoryHighEntropy",
  unscannable: "share.review.categoryUnscannable",
  "policy-control-path": "share.review.categoryControlPath",
};

export function ShareUnprojectableNames({ access }: { access: ShareAccessSummary }) {
  const t = useText();
  if (access.unprojectable.length === 0) return null;
  return (
    <section className="vnt-share-section" aria-labelledby="vnt-share-unprojectable">
      <h3 className="vnt-share-section-title" id="vnt-share-unprojectable">{t("share.review.unprojectableHeading")}</h3>
      <p className="vnt-share-note">{t("share.review.unprojectableHelp")}</p>
      <ul className="vnt-share-list">
        {access.unprojectable.map((blocked) => (
          <li key={blocked.entryId}>
            <span className="vnt-share-path">{blocked.displayName}</span>
            <Badge tone="warning" icon={<TriangleAlert aria-hidden="true" className="vnt-icon-xs" />} className="vnt-share-reason">
              {reasonText(t, blocked.reason)}
            </Badge>
          </li>
        ))}
      </ul>
    </section>
  );
}

interface FindingActions {
  acknowledged: ReadonlySet<string>;
  onAcknowledge(subjectDigest: string): void;
  onExclude?(path: string): void;
}

function FindingCard({ finding, acknowledged, onAcknowledge, onExclude, current }: FindingActions & { finding: ShareScanFinding; current: boolean }) {
  const t = useText();
  const blocking = finding.disposition === "blocking";
  const tabIndex = current ? 0 : -1;
  return (
    <div className="vnt-share-finding" data-row-focus="" tabIndex={tabIndex}>
      <div className="vnt-share-finding-head">
        {blocking ? <Badge tone="danger">{t("share.review.findingBlocking")}</Badge> : <Badge tone="warning">{t("share.review.findingAdvisory")}</Badge>}
        <Badge tone="neutral">{t(CATEGORY_TEXTS[finding.category] ?? finding.category)}</Badge>
        <span className="vnt-share-path" title={finding.path}>{finding.path}</span>
      </div>
      <p className="vnt-share-note">{t("share.review.findingRule", { rule: finding.scannerRule })}</p>
      <p className="vnt-share-note">{t(blocking ? "share.review.findingBlockingHelp" : "share.review.findingAdvisoryHelp")}</p>
      <div className="vnt-share-finding-actions">
        {onExclude && <Button size="xs" variant="outline" tabIndex={tabIndex} onClick={() => onExclude(finding.path)}>{t("share.review.exclude")}</Button>}
        {!blocking && finding.acknowledgeable && (acknowledged.has(finding.subjectDigest)
          ? <span className="vnt-share-acknowledged"><CircleCheck aria-hidden="true" className="vnt-icon-xs" />{t("share.review.acknowledged")}</span>
          : <Button size="xs" variant="secondary" tabIndex={tabIndex} onClick={() => onAcknowledge(finding.subjectDigest)}>{t("share.review.acknowledge")}</Button>)}
      </div>
    </div>
  );
}

// Rows of one height, so that thousands of findings cost what a few do.
function FindingList({ findings, label, ...actions }: FindingActions & { findings: readonly ShareScanFinding[]; label: string }) {
  if (findings.length === 0) return null;
  return (
    <VirtualList count={findings.length} rowHeight={FINDING_ROW_HEIGHT} maxHeight={FINDINGS_MAX_HEIGHT} ariaLabel={label}
      className="vnt-share-findings" itemKey={(i) => `${findings[i].subjectDigest} ${i}`}
      renderRow={(i, current) => <FindingCard finding={findings[i]} current={current} {...actions} />} />
  );
}

export function ShareFindingsReview({ access, ...actions }: FindingActions & { access: ShareAccessSummary }) {
  const t = useText();
  const advisory = [...access.unwaivableAdvisoryFindings, ...access.waivableFindings];
  const none = access.blockingFindings.length === 0 && advisory.length === 0;
  return (
    <section className="vnt-share-section" aria-labelledby="vnt-share-findings">
      <h3 className="vnt-share-section-title" id="vnt-share-findings">{t("share.review.findingsHeading")}</h3>
      <p className="vnt-share-note">{t("share.review.findingsScope")}</p>
      <p className="vnt-share-note">{t("share.review.findingsPublicationRule")}</p>
      {none ? <p className="vnt-share-note">{t("share.review.findingsNone")}</p> : (
        <>
          <FindingList findings={access.blockingFindings} label={t("share.review.findingBlocking")} {...actions} />
          {advisory.length > 0 && (
            <details className="vnt-share-details">
              <summary>{t("share.review.advisorySummary", { count: advisory.length })}</summary>
              <FindingList findings={advisory} label={t("share.review.findingAdvisory")} {...actions} />
            </details>
          )}
        </>
      )}
    </section>
  );
}
