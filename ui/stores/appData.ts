// Everything the page has read of the back end, per repository. The store is built from one
// concern per file (status and references, history, health, the flight recorder, operations
// and checkpoints, attention, provider data); this file joins them and owns the catalogue,
// the account and the per-repository refresh. Every action takes the page's one client; the
// store never makes one, and no screen reads the back end's state behind it.
import { createStore, type StoreApi } from "zustand/vanilla";
import { describeError } from "../bridge/errors";
import type { AppNotification, Repository } from "../bridge/records";
import { attentionConcern } from "./data/attention";
import { answered, emptySlot, failed, keep, type SliceContext } from "./data/context";
import { flightConcern } from "./data/flight";
import { healthConcern } from "./data/health";
import { historyConcern } from "./data/history";
import { operationsConcern } from "./data/operations";
import { providersConcern } from "./data/providers";
import { statusConcern } from "./data/status";
import { PER_REPOSITORY, type AppDataActions, type AppDataFields, type AppDataState } from "./data/types";
import { readRecordedTabs, reconcileTabs, type NavigationStore } from "./navigation";
import { safeStorage, type KeyValueStorage } from "./storage";

export * from "./data/types";
export { attentionFeed } from "./data/attention";
export { known } from "./data/context";
export { historyErrorCode, HISTORY_PAGE_SIZE } from "./data/history";
export { providerReadStatus } from "./data/providers";

export type AppDataStore = StoreApi<AppDataState>;

export interface AppDataOptions {
  navigation: NavigationStore;
  storage?: KeyValueStorage;
  log?: Pick<Console, "warn">;
  now?: () => number;
  // The launch's deferred reads run through this (a timer in the page).
  later?: (ms: number, task: () => void) => void;
}

export const LAUNCH_READS_DELAY_MS = 1000;

const EMPTY_FIELDS: AppDataFields = {
  ready: false, repositories: [], workspaces: [], catalogueError: null, attention: [], attentionError: null,
  notifications: [], notificationsRead: emptySlot(), account: null, providerAccounts: [], providerConnections: [],
  providerConnectionsRead: emptySlot(), providerLinksByRepo: {}, providerLinksReadByRepo: {}, providerReadByRepo: {},
  prsByRepo: {}, changeSets: [], agentSessions: [], statusByRepo: {}, statusReadByRepo: {}, healthByRepo: {},
  healthReadByRepo: {}, healthLoadedByRepo: {}, capsulesReadByRepo: {}, keptTipByRepo: {}, refsByRepo: {},
  refsReadByRepo: {}, commitsByRepo: {}, historySnapshotByRepo: {}, reflogByRepo: {}, reflogReadByRepo: {}, lfsByRepo: {},
  lfsReadByRepo: {}, flightByRepo: {}, flightReadByRepo: {}, flightStateByRepo: {}, flightStateReadByRepo: {},
  lastFetchAttemptByRepo: {}, backgroundFetchFailuresByRepo: {}, backgroundFetchRunningByRepo: {},
};

function mergeNotifications(held: readonly AppNotification[], more: readonly AppNotification[]): AppNotification[] {
  const fresh = new Set(more.map((n) => n.id));
  return [...held.filter((n) => !fresh.has(n.id)), ...more];
}

function failures(results: PromiseSettledResult<unknown>[]): unknown[] {
  return results.filter((r): r is PromiseRejectedResult => r.status === "rejected").map((r) => r.reason);
}

export function createAppDataStore(options: AppDataOptions): AppDataStore {
  const { navigation } = options;
  const storage = safeStorage(options.storage);
  const log = options.log ?? console;
  const now = options.now ?? (() => Date.now());
  const later = options.later ?? ((ms, task) => { setTimeout(task, ms); });

  return createStore<AppDataState>()((set, get) => {
    let accountEpoch = 0;
    let bootstrapPending: Promise<void> | undefined;
    let clock = 0;
    const ctx: SliceContext = {
      get, set, log, now,
      setIn: (field, id, value) => set((s) => ({ [field]: { ...s[field], [id]: value } }) as Partial<AppDataState>),
      catalogued: (id) => get().repositories.some((r) => r.id === id),
      tick: () => (clock += 1),
    };

    const attention = attentionConcern(ctx, {
      status: (client, id) => status.actions.loadStatus(client, id),
      health: (client, id) => health.actions.loadCachedHealth(client, id),
      capsules: (client, id) => operations.actions.loadCapsules(client, id),
      keptTip: (client, id) => operations.actions.loadKeptTip(client, id),
    });
    const status = statusConcern(ctx, (client, id, before, readAt) => {
      const after = get().statusByRepo[id];
      // A new operation in progress: whether it kept the original tip is asked again.
      if (after?.inProgress && after.inProgress.kind !== before?.inProgress?.kind) void operations.actions.loadKeptTip(client, id);
      // A status newer than the loaded history that puts HEAD elsewhere: the history missed a
      // change (one made outside while the program's own work ran is announced as that work
      // only), so it is read again, at once when the repository is shown, else when it is.
      if (after && readAt !== null && history.actions.behindStatus(id, after, readAt)) {
        history.actions.markHistoryChanged(id, readAt);
        if (navigation.getState().activeRepoId === id) void history.actions.loadCommits(client, id).catch(() => undefined);
      }
      attention.actions.recomputeAttention();
    });
    const health = healthConcern(ctx, () => attention.actions.recomputeAttention());
    const history = historyConcern(ctx);
    const flight = flightConcern(ctx);
    const operations = operationsConcern(ctx, {
      fetched: (client, id) => Promise.allSettled([status.actions.loadRefs(client, id, { force: true }),
        history.actions.loadCommits(client, id, { force: true }), status.actions.reconcileStatus(client, id)]),
      recovery: () => attention.actions.recomputeAttention(),
    });
    const providers = providersConcern(ctx, () => accountEpoch);
    const concerns = [status, health, history, flight, operations, attention, providers];

    const { markStatusChanged, rerunCachedReads } = status.actions;
    const { forgetHistory } = history.actions;
    const { markHealthChanged } = health.actions;
    const actions: AppDataActions = {
      ...status.actions, ...health.actions, ...history.actions, ...flight.actions, ...operations.actions,
      ...providers.actions, refreshAttention: attention.actions.refreshAttention,

      bootstrap: (client) => {
        if (get().ready) return Promise.resolve();
        bootstrapPending ??= (async () => {
          try {
            const [repositories, workspaces] = await Promise.all([client.listRepositories(), client.listWorkspaces()]);
            set({ ready: true, repositories, workspaces, attention: [] });
            const recorded = readRecordedTabs(storage);
            const ids = repositories.map((r) => r.id);
            navigation.getState().setTabs(reconcileTabs(recorded, ids, recorded ? undefined : ids[0]));
            later(LAUNCH_READS_DELAY_MS, () => {
              if (!get().ready) return;
              void actions.refreshAttention(client);
              client.listNotifications().then((listed) => {
                const notifications = mergeNotifications(get().notifications, listed as AppNotification[]);
                set({ notifications, notificationsRead: answered(notifications, now()) });
              },
                (error: unknown) => {
                  set((s) => ({ notificationsRead: failed(s.notificationsRead, error) }));
                  log.warn("[vantorel] launch notification load failed:", error);
                });
              actions.reloadProviderConnections(client).catch(
                (error: unknown) => log.warn("[vantorel] provider connection metadata could not be loaded:", error));
            });
          } finally {
            bootstrapPending = undefined;
          }
        })();
        return bootstrapPending;
      },

      reloadCatalogue: async (client, fallbackRepoId) => {
        let read: [Repository[], AppDataFields["workspaces"]];
        try {
          read = await Promise.all([client.listRepositories(), client.listWorkspaces()]);
        } catch (error) {
          set({ catalogueError: describeError(error).display });
          throw error;
        }
        const [repositories, workspaces] = read;
        const ids = new Set(repositories.map((r) => r.id));
        const state = get();
        const known = new Set<string>([...state.repositories.map((r) => r.id), ...PER_REPOSITORY.flatMap((f) => Object.keys(state[f]))]);
        const gone = [...known].filter((id) => !ids.has(id));
        await Promise.all(gone.map((id) => actions.disposeHistorySnapshot(client, id)));
        for (const id of gone) for (const concern of concerns) concern.forget(id);
        set((s) => ({
          repositories, workspaces, catalogueError: null,
          ...Object.fromEntries(PER_REPOSITORY.map((field) => [field, keep<unknown>(s[field], ids)])),
        }) as Partial<AppDataState>);
        const nav = navigation.getState();
        nav.setTabs(reconcileTabs({ activeRepoId: nav.activeRepoId, openTabIds: nav.openTabIds },
          repositories.map((r) => r.id), fallbackRepoId));
        attention.actions.recomputeAttention();
      },

      setAccount: (client, account) => {
        const stored = get().account;
        if (account && stored && account.id === stored.id && account.state !== "signed-out") {
          set({ account });
          return;
        }
        accountEpoch += 1;
        navigation.getState().closeShareWizard();
        // Only what the account's connections gave goes: the catalogue, the journal, capsules and
        // every other local record stay on the device whoever is signed in.
        set({ account, providerAccounts: [], providerConnections: [], providerConnectionsRead: emptySlot(), providerLinksByRepo: {},
          providerLinksReadByRepo: {}, prsByRepo: {}, providerReadByRepo: {} });
        // Its failure stays in the connections' slot, where the screens that need them show it.
        actions.reloadProviderConnections(client).catch(() => undefined);
      },

      receiveNotification: (notification) => set((s) => ({ notifications: mergeNotifications(s.notifications, [notification]) })),

      noteRepositoryChanged: (id) => {
        markStatusChanged(id);
        markHealthChanged(id);
        history.actions.markHistoryChanged(id);
        attention.actions.noteChangeDuringScan();
      },

      ensureRepo: async (client, id) => failures(await Promise.allSettled([
        actions.loadStatus(client, id), actions.loadHealth(client, id), actions.loadFlightRecorderState(client, id),
        actions.loadRefs(client, id), actions.loadCommits(client, id),
      ])),

      // The status first, without the other Git reads: it is what a change shows first (the
      // counts, HEAD), and their Git runs would share the machine with its own; they start once
      // it settles. A timeline on screen is read beside it (no Git run) and gains the event the
      // change wrote (an operation's is written before its change is announced).
      refreshRepo: async (client, id) => {
        const first = await Promise.allSettled([
          actions.loadStatus(client, id),
          ...(flight.actions.timelineAsked(id) ? [actions.loadFlight(client, id)] : []),
        ]);
        return failures([...first, ...await Promise.allSettled([
          actions.loadHealth(client, id), actions.loadFlightRecorderState(client, id), actions.loadCapsules(client, id),
          actions.loadRefs(client, id, { force: true }), actions.loadCommits(client, id, { force: true }),
          actions.loadReflog(client, id, { force: true }),
          ...(get().lfsByRepo[id] ? [actions.loadLfs(client, id, { force: true })] : []),
        ])]);
      },

      invalidateRepoCache: (id) => {
        forgetHistory(id);
        rerunCachedReads(id);
        set((s) => {
          const drop = <T>(map: Record<string, T>) => {
            const next = { ...map };
            delete next[id];
            return next;
          };
          return { refsByRepo: drop(s.refsByRepo), refsReadByRepo: drop(s.refsReadByRepo), commitsByRepo: drop(s.commitsByRepo),
            historySnapshotByRepo: drop(s.historySnapshotByRepo), reflogByRepo: drop(s.reflogByRepo),
            reflogReadByRepo: drop(s.reflogReadByRepo), lfsByRepo: drop(s.lfsByRepo), lfsReadByRepo: drop(s.lfsReadByRepo) };
        });
      },
    };

    return { ...EMPTY_FIELDS, ...actions };
  });
}

// Selectors many screens share.
export const selectActiveRepository = (data: AppDataFields, activeRepoId: string) =>
  data.repositories.find((r) => r.id === activeRepoId);
export const selectActiveStatus = (data: AppDataFields, activeRepoId: string) => data.statusByRepo[activeRepoId];
export const selectActiveHealth = (data: AppDataFields, activeRepoId: string) => data.healthByRepo[activeRepoId];

// Safe Mode as far as the page knows it: a health report not read, or whose newest read
// failed, leaves it unknown, which disables what Safe Mode disables.
export type SafeModeState = "on" | "off" | "unknown";
export function safeModeState(data: Pick<AppDataFields, "healthReadByRepo">, id: string): SafeModeState {
  const slot = data.healthReadByRepo[id];
  if (!slot || slot.error || !slot.value) return "unknown";
  return slot.value.safeMode ? "on" : "off";
}
// Whether a screen showing what the health report decides must scan for one: no report is
// known (never read, none stored yet, or the newest read failed). A stored-report lookup that
// found none has still answered, yet leaves Safe Mode unknown until a scan.
export function healthScanWanted(data: Pick<AppDataFields, "healthReadByRepo">, id: string): boolean {
  const slot = data.healthReadByRepo[id];
  return !slot || !!slot.error || slot.value === undefined;
}
export interface CapsuleSummary { count: number; totalSizeBytes: number; lastCapsuleAt: string | null }

// The repository's capsules and checkpoints as one answer, the capsule list, read again after
// every change: the status bar, the doctor's overview and tabs and home count from it, never
// from a health report, which is as old as its scan. None while the list is unread or its
// newest read failed.
export function capsuleSummary(data: Pick<AppDataFields, "capsulesReadByRepo">, id: string): CapsuleSummary | null {
  return summarizeCapsules(data.capsulesReadByRepo[id]);
}

// The same of one slot, for a screen that selects the slot (a stable value) and sums it itself.
export function summarizeCapsules(listed: AppDataFields["capsulesReadByRepo"][string] | undefined): CapsuleSummary | null {
  if (!listed || listed.error || !listed.value) return null;
  let lastCapsuleAt: string | null = null;
  for (const capsule of listed.value) if (!lastCapsuleAt || capsule.createdAt > lastCapsuleAt) lastCapsuleAt = capsule.createdAt;
  return { count: listed.value.length, totalSizeBytes: listed.value.reduce((sum, c) => sum + (c.sizeBytes ?? 0), 0), lastCapsuleAt };
}

export const checkpointCount = (data: Pick<AppDataFields, "capsulesReadByRepo">, id: string): number | null =>
  capsuleSummary(data, id)?.count ?? null;
