// The data store's record and actions, shared by the concerns that build it.
import type { CoreClient } from "../../bridge/client";
import type {
  AppNotification, AttentionItem, Capsule, CommitNode, FlightEvent, FlightRecorderState, HealthReport, LfsStatus, ProductAccount,
  ProviderConnection, ProviderLink, ProviderWarning, PullRequest, Reference, ReflogEntry, Repository,
  RepositoryStatus, RestoreResult, Workspace,
} from "../../bridge/records";

// The operations of the client the data store uses; tests script them.
export type DataClient = Pick<CoreClient,
  | "listRepositories" | "listWorkspaces" | "listNotifications" | "listProviderConnections"
  | "listProviderAccounts" | "getStatus" | "getHealth" | "getLastHealth" | "getRefs" | "startHistorySnapshot"
  | "getHistorySnapshotPage" | "disposeHistorySnapshot" | "listReflog" | "getLfsStatus" | "listFlightEvents"
  | "getFlightRecorderState" | "listRepositoryProviderLinks" | "listPullRequests" | "executeDirectOperation"
  | "listCapsules" | "listOperations" | "restore">;

// One read of one repository as the page holds it: the last good answer, the failure of the
// newest read when it failed (shown beside the value, never instead of it), when the value
// was read, and whether a change was announced after the read that gave it.
export interface ReadSlot<T> {
  value: T | undefined;
  error: string | null;
  readAt: number | null;
  stale: boolean;
  // The back end does not serve this read yet: neither a value nor a failure.
  unserved?: boolean;
}

// Whether the newest operation of ours kept the original tip in a checkpoint; unknown when
// the journal could not be read.
export type KeptTip = { kind: "kept"; checkpointId: string } | { kind: "none" } | { kind: "unknown"; reason: string };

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

export type ByRepo<T> = Record<string, T>;

export interface AppDataFields {
  ready: boolean;
  repositories: Repository[];
  workspaces: Workspace[];
  // Why the last re-read of the catalogue failed; null once one succeeds.
  catalogueError: string | null;
  attention: AttentionItem[];
  // Why the last scan of what needs attention failed; null once one succeeds. A failed scan
  // is never shown as an empty, healthy list.
  attentionError: string | null;
  notifications: AppNotification[];
  notificationsRead: ReadSlot<AppNotification[]>;
  account: ProductAccount | null;
  providerAccounts: unknown[];
  providerConnections: ProviderConnection[];
  // Whether the connections above were read, and why the newest read failed: an empty list
  // read is "none", an empty list not read is not.
  providerConnectionsRead: ReadSlot<ProviderConnection[]>;
  providerLinksByRepo: ByRepo<ProviderLink[]>;
  providerLinksReadByRepo: ByRepo<ReadSlot<ProviderLink[]>>;
  providerReadByRepo: ByRepo<ProviderReadState>;
  prsByRepo: ByRepo<PullRequest[]>;
  changeSets: unknown[];
  agentSessions: unknown[];
  // The values of the slots below, for the many readers that need only the value.
  statusByRepo: ByRepo<RepositoryStatus>;
  statusReadByRepo: ByRepo<ReadSlot<RepositoryStatus>>;
  healthByRepo: ByRepo<HealthReport>;
  healthReadByRepo: ByRepo<ReadSlot<HealthReport>>;
  healthLoadedByRepo: ByRepo<boolean>;
  capsulesReadByRepo: ByRepo<ReadSlot<Capsule[]>>;
  keptTipByRepo: ByRepo<KeptTip>;
  refsByRepo: ByRepo<Reference[]>;
  refsReadByRepo: ByRepo<ReadSlot<Reference[]>>;
  commitsByRepo: ByRepo<CommitNode[]>;
  historySnapshotByRepo: ByRepo<HistorySnapshotState>;
  reflogByRepo: ByRepo<ReflogEntry[]>;
  reflogReadByRepo: ByRepo<ReadSlot<ReflogEntry[]>>;
  lfsByRepo: ByRepo<LfsStatus>;
  lfsReadByRepo: ByRepo<ReadSlot<LfsStatus>>;
  flightByRepo: ByRepo<FlightEvent[]>;
  flightReadByRepo: ByRepo<ReadSlot<FlightEvent[]>>;
  flightStateByRepo: ByRepo<FlightRecorderState>;
  flightStateReadByRepo: ByRepo<ReadSlot<FlightRecorderState>>;
  lastFetchAttemptByRepo: ByRepo<number>;
  backgroundFetchFailuresByRepo: ByRepo<number>;
  // A background fetch of the page's own is running: the repository's lease is taken.
  backgroundFetchRunningByRepo: ByRepo<boolean>;
}

export const PER_REPOSITORY = [
  "providerLinksByRepo", "providerLinksReadByRepo", "providerReadByRepo", "prsByRepo", "statusByRepo", "statusReadByRepo",
  "healthByRepo", "healthReadByRepo", "healthLoadedByRepo", "capsulesReadByRepo", "keptTipByRepo", "refsByRepo",
  "refsReadByRepo", "commitsByRepo", "historySnapshotByRepo", "reflogByRepo", "reflogReadByRepo", "lfsByRepo",
  "lfsReadByRepo", "flightByRepo", "flightReadByRepo", "flightStateByRepo", "flightStateReadByRepo",
  "lastFetchAttemptByRepo", "backgroundFetchFailuresByRepo", "backgroundFetchRunningByRepo",
] as const satisfies readonly (keyof AppDataFields)[];
export type PerRepositoryField = (typeof PER_REPOSITORY)[number];

export interface Force { force?: boolean }

export interface AppDataActions {
  bootstrap(client: DataClient): Promise<void>;
  reloadCatalogue(client: DataClient, fallbackRepoId?: string | null): Promise<void>;
  setAccount(client: DataClient, account: ProductAccount | null): void;
  // A change of the repository was announced: what was read before it is stale.
  noteRepositoryChanged(id: string): void;
  loadStatus(client: DataClient, id: string): Promise<boolean>;
  reconcileStatus(client: DataClient, id: string): Promise<void>;
  // `fresh`: only an answer read after this call will do (a scan, a repair or a capsule the
  // page just made has written the report or its counts), so a read already running is read
  // again once it ends: its answer may predate the write, whose change event may not have come.
  loadHealth(client: DataClient, id: string, options?: { fresh?: boolean }): Promise<boolean>;
  loadCachedHealth(client: DataClient, id: string): Promise<boolean>;
  loadCapsules(client: DataClient, id: string): Promise<boolean>;
  loadKeptTip(client: DataClient, id: string): Promise<KeptTip>;
  // Restores the newest operation the person started from its checkpoint; null when that
  // operation cannot be undone.
  undoLastOperation(client: DataClient, id: string): Promise<RestoreResult | null>;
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
  // A notification the core sent: listed once, by its id, the newest copy kept.
  receiveNotification(notification: AppNotification): void;
}

export type AppDataState = AppDataFields & AppDataActions;
