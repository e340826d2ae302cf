// The pull requests tab's decisions apart from the page: the state filters and their counts, a
// request's state, the worst check state and the checks summary, durations, the badge tables,
// the notices and the body of a read, and the detail's statistics line, merge cards and
// sentence. Pure; the clock is passed in where time matters.
import type { CheckRun, Policy, PrComment, ProviderWarning, PullRequest } from "../../bridge/records";
import type { BadgeTone } from "../../kit/elements/Badge";
import type { ProviderReadState } from "../../stores/data/types";
import { formatRelativeTime, type Translate } from "../../text";

export const FILTERS = [
  { filter: "open", labelKey: "review.openPrs" },
  { filter: "draft", labelKey: "review.draftPrs" },
  { filter: "merged", labelKey: "review.mergedPrs" },
  { filter: "closed", labelKey: "review.closedPrs" },
] as const;
export type PrFilter = (typeof FILTERS)[number]["filter"];

export const isFilter = (value: string): value is PrFilter => FILTERS.some((f) => f.filter === value);

// Draft wins over open: an open request flagged as a draft is a draft.
export function shownState(pr: Pick<PullRequest, "state" | "isDraft">): PrFilter | "other" {
  if (pr.state === "draft" || (pr.state === "open" && pr.isDraft)) return "draft";
  if (pr.state === "open" || pr.state === "merged" || pr.state === "closed") return pr.state;
  return "other";
}

export function filterCounts(prs: readonly PullRequest[]): Record<PrFilter, number> {
  const counts: Record<PrFilter, number> = { open: 0, draft: 0, merged: 0, closed: 0 };
  for (const pr of prs) {
    const state = shownState(pr);
    if (state !== "other") counts[state] += 1;
  }
  return counts;
}

export const inFilter = (prs: readonly PullRequest[], filter: PrFilter) => prs.filter((pr) => shownState(pr) === filter);

export const STATE_LABEL_KEYS: Readonly<Record<PrFilter, string>> = {
  open: "review.stateOpen", draft: "review.stateDraft", merged: "review.stateMerged", closed: "review.stateClosed",
};
export const stateLabelKey = (pr: Pick<PullRequest, "state" | "isDraft">) => {
  const state = shownState(pr);
  return state === "other" ? "review.stateOpen" : STATE_LABEL_KEYS[state];
};
// The header's state badge; the list's icon colour is the same tone.
export const STATE_TONES: Readonly<Record<PrFilter, BadgeTone>> = { open: "success", merged: "feature", closed: "danger", draft: "neutral" };
export const stateTone = (pr: Pick<PullRequest, "state" | "isDraft">): BadgeTone => {
  const state = shownState(pr);
  return state === "other" ? "success" : STATE_TONES[state];
};

// --- Checks ---

const WORST_FIRST = ["failure", "cancelled", "pending", "neutral", "skipped", "success"] as const;

export function worstCheckState(checks: readonly Pick<CheckRun, "state">[] | undefined): string | null {
  if (!checks || checks.length === 0) return null;
  return WORST_FIRST.find((state) => checks.some((check) => check.state === state)) ?? null;
}

export type DotTone = "danger" | "warning" | "muted" | "success";

export interface ChecksSummary { passing: number; total: number; dot: DotTone; failing: boolean }

// Nothing without checks; a dot by the worst state and "{passing}/{total}".
export function checksSummary(checks: readonly Pick<CheckRun, "state">[] | undefined): ChecksSummary | null {
  const worst = worstCheckState(checks);
  if (!checks || worst === null) return null;
  const dot: DotTone = worst === "failure" ? "danger" : worst === "pending" ? "warning" : worst === "cancelled" ? "muted" : "success";
  return { passing: checks.filter((c) => c.state === "success").length, total: checks.length, dot, failing: worst === "failure" };
}

// "n/a" without a duration, "{m}m {s}s" from a minute on, else "{s}s".
export function durationText(seconds: number | null | undefined, t: Translate): string {
  if (seconds === null || seconds === undefined || !Number.isFinite(seconds) || seconds < 0) return t("review.notAvailable");
  const whole = Math.floor(seconds);
  return whole >= 60 ? `${Math.floor(whole / 60)}m ${whole % 60}s` : `${whole}s`;
}

// --- Badges ---

export interface BadgeEntry { tone: BadgeTone; key: string }

const MERGEABLE: Readonly<Record<string, BadgeEntry>> = {
  mergeable: { tone: "success", key: "review.mergeable" },
  conflicting: { tone: "danger", key: "review.conflicting" },
  blocked: { tone: "danger", key: "review.blockedByPolicy" },
  checking: { tone: "warning", key: "review.mergeChecking" },
};
const DECISIONS: Readonly<Record<string, BadgeEntry>> = {
  approved: { tone: "success", key: "review.approved" },
  "changes-requested": { tone: "danger", key: "review.changesRequested" },
  "review-required": { tone: "warning", key: "review.reviewRequired" },
  none: { tone: "neutral", key: "review.noReviews" },
};
const REVIEW_STATES: Readonly<Record<string, string>> = {
  approved: "review.reviewApproved", "changes-requested": "review.reviewChangesRequested", "review-required": "review.reviewPending",
};

const own = <T>(table: Readonly<Record<string, T>>, key: string | null | undefined): T | undefined =>
  key && Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined;

export const mergeableBadge = (value: string | undefined): BadgeEntry => own(MERGEABLE, value) ?? { tone: "neutral", key: "common.unknown" };
export const decisionBadge = (value: string | undefined): BadgeEntry => own(DECISIONS, value) ?? DECISIONS.none;
export const reviewStateKey = (value: string | null | undefined) => own(REVIEW_STATES, value) ?? "review.reviewSubmitted";

// --- The read ---

// The notices of a ready read: partial, cached (with its time, or without), each warning.
export function readNotices(read: ProviderReadState | undefined, t: Translate, now: number = Date.now()): string[] {
  if (!read || read.status !== "ready") return [];
  const notices: string[] = [];
  if (read.partial) notices.push(t("review.providerSummaryPartial"));
  if (read.freshness === "cached") {
    notices.push(read.cachedAt ? t("review.providerSnapshotCachedAt", { time: formatRelativeTime(read.cachedAt, t, now) })
      : t("review.providerSnapshotCached"));
  }
  for (const warning of read.warnings ?? []) notices.push(warningText(warning));
  return notices;
}

export const warningText = (warning: Pick<ProviderWarning, "summary" | "recommendedAction">) =>
  [warning.summary, warning.recommendedAction].filter((part) => !!part && part.trim() !== "").join(" ");

export type ListBody =
  | { kind: "loading" }
  | { kind: "message"; titleKey: string; body: string; action?: "link" | "settings" }
  | { kind: "empty" }
  | { kind: "rows"; prs: PullRequest[] };

export function listBody(read: ProviderReadState | undefined, prs: readonly PullRequest[], filter: PrFilter, t: Translate): ListBody {
  switch (read?.status) {
    case undefined: case "loading": return { kind: "loading" };
    case "unlinked": return { kind: "message", titleKey: "review.providerUnlinkedTitle", body: t("review.providerUnlinkedBody"), action: "link" };
    case "disconnected":
      return { kind: "message", titleKey: "review.providerDisconnectedTitle", body: read.detail || t("review.providerDisconnectedBody"), action: "settings" };
    case "offline": return { kind: "message", titleKey: "review.providerOfflineTitle", body: read.detail ?? "" };
    case "permission-required": return { kind: "message", titleKey: "review.providerPermissionTitle", body: read.detail ?? "" };
    case "error": return { kind: "message", titleKey: "review.providerReadFailedTitle", body: read.detail ?? "" };
    default: {
      const shown = inFilter(prs, filter);
      return shown.length === 0 ? { kind: "empty" } : { kind: "rows", prs: shown };
    }
  }
}

// --- The detail ---

// "{commits} commits · +{additions} −{deletions} · {files} files", or the provider-detail text.
export function statisticsText(pr: PullRequest, t: Translate): string {
  if (pr.detailsPartial) return t("review.providerDetailUnavailable");
  return t("review.statistics", { commits: pr.commitsCount ?? 0, additions: pr.additions ?? 0, deletions: pr.deletions ?? 0,
    files: pr.changedFiles ?? 0 });
}

export type MergeCard =
  | { kind: "policy"; policy: Policy; unsignedCommits: number | null }
  | { kind: "conflict"; base: string }
  | { kind: "changes-requested"; names: string[] }
  | { kind: "failing-checks"; count: number };

export const blockingPolicies = (policies: readonly Policy[]) => policies.filter((p) => p.effect === "blocking" && !p.satisfied);

export function mergeCards(pr: PullRequest, policies: readonly Policy[]): MergeCard[] {
  const cards: MergeCard[] = blockingPolicies(policies).map((policy) => ({
    kind: "policy", policy,
    // Commits are counted only when the provider's details are whole.
    unsignedCommits: /sign/i.test(policy.name) && !pr.detailsPartial ? pr.commitsCount ?? 0 : null,
  }));
  if (pr.mergeable === "conflicting") cards.push({ kind: "conflict", base: pr.baseRef ?? "" });
  const requesting = (pr.reviewers ?? []).filter((r) => r.state === "changes-requested").map((r) => r.person.name);
  if (requesting.length > 0) cards.push({ kind: "changes-requested", names: requesting });
  const failing = (pr.checks ?? []).filter((c) => c.state === "failure").length;
  if (failing > 0) cards.push({ kind: "failing-checks", count: failing });
  return cards;
}

// Not ready to merge whenever a condition of the detail's cards holds (a blocking policy, a
// conflict, changes requested, a failing check), or the provider blocks it.
export const notReadyToMerge = (pr: PullRequest, policies: readonly Policy[]) =>
  pr.mergeable === "blocked" || mergeCards(pr, policies).length > 0;

// The row's merge badge says what the detail says: "Ready to merge" only when the provider
// calls it mergeable and none of the detail's conditions holds; without the policies read
// (or when they could not be), whether one blocks it is not known.
export function mergeBadge(pr: PullRequest, policies: readonly Policy[] | null): BadgeEntry {
  const provider = mergeableBadge(pr.mergeable);
  if (pr.mergeable !== "mergeable") return provider;
  if (policies === null) return { tone: "neutral", key: "common.unknown" };
  return notReadyToMerge(pr, policies) ? { tone: "warning", key: "review.notReadyToMerge" } : provider;
}

// A comment's place in a file: "{path}:{line}", or the path alone.
export const commentPlace = (comment: Pick<PrComment, "path" | "line">) =>
  (comment.path ? (comment.line ? `${comment.path}:${comment.line}` : comment.path) : null);

// The body, or for an empty review its state as text.
export const commentBody = (comment: PrComment, t: Translate) =>
  (comment.body.trim() !== "" ? comment.body : comment.kind === "review" ? t(reviewStateKey(comment.reviewState)) : "");

// --- The detail's reads ---

export interface DetailReadClient {
  listPrComments(repoId: string, number: number): Promise<{ comments: PrComment[]; partial: boolean; warnings: ProviderWarning[] }>;
  listPolicies(): Promise<Policy[]>;
}

export interface DetailRead {
  comments: PrComment[];
  partial: boolean;
  warnings: string[];
  policies: Policy[];
  readFailed: boolean;
}

// The comments and the policies read in parallel, once per open detail; each answer is handed
// on only while `live()` holds, so nothing read for a closed detail lands.
export function readDetail(client: DetailReadClient, repositoryId: string, number: number, live: () => boolean,
  update: (change: Partial<DetailRead>) => void): Promise<void> {
  const comments = client.listPrComments(repositoryId, number).then(
    (page) => { if (live()) update({ comments: page.comments, partial: page.partial, warnings: page.warnings.map(warningText) }); },
    () => { if (live()) update({ comments: [], readFailed: true }); });
  const policies = client.listPolicies().then(
    (list) => { if (live()) update({ policies: list }); },
    () => { if (live()) update({ policies: [], readFailed: true }); });
  return Promise.all([comments, policies]).then(() => undefined);
}
