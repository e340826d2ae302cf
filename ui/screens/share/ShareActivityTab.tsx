// A share's Activity tab: whether its files are current (and a sync on request), what
// recipients pushed and where it went, the changes this device submitted, what was
// quarantined or blocked and why, the findings with their acknowledgement, and the lifecycle
// audit read page by page. It changes nothing itself: the sync, a delivery retry and an
// acknowledgement are handed to the detail's confirmation.
import { useEffect, useRef, useState, type ReactNode } from "react";
import { describeError } from "../../bridge/errors";
import type { ShareDetail, ShareFinding } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { StatusDot } from "../../kit/primitives/StatusDot";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import {
  acknowledgeConfirmation, activeBranchNames, appendAuditPage, autoSyncLine, behindCount, canLoadOlder, currentFindingCount,
  findingCategoryLabel, findingGroups, findingsOpenAtStart, firstAuditPage, retryDeliveryConfirmation, showsQuarantine,
  syncNowConfirmation, syncTone, type AuditState,
} from "./activity";
import { isTerminalShare } from "./list";
import type { ShareConfirmationRequest } from "./protocol";
import { AuditTable, Collapsible, ContributionList, FindingList } from "./ShareActivityParts";
import { shareSyncSummary } from "./detail";
import type { ShareDetailTabProps } from "./detailTabProps";

export interface ShareActivityTabProps {
  orgId: string;
  repositoryId: string;
  detail: ShareDetail;
  readOnly: boolean;
  confirm(request: ShareConfirmationRequest): void;
  // Opens the Files tab, where a path is taken out of the scope.
  onResolveByScope(): void;
  // Prepared by the detail: the changes submitted for this share, and the access update details.
  blocks?: ReactNode;
}

// The tab as the detail's tab table shows it.
export function ShareActivityPanel({ orgId, repositoryId, detail, readOnly, confirm, openTab, activityBlocks }: ShareDetailTabProps) {
  return <ShareActivityTab orgId={orgId} repositoryId={repositoryId} detail={detail} readOnly={readOnly} confirm={confirm}
    onResolveByScope={() => openTab("scope")} blocks={activityBlocks} />;
}

export function ShareActivityTab({ orgId, repositoryId, detail, readOnly, confirm, onResolveByScope, blocks }: ShareActivityTabProps) {
  const t = useText();
  const client = useCoreClient();
  const terminal = isTerminalShare(detail);
  const [alert, setAlert] = useState<string | null>(null);
  const relative = (iso: string) => formatRelativeTime(iso, t);
  const shareId = detail.id;

  const openPullRequest = (url: string) => {
    setAlert(null);
    client.openProviderResource(repositoryId, url).catch(() => setAlert(t("share.activity.openPrFailed")));
  };

  const { sync } = detail;
  const behind = behindCount(sync);
  const autoSync = autoSyncLine(detail, t, relative);
  const summary = shareSyncSummary(sync, !!sync.lastSyncedAt, t, relative);
  const findings = detail.findings;
  const current = currentFindingCount(findings);
  return (
    <div className="vnt-share-activity">
      {!terminal && (
        <section className="vnt-share-section" aria-labelledby="vnt-share-activity-sync">
          <h3 id="vnt-share-activity-sync" className="vnt-share-section-title">{t("share.activity.syncHeading")}</h3>
          <div className="vnt-share-activity-line">
            <StatusDot tone={syncTone(sync)} label={summary} />
            <span>{summary}</span>
            {behind !== null && <Badge tone="warning">{t("share.activity.syncBehindBy", { count: behind })}</Badge>}
            <Button size="sm" disabled={readOnly} onClick={() => confirm(syncNowConfirmation(client, orgId, shareId, t))}>
              {t("share.activity.syncNow")}
            </Button>
          </div>
          {autoSync?.kind === "paused" && <Callout tone="warning" title={t("share.activity.autoSyncPausedTitle")}>{autoSync.text}</Callout>}
          {autoSync?.kind === "note" && <p className="vnt-share-note">{autoSync.text}</p>}
          <p className="vnt-share-note">{t("share.activity.syncHelp")}</p>
        </section>
      )}

      <section className="vnt-share-section" aria-labelledby="vnt-share-activity-branches">
        <h3 id="vnt-share-activity-branches" className="vnt-share-section-title">{t("share.activity.branchesHeading")}</h3>
        {!detail.integration ? <p className="vnt-share-note">{t("share.activity.branchesUnavailable")}</p>
          : detail.integration.branches.length === 0 ? <p className="vnt-share-note">{t("share.activity.branchesEmpty")}</p>
          : <ContributionList contributions={detail.integration.branches} grants={detail.grants} activeBranches={activeBranchNames(detail)}
              readOnly={readOnly} onOpenPullRequest={openPullRequest}
              onRetry={(branch) => confirm(retryDeliveryConfirmation(client, orgId, shareId, branch, t))} />}
        {detail.integration?.truncated && <p className="vnt-share-note">{t("share.activity.branchesTruncated")}</p>}
      </section>

      {blocks}

      {showsQuarantine(detail, terminal) && (
        <Callout tone="danger" title={t("share.activity.quarantineTitle")}>
          <p>{t("share.activity.quarantineBody")}</p>
          <p>{t("share.activity.quarantineResolutions")}</p>
          <Button size="sm" disabled={readOnly} onClick={onResolveByScope}>{t("share.activity.quarantineOpenScope")}</Button>
        </Callout>
      )}

      {detail.blockedFindings.length > 0 && (
        <Collapsible summary={`${t("share.activity.blockedHeading")} (${detail.blockedFindings.length})`}>
          <p className="vnt-share-note">{t("share.activity.blockedHelp")}</p>
          <ul className="vnt-share-activity-blocked">
            {detail.blockedFindings.map((report) => (
              <li key={report.id} className="vnt-share-activity-item">
                <div className="vnt-share-activity-line">
                  <Badge tone="danger">{findingCategoryLabel(report.kind, t)}</Badge>
                  <span className="vnt-share-path">{report.path}</span>
                  <span className="vnt-share-note">{relative(report.createdAt)}</span>
                </div>
                {(report.sourceOid || report.rulePath) && (
                  <div className="vnt-share-activity-line vnt-share-note">
                    {report.sourceOid && <code className="vnt-share-path">{report.sourceOid.slice(0, 12)}</code>}
                    {report.rulePath && <code className="vnt-share-path">{report.rulePath}</code>}
                  </div>
                )}
                <Button size="xs" onClick={onResolveByScope}>{t("share.activity.quarantineOpenScope")}</Button>
              </li>
            ))}
          </ul>
        </Collapsible>
      )}

      {findings.length > 0 && (
        <Collapsible summary={`${t("share.activity.findingsHeading")} (${findings.length})`} startOpen={findingsOpenAtStart(findings)}>
          <p className="vnt-share-note">{t("share.activity.scanLimits")}</p>
          {findingGroups(findings).map((group) => {
            const label = `${findingCategoryLabel(group.category, t)} (${group.findings.length})`;
            return (
              <Collapsible key={group.category} summary={label} startOpen={group.open}>
                <FindingList findings={group.findings} readOnly={readOnly} label={label} onExclude={onResolveByScope}
                  onAcknowledge={(finding: ShareFinding) => confirm(acknowledgeConfirmation(client, orgId, shareId, finding, t))} />
              </Collapsible>
            );
          })}
          {current > 0 && <p className="vnt-share-note">{t("share.activity.findingsUnresolved", { count: current })}</p>}
        </Collapsible>
      )}

      <ShareAudit orgId={orgId} shareId={shareId} shareName={detail.name} alert={alert} onAlert={setAlert} />
    </div>
  );
}

// The audit, read from its first page when the tab starts; older pages are appended on request.
function ShareAudit({ orgId, shareId, shareName, alert, onAlert }: {
  orgId: string; shareId: string; shareName: string; alert: string | null; onAlert(text: string | null): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const [audit, setAudit] = useState<AuditState>({ status: "loading" });
  const live = useRef(true);
  useEffect(() => {
    live.current = true;
    client.shareAuditPage(orgId, shareId, null).then((page) => { if (live.current) setAudit(firstAuditPage(page)); },
      (error: unknown) => { if (live.current) setAudit({ status: "failed", message: describeError(error, t("share.activity.auditFailed")).display }); });
    return () => { live.current = false; };
  }, [client, orgId, shareId, t]);

  const loadOlder = () => {
    if (audit.status !== "ready" || !audit.nextCursor || audit.loadingMore) return;
    setAudit({ ...audit, loadingMore: true });
    onAlert(null);
    client.shareAuditPage(orgId, shareId, audit.nextCursor).then((page) => {
      if (live.current) setAudit((state) => appendAuditPage(state, page));
    }, (error: unknown) => {
      if (!live.current) return;
      setAudit((state) => (state.status === "ready" ? { ...state, loadingMore: false } : state));
      onAlert(describeError(error, t("share.activity.auditFailed")).display);
    });
  };

  return (
    <section className="vnt-share-section" aria-labelledby="vnt-share-activity-audit">
      <h3 id="vnt-share-activity-audit" className="vnt-share-section-title">{t("share.activity.auditHeading")}</h3>
      <p className="vnt-share-note">{t("share.activity.auditPrivacy")}</p>
      {audit.status === "loading" && <p className="vnt-share-status" role="status">{t("common.loading")}</p>}
      {audit.status === "failed" && <EmptyState title={t("share.activity.auditFailed")} body={audit.message} />}
      {audit.status === "ready" && (audit.entries.length === 0
        ? <EmptyState title={t("share.activity.auditEmpty")} body={t("share.activity.auditEmptyHelp")} />
        : <AuditTable entries={audit.entries} caption={t("share.activity.auditCaption", { share: shareName })} />)}
      {alert && <p className="vnt-field-error" role="alert">{alert}</p>}
      {canLoadOlder(audit) && (
        <Button size="sm" loading={audit.status === "ready" && audit.loadingMore} onClick={loadOlder}>{t("share.activity.auditLoadMore")}</Button>
      )}
    </section>
  );
}
