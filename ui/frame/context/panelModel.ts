// The context panel's rules without the page: its sections and their stored collapse flags, the
// stored and clamped width, the filter, what a worktree row may do and where its removal is
// planned, and the requests a branch row opens.
import type { CommitNode, Reference, Repository, RepositoryStatus } from "../../bridge/records";
import { currentBranch } from "../../stores/remoteChoice";
import { readJson, type KeyValueStorage } from "../../stores/storage";

export const SECTION_KEYS = ["local", "remote", "worktrees", "stashes", "tags", "submodules", "configuration", "lfs"] as const;
export type SectionKey = (typeof SECTION_KEYS)[number];
export type Collapsed = Record<SectionKey, boolean>;

export const DEFAULT_COLLAPSED: Readonly<Collapsed> = {
  local: true, remote: true, worktrees: false, stashes: false, tags: true, submodules: false, configuration: false, lfs: false,
};

export const collapseKey = (repositoryId: string, mode: string) =>
  `vantorel.contextPanel.sections.${encodeURIComponent(repositoryId)}.${mode}`;

// Only boolean entries of the eight keys are taken from what is stored.
export function readCollapsed(storage: KeyValueStorage, repositoryId: string, mode: string): Collapsed {
  const stored = readJson(storage, collapseKey(repositoryId, mode));
  const out: Collapsed = { ...DEFAULT_COLLAPSED };
  if (typeof stored !== "object" || stored === null || Array.isArray(stored)) return out;
  for (const key of SECTION_KEYS) {
    const value = (stored as Record<string, unknown>)[key];
    if (typeof value === "boolean") out[key] = value;
  }
  return out;
}

export const PANEL_WIDTH_KEY = "vantorel.context-panel-width.v1";
export const PANEL_WIDTH_DEFAULT = 264;
export const PANEL_WIDTH_MIN = 208;
const PANEL_WIDTH_CAP = 440;
export const WIDTH_STEP = 16;
export const WIDTH_STEP_LARGE = 32;

export function largestWidth(windowWidth: number | null | undefined): number {
  if (typeof windowWidth !== "number" || !Number.isFinite(windowWidth)) return PANEL_WIDTH_CAP;
  return Math.min(PANEL_WIDTH_CAP, Math.max(PANEL_WIDTH_MIN, windowWidth - 64 - 360));
}

export function clampWidth(wish: unknown, largest: number): number {
  if (typeof wish !== "number" || !Number.isFinite(wish)) return Math.min(PANEL_WIDTH_DEFAULT, largest);
  return Math.min(largest, Math.max(PANEL_WIDTH_MIN, Math.round(wish)));
}

// Digits only, from 208 to 440; anything else is the default.
export function readStoredWidth(storage: KeyValueStorage): number {
  const text = storage.getItem(PANEL_WIDTH_KEY);
  if (text === null || !/^\d+$/.test(text)) return PANEL_WIDTH_DEFAULT;
  const value = Number(text);
  return value >= PANEL_WIDTH_MIN && value <= PANEL_WIDTH_CAP ? value : PANEL_WIDTH_DEFAULT;
}

// The width a key on the focused handle asks for, or null for other keys.
export function widthForKey(key: string, shift: boolean, width: number, largest: number): number | null {
  const step = shift ? WIDTH_STEP_LARGE : WIDTH_STEP;
  if (key === "ArrowLeft") return clampWidth(width - step, largest);
  if (key === "ArrowRight") return clampWidth(width + step, largest);
  if (key === "Home") return clampWidth(PANEL_WIDTH_DEFAULT, largest);
  return null;
}

export const normalisedFilter = (text: string) => text.trim().toLowerCase();
export const matches = (name: string, filter: string) => filter === "" || name.toLowerCase().includes(filter);

export type Worktree = RepositoryStatus["worktrees"][number];

export interface WorktreeCapabilities {
  needsPruning: boolean;
  isActive: boolean;
  canOpen: boolean;
  canChangeLock: boolean;
  canRemove: boolean;
}

export function worktreeCapabilities(worktree: Worktree, activePath: string): WorktreeCapabilities {
  const needsPruning = !!worktree.prunableReason;
  const isActive = worktree.path === activePath;
  return {
    needsPruning,
    isActive,
    canOpen: !needsPruning && !isActive,
    canChangeLock: !needsPruning && !worktree.isMain,
    canRemove: !needsPruning && !worktree.isMain && !worktree.locked,
  };
}

// Where a removal is planned: the active repository, unless the worktree is its own folder; then
// the main worktree (another path, not prunable). Null without such a host.
export function removalHost(worktree: Worktree, worktrees: readonly Worktree[], activePath: string):
  { kind: "active" } | { kind: "main"; path: string } | null {
  if (worktree.path !== activePath) return { kind: "active" };
  const main = worktrees.find((w) => w.isMain && w.path !== worktree.path && !w.prunableReason);
  return main ? { kind: "main", path: main.path } : null;
}

export const hasChanges = (status: RepositoryStatus | undefined) =>
  !!status && status.staged.length + status.unstaged.length + status.untracked.length + status.conflicted.length > 0;

export interface PanelRequest { type: string; intent: string; parameters: Record<string, string> }

// Checking out a local branch; uncommitted work travels through a stash.
export function checkoutRequest(name: string, status: RepositoryStatus | undefined): PanelRequest {
  if (hasChanges(status)) {
    return { type: "switch-branch", intent: `Switch to ${name}`,
      parameters: { ref: name, stash: "true", fromBranch: currentBranch(status?.head) ?? "HEAD" } };
  }
  return { type: "checkout", intent: `Check out ${name}`, parameters: { ref: name } };
}

// A remote branch as a new local branch that tracks it.
export function remoteCheckoutRequest(shortName: string, remote: string, status: RepositoryStatus | undefined): PanelRequest {
  const local = shortName.startsWith(`${remote}/`) ? shortName.slice(remote.length + 1) : shortName;
  return { type: "branch-checkout-remote", intent: `Create and switch to local “${local}”, tracking ${shortName}`,
    parameters: { remoteRef: shortName, localBranch: local,
      ...(hasChanges(status) ? { stash: "true", fromBranch: currentBranch(status?.head) ?? "HEAD" } : {}) } };
}

// The commit a new tag goes on: the first loaded commit carrying the current branch, else the first.
export function tagTarget(commits: readonly CommitNode[] | undefined, branch: string | null): CommitNode | undefined {
  if (!commits || commits.length === 0) return undefined;
  const carrying = branch ? commits.find((c) => c.refs.some((r) => r.type === "local-branch" && r.shortName === branch)) : undefined;
  return carrying ?? commits[0];
}

export const localBranches = (refs: readonly Reference[], filter: string) =>
  refs.filter((r) => r.type === "local-branch" && matches(r.shortName, filter))
    .sort((a, b) => (a.shortName < b.shortName ? -1 : a.shortName > b.shortName ? 1 : 0));

export const remoteBranchesOf = (refs: readonly Reference[], remote: string, filter: string) =>
  refs.filter((r) => r.type === "remote-branch" && r.shortName.startsWith(`${remote}/`) && !r.name.endsWith("/HEAD") &&
    matches(r.shortName, filter));

export const remoteBranchCount = (refs: readonly Reference[]) =>
  refs.filter((r) => r.type === "remote-branch" && !r.name.endsWith("/HEAD")).length;

export const findByPath = (repositories: readonly Repository[], path: string) => repositories.find((r) => r.pathAlias === path);

export type PanelMenuEntry =
  | { kind: "heading"; text: string }
  | { kind: "separator" }
  | { kind: "item"; text: string; action: () => void; disabled?: boolean; danger?: boolean; reason?: string };
