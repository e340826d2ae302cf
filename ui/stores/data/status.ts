// The repository's status and references (with reflog and LFS state): every status read of
// the page goes through here, numbered per repository, so that an older answer never
// replaces a newer one and a failure never hides the last good answer.
import type { LfsStatus, Reference, ReflogEntry, RepositoryStatus } from "../../bridge/records";
import { answered, bump, failed, sameData, writeAnswer, writeFailure, type Concern, type SliceContext, type SlotPair } from "./context";
import type { AppDataActions, DataClient, ReadSlot } from "./types";

// How many files have changes: a file partly staged is in the staged and the unstaged list and
// counts once (the entries of one path share their id). Every count of changed files reads it.
export function changedPathCount(status: Pick<RepositoryStatus, "staged" | "unstaged" | "untracked" | "conflicted"> | undefined): number {
  if (!status) return 0;
  const ids = new Set<string>();
  for (const list of [status.staged, status.unstaged, status.untracked, status.conflicted])
    for (const entry of list) ids.add(entry.id ?? entry.path);
  return ids.size;
}

type CachedKind = "refs" | "reflog" | "lfs";
interface Pending<T> { promise: Promise<T>; forced: boolean }

const sameList = <T>(a: readonly T[] | undefined, b: readonly T[], same: (x: T, y: T) => boolean) =>
  !!a && a.length === b.length && a.every((x, i) => same(x, b[i]));
const sameRef = (a: Reference, b: Reference) => a.name === b.name && a.shortName === b.shortName && a.type === b.type &&
  a.oid === b.oid && (a.upstream ?? null) === (b.upstream ?? null) &&
  (a.aheadBehind?.ahead ?? null) === (b.aheadBehind?.ahead ?? null) && (a.aheadBehind?.behind ?? null) === (b.aheadBehind?.behind ?? null);
const sameReflogEntry = (a: ReflogEntry, b: ReflogEntry) => a.oid === b.oid && a.selector === b.selector &&
  a.action === b.action && a.message === b.message && a.occurredAt === b.occurredAt;
const sameLfs = (a: LfsStatus | undefined, b: LfsStatus) => !!a && a.enabled === b.enabled && a.objectCount === b.objectCount &&
  a.missingLocal === b.missingLocal && a.missingRemote === b.missingRemote &&
  sameList(a.trackedPatterns, b.trackedPatterns, (x, y) => x === y) &&
  sameList(a.locks, b.locks, (x, y) => x.path === y.path && x.owner === y.owner);

export type StatusActions = Pick<AppDataActions, "reconcileStatus" | "loadStatus" | "loadRefs" | "loadReflog" | "loadLfs"> & {
  // The status slot is stale from here: a change was announced after its read started.
  markStatusChanged(id: string): void;
  // Pending reference, reflog and LFS reads run again, forced, once they end.
  rerunCachedReads(id: string): void;
};

// `onStatus` hears of every status slot written, with the read clock's time of the read that
// answered it (null for a failed read, which leaves the value as it was).
export function statusConcern(ctx: SliceContext,
  onStatus: (client: DataClient, id: string, before: RepositoryStatus | undefined, readAt: number | null) => void): Concern<StatusActions> {
  const { get, set, log, now, tick } = ctx;
  // Per repository: the number of the newest read started, the promise of that read, the
  // number of the read whose answer is stored and of the read whose failure is shown, the
  // newest read that started before the last announced change, and the newest read running.
  const started = new Map<string, number>();
  const newest = new Map<string, Promise<RepositoryStatus>>();
  const storedSeq = new Map<string, number>();
  const failedSeq = new Map<string, number>();
  const changedAfter = new Map<string, number>();
  const inFlight = new Map<string, { seq: number; done: Promise<void> }>();
  const pending: Record<CachedKind, Map<string, Pending<unknown>>> = { refs: new Map(), reflog: new Map(), lfs: new Map() };
  const rerun: Record<CachedKind, Set<string>> = { refs: new Set(), reflog: new Set(), lfs: new Set() };

  const writeSlot = (client: DataClient, id: string, slot: ReadSlot<RepositoryStatus>, readAt: number | null) => {
    const before = get().statusByRepo[id];
    set((s) => ({
      statusReadByRepo: { ...s.statusReadByRepo, [id]: slot },
      ...(slot.value !== undefined && !sameData(s.statusByRepo[id], slot.value)
        ? { statusByRepo: { ...s.statusByRepo, [id]: slot.value } } : {}),
    }));
    onStatus(client, id, before, readAt);
  };

  // One read of the status, numbered `seq`, and what its answer or failure leaves shown.
  async function readStatus(client: DataClient, id: string, seq: number): Promise<void> {
    const readAt = tick();
    const read = client.getStatus(id);
    newest.set(id, read);
    let outcome: { value: RepositoryStatus } | { error: unknown };
    try {
      outcome = { value: await read };
    } catch (error) {
      outcome = { error };
    }
    // A newer read decides; this answer counts only when that one failed.
    if (started.get(id) !== seq) {
      const later = newest.get(id);
      if (later && later !== read) await later.catch(() => undefined);
    }
    if (newest.get(id) === read) newest.delete(id);
    const slot = get().statusReadByRepo[id];
    if ("value" in outcome) {
      if (seq <= (storedSeq.get(id) ?? 0)) return;
      storedSeq.set(id, seq);
      const fresh = answered(outcome.value, now());
      fresh.stale = seq <= (changedAfter.get(id) ?? 0);
      // A newer read that failed stays shown beside this answer.
      if (slot?.error && (failedSeq.get(id) ?? 0) > seq) fresh.error = slot.error;
      writeSlot(client, id, fresh, readAt);
      return;
    }
    if (seq <= (storedSeq.get(id) ?? 0)) return;  // a newer read answered: nothing to show
    if (seq > (failedSeq.get(id) ?? 0)) {
      failedSeq.set(id, seq);
      writeSlot(client, id, failed(slot, outcome.error), null);
    }
    throw outcome.error;
  }

  const FIELDS = {
    refs: ["refsByRepo", "refsReadByRepo"], reflog: ["reflogByRepo", "reflogReadByRepo"], lfs: ["lfsByRepo", "lfsReadByRepo"],
  } as const satisfies Record<CachedKind, SlotPair>;

  // A read kept until it is forced again; its slot says whether it answered or why it failed.
  function cached<T>(kind: CachedKind, read: () => Promise<T>, same: (stored: T | undefined, fresh: T) => boolean,
    id: string, force: boolean): Promise<T> {
    const fields = FIELDS[kind];
    const stored = get()[fields[0]][id] as T | undefined;
    if (!force && stored !== undefined) return Promise.resolve(stored);
    const running = pending[kind].get(id) as Pending<T> | undefined;
    if (running) {
      if (force && !running.forced) rerun[kind].add(id);
      return running.promise;
    }
    const slot = { forced: force } as Pending<T>;
    slot.promise = (async () => {
      let outcome: { value: T } | { error: unknown };
      try {
        const value = await read();
        if (pending[kind].get(id) === slot) writeAnswer(ctx, fields, id, value, same);
        outcome = { value };
      } catch (error) {
        outcome = { error };
      }
      const current = pending[kind].get(id) === slot;
      if (current) pending[kind].delete(id);
      // A forced call arrived while this read ran: it gets a read of its own, and this read's
      // failure is superseded by that one.
      if (rerun[kind].delete(id)) return cached(kind, read, same, id, true);
      if ("error" in outcome) {
        if (current) writeFailure(ctx, fields, id, outcome.error);
        throw outcome.error;
      }
      return outcome.value;
    })();
    pending[kind].set(id, slot as Pending<unknown>);
    return slot.promise;
  }

  const actions: StatusActions = {
    reconcileStatus: (client, id) => {
      const seq = bump(started, id);
      const done = readStatus(client, id, seq);
      inFlight.set(id, { seq, done });
      const settle = () => { if (inFlight.get(id)?.seq === seq) inFlight.delete(id); };
      done.then(settle, settle);
      return done;
    },

    loadStatus: async (client, id) => {
      // The newest read, when it started after the last announced change, answers as a new
      // read would: it is joined rather than repeated.
      const current = inFlight.get(id);
      const joined = current && current.seq === started.get(id) && current.seq > (changedAfter.get(id) ?? 0) ? current.done : undefined;
      try {
        await (joined ?? actions.reconcileStatus(client, id));
        return true;
      } catch (error) {
        log.warn(`[vantorel] getStatus(${id}) failed:`, error);
        return false;
      }
    },

    markStatusChanged: (id) => {
      changedAfter.set(id, started.get(id) ?? 0);
      const slot = get().statusReadByRepo[id];
      if (slot && !slot.stale) set((s) => ({ statusReadByRepo: { ...s.statusReadByRepo, [id]: { ...slot, stale: true } } }));
    },

    rerunCachedReads: (id) => {
      for (const kind of ["refs", "reflog", "lfs"] as const) if (pending[kind].has(id)) rerun[kind].add(id);
    },

    loadRefs: (client, id, { force = false } = {}) =>
      cached("refs", () => client.getRefs(id), (a, b) => sameList(a, b, sameRef), id, force),
    loadReflog: (client, id, { force = false } = {}) =>
      cached("reflog", () => client.listReflog(id), (a, b) => sameList(a, b, sameReflogEntry), id, force),
    loadLfs: (client, id, { force = false } = {}) =>
      cached("lfs", () => client.getLfsStatus(id), sameLfs, id, force),
  };

  return {
    actions,
    forget: (id) => {
      for (const map of [started, newest, storedSeq, failedSeq, changedAfter, inFlight]) map.delete(id);
      for (const kind of ["refs", "reflog", "lfs"] as const) {
        pending[kind].delete(id);
        rerun[kind].delete(id);
      }
    },
  };
}
