// The Activity tab's decisions without the page: the tone of the sync state, whether the share
// is behind, why automatic updates stopped, what each contribution, finding and blocked change
// reads and offers, the audit's pages as they are appended, and the three changes the tab
// hands to the confirmation (sync now, retry a delivery, acknowledge a finding).
import type { ShareAuditEntry, ShareAuditPage, ShareContribution, ShareDetail, ShareFinding, ShareMutationPreview, ShareOperation, ShareSyncStatus }
  from "../../bridge/records";
import type { BadgeTone } from "../../kit/elements/Badge";
import type { StatusTone } from "../../kit/primitives/StatusDot";
import type { Translate } from "../../text";
import { branchShortName } from "./list";
import { ShareMutationController, type ShareConfirmationRequest } from "./protocol";

const own = <V>(table: Readonly<Record<string, V>>, key: string): V | undefined =>
  (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined);

// --- Sync ---

const SYNC_TONES: Readonly<Record<string, StatusTone>> = { idle: "ok", syncing: "warn", behind: "warn", error: "bad", quarantined: "bad" };

// An idle share that never published is not "ok": nothing has reached its recipients yet.
export function syncTone(sync: Pick<ShareSyncStatus, "state" | "lastSyncedAt">): StatusTone {
  if (sync.state === "idle" && !sync.lastSyncedAt) return "warn";
  return own(SYNC_TONES, sync.state) ?? "ok";
}

// The commit count of the behind badge, or null when there is none to show.
export const behindCount = (sync: Pick<ShareSyncStatus, "behindBy">): number | null =>
  typeof sync.behindBy === "number" && sync.behindBy > 0 ? sync.behindBy : null;

const CONNECTION_REASONS: ReadonlySet<string> = new Set(["source-authority-missing", "source-connection-lost", "source-authority-changed"]);

export function pausedReasonText(reason: string, sourceBranch: string, t: Translate): string {
  if (CONNECTION_REASONS.has(reason)) return t("share.activity.autoSyncPausedConnection");
  if (reason === "source-owner-lost-access") return t("share.activity.autoSyncPausedOwner");
  if (reason === "source-resolution-refused") return t("share.activity.autoSyncPausedProvider", { branch: branchShortName(sourceBranch) });
  return t("share.activity.autoSyncPausedOther", { code: reason });
}

export type AutoSyncLine =
  | { kind: "paused"; text: string }
  | { kind: "note"; text: string }
  | null;

// The line under the sync summary: why updates are paused, or, for an active share that has
// published, when its source was last checked.
export function autoSyncLine(share: Pick<ShareDetail, "status" | "sourceBranch" | "sync">, t: Translate,
  relative: (iso: string) => string): AutoSyncLine {
  const { sync } = share;
  const branch = branchShortName(share.sourceBranch);
  if (sync.pausedReason) return { kind: "paused", text: pausedReasonText(sync.pausedReason, share.sourceBranch, t) };
  if (share.status !== "active" || !sync.lastSyncedAt) return null;
  if (sync.lastCheckedAt) return { kind: "note", text: t("share.activity.autoSyncChecked", { branch, time: relative(sync.lastCheckedAt) }) };
  return { kind: "note", text: t("share.activity.autoSyncWaiting", { branch }) };
}

export const showsQuarantine = (share: Pick<ShareDetail, "status" | "sync">, terminal: boolean) =>
  !terminal && (share.status === "quarantined" || share.sync.state === "quarantined");

// --- Contributions ---

export const PUSHED_TO_SOURCE = "VNT-SHARE-INTEGRATION-PUSHED-TO-SOURCE";

const CONTRIBUTION_LABELS: Readonly<Record<string, { key: string; tone: BadgeTone }>> = {
  "pr-open": { key: "share.activity.contributionOpen", tone: "neutral" },
  merged: { key: "share.activity.contributionMerged", tone: "neutral" },
  closed: { key: "share.activity.contributionClosed", tone: "neutral" },
  "integration-failed": { key: "share.activity.contributionFailed", tone: "danger" },
  "no-change": { key: "share.activity.contributionUnchanged", tone: "neutral" },
  "scope-reset-required": { key: "share.activity.contributionScopeChanged", tone: "neutral" },
  "access-revoked": { key: "share.activity.contributionRevoked", tone: "neutral" },
};

export interface ContributionModel {
  label: string;
  tone: BadgeTone;
  // "Open pull request" for this address.
  pullRequestUrl: string | null;
  // "Retry delivery": absent, or offered (disabled when the tab is read-only).
  retry: { disabled: boolean } | null;
  // The reason code behind "Technical details".
  technicalCode: string | null;
}

// The retry is offered only for a failed delivery to a branch the share still serves; the
// pushed-to-source code is an outcome, not a failure, so it has neither retry nor details.
export function contributionModel(contribution: ShareContribution, activeBranches: readonly string[], readOnly: boolean,
  t: Translate): ContributionModel {
  const pushedToSource = contribution.reasonCode === PUSHED_TO_SOURCE;
  const label = pushedToSource ? { key: "share.activity.contributionPushedToSource", tone: "accent" as BadgeTone }
    : own(CONTRIBUTION_LABELS, contribution.state) ?? { key: "share.activity.contributionPending", tone: "neutral" as BadgeTone };
  const served = activeBranches.some((name) => `refs/heads/${name}` === contribution.branch);
  const retry = !pushedToSource && contribution.state === "integration-failed" && served ? { disabled: readOnly } : null;
  return {
    label: t(label.key), tone: label.tone, pullRequestUrl: contribution.providerPrUrl || null, retry,
    technicalCode: !pushedToSource && contribution.reasonCode ? contribution.reasonCode : null,
  };
}

// The names of the branches a delivery retry may name.
export const activeBranchNames = (share: Pick<ShareDetail, "branches">) =>
  share.branches.filter((branch) => branch.state === "active").map((branch) => branch.name);

// --- Findings ---

const CATEGORY_KEYS: Readonly<Record<string, string>> = {
  "known-secret": "share.activity.categoryKnownSecret", "high-entropy": "share.activity.categoryHighEntropy",
  unscannable: "share.activity.categoryUnscannable", "policy-control-path": "share.activity.categoryPolicyControlPath",
};
const FINDING_STATE_KEYS: Readonly<Record<string, string>> = {
  open: "share.activity.findingOpen", acknowledged: "share.activity.findingAcknowledged", excluded: "share.activity.findingExcluded",
  resolved: "share.activity.findingResolved", superseded: "share.activity.findingSuperseded",
};

export const findingCategoryLabel = (category: string, t: Translate) => t(own(CATEGORY_KEYS, category) ?? "share.activity.categoryUnscannable");
export const findingStateLabel = (state: string, t: Translate) => t(own(FINDING_STATE_KEYS, state) ?? "share.activity.findingOpen");

const openBlocking = (finding: ShareFinding) => finding.state === "open" && finding.disposition === "blocking";

export interface FindingGroup {
  category: string;
  findings: ShareFinding[];
  // Open from the start: the group holds an open blocking finding.
  open: boolean;
}

// By category, in the order each category first appears.
export function findingGroups(findings: readonly ShareFinding[]): FindingGroup[] {
  const groups = new Map<string, FindingGroup>();
  for (const finding of findings) {
    let group = groups.get(finding.category);
    if (!group) {
      group = { category: finding.category, findings: [], open: false };
      groups.set(finding.category, group);
    }
    group.findings.push(finding);
    if (openBlocking(finding)) group.open = true;
  }
  return [...groups.values()];
}

export const findingsOpenAtStart = (findings: readonly ShareFinding[]) => findings.some(openBlocking);

// The findings still current: open or acknowledged.
export const currentFindingCount = (findings: readonly ShareFinding[]) =>
  findings.filter((finding) => finding.state === "open" || finding.state === "acknowledged").length;

export interface FindingActions {
  // "Take out of scope" needs the path: without it there is nothing to take out.
  exclude: { disabled: boolean };
  acknowledge: { disabled: boolean } | null;
}

export function findingActions(finding: ShareFinding, readOnly: boolean): FindingActions {
  const acknowledgeable = finding.disposition === "advisory" && finding.acknowledgeable && finding.state === "open";
  return { exclude: { disabled: readOnly || !finding.path }, acknowledge: acknowledgeable ? { disabled: readOnly } : null };
}

export const findingPathText = (finding: Pick<ShareFinding, "path">, t: Translate) => finding.path ?? t("share.activity.pathRedacted");

// --- Audit ---

export type AuditState =
  | { status: "loading" }
  | { status: "failed"; message: string }
  | { status: "ready"; entries: ShareAuditEntry[]; nextCursor: string | null; loadingMore: boolean; failure: string | null };

export const firstAuditPage = (page: ShareAuditPage): AuditState =>
  ({ status: "ready", entries: page.entries, nextCursor: page.nextCursor, loadingMore: false, failure: null });

// A later page goes below those already read; the cursor is the page's own, so that a page
// without one ends the paging.
export function appendAuditPage(state: AuditState, page: ShareAuditPage): AuditState {
  if (state.status !== "ready") return firstAuditPage(page);
  return { status: "ready", entries: [...state.entries, ...page.entries], nextCursor: page.nextCursor, loadingMore: false, failure: null };
}

export const canLoadOlder = (state: AuditState) => state.status === "ready" && state.nextCursor !== null;

export const auditActor = (entry: Pick<ShareAuditEntry, "userId">, t: Translate) => entry.userId || t("share.activity.auditSystem");

// --- The changes the tab hands over ---

export interface ActivityClient {
  previewShareSync(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  shareSyncNow(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
  previewShareDeliveryRetry(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  shareRetryDelivery(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
  previewShareFindingAcknowledgement(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  acknowledgeShareFinding(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
}

export function syncNowConfirmation(client: ActivityClient, orgId: string, shareId: string, t: Translate): ShareConfirmationRequest {
  return {
    title: t("share.activity.syncNowTitle"),
    summary: t("share.activity.syncNowSummary"),
    consequences: [t("share.activity.syncNowBounded"), t("share.activity.syncNowNoPolicyChange")],
    confirmLabel: t("share.activity.syncNow"),
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewShareSync(orgId, shareId, intent), (request) => client.shareSyncNow(orgId, shareId, request)),
  };
}

export function retryDeliveryConfirmation(client: ActivityClient, orgId: string, shareId: string, branch: string,
  t: Translate): ShareConfirmationRequest {
  const name = branchShortName(branch);
  return {
    title: t("share.activity.retryDeliveryTitle", { branch: name }),
    summary: t("share.activity.retryDeliverySummary", { branch: name }),
    consequences: [t("share.activity.retryDeliveryBlocked"), t("share.activity.retryDeliveryMayFail")],
    confirmLabel: t("share.activity.retryDelivery"),
    controller: new ShareMutationController((requestId) => ({ requestId, branch }),
      (intent) => client.previewShareDeliveryRetry(orgId, shareId, intent), (request) => client.shareRetryDelivery(orgId, shareId, request)),
  };
}

// The acknowledgement names the exact finding: its id and, as both digests, its subject digest.
export function acknowledgeConfirmation(client: ActivityClient, orgId: string, shareId: string, finding: ShareFinding,
  t: Translate): ShareConfirmationRequest {
  return {
    title: t("share.activity.acknowledgeTitle"),
    summary: t("share.activity.acknowledgeSummary", { path: findingPathText(finding, t), category: findingCategoryLabel(finding.category, t) }),
    consequences: [t("share.activity.acknowledgeAudited"), t("share.activity.acknowledgeSuperseded"), t("share.activity.acknowledgeNotAuthoritative")],
    confirmLabel: t("share.activity.acknowledge"),
    controller: new ShareMutationController(
      (requestId) => ({ requestId, findingId: finding.id, expectedSubjectDigest: finding.subjectDigest, riskPreviewDigest: finding.subjectDigest }),
      (intent) => client.previewShareFindingAcknowledgement(orgId, shareId, intent),
      (request) => client.acknowledgeShareFinding(orgId, shareId, request)),
  };
}
