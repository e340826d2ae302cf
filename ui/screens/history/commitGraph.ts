// Walks over the loaded commits that the graph, history mode and work mode share: the HEAD
// commit, first-parent chains, ancestor sets, stash rows, what a fetch brought in, and which
// interactive-rebase entry points a commit offers.
import type { CommitNode, RepositoryStatus } from "../../bridge/records";

export type Stash = RepositoryStatus["stashes"][number];
export interface GraphRow extends CommitNode { stashIndex?: number }

// The HEAD commit: a loaded detached HEAD, else the commit carrying the head ref, else the first
// commit in lane 0, else the first commit.
export function headCommit(commits: readonly CommitNode[], head: RepositoryStatus["head"] | undefined): CommitNode | null {
  if (commits.length === 0) return null;
  if (head?.kind === "detached" && head.oid) {
    const found = commits.find((c) => c.oid === head.oid);
    if (found) return found;
  }
  if (head?.kind === "branch" && head.ref) {
    const found = commits.find((c) => c.refs.some((r) => r.name === head.ref));
    if (found) return found;
  }
  return commits.find((c) => (c.lane ?? 0) === 0) ?? commits[0];
}

export type CommitIndex = ReadonlyMap<string, CommitNode>;
export const indexCommits = (commits: readonly CommitNode[]): CommitIndex => new Map(commits.map((c) => [c.oid, c]));

// First parents from `oid` among the loaded commits, stopping at a missing parent or a repeat.
export function firstParentChain(index: CommitIndex, oid: string | null | undefined): Set<string> {
  const chain = new Set<string>();
  let at = oid ? index.get(oid) : undefined;
  while (at && !chain.has(at.oid)) {
    chain.add(at.oid);
    at = at.parents.length > 0 ? index.get(at.parents[0]) : undefined;
  }
  return chain;
}

// Every loaded commit reachable from `oid` through all parents, `oid` included.
export function ancestorSet(index: CommitIndex, oid: string): Set<string> {
  const seen = new Set<string>();
  const stack = [oid];
  while (stack.length > 0) {
    const next = stack.pop() as string;
    const commit = index.get(next);
    if (!commit || seen.has(next)) continue;
    seen.add(next);
    stack.push(...commit.parents);
  }
  return seen;
}

// The status's stashes as rows right above their base commits (stashes on one base keep their
// order); a stash whose base is not among the rows is left out.
export function interleaveStashes(rows: readonly CommitNode[], all: readonly CommitNode[], stashes: readonly Stash[]): GraphRow[] {
  if (stashes.length === 0 || rows.length === 0) return [...rows];
  let lane = 0;
  for (const row of rows) {
    lane = Math.max(lane, row.lane ?? 0);
    for (const edge of row.laneEdges ?? []) lane = Math.max(lane, edge.toLane);
  }
  const stashLane = lane + 1;
  const fullAt = new Map<string, number>();
  all.forEach((c, i) => { if (!fullAt.has(c.oid)) fullAt.set(c.oid, i); });
  const byBase = new Map<string, Stash[]>();
  for (const stash of stashes) {
    if (!stash.baseOid) continue;
    const list = byBase.get(stash.baseOid);
    if (list) list.push(stash);
    else byBase.set(stash.baseOid, [stash]);
  }
  const out: GraphRow[] = [];
  rows.forEach((row, baseRow) => {
    for (const stash of byBase.get(row.oid) ?? []) {
      const createdAt = stash.createdAt ?? row.committedAt;
      out.push({
        oid: stash.oid, shortOid: stash.oid.slice(0, 8), subject: stash.message, author: row.author, committer: row.committer,
        authoredAt: createdAt, committedAt: createdAt, parents: [row.oid], refs: [], signature: "unsigned", lane: stashLane,
        laneEdges: [{ fromLane: stashLane, toLane: row.lane ?? 0, fromRow: baseRow, toRow: fullAt.get(row.oid) ?? -1, kind: "stash" }],
        stashIndex: stash.index,
      });
    }
    out.push(row);
  });
  return out;
}

export interface Incoming {
  oids: Set<string>;
  boundary: string | null;
  diverged: boolean;
}
const NO_INCOMING: Incoming = { oids: new Set(), boundary: null, diverged: false };

// The commits the upstream has and HEAD does not, and the newest commit both share.
export function incomingCommits(commits: readonly CommitNode[], index: CommitIndex, headOid: string | null | undefined,
  tipOid: string | null | undefined): Incoming {
  if (!headOid || !tipOid || headOid === tipOid || !index.has(tipOid)) return NO_INCOMING;
  const ours = ancestorSet(index, headOid);
  const oids = new Set<string>();
  const candidates = new Set<string>();
  const stack = [tipOid];
  while (stack.length > 0) {
    const oid = stack.pop() as string;
    if (ours.has(oid)) {
      candidates.add(oid);
      continue;
    }
    const commit = index.get(oid);
    if (!commit || oids.has(oid)) continue;
    oids.add(oid);
    stack.push(...commit.parents);
  }
  if (oids.size === 0) return NO_INCOMING;
  const boundary = commits.find((c) => candidates.has(c.oid))?.oid ?? null;
  return { oids, boundary, diverged: boundary !== null && boundary !== headOid };
}

export interface RebaseActions {
  canDrop: boolean;
  canMoveUp: boolean;
  moveDownBase?: string;
  canInteractive: boolean;
}
export const NO_REBASE_ACTIONS: RebaseActions = { canDrop: false, canMoveUp: false, canInteractive: false };

// Only a straight first-parent line from HEAD down to the commit can be rewritten in place.
export function rebaseActions(index: CommitIndex, headOid: string | null | undefined, oid: string): RebaseActions {
  if (!headOid) return NO_REBASE_ACTIONS;
  let at = index.get(headOid);
  const seen = new Set<string>();
  while (at && at.oid !== oid) {
    if (seen.has(at.oid) || at.parents.length !== 1) return NO_REBASE_ACTIONS;
    seen.add(at.oid);
    at = index.get(at.parents[0]);
  }
  if (!at) return NO_REBASE_ACTIONS;
  const single = at.parents.length === 1;
  const parent = single ? index.get(at.parents[0]) : undefined;
  const isHead = oid === headOid;
  return {
    canDrop: single,
    canMoveUp: single && !isHead,
    moveDownBase: parent && parent.parents.length === 1 ? parent.parents[0] : undefined,
    canInteractive: !isHead,
  };
}
