// The one IPC client of the user interface: one operation per back-end command, the shell's
// events fanned out to local listeners, and the start-up readiness probe. It carries commands
// only: what the page makes of their answers belongs to the stores and screens. Arguments and answers are never logged: tokens travel in both.

import { COMMANDS, SHARE_COMMANDS, commandArguments, type Operation, type ShareCommandOperation } from "./commands";
import { withBytePaths } from "./bytePaths";
import { describeError } from "./errors";
import { policyItems } from "./policies";
import type {
  AccountOverview, AiFeatureConsent, AttentionItem, AttentionSeverity, BlameLine, Capsule, CommitDetail, CommitExplanation, CommitNode,
  CompareSummary, IndexedCommit, DiffDisplayOptions, DirectOperationRequest, EnvironmentReport, FileDiff,
  DoctorExport, ExecuteOperationRequest, FlightEvent, GitAuthenticationDiagnostics, GitAuthorIdentities, GitAuthorIdentityUpdate, FlightRecorderState, FolderPick, HealthReport, HistorySnapshotPage, IdentitySnapshot,
  IntentResolution, IntentSummary, LfsStatus, LostWorkCandidate, MaintenanceTask, OperationPreview, OperationRecord, PlanOperationRequest,
  Policy, PrCommentsPage, ProductAccount, ProviderBrowserFlow, ProviderBrowserPoll, ProviderConnection, ProviderConnectionTest, ProviderLink,
  ProviderRepositoryLinkRequest, ProviderRepositoryPage, ProviderTokenConnectRequest, PullRequestList, Reference, ReflogEntry, RemoteAccessCheck, RepairRecipe, RepairRun,
  RepairRunResult, Repository, RepositoryAuthDiagnostics, RepositoryStatus, RestoreRequest, RestoreResult, SupportBundle, Workspace,
  ShareManifestPreview, ShareManifestRequest, ShareTreePage, ShareTreeRequest, ShareTreeSearchRequest, ShareTreeSearchResult,
  ShareAuditPage, ShareDetail, ShareListEntry, ShareMutationPreview, ShareOperation, ShareOrganizationDetail, ShareOrganizationSummary,
  ShareSourceAuthorityAttempt, ShareSourceAuthorityRequest, ShareSourceReviewReceipt, ShareSourceReviewRequest, ShareSourceReviewSnapshot,
} from "./records";
import type { Bridge, Unlisten } from "./transport";

export const CORE_EVENTS = ["operation-progress", "repository-changed", "provisioning-progress"] as const;
export const OTHER_EVENTS = ["app-menu", "notification", "update-available", "update-progress", "update-cleared"] as const;
export const CLOUD_ACCOUNT_ACTIVITY = "vantorel-cloud-account-activity";
export const MAIN_VISIBLE_MARK = "vantorel-main-visible";

// Waits between readiness attempts: seven attempts in all.
export const READY_RETRY_WAITS_MS = [100, 250, 500, 1000, 1500, 2000] as const;
export const SUBSCRIPTION_WINDOW_MS = 5000;

// The shell's answer for a command whose entry point is not built yet.
export function isUnservedCommand(error: unknown, command: string): boolean {
  const text = typeof error === "string" ? error : error instanceof Error ? error.message : "";
  return text === `Command ${command} not found`;
}

export interface CoreClientOptions {
  log?: Pick<Console, "warn" | "error">;
  // Where window events are announced and launch marks are written (the page, in the product).
  page?: { dispatchEvent(event: Event): boolean } | undefined;
  root?: { dataset: DOMStringMap } | undefined;
  performance?: { mark(name: string): unknown } | undefined;
  now?: () => Date;
}

type Listener = (payload: unknown) => void;
type Values = Record<string, unknown>;

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));
const failureOf = (reason: unknown) => (reason instanceof Error ? reason : new Error(describeError(reason).display));

export class CoreClient {
  private readonly listeners = new Map<string, Set<Listener>>();
  private readonly handles: Unlisten[] = [];
  private readonly live = new Set<string>();
  private readonly failures = new Map<string, Error>();
  private readonly pending = new Map<string, Promise<void>>();
  private readonly log: Pick<Console, "warn" | "error">;
  private readonly options: CoreClientOptions;
  private disposed = false;

  constructor(private readonly bridge: Bridge, options: CoreClientOptions = {}) {
    this.options = options;
    this.log = options.log ?? console;
    for (const event of [...CORE_EVENTS, ...OTHER_EVENTS]) this.subscribeToShell(event);
  }

  private subscribeToShell(event: string) {
    const index = this.handles.push(() => {}) - 1;
    const subscription = this.bridge
      .listen(event, (message) => this.emit(event, message.payload))
      .then(
        (handle) => {
          // Confirmed after dispose: end it at once rather than leak it.
          if (this.disposed) return this.bridge.unlisten(handle);
          this.handles[index] = () => this.bridge.unlisten(handle);
          if (!this.failures.has(event)) this.live.add(event);
        },
        (reason: unknown) => {
          this.failures.set(event, failureOf(reason));
          this.log.warn(`[vantorel] unable to subscribe to ${event}:`, describeError(reason).display);
        },
      );
    this.pending.set(event, subscription);
  }

  dispose() {
    this.disposed = true;
    for (const handle of this.handles.splice(0)) handle();
  }

  subscribe(event: string, handler: Listener): () => void {
    let set = this.listeners.get(event);
    if (!set) this.listeners.set(event, (set = new Set()));
    set.add(handler);
    return () => set.delete(handler);
  }

  emit(event: string, payload: unknown) {
    for (const handler of [...(this.listeners.get(event) ?? [])]) handler(payload);
  }

  isSubscribed(event: string) {
    return this.live.has(event);
  }

  subscriptionFailure(event: string): Error | undefined {
    return this.failures.get(event);
  }

  requireSubscription(event: string) {
    const failure = this.failures.get(event);
    if (failure) {
      throw new Error(`Vantorel cannot receive "${event}" events from the core, so this operation would never report its result. ${failure.message}`);
    }
  }

  async ready(): Promise<void> {
    for (let attempt = 0; ; attempt += 1) {
      try {
        await this.call("ready");
        break;
      } catch (error) {
        if (attempt >= READY_RETRY_WAITS_MS.length) {
          this.log.error("[vantorel] core readiness probe failed after bounded bridge retries:", describeError(error).display);
          throw error;
        }
        await sleep(READY_RETRY_WAITS_MS[attempt]);
      }
    }
    let timer: ReturnType<typeof setTimeout> | undefined;
    const window = new Promise<void>((resolve) => { timer = setTimeout(resolve, SUBSCRIPTION_WINDOW_MS); });
    await Promise.race([Promise.all(CORE_EVENTS.map((event) => this.pending.get(event))), window]);
    clearTimeout(timer);
    for (const event of CORE_EVENTS) {
      if (!this.live.has(event) && !this.failures.has(event)) {
        this.failures.set(event, new Error(`the "${event}" subscription did not register within ${SUBSCRIPTION_WINDOW_MS}ms`));
      }
    }
  }

  async finishLaunch(): Promise<number> {
    const ms = await this.call<number>("finishLaunch");
    const root = this.options.root ?? (typeof document === "undefined" ? undefined : document.documentElement);
    if (root) root.dataset.launchReadyMs = String(ms);
    const perf = this.options.performance ?? (typeof performance === "undefined" ? undefined : performance);
    perf?.mark(MAIN_VISIBLE_MARK);
    return ms;
  }

  // Every command goes through here, its arguments made from the table.
  call<T = unknown>(operation: Operation, values?: Values): Promise<T> {
    const row = COMMANDS[operation];
    return this.bridge.invoke<T>(row.command, commandArguments(row, values));
  }

  async invokeCloudCommand<T = unknown>(operation: ShareCommandOperation, values?: Values): Promise<T> {
    const row = SHARE_COMMANDS[operation];
    try {
      return await this.bridge.invoke<T>(row.command, commandArguments(row, values));
    } catch (error) {
      if (describeError(error).code === "VNT-CLOUD-0401") this.announceCloudAccountActivity();
      throw error;
    }
  }

  announceCloudAccountActivity() {
    const page = this.options.page ?? (typeof window === "undefined" ? undefined : window);
    page?.dispatchEvent(new Event(CLOUD_ACCOUNT_ACTIVITY));
  }

  private async announcingAfter<T>(work: Promise<T>): Promise<T> {
    try {
      return await work;
    } finally {
      this.announceCloudAccountActivity();
    }
  }

  // Shell operations.
  getAppVersion = () => this.bridge.invoke<string>("plugin:app|version");
  startWindowDrag = () => this.bridge.invoke<void>("plugin:window|start_dragging");
  toggleWindowMaximize = () => this.bridge.invoke<void>("plugin:window|toggle_maximize");
  pickDirectory = async (title: string): Promise<FolderPick> => {
    try {
      const path = await this.bridge.invoke<string | null>("plugin:dialog|open", { options: { directory: true, multiple: false, title } });
      return typeof path === "string" && path !== "" ? { kind: "picked", path } : { kind: "cancelled" };
    } catch (error) {
      return { kind: "failed", reason: describeError(error).display };
    }
  };

  openExternalLink = (target: string) => this.call("openExternalLink", { target });
  openPermissionSettings = (target: "files-and-folders" | "keychain") => this.call("openPermissionSettings", { target });
  getUpdateStatus = () => this.call("getUpdateStatus");
  checkForUpdate = () => this.call("checkForUpdate");
  installUpdate = () => this.call("installUpdate");

  // Catalogue and repositories. A repository path goes back as "rawPath": the page holds every
  // path it was given in its byte form (bytePaths.ts), and only that name is decoded.
  listRepositories = () => this.call<Repository[]>("listRepositories");
  removeRepositoryFromCatalogue = (repoId: string) => this.call("removeRepositoryFromCatalogue", { repoId });
  addRepositoryByPath = async (path: string): Promise<Repository> => {
    const added = await this.call<Repository>("addRepositoryByPath", { path });
    // The new catalogue entry stays even when it cannot be opened now.
    await this.call("openRepository", { repoId: added.id }).catch(() => undefined);
    return added;
  };
  openSubmoduleRepository = (parentRepoId: string, path: string) => this.call<Repository>("openSubmoduleRepository", { parentRepoId, rawPath: path });
  openRepository = (repoId: string) => this.call("openRepository", { repoId });
  setRepositoryMonitoring = (repoId: string, enabled: boolean) => this.call("setRepositoryMonitoring", { repoId, enabled });
  getEnvironment = () => this.call<EnvironmentReport>("getEnvironment");
  getStatus = (repoId: string) => this.call<RepositoryStatus>("getStatus", { repoId }).then(withBytePaths);
  getLfsStatus = (repoId: string) => this.call<LfsStatus>("getLfsStatus", { repoId });
  getDiff = (repoId: string, fileId: string, staged: boolean, displayOptions?: unknown) => this.call("getDiff", { repoId, fileId, staged, displayOptions }).then(withBytePaths);
  getConflictFile = (repoId: string, path: string) => this.call("getConflictFile", { repoId, rawPath: path }).then(withBytePaths);
  resolveConflict = (repoId: string, request: unknown) => this.call("resolveConflict", { repoId, request }).then(withBytePaths);
  commit = (repoId: string, request: unknown) => this.call("commit", { repoId, request });
  getRefs = (repoId: string) => this.call<Reference[]>("getRefs", { repoId });
  listCommits = (repoId: string, page: { offset?: number; limit?: number } = {}) => this.call("listCommits", { repoId, ...page });
  startHistorySnapshot = (repoId: string, page: { limit?: number } = {}) => this.call<HistorySnapshotPage>("startHistorySnapshot", { repoId, ...page });
  getHistorySnapshotPage = (repoId: string, snapshotId: string, page: { offset: number; limit?: number }) => this.call<HistorySnapshotPage>("getHistorySnapshotPage", { repoId, snapshotId, ...page });
  disposeHistorySnapshot = (repoId: string, snapshotId: string) => this.call("disposeHistorySnapshot", { repoId, snapshotId });
  listReflog = (repoId: string, page: { limit?: number } = {}) => this.call<ReflogEntry[]>("listReflog", { repoId, ...page });
  listFileHistory = (repoId: string, path: string, page: { limit?: number } = {}) => this.call<CommitNode[]>("listFileHistory", { repoId, rawPath: path, ...page });
  getCommit = (repoId: string, oid: string) => this.call<CommitDetail>("getCommit", { repoId, oid }).then(withBytePaths);
  getCommitFileDiff = (repoId: string, oid: string, path: string, displayOptions?: DiffDisplayOptions) =>
    this.call<FileDiff>("getCommitFileDiff", { repoId, oid, rawPath: path, displayOptions }).then(withBytePaths);
  getFileBlame = (repoId: string, path: string, at: { revision?: string | null; range?: { startLine: number; endLine: number } | null } = {}) =>
    this.call<BlameLine[]>("getFileBlame", { repoId, rawPath: path, revision: at.revision, startLine: at.range?.startLine, endLine: at.range?.endLine });
  compareRefs = (repoId: string, baseRef: string, headRef: string) => this.call<CompareSummary>("compareRefs", { repoId, baseRef, headRef }).then(withBytePaths);
  searchHistory = (repoId: string, query: string) => this.call<IndexedCommit[]>("searchHistory", { repoId, query });
  getComparisonDiff = (repoId: string, baseRef: string, headRef: string, path: string, displayOptions?: DiffDisplayOptions) =>
    this.call<FileDiff | null>("getComparisonDiff", { repoId, baseRef, headRef, rawPath: path, displayOptions }).then(withBytePaths);
  fetchRepository = async (repoId: string): Promise<void> => { await this.call("fetchRepository", { repoId }); };
  testRemoteAccess = (repoId: string, remote: string) => this.call<RemoteAccessCheck>("testRemoteAccess", { repoId, remote });

  // Operations and recovery.
  planOperation = (request: PlanOperationRequest) => this.call<OperationPreview>("planOperation", { request });
  simulateOperation = (operationId: string) => this.call<OperationPreview>("simulateOperation", { operationId });
  executeOperation = (request: ExecuteOperationRequest) => this.call<OperationRecord>("executeOperation", { request });
  executeDirectOperation = ({ repositoryId, type, intent, parameters, requestId }: DirectOperationRequest) =>
    this.call<OperationRecord>("executeDirectOperation", { request: { requestId, repositoryId, type, intent, parameters } });
  cancelOperation = (operationId: string) => this.call("cancelOperation", { operationId });
  listOperations = (repoId?: string | null, page: { limit?: number | null; offset?: number } = {}) => this.call<OperationRecord[]>("listOperations", { repoId, ...page });
  getOperation = (operationId: string) => this.call<OperationRecord>("getOperation", { operationId });
  restore = (request: RestoreRequest) =>
    this.call<RestoreResult>(request.flightEventId ? "restoreFlightEvent" : "restoreOperation", { request });
  listCapsules = (repoId: string) => this.call<Capsule[]>("listCapsules", { repoId });
  listCheckpoints = (repoId: string) => this.call("listCheckpoints", { repoId });
  createCapsule = (repoId: string, type: string, label: string) => this.call<Capsule>("createCapsule", { repoId, type, label });
  setCapsulePinned = (repoId: string, capsuleId: string, pinned: boolean) => this.call<Capsule>("setCapsulePinned", { repoId, capsuleId, pinned });
  listFlightEvents = (repoId: string, limit?: number) => this.call<FlightEvent[]>("listFlightEvents", { repoId, limit });
  getFlightRecorderState = (repoId: string) => this.call<FlightRecorderState>("getFlightRecorderState", { repoId });

  // Settings and health.
  getSettings = () => this.call("getSettings");
  writeSettings = async (patch: unknown): Promise<void> => { await this.call("writeSettings", { patch }); };
  setUiScale = async (percent: number): Promise<void> => { await this.call("setUiScale", { percent }); };
  getLastHealth = (repoId: string) => this.call<HealthReport | null>("getLastHealth", { repoId });
  getHealth = (repoId: string) => this.call<HealthReport>("getHealth", { repoId });
  runScan = (repoId: string) => this.call<HealthReport>("runScan", { repoId });
  listFindings = (repoId: string) => this.call("listFindings", { repoId });
  getRepairRecipe = (recipeId: string) => this.call<RepairRecipe>("getRepairRecipe", { recipeId });
  getRepairRecipeForRepository = (repoId: string, recipeId: string) => this.call<RepairRecipe>("getRepairRecipeForRepository", { repoId, recipeId });
  // `worktreeFolder`: where the user says a moved worktree is now (that repair only).
  runRepair = (repoId: string, findingGroupId: string, recipeId: string, worktreeFolder: string | null = null) =>
    this.call<RepairRunResult>("runRepair", { repoId, findingGroupId, recipeId, worktreeFolder });
  listRepairRuns = (repoId: string) => this.call<RepairRun[]>("listRepairRuns", { repoId });
  listMaintenanceFindings = (repoId: string) => this.call<MaintenanceTask[]>("listMaintenanceFindings", { repoId });
  runMaintenance = (repoId: string, findingId: string) => this.call<OperationRecord>("runMaintenance", { repoId, findingId });
  // `folder`: one the person chose; left out, the back end's export folder of the repository.
  exportDoctorReport = (repoId: string, kind: "plain" | "technical", options: { redactPaths?: boolean; folder?: string } = {}) =>
    this.call<DoctorExport>("exportDoctorReport", { repoId, kind, ...options });
  generateSupportBundle = (options: { redactPaths?: boolean } = {}) => this.call<SupportBundle>("generateSupportBundle", { ...options });

  // Providers.
  listProviderAccounts = () => this.call<unknown[]>("listProviderAccounts");
  listProviderConnections = () => this.call<ProviderConnection[]>("listProviderConnections");
  connectProviderWithToken = (request: ProviderTokenConnectRequest) => this.call<ProviderConnection>("connectProviderWithToken", { request });
  testProviderConnection = (connectionId: string) => this.call<ProviderConnectionTest>("testProviderConnection", { connectionId });
  discoverProviderRepositories = (connectionId: string, cursor?: string | null, limit?: number | null) =>
    this.call<ProviderRepositoryPage>("discoverProviderRepositories", { connectionId, cursor, limit });
  listRepositoryProviderLinks = (repoId: string) => this.call<ProviderLink[]>("listRepositoryProviderLinks", { repoId });
  linkRepositoryProvider = (request: ProviderRepositoryLinkRequest) => this.call<ProviderLink>("linkRepositoryProvider", { request });
  unlinkRepositoryProvider = async (repoId: string, remoteName: string): Promise<void> => {
    await this.call("unlinkRepositoryProvider", { repoId, remoteName });
  };
  listPullRequests = (repoId: string) => this.call<PullRequestList>("listPullRequests", { repoId });
  listPrComments = (repoId: string, number: number) => this.call<PrCommentsPage>("listPrComments", { repoId, number });
  openProviderResource = async (repoId: string, url: string): Promise<void> => { await this.call("openProviderResource", { repoId, url }); };
  startProviderConnect = (kind: string, baseUrl?: string | null, replacingAccountId?: string | null) => this.call("startProviderConnect", { kind, baseUrl, replacingAccountId });
  pollProviderConnect = (stateId: string) => this.call("pollProviderConnect", { stateId });
  startProviderBrowserConnect = (kind: string) => this.call<ProviderBrowserFlow>("startProviderBrowserConnect", { kind });
  startProviderAppInstall = () => this.call<ProviderBrowserFlow>("startProviderAppInstall");
  openProviderBrowserConnect = async (stateId: string): Promise<void> => { await this.call("openProviderBrowserConnect", { stateId }); };
  pollProviderBrowserConnect = (stateId: string) => this.call<ProviderBrowserPoll>("pollProviderBrowserConnect", { stateId });
  disconnectProvider = async (accountId: string): Promise<void> => { await this.call("disconnectProvider", { accountId }); };

  // Assistant and AI.
  listIntents = () => this.call<IntentSummary[]>("listIntents");
  resolveIntent = (repoId: string, text: string) => this.call<IntentResolution | null>("resolveIntent", { repoId, text });
  proposeCommitGroups = (repoId: string) => this.call("proposeCommitGroups", { repoId });
  loadSavedCommitExplanation = (repoId: string, oid: string) => this.call<CommitExplanation | null>("loadSavedCommitExplanation", { repoId, oid });
  explainCommit = (repoId: string, oid: string, forceRegenerate: boolean) => this.call<CommitExplanation>("explainCommit", { repoId, oid, forceRegenerate });
  listAiProviders = () => this.call("listAiProviders");
  listAiFeatureConsents = () => this.call<AiFeatureConsent[]>("listAiFeatureConsents");
  setAiFeatureConsent = async (consent: { feature: string; provider: string; dataClass: string; enabled: boolean; requiresPreview: boolean }): Promise<void> => {
    await this.call("setAiFeatureConsent", consent);
  };
  listLostWork = (repoId: string, options: { deep?: boolean } = {}) => this.call<LostWorkCandidate[]>("listLostWork", { repoId, ...options });
  listPolicies = async (): Promise<Policy[]> => policyItems(await this.call<unknown>("listPolicies"));

  // The desktop's own programs.
  revealRepository = (repoId: string) => this.call("revealRepository", { repoId });
  openRepositoryInTerminal = (repoId: string) => this.call("openRepositoryInTerminal", { repoId });
  openRepositoryInEditor = (repoId: string) => this.call("openRepositoryInEditor", { repoId });
  getRepositoryFileLocation = (repoId: string, path: string) => this.call<{ name: string; absolutePath: string }>("getRepositoryFileLocation", { repoId, rawPath: path });
  openRepositoryFile = (repoId: string, path: string) => this.call("openRepositoryFile", { repoId, rawPath: path });
  revealRepositoryFile = (repoId: string, path: string) => this.call("revealRepositoryFile", { repoId, rawPath: path });
  openRepositoryFileInEditor = (repoId: string, path: string) => this.call("openRepositoryFileInEditor", { repoId, rawPath: path });

  // Provisioning: the job reports only through its events, so they must be arriving.
  cloneRepository = async (request: unknown) => {
    this.requireSubscription("provisioning-progress");
    return this.call<string>("cloneRepository", { request });
  };
  createRepository = (request: unknown) => this.call<Repository>("createRepository", { request });
  discoverRepositories = async (request: unknown) => {
    this.requireSubscription("provisioning-progress");
    return this.call<string>("discoverRepositories", { request });
  };
  cancelProvisioning = (jobId: string) => this.call<boolean>("cancelProvisioning", { jobId });

  // Cloud account.
  getCloudStatus = () => this.call("getCloudStatus");
  deviceName = () => this.call<string>("deviceName");
  startDeviceSignIn = (attemptId: string, deviceName: string) => this.call("startDeviceSignIn", { attemptId, deviceName });
  pollDeviceSignIn = (attemptId: string, deviceCode: string, deviceName: string) => this.call("pollDeviceSignIn", { attemptId, deviceCode, deviceName });
  cancelDeviceSignIn = (attemptId: string) => this.call("cancelDeviceSignIn", { attemptId });
  openDeviceSignInBrowser = () => this.call("openDeviceSignInBrowser");
  signOutOfCloud = () => this.announcingAfter(this.call("signOutOfCloud"));
  getProductAccount = () => this.call<ProductAccount | null>("getProductAccount");
  getAccountOverview = async (): Promise<AccountOverview | null> => (await this.call<AccountOverview | null>("getAccountOverview")) ?? null;
  updateProductAccountProfile = ({ displayName }: { displayName: string }) =>
    this.announcingAfter(this.call("updateProductAccountProfile", { displayName }));

  // Identities.
  getIdentitySnapshot = () => this.call<IdentitySnapshot>("getIdentitySnapshot");
  listIdentityProfiles = async () => (await this.getIdentitySnapshot()).profiles;
  listCredentials = async () => (await this.getIdentitySnapshot()).credentials;
  listSigningIdentities = async () => (await this.getIdentitySnapshot()).signing;
  getGitAuthorIdentity = (repoId: string) => this.call<GitAuthorIdentities>("getGitAuthorIdentity", { repoId });
  setGitAuthorIdentity = (repoId: string, update: GitAuthorIdentityUpdate) => this.call<GitAuthorIdentities>("setGitAuthorIdentity", { repoId, update });
  // With a repository the answer also says how Git reaches each of its remotes.
  getGitAuthenticationDiagnostics = <R extends string | null | undefined>(repoId?: R) =>
    this.call<R extends string ? RepositoryAuthDiagnostics : GitAuthenticationDiagnostics>("getGitAuthenticationDiagnostics", { repoId });

  // Commands the back end does not have: the shell rejects them like any failure.
  getTelemetryQueue = () => this.call("getTelemetryQueue");
  setTelemetryEnabled = (enabled: boolean) => this.call("setTelemetryEnabled", { enabled });
  clearTelemetryQueue = async () => (await this.call<{ cleared: unknown }>("clearTelemetryQueue")).cleared;
  listChangeSets = () => this.call("listChangeSets");
  listAgentSessions = (repoId?: string | null) => this.call("listAgentSessions", { repoId });
  startAgentSession = (request: unknown) => this.call("startAgentSession", { request });

  // Sharing: every command through the cloud wrapper.
  listShareOrganizations = () => this.invokeCloudCommand<ShareOrganizationSummary[]>("listShareOrganizations");
  createShareOrganization = (request: unknown) => this.invokeCloudCommand("createShareOrganization", { request });
  getShareOrganization = (orgId: string) => this.invokeCloudCommand<ShareOrganizationDetail>("getShareOrganization", { orgId });
  listShares = (accountId: string, orgId: string, repoId: string) => this.invokeCloudCommand<ShareListEntry[]>("listShares", { accountId, orgId, repoId });
  getShare = (orgId: string, shareId: string) => this.invokeCloudCommand<ShareDetail>("getShare", { orgId, shareId });
  getShareOperation = (orgId: string, shareId: string, operationId: string) => this.invokeCloudCommand<ShareOperation>("getShareOperation", { orgId, shareId, operationId });
  startShareSourceAuthority = (request: ShareSourceAuthorityRequest) => this.invokeCloudCommand<ShareSourceAuthorityAttempt>("startShareSourceAuthority", { request });
  getShareSourceAuthorityStatus = (orgId: string, attemptId: string) => this.invokeCloudCommand<ShareSourceAuthorityAttempt>("getShareSourceAuthorityStatus", { orgId, attemptId });
  previewShareCreation = (request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareCreation", { request });
  createShare = (request: unknown) => this.invokeCloudCommand<ShareOperation>("createShare", { request });
  previewShareRules = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareRules", { orgId, shareId, request });
  updateShareRules = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("updateShareRules", { orgId, shareId, request });
  previewShareSettings = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareSettings", { orgId, shareId, request });
  updateShareSettings = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("updateShareSettings", { orgId, shareId, request });
  previewShareGrantAdd = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareGrantAdd", { orgId, shareId, request });
  addShareGrant = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("addShareGrant", { orgId, shareId, request });
  previewShareGrantUpdate = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareGrantUpdate", { orgId, shareId, request });
  updateShareGrant = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("updateShareGrant", { orgId, shareId, request });
  previewRevokeShare = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewRevokeShare", { orgId, shareId, request });
  revokeShare = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("revokeShare", { orgId, shareId, request });
  previewDeleteShare = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewDeleteShare", { orgId, shareId, request });
  deleteShare = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("deleteShare", { orgId, shareId, request });
  previewShareSync = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareSync", { orgId, shareId, request });
  shareSyncNow = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("shareSyncNow", { orgId, shareId, request });
  previewShareDeliveryRetry = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareDeliveryRetry", { orgId, shareId, request });
  shareRetryDelivery = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("shareRetryDelivery", { orgId, shareId, request });
  previewShareBranchAdd = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareBranchAdd", { orgId, shareId, request });
  addShareBranch = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("addShareBranch", { orgId, shareId, request });
  previewShareFindingAcknowledgement = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareFindingAcknowledgement", { orgId, shareId, request });
  acknowledgeShareFinding = (orgId: string, shareId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("acknowledgeShareFinding", { orgId, shareId, request });
  previewShareBranchRemove = (orgId: string, shareId: string, branchId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareBranchRemove", { orgId, shareId, branchId, request });
  removeShareBranch = (orgId: string, shareId: string, branchId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("removeShareBranch", { orgId, shareId, branchId, request });
  previewShareInvitationResend = (orgId: string, shareId: string, grantId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareInvitationResend", { orgId, shareId, grantId, request });
  resendShareInvitation = (orgId: string, shareId: string, grantId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("resendShareInvitation", { orgId, shareId, grantId, request });
  previewShareInvitationAcceptance = (request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewShareInvitationAcceptance", { request });
  acceptShareInvitation = (request: unknown) => this.invokeCloudCommand<ShareOperation>("acceptShareInvitation", { request });
  listReceivedShares = () => this.invokeCloudCommand("listReceivedShares");
  previewReceivedShareTokenMint = (grantId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewReceivedShareTokenMint", { grantId, request });
  mintReceivedShareToken = (grantId: string, request: unknown) => this.invokeCloudCommand("mintReceivedShareToken", { grantId, request });
  previewReceivedShareTokenRevoke = (grantId: string, tokenId: string, request: unknown) => this.invokeCloudCommand<ShareMutationPreview>("previewReceivedShareTokenRevoke", { grantId, tokenId, request });
  revokeReceivedShareToken = (grantId: string, tokenId: string, request: unknown) => this.invokeCloudCommand<ShareOperation>("revokeReceivedShareToken", { grantId, tokenId, request });
  shareAuditPage = (orgId: string, shareId: string, cursor?: string | null) => this.invokeCloudCommand<ShareAuditPage>("shareAuditPage", { orgId, shareId, cursor });
  getShareSourceReviewSnapshot = (orgId: string, repoId: string, remoteName: string, sourceBranch: string) => this.invokeCloudCommand<ShareSourceReviewSnapshot>("getShareSourceReviewSnapshot", { orgId, repoId, remoteName, sourceBranch });
  reviewShareSource = (orgId: string, request: ShareSourceReviewRequest) => this.invokeCloudCommand<ShareSourceReviewReceipt>("reviewShareSource", { orgId, request });
  shareTreeChildren = (orgId: string, repoId: string, request: ShareTreeRequest) =>
    this.invokeCloudCommand<ShareTreePage>("shareTreeChildren", { orgId, repoId, request });
  shareTreeSearch = (orgId: string, repoId: string, request: ShareTreeSearchRequest) =>
    this.invokeCloudCommand<ShareTreeSearchResult>("shareTreeSearch", { orgId, repoId, request });
  sharePreviewManifest = (orgId: string, repoId: string, request: ShareManifestRequest) =>
    this.invokeCloudCommand<ShareManifestPreview>("sharePreviewManifest", { orgId, repoId, request });
  cancelShareTreeRequest = (requestId: string) => this.invokeCloudCommand("cancelShareTreeRequest", { requestId });
  cancelShareSourceAuthority = (orgId: string, attemptId: string, requestId: string) =>
    this.invokeCloudCommand<ShareSourceAuthorityAttempt>("cancelShareSourceAuthority", { orgId, attemptId, request: { requestId } });

  // Answered without a command.
  listWorkspaces = async (): Promise<Workspace[]> => {
    const repositories = await this.listRepositories();
    if (repositories.length === 0) return [];
    return [{ id: "ws-local", name: "Local", color: "#EB825F", repositoryIds: repositories.map((r) => r.id),
      isDefault: true, sharedWithTeam: false }];
  };
  listNotifications = async (): Promise<unknown[]> => [];
}
