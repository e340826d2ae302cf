// The pieces the Activity tab is made of: a collapsed part that remembers whether the reader
// opened it, and its long lists (contributions, findings, the audit), each virtualised so that
// thousands of items cost what a screenful does.
import { useState, type ReactNode } from "react";
import type { ShareAuditEntry, ShareContribution, ShareFinding, ShareGrant } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import { formatDateTime, formatRelativeTime } from "../../text";
import { auditActor, contributionModel, findingActions, findingCategoryLabel, findingPathText, findingStateLabel } from "./activity";

export function Collapsible({ summary, startOpen = false, className, children }: {
  summary: ReactNode; startOpen?: boolean; className?: string; children: ReactNode;
}) {
  const [open, setOpen] = useState(startOpen);
  return (
    <details className={cx("vnt-share-details", className)} open={open} onToggle={(event) => setOpen(event.currentTarget.open)}>
      <summary>{summary}</summary>
      {open && children}
    </details>
  );
}

const LIST_HEIGHT = 420;
export const CONTRIBUTION_ROW_HEIGHT = 64;
export const FINDING_ROW_HEIGHT = 124;
export const AUDIT_ROW_HEIGHT = 32;
const listHeight = (count: number, row: number) => Math.min(LIST_HEIGHT, Math.max(count, 1) * row);

export function ContributionList({ contributions, grants, activeBranches, readOnly, onOpenPullRequest, onRetry }: {
  contributions: readonly ShareContribution[]; grants: readonly ShareGrant[]; activeBranches: readonly string[]; readOnly: boolean;
  onOpenPullRequest(url: string): void; onRetry(branch: string): void;
}) {
  const t = useText();
  const email = (grantId: string) => grants.find((grant) => grant.id === grantId)?.recipient.email ?? grantId;
  return (
    <VirtualList count={contributions.length} rowHeight={CONTRIBUTION_ROW_HEIGHT} maxHeight={listHeight(contributions.length, CONTRIBUTION_ROW_HEIGHT)}
      ariaLabel={t("share.activity.branchesHeading")} itemKey={(i) => `${contributions[i].grantId}\u0000${contributions[i].branch}`}
      renderRow={(i, current) => {
        const contribution = contributions[i];
        const model = contributionModel(contribution, activeBranches, readOnly, t);
        const tab = current ? 0 : -1;
        return (
          <div className="vnt-share-activity-item" data-row-focus tabIndex={tab}>
            <div className="vnt-share-activity-line">
              <span className="vnt-share-path">{contribution.branch}</span>
              <Badge tone={model.tone}>{model.label}</Badge>
            </div>
            <div className="vnt-share-activity-line">
              <span className="vnt-share-note">{[email(contribution.grantId), formatRelativeTime(contribution.updatedAt, t)].join(" · ")}</span>
              {model.pullRequestUrl && (
                <Button size="xs" variant="link" tabIndex={tab} onClick={() => onOpenPullRequest(model.pullRequestUrl!)}>{t("share.activity.openPr")}</Button>
              )}
              {model.retry && (
                <Button size="xs" tabIndex={tab} disabled={model.retry.disabled} onClick={() => onRetry(contribution.branch)}>
                  {t("share.activity.retryDelivery")}
                </Button>
              )}
              {model.technicalCode && (
                <details className="vnt-share-details vnt-share-inline-details">
                  <summary tabIndex={tab}>{t("share.activity.failureDetails")}</summary>
                  <code className="vnt-share-path">{model.technicalCode}</code>
                </details>
              )}
            </div>
          </div>
        );
      }} />
  );
}

export function FindingList({ findings, readOnly, onExclude, onAcknowledge, label }: {
  findings: readonly ShareFinding[]; readOnly: boolean; onExclude(): void; onAcknowledge(finding: ShareFinding): void; label: string;
}) {
  const t = useText();
  return (
    <VirtualList count={findings.length} rowHeight={FINDING_ROW_HEIGHT} maxHeight={listHeight(findings.length, FINDING_ROW_HEIGHT)}
      ariaLabel={label} itemKey={(i) => findings[i].id}
      renderRow={(i, current) => {
        const finding = findings[i];
        const actions = findingActions(finding, readOnly);
        const blocking = finding.disposition === "blocking";
        const tab = current ? 0 : -1;
        return (
          <div className="vnt-share-activity-item vnt-share-finding-item" data-row-focus tabIndex={tab}>
            <div className="vnt-share-activity-line">
              <Badge tone={blocking ? "danger" : "warning"}>{t(blocking ? "share.activity.dispositionBlocking" : "share.activity.dispositionAdvisory")}</Badge>
              <Badge>{findingCategoryLabel(finding.category, t)}</Badge>
              <Badge tone="outline">{findingStateLabel(finding.state, t)}</Badge>
              <span className="vnt-share-note">{formatRelativeTime(finding.observedAt, t)}</span>
            </div>
            <span className={cx(finding.path ? "vnt-share-path" : "vnt-share-note")}>{findingPathText(finding, t)}</span>
            <p className="vnt-share-note vnt-share-clamped">{t(blocking ? "share.activity.findingBlockingNote" : "share.activity.findingAdvisoryNote")}</p>
            <div className="vnt-share-activity-line">
              <Button size="xs" tabIndex={tab} disabled={actions.exclude.disabled} onClick={onExclude}>{t("share.activity.exclude")}</Button>
              {actions.acknowledge && (
                <Button size="xs" tabIndex={tab} disabled={actions.acknowledge.disabled} onClick={() => onAcknowledge(finding)}>
                  {t("share.activity.acknowledge")}
                </Button>
              )}
            </div>
          </div>
        );
      }} />
  );
}

// A table for the reader's ears: its caption is the list's name, its header the first row.
export function AuditTable({ entries, caption }: { entries: readonly ShareAuditEntry[]; caption: string }) {
  const t = useText();
  const columns = ["share.activity.auditColWhen", "share.activity.auditColEvent", "share.activity.auditColResult", "share.activity.auditColActor"];
  return (
    <VirtualList count={entries.length} rowHeight={AUDIT_ROW_HEIGHT} maxHeight={listHeight(entries.length + 1, AUDIT_ROW_HEIGHT)}
      ariaLabel={caption} role="table" itemRole="row" itemKey={(i) => entries[i].id} className="vnt-share-audit"
      headerHeight={AUDIT_ROW_HEIGHT}
      header={<div role="row" className="vnt-share-audit-row vnt-share-audit-head">
        {columns.map((key) => <span key={key} role="columnheader">{t(key)}</span>)}
      </div>}
      renderRow={(i, current) => {
        const entry = entries[i];
        return (
          <div className="vnt-share-audit-row" data-row-focus tabIndex={current ? 0 : -1}>
            <span role="cell">{formatDateTime(entry.createdAt)}</span>
            <span role="cell">{entry.operationType}</span>
            <span role="cell">{entry.result}</span>
            <span role="cell">{auditActor(entry, t)}</span>
          </div>
        );
      }} />
  );
}
