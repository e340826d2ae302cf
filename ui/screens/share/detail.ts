// The share detail's decisions without the page: the one-line sync summary, the hint for the
// branches a clone also carries, what the status band says and offers, and the difference of
// a rule edit with the confirmation that a Files tab save hands over.
import type { ShareDetail, ShareOperation, ShareRule, ShareSyncStatus } from "../../bridge/records";
import type { Translate } from "../../text";
import { isRetired, isTerminalShare } from "./list";
import { isFinalizingCode, isTerminal, shareReasonText } from "./protocol";
import type { TrackedShareOperation } from "./tracker";

// --- Sync summary ---

export function shareSyncSummary(sync: Pick<ShareSyncStatus, "state" | "detail" | "lastSyncedAt">, published: boolean,
  t: Translate, time: (iso: string) => string): string {
  const detail = sync.detail?.trim() || null;
  switch (sync.state) {
    case "syncing": {
      if (isFinalizingCode(detail)) return t("share.detail.finalizingTitle");
      const phase = t(published ? "share.activity.syncUpdating" : "share.activity.syncPreparing");
      return detail ? `${phase}. ${t("share.activity.syncBlockedOn", { reason: shareReasonText(detail, t) })}` : phase;
    }
    case "error":
      return t("share.activity.syncNeedsAttention", { reason: shareReasonText(detail, t) });
    case "quarantined":
      return t("share.activity.syncQuarantined");
    case "behind": {
      const behind = t("share.activity.syncBehind");
      return sync.lastSyncedAt ? `${behind}. ${t("share.activity.syncLastPublished", { time: time(sync.lastSyncedAt) })}` : behind;
    }
    default:
      return sync.lastSyncedAt ? t("share.activity.syncUpToDateAsOf", { time: time(sync.lastSyncedAt) }) : t("share.activity.syncNeverPublished");
  }
}

// --- Clone URL ---

const SHOWN_BRANCH_NAMES = 3;

// The branches other than the primary one, or null when the clone carries only that one.
export function cloneBranchesText(branches: readonly { name: string; primary: boolean }[], t: Translate): string | null {
  const extra = branches.filter((branch) => !branch.primary).map((branch) => branch.name);
  if (extra.length === 0) return null;
  if (extra.length <= SHOWN_BRANCH_NAMES) return extra.join(", ");
  return t("share.detail.cloneBranchesMore", { names: extra.slice(0, SHOWN_BRANCH_NAMES).join(", "), count: extra.length - SHOWN_BRANCH_NAMES });
}

// --- Status band ---

export type StatusBand =
  | { kind: "retired"; text: string }
  | { kind: "activity"; text: string };

type BandShare = Pick<ShareDetail, "status" | "statusDetail" | "sync" | "authorizationPropagation" | "blockedFindings">;

// The code that holds a creating share: a pending or running creation that publication blocked,
// else what the sync says.
function creationBlockingCode(share: BandShare, pending: readonly ShareOperation[]): string | null {
  const blocked = pending.find((operation) => operation.kind === "create" && (operation.state === "pending" || operation.state === "running")
    && operation.resultCode === "projection-blocked");
  return blocked?.errorCode?.trim() || share.sync.detail?.trim() || null;
}

export function statusBand(share: BandShare, pending: readonly ShareOperation[], t: Translate): StatusBand | null {
  if (isRetired(share)) return { kind: "retired", text: t("share.detail.retiredSummary") };
  const activity = (key: string, values?: Record<string, number>) => ({ kind: "activity" as const, text: t(key, values) });
  if (share.status === "creating") {
    const code = creationBlockingCode(share, pending);
    if (!code) return activity("share.detail.preparingSummary");
    if ((share.blockedFindings?.length ?? 0) > 0) return activity("share.detail.blockedFilesSummary");
    if (share.sync.state !== "error" && isFinalizingCode(code)) return activity("share.detail.finalizingBody");
    return activity("share.detail.blockedSummary");
  }
  const enforcement = share.authorizationPropagation?.state ?? "current";
  if (enforcement === "failed") return activity("share.detail.accessFailedSummary");
  if (enforcement === "pending") return activity("share.detail.accessPendingSummary");
  if (enforcement !== "current") return activity("share.detail.accessPendingSummary");
  if (pending.length > 0) {
    return activity(pending.length === 1 ? "share.detail.updatesSummaryOne" : "share.detail.updatesSummary", { count: pending.length });
  }
  return null;
}

export const pendingOperations = (tracked: readonly TrackedShareOperation[]) =>
  tracked.map((entry) => entry.operation).filter((operation) => !isTerminal(operation));

export const isTerminalDetail = isTerminalShare;

// --- Rule difference ---

export interface RuleDifference {
  addedIncludes: string[];
  removedIncludes: string[];
  addedExcludes: string[];
  removedExcludes: string[];
  changed: boolean;
}

const ruleKey = (rule: ShareRule) => `${rule.kind}\u0000${rule.isDir ? 1 : 0}\u0000${rule.path}`;

export function ruleDifference(stored: readonly ShareRule[], draft: readonly ShareRule[]): RuleDifference {
  const before = new Set(stored.map(ruleKey));
  const after = new Set(draft.map(ruleKey));
  const added = draft.filter((rule) => !before.has(ruleKey(rule)));
  const removed = stored.filter((rule) => !after.has(ruleKey(rule)));
  const paths = (list: readonly ShareRule[], kind: ShareRule["kind"]) => list.filter((rule) => rule.kind === kind).map((rule) => rule.path);
  return {
    addedIncludes: paths(added, "include"), removedIncludes: paths(removed, "include"),
    addedExcludes: paths(added, "exclude"), removedExcludes: paths(removed, "exclude"),
    changed: added.length > 0 || removed.length > 0,
  };
}

export const narrows = (difference: RuleDifference) => difference.removedIncludes.length > 0 || difference.addedExcludes.length > 0;

// The texts of a scope save's confirmation.
export function scopeChangeTexts(difference: RuleDifference, t: Translate): { title: string; summary: string; consequences: string[] } {
  const list = (paths: readonly string[]) => (paths.length > 0 ? paths.join(", ") : t("common.none"));
  const narrowing = narrows(difference);
  const listed = [
    t("share.detail.scopeDiffAdded", { paths: list(difference.addedIncludes) }),
    t("share.detail.scopeDiffRemoved", { paths: list(difference.removedIncludes) }),
    t("share.detail.scopeDiffExcluded", { paths: list(difference.addedExcludes) }),
    t("share.detail.scopeDiffUnexcluded", { paths: list(difference.removedExcludes) }),
  ];
  const after = narrowing
    ? ["share.detail.scopeNarrowHistory", "share.detail.scopeNarrowGeneration", "share.detail.scopeNoRecall"]
    : ["share.detail.scopeExpandFuture", "share.detail.scopeNoRecall", "share.detail.scopeScanLimit"];
  return {
    title: t(narrowing ? "share.detail.scopeNarrowTitle" : "share.detail.scopeExpandTitle"),
    summary: t(narrowing ? "share.detail.scopeNarrowSummary" : "share.detail.scopeExpandSummary"),
    consequences: [...listed, ...after.map((key) => t(key))],
  };
}

// The request of a scope save: the draft's rules and the generation the tab started from.
export const scopeRulesIntent = (requestId: string, rules: readonly ShareRule[], expectedLatestGeneration: number) => ({
  requestId, rules: rules.map(({ path, kind, isDir }) => ({ path, kind, isDir })), expectedLatestGeneration,
});
