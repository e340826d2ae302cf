// What the title bar's repository and branch switchers list, worked out from the stores.
import type { Reference, Repository, RepositoryStatus, Workspace } from "../bridge/records";
import { changedPathCount } from "../stores/data/status";

export const changeCount = (status: RepositoryStatus | undefined): number => changedPathCount(status);

export interface SwitcherItem {
  id: string;
  name: string;
  changes: number;
  isSubmodule: boolean;
  current: boolean;
}

export interface SwitcherMenu {
  heading: string;
  tabs: SwitcherItem[];
  others: SwitcherItem[];
}

export interface SwitcherInput {
  repositories: readonly Repository[];
  workspaces: readonly Workspace[];
  openTabIds: readonly string[];
  activeRepoId: string;
  statusByRepo: Readonly<Record<string, RepositoryStatus>>;
}

// One item per open tab that is still catalogued (in tab order), then the catalogue's other
// repositories; the heading names the active repository's workspace.
export function switcherMenu(input: SwitcherInput): SwitcherMenu {
  const byId = new Map(input.repositories.map((r) => [r.id, r]));
  const item = (r: Repository): SwitcherItem => ({ id: r.id, name: r.displayName,
    changes: changeCount(input.statusByRepo[r.id]), isSubmodule: r.type === "submodule", current: r.id === input.activeRepoId });
  const tabIds = input.openTabIds.filter((id, at) => byId.has(id) && input.openTabIds.indexOf(id) === at);
  const inTabs = new Set(tabIds);
  const active = byId.get(input.activeRepoId);
  const workspace = input.workspaces.find((w) => active && (w.id === active.workspaceId || w.repositoryIds.includes(active.id)))
    ?? input.workspaces[0];
  return {
    heading: workspace?.name ?? "Workspaces",
    tabs: tabIds.map((id) => item(byId.get(id) as Repository)),
    others: input.repositories.filter((r) => !inTabs.has(r.id)).map(item),
  };
}

export type UpstreamBadge =
  | { kind: "none" }
  | { kind: "in-step" }
  | { kind: "counts"; ahead: number; behind: number; label: string };

export function upstreamBadge(status: RepositoryStatus): UpstreamBadge {
  const upstream = status.upstream;
  if (!upstream) return { kind: "none" };
  if (upstream.ahead === 0 && upstream.behind === 0) return { kind: "in-step" };
  const parts = [upstream.ahead > 0 ? `${upstream.ahead} ahead` : "", upstream.behind > 0 ? `${upstream.behind} behind` : ""];
  return { kind: "counts", ahead: upstream.ahead, behind: upstream.behind, label: parts.filter(Boolean).join(" · ") };
}

const shortBranch = (ref: string) => ref.replace(/^refs\/heads\//, "");

export function branchName(status: RepositoryStatus): string {
  if (status.head.kind !== "branch" || !status.head.ref) return "detached HEAD";
  return shortBranch(status.head.ref);
}

export interface BranchItem {
  name: string;
  current: boolean;
}

// The local branches by short name, the current one marked.
export function branchItems(refs: readonly Reference[], status: RepositoryStatus): BranchItem[] {
  const current = status.head.kind === "branch" && status.head.ref ? shortBranch(status.head.ref) : null;
  return refs.filter((r) => r.type === "local-branch")
    .map((r) => r.shortName)
    .sort((a, b) => (a < b ? -1 : a > b ? 1 : 0))
    .map((name) => ({ name, current: name === current }));
}
