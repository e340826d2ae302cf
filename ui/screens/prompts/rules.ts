// The checks and derivations the repository prompts and dialogs share: Git's branch-name rule
// (tags too), the split of a remote-branch name by the longest remote, the linked-worktree
// folder, and the rows, moves and request of an interactive rebase.
import type { CommitNode, Reference, RepositoryStatus } from "../../bridge/records";
import type { RebaseAction } from "../../stores/navigation";
import type { ReadSlot } from "../../stores/data/types";

const FORBIDDEN = new Set(["~", "^", ":", "?", "*", "[", "\\"]);

export function isValidBranchName(name: string): boolean {
  if (name === "" || name === "@" || name.startsWith("/") || name.endsWith("/")) return false;
  if (name.includes("..") || name.includes("@{")) return false;
  for (const ch of name) {
    const code = ch.codePointAt(0) ?? 0;
    if (code <= 0x20 || code === 0x7f || FORBIDDEN.has(ch)) return false;
  }
  return name.split("/").every((part) => part !== "" && !part.startsWith(".") && !part.endsWith(".") && !part.endsWith(".lock"));
}

// A prompt field's message for a name: empty gives `required`, a broken rule `invalid`.
export function nameProblem(text: string, required: string, invalid: string): string | null {
  const name = text.trim();
  if (name === "") return required;
  return isValidBranchName(name) ? null : invalid;
}

export interface RemoteBranch { remote: string; branch: string }

// "refs/remotes/" dropped, then the longest remote r for which the text starts with "r/".
export function splitRemoteBranch(name: string, remotes: readonly string[]): RemoteBranch | null {
  const text = name.startsWith("refs/remotes/") ? name.slice("refs/remotes/".length) : name;
  let best: string | null = null;
  for (const remote of remotes) {
    if (remote !== "" && text.startsWith(`${remote}/`) && (best === null || remote.length > best.length)) best = remote;
  }
  if (best === null) return null;
  const branch = text.slice(best.length + 1);
  return branch === "" ? null : { remote: best, branch };
}

export const remoteBranchText = (split: RemoteBranch) => `${split.remote}/${split.branch}`;

// The fetched branches that split, without duplicates, sorted by "{remote}/{branch}".
export function trackableBranches(refs: readonly Reference[], remotes: readonly string[]): RemoteBranch[] {
  const seen = new Map<string, RemoteBranch>();
  for (const ref of refs) {
    if (ref.type !== "remote-branch" || ref.name.endsWith("/HEAD")) continue;
    const split = splitRemoteBranch(ref.name, remotes) ?? splitRemoteBranch(ref.shortName, remotes);
    if (split) seen.set(remoteBranchText(split), split);
  }
  return [...seen.entries()].sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0)).map(([, split]) => split);
}

// What the tracking dialog proposes: the user's choices, else the current upstream's, else the
// first remote and its first branch.
export function trackingChoice(input: {
  remotes: readonly string[]; branches: readonly RemoteBranch[]; current: RemoteBranch | null;
  chosenRemote: string | null; chosenBranch: string | null;
}): { remote: string | null; branch: string | null; remoteBranches: string[] } {
  const remote = input.chosenRemote ?? input.current?.remote ?? input.remotes[0] ?? null;
  const remoteBranches = input.branches.filter((b) => b.remote === remote).map((b) => b.branch);
  let branch = input.chosenBranch;
  if (branch === null && input.current && input.current.remote === remote) branch = input.current.branch;
  if (branch === null) branch = remoteBranches[0] ?? null;
  return { remote, branch, remoteBranches };
}

// A drive letter, ":" and a slash or backslash; or a leading "/".
export const isAbsoluteFolder = (path: string) => path.startsWith("/") || /^[A-Za-z]:[\\/]/.test(path);
export const isRootFolder = (path: string) => path === "/" || /^[A-Za-z]:[\\/]$/.test(path);

export function folderProblem(path: string): "invalid" | null {
  if (path === "") return null;
  return !isAbsoluteFolder(path) || isRootFolder(path) ? "invalid" : null;
}

// The folder a pick proposes: the picked folder, a "/", and the branch with "/" made "-".
export function worktreeFolderFor(picked: string, branch: string): string {
  if (picked === "" || branch === "") return picked;
  return `${picked}${picked.endsWith("/") ? "" : "/"}${branch.replaceAll("/", "-")}`;
}

export interface RebaseRow { oid: string; shortOid: string; subject: string; action: RebaseAction }

// Newest first: from the head (else the first loaded commit) along first parents until the base
// or the end of what is loaded; then the initial action and move.
export function rebaseRows(commits: readonly CommitNode[], headOid: string | null | undefined, baseOid: string,
  initialAction?: { oid: string; action: RebaseAction } | null, initialMove?: { oid: string; direction: "up" | "down" } | null): RebaseRow[] {
  const index = new Map(commits.map((c) => [c.oid, c]));
  let at: CommitNode | undefined = (headOid ? index.get(headOid) : undefined) ?? commits[0];
  const rows: RebaseRow[] = [];
  const seen = new Set<string>();
  while (at && at.oid !== baseOid && !seen.has(at.oid)) {
    seen.add(at.oid);
    rows.push({ oid: at.oid, shortOid: at.shortOid, subject: at.subject,
      action: initialAction && initialAction.oid === at.oid ? initialAction.action : "pick" });
    at = at.parents[0] ? index.get(at.parents[0]) : undefined;
  }
  if (!initialMove) return rows;
  const from = rows.findIndex((r) => r.oid === initialMove.oid);
  return from < 0 ? rows : moveRow(rows, from, initialMove.direction);
}

// One place up (towards the newest) or down; a move out of the list changes nothing.
export function moveRow<T>(rows: readonly T[], from: number, direction: "up" | "down"): T[] {
  const to = direction === "up" ? from - 1 : from + 1;
  if (from < 0 || from >= rows.length || to < 0 || to >= rows.length) return [...rows];
  const next = [...rows];
  [next[from], next[to]] = [next[to], next[from]];
  return next;
}

const ACTION_ORDER: readonly RebaseAction[] = ["pick", "squash", "fixup", "drop"];

export function rebaseRequest(rows: readonly RebaseRow[], baseOid: string, baseShort: string) {
  const counts = ACTION_ORDER.map((action) => [action, rows.filter((r) => r.action === action).length] as const)
    .filter(([, n]) => n > 0).map(([action, n]) => `${n} ${action}`).join(", ");
  return {
    type: "interactive-rebase",
    intent: `Interactive rebase: ${counts} (${rows.length} commits) onto ${baseShort}`,
    parameters: {
      onto: baseOid,
      actions: JSON.stringify([...rows].reverse().map(({ oid, action, subject }) => ({ oid, action, subject }))),
    },
  };
}

// The working tree as the rebase sees it: the operation refuses staged, unstaged and conflicted
// changes (it does not stash them; untracked files stay where they are), and a tree not read
// yet, or whose newest read failed, is not known to be clean.
export type RebaseTree = { kind: "clean" } | { kind: "dirty" } | { kind: "unknown"; error: string | null };

export function rebaseTree(slot: ReadSlot<RepositoryStatus> | undefined): RebaseTree {
  if (!slot || slot.error || !slot.value) return { kind: "unknown", error: slot?.error ?? null };
  const { staged, unstaged, conflicted } = slot.value;
  return staged.length + unstaged.length + conflicted.length > 0 ? { kind: "dirty" } : { kind: "clean" };
}
