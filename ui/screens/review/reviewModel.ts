// Review mode's decisions, apart from the components: the tab shown, the refs one may compare
// and the defaults chosen among them, the commits a branch would publish, and the working-tree
// summary.
import type { CommitNode, Reference, RepositoryStatus, StatusEntry } from "../../bridge/records";
import { isAvailable } from "../../kit/availability";
import { currentBranch } from "../../stores/remoteChoice";
import { fileKindOf } from "../work/changesModel";
import type { StatusList } from "../work/changesModel";
import type { FileKind } from "../history/rowModel";

export const REVIEW_TABS = [
  { tab: "compare", labelKey: "review.compare" },
  { tab: "commit-series", labelKey: "review.commitSeries" },
  { tab: "local-changes", labelKey: "review.localChanges" },
  { tab: "pull-requests", labelKey: "review.pullRequests" },
] as const;
export type ReviewTab = (typeof REVIEW_TABS)[number]["tab"];

// Pull requests are read through the provider's pull-request commands.
export const tabAvailable = (tab: ReviewTab) => tab !== "pull-requests" || isAvailable("pullRequests");

// Any other stored value, or a tab that cannot be shown, counts as "compare".
export function shownTab(stored: string): ReviewTab {
  const known = REVIEW_TABS.find((entry) => entry.tab === stored)?.tab;
  return known && tabAvailable(known) ? known : "compare";
}

// The shown tab, written back to the store when the stored value differs from it.
export function settleTab(store: { getState(): { reviewTab: string; setReviewTab(tab: string): void } }): ReviewTab {
  const { reviewTab, setReviewTab } = store.getState();
  const shown = shownTab(reviewTab);
  if (shown !== reviewTab) setReviewTab(shown);
  return shown;
}

// --- Compare ---

const COMPARABLE: ReadonlySet<Reference["type"]> = new Set(["local-branch", "remote-branch", "tag"]);
export const comparableRefs = (refs: readonly Reference[]) => refs.filter((ref) => COMPARABLE.has(ref.type));

export function refShortName(ref: Pick<Reference, "name" | "shortName">): string {
  if (ref.shortName) return ref.shortName;
  return ref.name.replace(/^refs\/(heads|remotes|tags)\//, "");
}

// The kept refs, plus the checked-out branch when it has no ref of its own yet in the list.
export function refCandidates(kept: readonly Reference[], status: RepositoryStatus | undefined): Reference[] {
  const head = status?.head;
  if (head?.kind !== "branch" || !head.ref || kept.some((ref) => ref.name === head.ref)) return [...kept];
  const shortName = head.ref.replace(/^refs\/heads\//, "");
  return [...kept, { name: head.ref, shortName, type: "local-branch", oid: head.oid ?? status?.headOid ?? "" }];
}

export interface RefChoice { base: string; head: string }

// A chosen value stays while it is a candidate; otherwise head is the checked-out branch, else
// the first candidate, and base the upstream, else the first remote branch other than the head,
// else any other candidate, else the head itself.
export function chosenRefs(candidates: readonly Reference[], status: RepositoryStatus | undefined,
  chosen: { base: string; head: string }): RefChoice {
  if (candidates.length === 0) return { base: "", head: "" };
  const has = (name: string | null | undefined): name is string => !!name && candidates.some((ref) => ref.name === name);
  const branchRef = status?.head.kind === "branch" ? status.head.ref : null;
  const head = has(chosen.head) ? chosen.head : has(branchRef) ? branchRef : candidates[0].name;
  if (has(chosen.base)) return { base: chosen.base, head };
  const upstream = status?.upstream?.ref;
  const base = has(upstream) ? upstream
    : candidates.find((ref) => ref.type === "remote-branch" && ref.name !== head)?.name
      ?? candidates.find((ref) => ref.name !== head)?.name ?? head;
  return { base, head };
}

// --- Commit series ---

export interface CommitSeries { commits: CommitNode[]; complete: boolean }

const isRemoteBranch = (ref: { type: string }) => ref.type === "remote-branch";
const namesUpstream = (commit: CommitNode | undefined, upstream: string) =>
  !!commit?.refs.some((ref) => ref.name === upstream || `refs/remotes/${ref.shortName}` === upstream);

// The commits the branch would publish, newest first: from the branch's tip along first parents,
// at most `ahead` of them, stopping at a commit a remote branch points at. Complete when nothing
// is ahead, or when all were found and the walk stopped at the upstream itself.
export function commitSeries(commits: readonly CommitNode[], status: RepositoryStatus): CommitSeries {
  const ahead = status.upstream?.ahead ?? 0;
  const branch = currentBranch(status.head);
  const tip = commits.find((c) => c.refs.some((ref) => ref.type === "local-branch" && ref.shortName === branch)) ?? commits[0];
  const byOid = new Map(commits.map((c) => [c.oid, c]));
  const collected: CommitNode[] = [];
  let at: CommitNode | undefined = tip;
  while (at && collected.length < ahead && !at.refs.some(isRemoteBranch)) {
    collected.push(at);
    at = at.parents.length > 0 ? byOid.get(at.parents[0]) : undefined;
  }
  const upstream = status.upstream?.ref ?? "";
  const complete = ahead === 0 || (collected.length === ahead && namesUpstream(at, upstream));
  return { commits: collected, complete };
}

export interface SeriesPush { labelKey: string; disabled: boolean; intentBranch: string; parameters: Record<string, string> }
export type SeriesPartial = { kind: "more"; shown: number; total: number } | { kind: "unavailable" } | null;
export interface SeriesView {
  branch: string | null;
  // The upstream without "refs/remotes/", or null without one.
  upstream: string | null;
  rows: { number: number; commit: CommitNode }[];
  push: SeriesPush | null;
  partial: SeriesPartial;
  empty: "up-to-date" | "no-upstream" | null;
}

export function seriesView(commits: readonly CommitNode[], status: RepositoryStatus, morePages: boolean): SeriesView {
  const series = commitSeries(commits, status);
  const branch = currentBranch(status.head);
  const upstreamRef = status.upstream?.ref ?? null;
  const upstream = upstreamRef === null ? null : upstreamRef.replace(/^refs\/remotes\//, "");
  const ahead = status.upstream?.ahead ?? 0;
  const push: SeriesPush | null = branch === null ? null : {
    labelKey: upstream === null ? "review.series.pushSetUpstream" : "review.series.push",
    disabled: upstream !== null && ahead === 0,
    intentBranch: branch,
    parameters: { ref: branch, setUpstream: upstream === null ? "true" : "false" },
  };
  const partial: SeriesPartial = upstream === null || series.complete ? null
    : morePages ? { kind: "more", shown: series.commits.length, total: ahead } : { kind: "unavailable" };
  const rows = [...series.commits].reverse().map((commit, i) => ({ number: i + 1, commit }));
  const empty = rows.length === 0 && series.complete ? (upstream === null ? "no-upstream" : "up-to-date") : null;
  return { branch, upstream, rows, push, partial, empty };
}

const CONVENTIONAL = /^(feat|fix|chore|docs|refactor|perf|test|build|ci|style|revert)(\(.+\))?!?:/;
export const isConventional = (subject: string) => CONVENTIONAL.test(subject);

// --- Local changes ---

export interface LocalFile { key: string; path: string; kind: FileKind; additions: number; deletions: number }
export interface LocalSummary {
  counts: Record<"staged" | "unstaged" | "untracked" | "conflicted", number>;
  total: number;
  top: LocalFile[];
  more: number;
  inProgress: { kind: string; current: number; total: number } | null;
}

export const TOP_FILES = 8;
const LIST_ORDER: readonly StatusList[] = ["staged", "unstaged", "untracked", "conflicted"];

export function localSummary(status: RepositoryStatus): LocalSummary {
  const files: LocalFile[] = LIST_ORDER.flatMap((list) => status[list].map((entry: StatusEntry) => ({
    key: `${list}:${entry.id}`,
    path: entry.path,
    kind: fileKindOf({ group: list === "staged" ? "staged" : "changes", entry, list }),
    additions: entry.additions ?? 0,
    deletions: entry.deletions ?? 0,
  })));
  const operation = status.inProgress;
  return {
    counts: { staged: status.staged.length, unstaged: status.unstaged.length, untracked: status.untracked.length,
      conflicted: status.conflicted.length },
    total: files.length,
    top: files.slice(0, TOP_FILES),
    more: Math.max(0, files.length - TOP_FILES),
    inProgress: operation
      ? { kind: operation.kind, current: operation.step?.current ?? 1, total: operation.step?.total ?? 1 }
      : null,
  };
}
