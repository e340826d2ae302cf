// What history mode shows of the loaded history: the rows of a graph mode, the search (the
// back end's, over the repository's whole commit index), the counts, and the two-commit
// comparison's picking sequence.
import type { CommitNode, IndexedCommit, RepositoryStatus } from "../../bridge/records";
import { ancestorSet, firstParentChain, headCommit, indexCommits, interleaveStashes, type GraphRow } from "./commitGraph";

export type GraphMode = "all-refs" | "current-branch" | "first-parent" | "releases" | "worktrees" | "file-history" | "reflog";

export const GRAPH_MODES: readonly { mode: GraphMode; labelKey: string; descriptionKey?: string }[] = [
  { mode: "all-refs", labelKey: "history.modeAllRefs" },
  { mode: "current-branch", labelKey: "history.modeCurrentBranch", descriptionKey: "history.modeCurrentBranchDescription" },
  { mode: "first-parent", labelKey: "history.modeFirstParent", descriptionKey: "history.modeFirstParentDescription" },
  { mode: "releases", labelKey: "history.modeReleases", descriptionKey: "history.modeReleasesDescription" },
  { mode: "worktrees", labelKey: "history.modeWorktrees", descriptionKey: "history.modeWorktreesDescription" },
  { mode: "file-history", labelKey: "history.modeFileHistory" },
  { mode: "reflog", labelKey: "history.modeReflog" },
];

const isBranch = (type: string) => type === "local-branch" || type === "remote-branch";

function union(chains: Iterable<Set<string>>): Set<string> {
  const out = new Set<string>();
  for (const chain of chains) for (const oid of chain) out.add(oid);
  return out;
}

// The commits of a graph mode, in the loaded order, before stashes and the search.
export function modeCommits(mode: GraphMode, commits: readonly CommitNode[], status: RepositoryStatus | undefined,
  fileHistory: readonly CommitNode[] = []): CommitNode[] {
  const index = indexCommits(commits);
  const keep = (set: Set<string>) => commits.filter((c) => set.has(c.oid));
  switch (mode) {
    case "all-refs": case "reflog":
      return [...commits];
    case "current-branch": {
      const head = headCommit(commits, status?.head);
      return head ? keep(firstParentChain(index, head.oid)) : [...commits];
    }
    case "first-parent":
      return keep(union(commits.filter((c) => c.refs.some((r) => isBranch(r.type))).map((c) => firstParentChain(index, c.oid))));
    case "releases":
      return commits.filter((c) => c.refs.some((r) => r.type === "tag"));
    case "worktrees": {
      const tips = (status?.worktrees ?? []).flatMap((w) => {
        const tip = w.branchRef ? commits.find((c) => c.refs.some((r) => r.name === w.branchRef)) : undefined;
        return tip ? [tip.oid] : [];
      });
      return keep(union(tips.map((oid) => firstParentChain(index, oid))));
    }
    case "file-history":
      return [...fileHistory];
  }
}

// A row stays when its subject, author, oid, short oid or a reference's short name holds the
// query (trimmed, in any case). Paths are not searched.
export function searchRows<T extends CommitNode>(rows: readonly T[], query: string): T[] {
  const q = query.trim().toLowerCase();
  if (!q) return [...rows];
  return rows.filter((row) => row.subject.toLowerCase().includes(q) || (row.author?.name ?? "").toLowerCase().includes(q) ||
    row.oid.toLowerCase().includes(q) || row.shortOid.toLowerCase().includes(q) ||
    row.refs.some((r) => r.shortName.toLowerCase().includes(q)));
}

export interface HistoryRows { rows: GraphRow[]; shown: number; total: number }

// The commits the history search found, in its order (newest author date first): a loaded
// commit keeps its place in the graph, one the page has not loaded yet is listed on its own.
export function searchHitRows(hits: readonly IndexedCommit[], commits: readonly CommitNode[]): GraphRow[] {
  const loaded = new Map(commits.map((commit) => [commit.oid, commit]));
  return hits.map((hit) => loaded.get(hit.oid) ?? {
    oid: hit.oid, shortOid: hit.oid.slice(0, 7), subject: hit.subject, body: hit.message || undefined,
    author: { name: hit.authorName, email: hit.authorEmail }, authoredAt: hit.date, parents: [], refs: [],
  });
}

// The search's answer for the query shown: the back end's hits replace the graph mode's rows
// (the commit index covers the whole history, loaded or not), except in a file's history,
// which is searched as listed.
export function historyRows(mode: GraphMode, commits: readonly CommitNode[], status: RepositoryStatus | undefined, query: string,
  fileHistory: readonly CommitNode[] = [], hits: readonly IndexedCommit[] | null = null): HistoryRows {
  const stashes = status?.stashes ?? [];
  const chosen = modeCommits(mode, commits, status, fileHistory);
  const withStashes = mode === "file-history" ? chosen : interleaveStashes(chosen, commits, stashes);
  const searched = hits !== null && mode !== "file-history" && query.trim() !== "";
  const rows = searched ? searchHitRows(hits, commits) : searchRows(withStashes, query);
  const total = interleaveStashes(commits, commits, stashes).length;
  return { rows, shown: rows.length, total };
}

export const countsText = (shown: number, total: number) => (shown === total ? null : `${shown} / ${total}`);

export interface ComparePick { base: string | null; head: string | null }

// Picking a commit: the base is cleared when it is the base, the head when it is the head; else
// it becomes the base when none is set, else the head.
export function toggleCompare(pick: ComparePick, oid: string): ComparePick {
  if (pick.base === oid) return { ...pick, base: null };
  if (pick.head === oid) return { ...pick, head: null };
  if (pick.base === null) return { ...pick, base: oid };
  return { ...pick, head: oid };
}

export const historyBodyKey = (repository: string, mode: GraphMode, view: "graph" | "list") => `history:${repository}:${mode}:${view}`;

// The body's state, in the order the mode decides it.
export type HistoryBody = "reflog" | "error" | "loading" | "pick-file" | "file-loading" | "file-failed" | "no-match" | "rows";
export function historyBody(input: { mode: GraphMode; snapshot: "loading" | "ready" | "error" | undefined; loaded: boolean;
  fileSelected: boolean; file: "loading" | "ready" | "failed"; rows: number }): HistoryBody {
  if (input.mode === "reflog") return "reflog";
  if (input.snapshot === "error" && input.mode !== "file-history") return "error";
  if (!input.loaded) return "loading";
  if (input.mode === "file-history") {
    if (!input.fileSelected) return "pick-file";
    if (input.file === "loading") return "file-loading";
    if (input.file === "failed") return "file-failed";
  }
  return input.rows === 0 ? "no-match" : "rows";
}

// The skeleton's rows fade out downwards.
export const skeletonOpacity = (i: number) => Math.max(0.25, 1 - 0.06 * i);

// What the operation in progress will rewrite: HEAD's ancestors that its onto commit lacks.
export function rewriteSet(commits: readonly CommitNode[], headOid: string | null, ontoRef: string | null | undefined): Set<string> {
  if (!headOid || !ontoRef) return new Set();
  const onto = commits.find((c) => c.refs.some((r) => r.name === ontoRef || r.shortName === ontoRef));
  if (!onto) return new Set();
  const index = indexCommits(commits);
  const theirs = ancestorSet(index, onto.oid);
  return new Set([...ancestorSet(index, headOid)].filter((oid) => !theirs.has(oid)));
}

// The current branch's short name, else "HEAD".
export const currentBranchName = (status: RepositoryStatus | undefined) =>
  status?.head.kind === "branch" && status.head.ref ? status.head.ref.replace(/^refs\/heads\//, "") : "HEAD";
