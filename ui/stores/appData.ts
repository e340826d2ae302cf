// Everything the page has read of the back end, per repository: status, health, references,
// history, reflog, LFS, the flight recorder, provider data, and the background fetch. Reads of
// one kind are shared while they run; answers that arrive out of order are dropped by counters
// and the account epoch. Every action takes the page's one client; the store never makes one.
import { createStore, type StoreApi } from "zustand/vanilla";
import { BACKGROUND_FETCH_INTENT, type CoreClient } from "../bridge/client";
import { describeError } from "../bridge/errors";
import type {
  AttentionItem, CommitNode, FlightEvent, FlightRecorderState, HealthReport, LfsStatus, ProductAccount,
  ProviderConnection, ProviderLink, ProviderWarning, PullRequest, Reference, ReflogEntry, Repository,
  RepositoryStatus, Workspace,
} from "../bridge/records";
import { backgroundFetchDue, backgroundFetchRequestId } from "./backgroundFetch";
import { createGate } from "./gate";
import { readRecordedTabs, reconcileTabs, type NavigationStore } from "./navigation";
import { currentBranch, remoteChoice } from "./remoteChoice";
import { safeStorage, type KeyValueStorage } from "./storage";

// The operations of the client the data store uses; tests script them.
export type DataClient = Pick<CoreClient,
  | "listRepositories" | "listWorkspaces" | "listAttentionItems" | "listNotifications" | "listProviderConnections"
  | "listProviderAccounts" | "getStatus" | "getHealth" | "getLastHealth" | "getRefs" | "startHistorySnapshot"
  | "getHistorySnapshotPage" | "disposeHistorySnapshot" | "listReflog" | "getLfsStatus" | "listFlightEvents"
  | "getFlightRecorderState" | "listRepositoryProviderLinks" | "listPullRequests" | "executeDirectOperation">;

export interface HistorySnapshotState {
  status: "loading" | "ready" | "error";
  loadedAt: number | null;
  snapshotId: string | null;
  totalCommits: number;
  nextOffset: number | null;
  loadingMore: boolean;
  errorCode: string | null;
}

export type ProviderReadStatus = "loading" | "unlinked" | "ready" | "offline" | "permission-required" | "disconnected" | "error";
export interface ProviderReadState {
  status: ProviderReadStatus;
  freshness?: string;
  cachedAt?: string | null;
  partial?: boolean;
  warnings?: ProviderWarning[];
  detail?: string;
}

type ByRepo<T> = Record<string, T>;

export interface AppDataFields {
  ready: boolean;
  repositories: Repository[];
  workspaces: Workspace[];
  attention: AttentionItem[];
  // Why the last scan of what needs attention failed; null once one succeeds. A failed scan
  // is never shown as an empty, healthy list.
  attentionError: string | null;
  notifications: unknown[];
  account: ProductAccount | null;
  providerAccounts: unknown[];
  providerConnections: ProviderConnection[];
  providerLinksByRepo: ByRepo<ProviderLink[]>;
  providerReadByRepo: ByRepo<ProviderReadState>;
  prsByRepo: ByRepo<PullRequest[]>;
  changeSets: unknown[];
  agentSessions: unknown[];
  statusByRepo: ByRepo<RepositoryStatus>;
  healthByRepo: ByRepo<HealthReport>;
  healthLoadedByRepo: ByRepo<boolean>;
  refsByRepo: ByRepo<Reference[]>;
  commitsByRepo: ByRepo<CommitNode[]>;
  historySnapshotByRepo: ByRepo<HistorySnapshotState>;
  reflogByRepo: ByRepo<ReflogEntry[]>;
  lfsByRepo: ByRepo<LfsStatus>;
  flightByRepo: ByRepo<FlightEvent[]>;
  flightStateByRepo: ByRepo<FlightRecorderState>;
  lastFetchAttemptByRepo: ByRepo<number>;
  backgroundFetchFailuresByRepo: ByRepo<number>;
}

const PER_REPOSITORY = [
  "providerLinksByRepo", "providerReadByRepo", "prsByRepo", "statusByRepo", "healthByRepo", "healthLoadedByRepo",
  "refsByRepo", "commitsByRepo", "historySnapshotByRepo", "reflogByRepo", "lfsByRepo", "flightByRepo",
  "flightStateByRepo", "lastFetchAttemptByRepo", "backgroundFetchFailuresByRepo",
] as const satisfies readonly (keyof AppDataFields)[];

export interface Force { force?: boolean }

export interface AppDataActions {
  bootstrap(client: DataClient): Promise<void>;
  reloadCatalogue(client: DataClient, fallbackRepoId?: string | null): Promise<void>;
  setAccount(client: DataClient, account: ProductAccount | null): void;
  loadStatus(client: DataClient, id: string): Promise<boolean>;
  reconcileStatus(client: DataClient, id: string): Promise<void>;
  loadHealth(client: DataClient, id: string): Promise<boolean>;
  loadCachedHealth(client: DataClient, id: string): Promise<boolean>;
  loadRefs(client: DataClient, id: string, options?: Force): Promise<Reference[]>;
  loadReflog(client: DataClient, id: string, options?: Force): Promise<ReflogEntry[]>;
  loadLfs(client: DataClient, id: string, options?: Force): Promise<LfsStatus>;
  loadCommits(client: DataClient, id: string, options?: Force): Promise<void>;
  loadMoreCommits(client: DataClient, id: string): Promise<void>;
  disposeHistorySnapshot(client: DataClient, id: string): Promise<void>;
  loadFlight(client: DataClient, id: string): Promise<FlightEvent[]>;
  loadFlightRecorderState(client: DataClient, id: string): Promise<FlightRecorderState>;
  loadProviderLinks(client: DataClient, id: string): Promise<ProviderLink[]>;
  loadPullRequests(client: DataClient, id: string): Promise<void>;
  // The failures of the reads it ran; each read also records its own.
  ensureRepo(client: DataClient, id: string): Promise<unknown[]>;
  refreshRepo(client: DataClient, id: string): Promise<unknown[]>;
  invalidateRepoCache(id: string): void;
  backgroundFetch(client: DataClient, id: string): Promise<void>;
  resetBackgroundFetchBackoff(id: string): void;
  refreshAttention(client: DataClient): Promise<void>;
  reloadProviderAccounts(client: DataClient): Promise<void>;
  reloadProviderConnections(client: DataClient): Promise<void>;
}

export type AppDataState = AppDataFields & AppDataActions;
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
export const HISTORY_PAGE_SIZE = 200;
const HISTORY_RELOAD_CODES: ReadonlySet<string> = new Set(["VNT-HISTORY-0001", "VNT-HISTORY-0002", "VNT-HISTORY-0003"]);

// The failure's code, else the first VNT-HISTORY code in its text.
export function historyErrorCode(error: unknown): string | null {
  const code = describeError(error).code;
  if (code) return code;
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text.match(/\bVNT-HISTORY-\d{4}\b/)?.[0] ?? null;
}

export function providerReadStatus(code: string | undefined, display: string): ProviderReadStatus {
  switch (code) {
    case "VNT-PROVIDER-0001": case "VNT-PROVIDER-UNREACHABLE": case "VNT-PROVIDER-TLS":
      return "offline";
    case "VNT-PROVIDER-SCOPE":
      return "permission-required";
    case "VNT-PROVIDER-0002":
      return /scope|permission|sso/i.test(display) ? "permission-required" : "disconnected";
    case "VNT-PROVIDER-TOKEN-INVALID": case "VNT-PROVIDER-TOKEN-EXPIRED": case "VNT-PROVIDER-DECRYPT":
    case "VNT-PROVIDER-LEGACY-RECONNECT":
      return "disconnected";
    default:
      return "error";
  }
}

const healthSignature = (report: HealthReport) =>
  [report.status, report.criticalFindings, report.recommendedAction?.description ?? ""].join("|");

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

const jsonEqual = (a: unknown, b: unknown) => a !== undefined && JSON.stringify(a) === JSON.stringify(b);

const without = <T>(map: ByRepo<T>, id: string): ByRepo<T> => {
  if (!(id in map)) return map;
  const next = { ...map };
  delete next[id];
  return next;
};
const keep = <T>(map: ByRepo<T>, ids: ReadonlySet<string>): ByRepo<T> =>
  Object.fromEntries(Object.entries(map).filter(([id]) => ids.has(id)));

type CachedKind = "refs" | "reflog" | "lfs";
interface Slot<T> { promise: Promise<T>; forced: boolean }

export function createAppDataStore(options: AppDataOptions): AppDataStore {
  const { navigation } = options;
  const storage = safeStorage(options.storage);
  const log = options.log ?? console;
  const now = options.now ?? (() => Date.now());
  const later = options.later ?? ((ms, task) => { setTimeout(task, ms); });

  // Bookkeeping beside the state, per repository unless it says otherwise.
  const statusSeq = new Map<string, number>();
  const statusLatest = new Map<string, Promise<RepositoryStatus>>();
  const healthPending = new Map<string, Promise<boolean>>();
  const healthTokens = new Map<string, symbol>();
  const healthGate = createGate(2);
  const slots: Record<CachedKind, Map<string, Slot<unknown>>> = { refs: new Map(), reflog: new Map(), lfs: new Map() };
  const rerun: Record<CachedKind, Set<string>> = { refs: new Set(), reflog: new Set(), lfs: new Set() };
  const generation = new Map<string, number>();
  const historyPending = new Map<string, { token: symbol; promise: Promise<void> }>();
  const linkSeq = new Map<string, number>();
  let accountEpoch = 0;
  let attentionPending: Promise<void> | undefined;
  let bootstrapPending: Promise<void> | undefined;

  const bump = (counters: Map<string, number>, id: string) => {
    const next = (counters.get(id) ?? 0) + 1;
    counters.set(id, next);
    return next;
  };
  const forget = (id: string) => {
    statusSeq.delete(id);
    statusLatest.delete(id);
    healthPending.delete(id);
    healthTokens.delete(id);
    for (const kind of ["refs", "reflog", "lfs"] as const) {
      slots[kind].delete(id);
      rerun[kind].delete(id);
    }
    generation.delete(id);
    historyPending.delete(id);
    linkSeq.delete(id);
  };

  const store = createStore<AppDataState>()((set, get) => {
    const setIn = <K extends (typeof PER_REPOSITORY)[number]>(field: K, id: string, value: AppDataFields[K][string]) =>
      set((s) => ({ [field]: { ...s[field], [id]: value } }) as Partial<AppDataState>);
    const catalogued = (id: string) => get().repositories.some((r) => r.id === id);

    function cached<T>(kind: CachedKind, field: "refsByRepo" | "reflogByRepo" | "lfsByRepo", read: () => Promise<T>,
      same: (stored: T | undefined, fresh: T) => boolean, id: string, force: boolean): Promise<T> {
      const stored = get()[field][id] as T | undefined;
      if (!force && stored !== undefined) return Promise.resolve(stored);
      const pending = slots[kind].get(id) as Slot<T> | undefined;
      if (pending) {
        if (force && !pending.forced) rerun[kind].add(id);
        return pending.promise;
      }
      const slot = { forced: force } as Slot<T>;
      slot.promise = (async () => {
        let outcome: { value: T } | { error: unknown };
        try {
          const value = await read();
          if (slots[kind].get(id) === slot && !same(get()[field][id] as T | undefined, value)) {
            set((s) => ({ [field]: { ...s[field], [id]: value } }) as Partial<AppDataState>);
          }
          outcome = { value };
        } catch (error) {
          outcome = { error };
        }
        if (slots[kind].get(id) === slot) slots[kind].delete(id);
        // A forced call arrived while this read ran: it gets a read of its own, and this read's
        // failure is superseded by that one.
        if (rerun[kind].delete(id)) return cached(kind, field, read, same, id, true);
        if ("error" in outcome) throw outcome.error;
        return outcome.value;
      })();
      slots[kind].set(id, slot as Slot<unknown>);
      return slot.promise;
    }

    const actions: AppDataActions = {
      bootstrap: (client) => {
        if (get().ready) return Promise.resolve();
        bootstrapPending ??= (async () => {
          try {
            const [repositories, workspaces] = await Promise.all([client.listRepositories(), client.listWorkspaces()]);
            set({ ready: true, repositories, workspaces, attention: [], notifications: [] });
            const recorded = readRecordedTabs(storage);
            const ids = repositories.map((r) => r.id);
            navigation.getState().setTabs(reconcileTabs(recorded, ids, recorded ? undefined : ids[0]));
            later(LAUNCH_READS_DELAY_MS, () => {
              if (!get().ready) return;
              client.listAttentionItems().then((attention) => set({ attention, attentionError: null }),
                (error: unknown) => {
                  log.warn("[vantorel] launch attention scan failed:", error);
                  set({ attentionError: describeError(error).display });
                });
              client.listNotifications().then((notifications) => set({ notifications }),
                (error: unknown) => log.warn("[vantorel] launch notification load failed:", error));
              const epoch = accountEpoch;
              client.listProviderConnections().then(
                (providerConnections) => { if (epoch === accountEpoch) set({ providerConnections }); },
                (error: unknown) => log.warn("[vantorel] provider connection metadata could not be loaded:", error));
            });
          } finally {
            bootstrapPending = undefined;
          }
        })();
        return bootstrapPending;
      },

      reloadCatalogue: async (client, fallbackRepoId) => {
        const [repositories, workspaces] = await Promise.all([client.listRepositories(), client.listWorkspaces()]);
        const ids = new Set(repositories.map((r) => r.id));
        const state = get();
        const known = new Set<string>([...state.repositories.map((r) => r.id), ...PER_REPOSITORY.flatMap((f) => Object.keys(state[f]))]);
        const gone = [...known].filter((id) => !ids.has(id));
        await Promise.all(gone.map((id) => actions.disposeHistorySnapshot(client, id)));
        for (const id of gone) forget(id);
        set((s) => ({
          repositories, workspaces,
          ...Object.fromEntries(PER_REPOSITORY.map((field) => [field, keep<unknown>(s[field], ids)])),
        }) as Partial<AppDataState>);
        const nav = navigation.getState();
        nav.setTabs(reconcileTabs({ activeRepoId: nav.activeRepoId, openTabIds: nav.openTabIds },
          repositories.map((r) => r.id), fallbackRepoId));
      },

      setAccount: (client, account) => {
        const stored = get().account;
        if (account && stored && account.id === stored.id && account.state !== "signed-out") {
          set({ account });
          return;
        }
        accountEpoch += 1;
        const epoch = accountEpoch;
        navigation.getState().closeShareWizard();
        set({ account, providerAccounts: [], providerConnections: [], providerLinksByRepo: {}, prsByRepo: {}, providerReadByRepo: {} });
        if (!account || account.state === "signed-out") {
          // The back end clears its local tables on sign-out.
          set({ repositories: [], workspaces: [], changeSets: [], agentSessions: [], attention: [], notifications: [],
            statusByRepo: {}, healthByRepo: {}, healthLoadedByRepo: {}, refsByRepo: {}, commitsByRepo: {},
            historySnapshotByRepo: {} });
        }
        client.listProviderConnections().then(
          (providerConnections) => { if (epoch === accountEpoch) set({ providerConnections }); }, () => undefined);
      },

      reconcileStatus: async (client, id) => {
        const seq = bump(statusSeq, id);
        const read = client.getStatus(id);
        statusLatest.set(id, read);
        const superseded = async () => {
          if (statusSeq.get(id) === seq) return false;
          const newer = statusLatest.get(id);
          if (newer && newer !== read) await newer.catch(() => undefined);
          return true;
        };
        let status: RepositoryStatus;
        try {
          status = await read;
        } catch (error) {
          if (await superseded()) return;
          throw error;
        }
        if (await superseded()) return;
        if (statusLatest.get(id) === read) statusLatest.delete(id);
        if (!jsonEqual(get().statusByRepo[id], status)) setIn("statusByRepo", id, status);
      },

      loadStatus: async (client, id) => {
        try {
          await actions.reconcileStatus(client, id);
          return true;
        } catch (error) {
          log.warn(`[vantorel] getStatus(${id}) failed:`, error);
          return false;
        }
      },

      loadHealth: (client, id) => {
        const pending = healthPending.get(id);
        if (pending) return pending;
        const token = Symbol("health read");
        healthTokens.set(id, token);
        const read = (async () => {
          try {
            const report = await healthGate.run(() => client.getHealth(id));
            if (healthTokens.get(id) !== token) return false;
            const before = get().healthByRepo[id];
            set((s) => ({ healthByRepo: { ...s.healthByRepo, [id]: report },
              healthLoadedByRepo: { ...s.healthLoadedByRepo, [id]: true } }));
            if (!before || healthSignature(before) !== healthSignature(report)) void actions.refreshAttention(client);
            return true;
          } catch (error) {
            log.warn(`[vantorel] getHealth(${id}) failed:`, error);
            return false;
          } finally {
            if (healthTokens.get(id) === token) {
              healthTokens.delete(id);
              healthPending.delete(id);
            }
          }
        })();
        healthPending.set(id, read);
        return read;
      },

      loadCachedHealth: async (client, id) => {
        try {
          const report = await client.getLastHealth(id);
          set((s) => ({
            healthByRepo: report ? { ...s.healthByRepo, [id]: report } : without(s.healthByRepo, id),
            healthLoadedByRepo: { ...s.healthLoadedByRepo, [id]: true },
          }));
          return true;
        } catch (error) {
          log.warn(`[vantorel] getLastHealth(${id}) failed:`, error);
          return false;
        }
      },

      refreshAttention: (client) => {
        attentionPending ??= client.listAttentionItems().then(
          (attention) => { set({ attention, attentionError: null }); },
          (error: unknown) => {
            log.warn("[vantorel] attention refresh failed:", error);
            set({ attentionError: describeError(error).display });
          },
        ).finally(() => { attentionPending = undefined; });
        return attentionPending;
      },

      loadRefs: (client, id, { force = false } = {}) =>
        cached("refs", "refsByRepo", () => client.getRefs(id), (a, b) => sameList(a, b, sameRef), id, force),
      loadReflog: (client, id, { force = false } = {}) =>
        cached("reflog", "reflogByRepo", () => client.listReflog(id), (a, b) => sameList(a, b, sameReflogEntry), id, force),
      loadLfs: (client, id, { force = false } = {}) =>
        cached("lfs", "lfsByRepo", () => client.getLfsStatus(id), sameLfs, id, force),

      loadCommits: async (client, id, { force = false } = {}) => {
        if (force) {
          await actions.disposeHistorySnapshot(client, id);
        } else {
          const snapshot = get().historySnapshotByRepo[id];
          if (snapshot?.status === "ready" && snapshot.snapshotId) return;
          const pending = historyPending.get(id);
          if (pending) return pending.promise;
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
            if (historyPending.get(id)?.token === token) historyPending.delete(id);
          }
        })();
        historyPending.set(id, { token, promise });
        return promise;
      },

      loadMoreCommits: async (client, id) => {
        const snapshot = get().historySnapshotByRepo[id];
        if (!snapshot || snapshot.status !== "ready" || !snapshot.snapshotId || snapshot.nextOffset === null) return;
        if (historyPending.has(id)) return;
        const gen = generation.get(id);
        const { snapshotId, nextOffset: offset, totalCommits } = snapshot;
        const token = Symbol("history page");
        const unchanged = () => generation.get(id) === gen && get().historySnapshotByRepo[id]?.snapshotId === snapshotId;
        const release = () => { if (historyPending.get(id)?.token === token) historyPending.delete(id); };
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
        historyPending.set(id, { token, promise });
        return promise;
      },

      disposeHistorySnapshot: async (client, id) => {
        bump(generation, id);
        historyPending.delete(id);
        const snapshotId = get().historySnapshotByRepo[id]?.snapshotId;
        set((s) => ({ commitsByRepo: without(s.commitsByRepo, id), historySnapshotByRepo: without(s.historySnapshotByRepo, id) }));
        if (snapshotId) await client.disposeHistorySnapshot(id, snapshotId).catch(() => undefined);
      },

      loadFlight: async (client, id) => {
        const events = await client.listFlightEvents(id);
        if (catalogued(id)) setIn("flightByRepo", id, events);
        return events;
      },

      loadFlightRecorderState: async (client, id) => {
        const state = await client.getFlightRecorderState(id);
        if (catalogued(id)) setIn("flightStateByRepo", id, state);
        return state;
      },

      loadProviderLinks: async (client, id) => {
        const epoch = accountEpoch;
        const seq = bump(linkSeq, id);
        const links = await client.listRepositoryProviderLinks(id);
        if (epoch === accountEpoch && linkSeq.get(id) === seq) setIn("providerLinksByRepo", id, links);
        return links;
      },

      loadPullRequests: async (client, id) => {
        const epoch = accountEpoch;
        const current = () => epoch === accountEpoch;
        setIn("providerReadByRepo", id, { status: "loading" });
        try {
          const links = await actions.loadProviderLinks(client, id);
          if (!current()) return;
          if (links.length === 0) {
            set((s) => ({ prsByRepo: { ...s.prsByRepo, [id]: [] },
              providerReadByRepo: { ...s.providerReadByRepo, [id]: { status: "unlinked" } } }));
            return;
          }
          const list = await client.listPullRequests(id);
          if (!current()) return;
          set((s) => ({
            prsByRepo: { ...s.prsByRepo, [id]: list.pullRequests },
            providerReadByRepo: { ...s.providerReadByRepo, [id]: { status: "ready", freshness: list.freshness,
              cachedAt: list.cachedAt, partial: list.partial, warnings: list.warnings } },
          }));
        } catch (error) {
          if (!current()) return;
          const described = describeError(error, "The provider could not be reached.");
          setIn("providerReadByRepo", id, { status: providerReadStatus(described.code, described.display), detail: described.display });
          throw error;
        }
      },

      ensureRepo: async (client, id) => failures(await Promise.allSettled([
        actions.loadStatus(client, id), actions.loadHealth(client, id), actions.loadFlightRecorderState(client, id),
        actions.loadRefs(client, id), actions.loadCommits(client, id),
      ])),

      refreshRepo: async (client, id) => failures(await Promise.allSettled([
        actions.loadStatus(client, id), actions.loadHealth(client, id), actions.loadFlightRecorderState(client, id),
        actions.loadRefs(client, id, { force: true }), actions.loadCommits(client, id, { force: true }),
        actions.loadReflog(client, id, { force: true }),
        ...(get().lfsByRepo[id] ? [actions.loadLfs(client, id, { force: true })] : []),
      ])),

      invalidateRepoCache: (id) => {
        bump(generation, id);
        historyPending.delete(id);
        for (const kind of ["refs", "reflog", "lfs"] as const) if (slots[kind].has(id)) rerun[kind].add(id);
        set((s) => ({
          refsByRepo: without(s.refsByRepo, id), commitsByRepo: without(s.commitsByRepo, id),
          historySnapshotByRepo: without(s.historySnapshotByRepo, id), reflogByRepo: without(s.reflogByRepo, id),
          lfsByRepo: without(s.lfsByRepo, id),
        }));
      },

      backgroundFetch: async (client, id) => {
        const repository = get().repositories.find((r) => r.id === id);
        if (!repository || repository.type === "bare") return;
        const failuresSoFar = Math.max(0, Math.floor(get().backgroundFetchFailuresByRepo[id] ?? 0));
        const at = now();
        if (!backgroundFetchDue(get().lastFetchAttemptByRepo[id], failuresSoFar, at)) return;
        const status = get().statusByRepo[id];
        if (status?.inProgress) return;
        const parameters = remoteChoice({ remotes: repository.remotes.map((r) => r.name),
          branch: currentBranch(status?.head), upstreamRef: status?.upstream?.ref }).fetchParameters;
        if (!parameters) return;
        setIn("lastFetchAttemptByRepo", id, at);
        let succeeded = false;
        try {
          const operation = await client.executeDirectOperation({ repositoryId: id, type: "fetch",
            intent: BACKGROUND_FETCH_INTENT, parameters, requestId: backgroundFetchRequestId(id, at) });
          succeeded = operation.status === "succeeded";
        } catch {
          // Counted below; a background fetch never reports to the user.
        }
        if (!catalogued(id)) return;
        if (!succeeded) {
          setIn("backgroundFetchFailuresByRepo", id, failuresSoFar + 1);
          return;
        }
        setIn("backgroundFetchFailuresByRepo", id, 0);
        await Promise.allSettled([actions.loadRefs(client, id, { force: true }),
          actions.loadCommits(client, id, { force: true }), actions.loadStatus(client, id)]);
      },

      resetBackgroundFetchBackoff: (id) => {
        if ((get().backgroundFetchFailuresByRepo[id] ?? 0) !== 0) setIn("backgroundFetchFailuresByRepo", id, 0);
      },

      reloadProviderAccounts: async (client) => {
        const epoch = accountEpoch;
        const providerAccounts = await client.listProviderAccounts();
        if (epoch === accountEpoch) set({ providerAccounts });
      },

      reloadProviderConnections: async (client) => {
        const epoch = accountEpoch;
        const providerConnections = await client.listProviderConnections();
        if (epoch === accountEpoch) set({ providerConnections });
      },
    };

    return {
      ready: false, repositories: [], workspaces: [], attention: [], attentionError: null, notifications: [], account: null,
      providerAccounts: [], providerConnections: [], providerLinksByRepo: {}, providerReadByRepo: {}, prsByRepo: {},
      changeSets: [], agentSessions: [], statusByRepo: {}, healthByRepo: {}, healthLoadedByRepo: {}, refsByRepo: {},
      commitsByRepo: {}, historySnapshotByRepo: {}, reflogByRepo: {}, lfsByRepo: {}, flightByRepo: {},
      flightStateByRepo: {}, lastFetchAttemptByRepo: {}, backgroundFetchFailuresByRepo: {},
      ...actions,
    };
  });
  return store;
}

function failures(results: PromiseSettledResult<unknown>[]): unknown[] {
  return results.filter((r): r is PromiseRejectedResult => r.status === "rejected").map((r) => r.reason);
}

// Selectors many screens share.
export const selectActiveRepository = (data: AppDataFields, activeRepoId: string) =>
  data.repositories.find((r) => r.id === activeRepoId);
export const selectActiveStatus = (data: AppDataFields, activeRepoId: string) => data.statusByRepo[activeRepoId];
export const selectActiveHealth = (data: AppDataFields, activeRepoId: string) => data.healthByRepo[activeRepoId];
