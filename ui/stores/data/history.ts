// The loaded history of each repository: one snapshot on the back end, read in pages, with a
// generation per repository so that an answer for a history since replaced is dropped.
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

export type HistoryActions = Pick<AppDataActions, "loadCommits" | "loadMoreCommits" | "disposeHistorySnapshot"> & {
  // Drops the loaded history; a load under way stores nothing.
  forgetHistory(id: string): void;
};

export function historyConcern(ctx: SliceContext): Concern<HistoryActions> {
  const { get, set, setIn, now } = ctx;
  const generation = new Map<string, number>();
  const pending = new Map<string, { token: symbol; promise: Promise<void> }>();

  const actions: HistoryActions = {
    loadCommits: async (client, id, { force = false } = {}) => {
      if (force) {
        await actions.disposeHistorySnapshot(client, id);
      } else {
        const snapshot = get().historySnapshotByRepo[id];
        if (snapshot?.status === "ready" && snapshot.snapshotId) return;
        const running = pending.get(id);
        if (running) return running.promise;
      }
      const gen = bump(generation, id);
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
      pending.set(id, { token, promise });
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
      pending.set(id, { token, promise });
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
  };

  return {
    actions,
    forget: (id) => {
      generation.delete(id);
      pending.delete(id);
    },
  };
}
