// The loaded history of each repository: one snapshot on the back end, read in pages, with a
// generation per repository so that an answer for a history since replaced is dropped. A
// history read before an announced change, or that a newer status contradicts, is stale: the
// next load reads it again instead of keeping it.
import type { CommitNode, RepositoryStatus } from "../../bridge/records";
import { describeError } from "../../bridge/errors";
import { bump, without, type Concern, type SliceContext } from "./context";
import type { AppDataActions } from "./types";

export const HISTORY_PAGE_SIZE = 200;
const HISTORY_RELOAD_CODES: ReadonlySet<string> = new Set(["VNT-HISTORY-0001", "VNT-HISTORY-0002", "VNT-HISTORY-0003"]);

// The failure's code, else the first VNT-HISTORY code in its text.
export function historyErrorCode(error: unknown): string | null {
  const code = describeError(error).code;
  if (code) return code;
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text.match(/\bVNT-HISTORY-\d{4}\b/)?.[0] ?? null;
}

// The commit the loaded history puts HEAD on: the detached HEAD's commit when loaded, else the
// commit carrying the checked-out branch; null when the history does not show it.
export function historyHeadOid(commits: readonly CommitNode[], head: RepositoryStatus["head"]): string | null {
  if (head.kind === "detached") return head.oid && commits.some((c) => c.oid === head.oid) ? head.oid : null;
  if (!head.ref) return null;
  return commits.find((c) => c.refs.some((r) => r.name === head.ref))?.oid ?? null;
}

export type HistoryActions = Pick<AppDataActions, "loadCommits" | "loadMoreCommits" | "disposeHistorySnapshot"> & {
  // Drops the loaded history; a load under way stores nothing.
  forgetHistory(id: string): void;
  // What was loaded, or started loading, before `at` on the read clock (by default now) is
  // stale: the next load reads the history again.
  markHistoryChanged(id: string, at?: number): void;
  // Whether a status read at `readAt` puts HEAD where the loaded history, read before it,
  // does not.
  behindStatus(id: string, status: RepositoryStatus, readAt: number): boolean;
};

export function historyConcern(ctx: SliceContext): Concern<HistoryActions> {
  const { get, set, setIn, now, tick } = ctx;
  const generation = new Map<string, number>();
  // When on the read clock the load under way, and the one that gave the stored history, began.
  const pending = new Map<string, { token: symbol; promise: Promise<void>; startedAt: number }>();
  const loadedAt = new Map<string, number>();
  const changedAt = new Map<string, number>();
  const staleFrom = (id: string, startedAt: number | undefined) => startedAt !== undefined && startedAt < (changedAt.get(id) ?? 0);

  // Ends the snapshot on the back end and any load under way, keeping the commits shown.
  const retire = async (client: Parameters<HistoryActions["loadCommits"]>[0], id: string) => {
    bump(generation, id);
    pending.delete(id);
    const current = get().historySnapshotByRepo[id];
    if (!current?.snapshotId) return;
    setIn("historySnapshotByRepo", id, { ...current, snapshotId: null, nextOffset: null });
    await client.disposeHistorySnapshot(id, current.snapshotId).catch(() => undefined);
  };

  const actions: HistoryActions = {
    loadCommits: async (client, id, { force = false } = {}) => {
      const snapshot = get().historySnapshotByRepo[id];
      // A stale history is read again as a forced load would: its snapshot is disposed first,
      // and its commits stay shown until the new one answers, so that a re-read after each
      // change leaves the graph, its scroll and its focus where they were.
      const stale = snapshot?.status === "ready" && staleFrom(id, loadedAt.get(id));
      if (force || stale) {
        await retire(client, id);
      } else {
        if (snapshot?.status === "ready" && snapshot.snapshotId) return;
        const running = pending.get(id);
        if (running && !staleFrom(id, running.startedAt)) return running.promise;
      }
      const gen = bump(generation, id);
      const startedAt = tick();
      const previous = get().historySnapshotByRepo[id];
      setIn("historySnapshotByRepo", id, { status: "loading", loadedAt: previous?.loadedAt ?? null,
        snapshotId: previous?.snapshotId ?? null, totalCommits: previous?.totalCommits ?? 0,
        nextOffset: previous?.nextOffset ?? null, loadingMore: false, errorCode: null });
      const token = Symbol("history load");
      const promise = (async () => {
        try {
          const page = await client.startHistorySnapshot(id, { limit: 0 });
          if (generation.get(id) !== gen) {
            client.disposeHistorySnapshot(id, page.snapshotId).catch(() => undefined);
            return;
          }
          loadedAt.set(id, startedAt);
          set((s) => ({
            commitsByRepo: { ...s.commitsByRepo, [id]: page.commits },
            historySnapshotByRepo: { ...s.historySnapshotByRepo, [id]: { status: "ready", loadedAt: now(),
              snapshotId: page.snapshotId, totalCommits: page.totalCommits, nextOffset: page.nextOffset ?? null,
              loadingMore: false, errorCode: null } },
          }));
        } catch (error) {
          if (generation.get(id) !== gen) return;
          const current = get().historySnapshotByRepo[id];
          if (current) setIn("historySnapshotByRepo", id, { ...current, status: "error", errorCode: historyErrorCode(error) });
          throw error;
        } finally {
          if (pending.get(id)?.token === token) pending.delete(id);
        }
      })();
      pending.set(id, { token, promise, startedAt });
      return promise;
    },

    loadMoreCommits: async (client, id) => {
      const snapshot = get().historySnapshotByRepo[id];
      if (!snapshot || snapshot.status !== "ready" || !snapshot.snapshotId || snapshot.nextOffset === null) return;
      if (pending.has(id)) return;
      const gen = generation.get(id);
      const { snapshotId, nextOffset: offset, totalCommits } = snapshot;
      const token = Symbol("history page");
      const unchanged = () => generation.get(id) === gen && get().historySnapshotByRepo[id]?.snapshotId === snapshotId;
      const release = () => { if (pending.get(id)?.token === token) pending.delete(id); };
      setIn("historySnapshotByRepo", id, { ...snapshot, loadingMore: true });
      const promise = (async () => {
        let reload = false;
        try {
          const page = await client.getHistorySnapshotPage(id, snapshotId, { offset, limit: HISTORY_PAGE_SIZE });
          if (!unchanged()) return;
          const loaded = get().commitsByRepo[id] ?? [];
          if (page.snapshotId === snapshotId && page.offset === offset && page.totalCommits === totalCommits &&
              loaded.length === offset) {
            const current = get().historySnapshotByRepo[id];
            set((s) => ({
              commitsByRepo: { ...s.commitsByRepo, [id]: [...loaded, ...page.commits] },
              historySnapshotByRepo: { ...s.historySnapshotByRepo, [id]: { ...current,
                nextOffset: page.nextOffset ?? null, loadingMore: false } },
            }));
            return;
          }
          // The back end's history is not the one loaded: start again.
          reload = true;
        } catch (error) {
          if (!unchanged()) return;
          const code = historyErrorCode(error);
          if (code && HISTORY_RELOAD_CODES.has(code)) {
            reload = true;
          } else {
            const current = get().historySnapshotByRepo[id];
            setIn("historySnapshotByRepo", id, { ...current, loadingMore: false, errorCode: code ?? "unknown" });
            throw error;
          }
        } finally {
          release();
        }
        if (reload) await actions.loadCommits(client, id, { force: true });
      })();
      pending.set(id, { token, promise, startedAt: loadedAt.get(id) ?? 0 });
      return promise;
    },

    disposeHistorySnapshot: async (client, id) => {
      bump(generation, id);
      pending.delete(id);
      const snapshotId = get().historySnapshotByRepo[id]?.snapshotId;
      set((s) => ({ commitsByRepo: without(s.commitsByRepo, id), historySnapshotByRepo: without(s.historySnapshotByRepo, id) }));
      if (snapshotId) await client.disposeHistorySnapshot(id, snapshotId).catch(() => undefined);
    },

    forgetHistory: (id) => {
      bump(generation, id);
      pending.delete(id);
    },

    markHistoryChanged: (id, at = tick()) => {
      changedAt.set(id, Math.max(changedAt.get(id) ?? 0, at));
    },

    behindStatus: (id, status, readAt) => {
      const snapshot = get().historySnapshotByRepo[id];
      const at = loadedAt.get(id);
      if (snapshot?.status !== "ready" || at === undefined || at > readAt || !status.headOid) return false;
      return historyHeadOid(get().commitsByRepo[id] ?? [], status.head) !== status.headOid;
    },
  };

  return {
    actions,
    forget: (id) => {
      for (const map of [generation, pending, loadedAt, changedAt]) map.delete(id);
    },
  };
}
