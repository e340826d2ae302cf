// The fields the screens read of the back end's answers. Each record lists what is read, not
// everything the back end writes; optional fields may be absent or null.

// The answer of "repository_test_remote", also kept on the remote as its last check.
export interface RemoteAccessCheck { remote?: string; reachable: boolean; status: string; message: string; defaultBranch?: string | null }

export interface RemoteInfo {
  name: string;
  urlRedacted?: string;
  protocol?: string;
  isReachable?: boolean;
  defaultBranch?: string | null;
  authState?: string;
  lastAccess?: { reachable?: boolean; status: string; message?: string } | null;
  pushUrlRedacted?: string | null;
}

export interface Repository {
  id: string;
  displayName: string;
  pathAlias: string;
  type: "standard" | "bare" | "worktree-link" | "nested" | "submodule";
  objectFormat?: string;
  refFormat?: string;
  parentRepositoryId?: string | null;
  workspaceId?: string | null;
  remotes: RemoteInfo[];
  monitoringEnabled: boolean;
  lastActivityAt?: string | null;
}

export interface StatusEntry {
  id: string;
  // The byte form once the client has read it (bytePaths.ts); the lossy text is displayPath.
  path: string;
  oldPath?: string | null;
  rawPath?: string;
  rawOldPath?: string;
  displayPath?: string;
  kind: string;
  staged: boolean;
  additions?: number | null;
  deletions?: number | null;
  isBinary?: boolean;
  isLfs?: boolean;
  submoduleRepoId?: string | null;
}

export interface InProgressOperation {
  kind: string;
  step?: { current: number; total: number } | null;
  // Byte forms once the client has read it (bytePaths.ts).
  conflictedPaths: string[];
  rawConflictedPaths?: string[];
  ontoRef?: string | null;
  canContinue?: boolean;
  canSkip?: boolean;
  canAbort?: boolean;
}

export interface RepositoryStatus {
  head: { kind: "branch" | "detached"; ref?: string | null; oid?: string | null };
  headOid?: string | null;
  upstream?: { ref: string; ahead: number; behind: number; diverged: boolean } | null;
  staged: StatusEntry[];
  unstaged: StatusEntry[];
  untracked: StatusEntry[];
  conflicted: StatusEntry[];
  stashes: { index: number; message: string; oid: string; includesUntracked: boolean; baseOid?: string; createdAt?: string }[];
  // Each path the byte form once the client has read it (bytePaths.ts).
  worktrees: { id: string; path: string; rawPath?: string; displayPath?: string; branchRef?: string | null; isMain: boolean; locked: boolean; prunableReason?: string | null; dirtyFiles?: number }[];
  submodules: { path: string; rawPath?: string; displayPath?: string; branch?: string | null; initialized: boolean; dirty: boolean }[];
  inProgress?: InProgressOperation | null;
  indexTreeOid?: string | null;
  diffstatOmitted?: boolean;
  isShallow?: boolean;
  isPartialClone?: boolean;
  sparseCheckout?: boolean;
}

export interface Reference {
  name: string;
  shortName: string;
  type: "local-branch" | "remote-branch" | "tag";
  oid: string;
  upstream?: string | null;
  aheadBehind?: { ahead: number; behind: number } | null;
}

export interface RollbackPlan {
  available: boolean;
  checkpointId?: string | null;
  retentionUntil?: string | null;
  steps?: string[];
  limitations?: string | null;
}

export type OperationStatus =
  | "requested" | "preflighted" | "checkpointing" | "ready" | "simulating" | "awaiting-confirmation"
  | "executing" | "validating" | "succeeded" | "partially-succeeded" | "failed" | "rolled-back"
  | "compensated" | "requires-intervention" | "cancelled";

export interface Precondition { description: string; satisfied: boolean }
export interface RefMovement { ref: string; before?: string | null; after?: string | null }

export type SimulationConfidence = "deterministic" | "high" | "advisory" | "unavailable";

// The planner's statement of one planned operation; `operationId` links it to the journal.
export interface OperationPreview {
  operationId?: string | null;
  intent: string;
  operationType: string;
  riskLevel?: string;
  summary: string;
  preconditions: Precondition[];
  refMovements: RefMovement[];
  commitsUnreachable: { oid: string; subject: string; reachableElsewhere?: boolean }[];
  commitsRewritten: { before: string; after: string; subject: string }[];
  filesOverwritten: string[];
  filesDeleted: string[];
  filesConflicted: string[];
  workingTreeImplication: string;
  remoteImplication?: string | null;
  providerPolicyWarnings?: string[];
  exactCommands: string[];
  checkpointScope: string;
  rollbackPlan: RollbackPlan;
  simulationConfidence?: SimulationConfidence;
  simulationLimitations?: string | null;
  alternatives?: { label: string; description: string; recommended?: boolean | null }[] | null;
  confidence?: string;
}

export interface PlanOperationRequest {
  requestId: string;
  repositoryId: string;
  type: string;
  intent: string;
  parameters: Record<string, string>;
}

export interface ExecuteOperationRequest { operationId: string; confirmedAt: string }

export interface OperationStepRecord {
  sequence: number;
  stepType: string;
  status: "pending" | "started" | "completed" | "skipped" | "failed";
  redactedCommand?: string | null;
  resultSummary?: string | null;
  cancellationBehavior?: string;
}

export interface CommandRecord { argv: string[]; exitCode?: number | null; durationMs?: number | null }

export interface OperationRecord {
  id: string;
  repositoryId: string;
  type: string;
  intent: string;
  status: OperationStatus;
  riskLevel?: string;
  startedAt?: string;
  completedAt?: string | null;
  preconditions?: Precondition[];
  inputParameters?: Record<string, string>;
  affectedPaths?: string[];
  affectedRefs?: RefMovement[];
  checkpointId?: string | null;
  plannedSteps?: OperationStepRecord[];
  executedSteps?: OperationStepRecord[];
  commandRecords?: CommandRecord[];
  validationResults?: { description: string; passed: boolean }[];
  rollbackPlan?: RollbackPlan | null;
  redactedError?: string | null;
  progress?: { percent: number; phase: string } | null;
}

// A "repository-changed" event. `operationId` names the operation whose end it announces,
// so a screen can tell its own operation's change from another's; a change found outside the
// program names none.
export interface RepositoryChangedEvent {
  repositoryId: string;
  reason: "external-change" | "operation-completed" | "watcher";
  operationId?: string;
}

// An "operation-progress" event.
export interface OperationProgressEvent {
  operationId: string;
  status?: OperationStatus;
  percent?: number;
  phase?: string;
  step?: { sequence: number; total: number; label?: string } | null;
}

export interface IntentSummary {
  id: string;
  utterance: string;
  description: string;
  operationType: string;
  riskLevel: string;
  worksOffline: boolean;
  category: string;
}

export interface IntentResolution {
  intentId: string;
  missingParameters: { key: string; prompt: string }[];
  parameters: Record<string, string>;
  preview: OperationPreview;
  plainLanguageExplanation: string;
}

export interface RestoreRequest {
  repositoryId: string;
  checkpointId?: string;
  capsuleId?: string;
  flightEventId?: string;
  domains: string[];
}

// The restore operation's own record; the members a restore's outcome is read from.
export interface RestoreResult { status: OperationStatus; redactedError?: string | null; type?: string; inputParameters?: Record<string, string> }

export interface DirectOperationRequest {
  requestId: string;
  repositoryId: string;
  type: string;
  intent: string;
  parameters: Record<string, string>;
}

export type HealthStatus = "healthy" | "attention" | "damaged" | "recovery-required" | "unknown";
export type FindingSeverity = "info" | "warning" | "error" | "critical";
export type FindingStatus = "open" | "repairing" | "resolved" | "dismissed" | "escalated";
export type RecoverySource = "local-data" | "remote" | "sibling-clone" | "capsule" | "advanced-manual" | "unrecoverable";

export interface RecoverySourceInfo { source: RecoverySource; available: boolean; note?: string | null }

export interface EvidenceItem { id: string; label: string; value: string; rawAvailable: boolean }

export interface DoctorFinding {
  id: string;
  repositoryId?: string;
  scanId?: string;
  category: string;
  severity: FindingSeverity;
  confidence: string;
  title: string;
  summary: string;
  evidence: EvidenceItem[];
  likelyRootCause: string;
  impact: string;
  atRiskData: string[];
  recoverySources: RecoverySourceInfo[];
  supportedRepairRecipeIds: string[];
  manualAlternatives: string[];
  falsePositiveNotes?: string | null;
  status: FindingStatus;
}

export interface FindingGroup {
  id: string;
  rootCause: string;
  severity: FindingSeverity;
  findings: DoctorFinding[];
  recommendedRecipeId?: string | null;
}

export interface HealthReport {
  repositoryId?: string;
  status: HealthStatus;
  confidence: string;
  lastScanAt: string;
  criticalFindings: number;
  recommendedAction?: { label: string; description: string; recipeId?: string | null } | null;
  safeMode: boolean;
  safeModeReason?: string | null;
  capsuleStatus: { count: number; lastCapsuleAt?: string | null; totalSizeBytes: number };
  groups: FindingGroup[];
  atRiskWork: string[];
  recoverySources: RecoverySourceInfo[];
}

// A repair recipe as evaluated against one repository.
export interface RepairRecipe {
  id: string;
  version: string;
  title: string;
  summary: string;
  applicableCategories?: string[];
  requiredConfidence: string;
  preconditions: Precondition[];
  requiredRecoverySources: RecoverySource[];
  checkpointPolicy: "light" | "standard" | "full";
  simulationStrategy: SimulationConfidence;
  steps: OperationStepRecord[];
  postconditions: { description: string }[];
  rollbackSteps: string[];
  knownLimitations: string[];
}

export type RepairOutcome = "verified-healthy" | "partial" | "failed" | "rolled-back" | "in-progress";

export type RepairRun = RepairRunResult;

export interface RepairRunResult {
  id: string;
  findingGroupId: string;
  recipeId: string;
  recipeVersion?: string;
  operationId: string;
  result: RepairOutcome;
  startedAt?: string;
  completedAt?: string | null;
  remainingFindingIds: string[];
  // A restore of the checkpoint the repair took, after it: the repository no longer has the repair.
  undone?: { checkpointId: string; at: string; withConflicts: boolean } | null;
}

export interface Capsule {
  id: string;
  type: string;
  label: string;
  createdBy?: string;
  createdAt: string;
  sizeBytes?: number;
  domains?: string[];
  headRef?: string | null;
  integrity?: string;
  pinned: boolean;
  retentionExpiresAt?: string | null;
  checksum?: string;
}

export interface CredentialRecord { id: string; kind: string; label: string; target: string; state: string; lastTestedAt?: string | null }
export interface SigningIdentityRecord { id: string; label: string; kind: string; keyIdShort: string; state: string; usedByProfileIds: string[] }

export interface IdentitySnapshot {
  profiles: { id: string; name: string; isDefault: boolean }[];
  credentials: CredentialRecord[];
  signing: SigningIdentityRecord[];
}

// One element of "lostwork_list": already ranked, its order is the rank.
export interface LostWorkCandidate {
  id: string;
  repositoryId?: string;
  oid: string;
  subject: string;
  author: string;
  committedAt: string;
  lostAt: string;
  sources: string[];
  rankReasons: string[];
  changedFiles: number;
  additions: number;
  deletions: number;
  reachableFrom: string[];
  completenessNote?: string | null;
  // What Git could not check (whether a branch or a tag holds it, or whether the object is
  // still stored) and Git's error; absent when both were checked.
  unverified?: string | null;
}

export interface MaintenanceTask {
  id: string;
  title: string;
  description: string;
  estimatedSavingBytes?: number | null;
  estimatedDurationSec?: number | null;
  requiresHealthyRepo: boolean;
  destructivePotential: boolean;
  requiresCheckpoint: boolean;
}

// "doctor_export" answers where the report was written; the support bundle also what it holds.
export interface DoctorExport { path: string; preview?: string }
export interface SupportBundle { path: string; files: string[]; redactions: number }

export interface Policy {
  id: string;
  name: string;
  description: string;
  effect: string;
  satisfied: boolean;
  source: string;
}

export interface Workspace {
  id: string;
  name: string;
  color: string;
  repositoryIds: string[];
  isDefault: boolean;
  sharedWithTeam: boolean;
}

export type AttentionKind =
  | "interrupted-operation" | "conflict" | "uncommitted-work" | "health-warning" | "recovery-expiring"
  // A read of the repository failed; the item's description is the failure's text.
  | "read-failed";
export type AttentionSeverity = "urgent" | "action" | "info";

export interface AttentionItem {
  id: string;
  kind: AttentionKind;
  repositoryId: string;
  title: string;
  description: string;
  severity: AttentionSeverity;
  actionLabel: string;
  createdAt: string;
}

export type FolderPick =
  | { kind: "picked"; path: string }
  | { kind: "cancelled" }
  | { kind: "failed"; reason: string };

// References as a commit row carries them.
export interface CommitRef {
  name: string;
  shortName: string;
  type: "local-branch" | "remote-branch" | "tag";
  oid?: string;
  upstream?: string | null;
  aheadBehind?: { ahead: number; behind: number } | null;
  checkedOutWorktreeId?: string | null;
}

export interface Person { name: string; email: string; avatarColor?: string }

export interface LaneEdge { fromLane: number; toLane: number; fromRow: number; toRow: number; kind: string }

export interface CommitNode {
  oid: string;
  shortOid: string;
  subject: string;
  body?: string;
  author?: Person;
  committer?: Person;
  authoredAt?: string;
  committedAt?: string;
  parents: string[];
  refs: CommitRef[];
  signature?: "signed-valid" | "signed-invalid" | "unknown" | "unsigned";
  agentSessionId?: string | null;
  lane?: number;
  laneEdges?: LaneEdge[];
}

// One page of a pinned history; `nextOffset` is absent on the last page.
export interface HistorySnapshotPage {
  snapshotId: string;
  commits: CommitNode[];
  offset: number;
  totalCommits: number;
  nextOffset?: number | null;
}

// A file a commit or a range changed (additions and deletions 0 when unknown).
export interface ChangedFile {
  path: string;
  oldPath?: string;
  rawPath?: string;
  rawOldPath?: string;
  displayPath?: string;
  additions: number;
  deletions: number;
  isBinary?: boolean;
  language?: string;
  // The kind Git reported; older answers have none.
  changeKind?: "added" | "modified" | "deleted" | "renamed" | "copied" | "type-change";
}

// Two commits compared from their merge base to the head.
// One commit the history search found in the repository's commit index: its id, author, subject,
// first body line and author date (ISO 8601 with the author's offset).
export interface IndexedCommit {
  oid: string;
  authorName: string;
  authorEmail: string;
  subject: string;
  message: string;
  date: string;
}

export interface CompareSummary {
  baseRef: string;
  headRef: string;
  baseOid: string;
  headOid: string;
  mergeBaseOid?: string;
  commits: CommitNode[];
  commitCount: number;
  commitsTruncated: boolean;
  changedFiles: ChangedFile[];
  additions: number;
  deletions: number;
}

export interface ReflogEntry {
  oid: string;
  selector: string;
  action: string;
  message: string;
  occurredAt: string;
}

export interface LfsStatus {
  enabled: boolean;
  trackedPatterns: string[];
  objectCount: number;
  missingLocal: number;
  missingRemote: number;
  locks: { path: string; owner: string }[];
}

export interface FlightEvent {
  id: string;
  type: string;
  title: string;
  detail?: string | null;
  timestamp: string;
  initiator?: string;
  attributionConfidence?: string;
  attributedCommand?: string | null;
  refMovements?: { ref: string; before?: string | null; after?: string | null }[];
  restorableDomains?: string[];
  checkpointId?: string | null;
  outcome?: string | null;
  operationType?: string | null;
  beforeStateHash?: string | null;
  afterStateHash?: string | null;
}

export interface FlightRecorderState {
  repositoryId: string;
  recording: boolean;
  watching: boolean;
  watcherStarting?: boolean;
  watcherError?: string | null;
  eventCount: number;
  lastEventAt?: string | null;
}

export interface GitRuntimeChoice {
  path?: string;
  version: string;
  source?: "bundled" | "system";
  verified?: boolean;
}

export interface EnvironmentReport {
  gitRuntimes?: { path: string; version: string; managed: boolean; recommended: boolean }[];
  sshAgentRunning?: boolean;
  credentialHelpers?: string[];
  // Why Git could not be asked; the list beside it then says nothing.
  credentialHelpersError?: string;
  editors?: { id: string; name: string; available: boolean }[];
  lfsAvailable?: boolean;
  // Why Git LFS could not be asked; `lfsAvailable` then says nothing.
  lfsError?: string;
  signingTools?: string[];
  selectedGitRuntime?: GitRuntimeChoice | null;
  gitRuntimeProblem?: { kind: string; detail?: string; remedy?: string; commandLineToolsReachFloor?: boolean } | null;
}

export interface ProviderCapabilities {
  repositoryDiscovery?: boolean;
  pullRequests?: boolean;
  mergeRequests?: boolean;
  reviews?: boolean;
  comments?: boolean;
  checks?: boolean;
  pipelines?: boolean;
  write?: boolean;
}

export interface ProviderConnection {
  id: string;
  kind: string;
  displayName?: string;
  login?: string;
  origin?: string;
  // "browser-oauth" or "personal-access-token".
  authMethod?: string;
  // Present for a connection held through a GitHub App installation.
  appInstallation?: { repositorySelection: "all" | "selected"; suspendedAt?: string | null } | null;
  scopes?: string[];
  state: string;
  expiresAt?: string | null;
  refreshExpiresAt?: string | null;
  lastTestedAt?: string | null;
  organizations?: string[];
  capabilities?: ProviderCapabilities;
  // Where its credential is kept: "local-keychain", "gateway" or "local-keychain-with-gateway".
  credentialLocation?: string;
}

// "provider_connection_test": the state it found and the connection as it now stands.
export interface ProviderConnectionTest { status: string; connection: ProviderConnection; checkedAt?: string; message?: string | null }

// "provider_connect_token".
export interface ProviderTokenConnectRequest { kind: string; baseUrl?: string; token: string; replacingConnectionId?: string }

// "provider_browser_connect_start" and "provider_app_install_start".
export interface ProviderBrowserFlow { stateId: string; expiresAt: string; kind?: string }
// "provider_browser_connect_poll": a final status other than "connected" may carry why.
export interface ProviderBrowserPoll {
  status: string;
  error?: { summary?: string; recommendedAction?: string } | null;
  connection?: ProviderConnection | null;
}

// One repository a connection may read, as "provider_repositories_discover" lists it.
export interface ProviderRepository {
  providerRepositoryId: string;
  namespace: string;
  name: string;
  fullName: string;
  webUrl: string;
  sshUrl?: string | null;
  httpsUrl?: string | null;
  defaultBranch?: string | null;
  isPrivate: boolean;
}
export interface ProviderRepositoryPage { repositories: ProviderRepository[]; nextCursor?: string | null }

export interface ProviderRepositoryLinkRequest {
  repositoryId: string;
  remoteName: string;
  connectionId: string;
  providerRepositoryId: string;
  namespace: string;
  name: string;
  webUrl?: string;
}

export interface ProviderLink {
  remoteName: string;
  namespace?: string;
  name?: string;
  repositoryId?: string;
  connectionId?: string;
  providerRepositoryId?: string;
  webUrl?: string | null;
  linkedAt?: string;
}

export type CheckRunState = "success" | "failure" | "pending" | "cancelled" | "neutral" | "skipped";

export interface CheckRun { id: string; name: string; state: CheckRunState | (string & {}); durationSec?: number | null; url?: string | null }

export type ReviewDecision = "approved" | "changes-requested" | "review-required" | "none";

export interface PrReviewer { person: Person; state: ReviewDecision | (string & {}) }

export interface PullRequest {
  id: string;
  number: number;
  title: string;
  // "open", "draft", "merged" or "closed".
  state: string;
  isDraft?: boolean;
  provider?: string;
  author?: Person;
  createdAt?: string;
  updatedAt?: string;
  baseRef?: string;
  headRef?: string;
  url?: string;
  checks?: CheckRun[];
  reviewers?: PrReviewer[];
  reviewDecision?: ReviewDecision | (string & {});
  // "mergeable", "conflicting", "blocked", "checking" or another value.
  mergeable?: string;
  labels?: string[];
  unreadActivity?: boolean;
  commitsCount?: number;
  additions?: number;
  deletions?: number;
  changedFiles?: number;
  commentCount?: number;
  detailsPartial?: boolean;
}

// One comment or review of a pull request, as "provider_pr_comments" lists them.
export interface PrComment {
  id: string;
  author: Person;
  createdAt: string;
  body: string;
  // "review" for a review submission.
  kind?: string | null;
  reviewState?: string | null;
  isSuggestion?: boolean;
  isResolved?: boolean | null;
  path?: string | null;
  line?: number | null;
}

export interface PrCommentsPage { comments: PrComment[]; partial: boolean; warnings: ProviderWarning[] }

export interface ProviderWarning { code?: string; summary: string; recommendedAction?: string }

export interface PullRequestList {
  pullRequests: PullRequest[];
  freshness?: string;
  cachedAt?: string | null;
  partial?: boolean;
  warnings?: ProviderWarning[];
}

export interface ProductAccount {
  id: string;
  displayName?: string | null;
  email?: string | null;
  state: string;
}

export interface AccountOverview {
  account: { id: string };
  fetchedAt?: string;
  unavailable?: { section: string }[];
  organizations?: { id: string; name: string; slug?: string; role?: string }[];
}

// A commit as the details panel reads it: the row's fields, its children and changed files.
export interface CommitDetail extends CommitNode {
  changedFiles: ChangedFile[];
  diffstatOmitted?: boolean;
  children: string[];
  notes?: string;
  providerUrl?: string;
  pullRequestNumber?: number;
}

export type DiffLineKind = "context" | "add" | "del" | "hunk-header" | "meta";

export interface DiffLine {
  kind: DiffLineKind;
  content: string;
  oldLineNo?: number;
  newLineNo?: number;
  movedBlockId?: number;
}

export interface DiffHunk {
  id: string;
  header: string;
  oldStart?: number;
  oldLines?: number;
  newStart?: number;
  newLines?: number;
  staged?: boolean;
  lines: DiffLine[];
}

// One file's diff: `hunks` with the default options, `displayHunks` with the requested ones,
// `fullHunks` the whole file as hunks where the back end offers it.
export interface FileDiff {
  path: string;
  oldPath?: string;
  rawPath?: string;
  rawOldPath?: string;
  displayPath?: string;
  kind?: string;
  // Each side's mode as Git prints it, and for a type change each side's type.
  oldMode?: string;
  newMode?: string;
  oldType?: "file" | "executable" | "symlink" | "submodule";
  newType?: "file" | "executable" | "symlink" | "submodule";
  similarity?: number;
  hunks: DiffHunk[];
  fullHunks?: DiffHunk[];
  displayHunks?: DiffHunk[];
  stateToken: string;
  isBinary: boolean;
  isImage: boolean;
  tooLarge?: boolean;
  language?: string;
}

export type DiffWhitespace = "show" | "ignore-space-change" | "ignore-all";
export interface DiffDisplayOptions { whitespace: DiffWhitespace; contextLines: number }

export interface BlameLine {
  lineNo: number;
  oid?: string | null;
  shortOid?: string | null;
  author?: string | null;
  summary?: string | null;
  content: string;
  uncommitted?: boolean;
}

// The assistant's explanation of one commit; list elements that are not text are shown as JSON.
export interface CommitExplanation {
  result: {
    observed?: unknown[];
    inference?: unknown[];
    recommendation?: unknown[];
    risk?: unknown[];
    unknowns?: unknown[];
  };
}

export interface AiFeatureConsent { feature: string; provider?: string; dataClass?: string; enabled: boolean; requiresPreview?: boolean }

// Bringing repositories in: the requests of the clone, create and discovery jobs and the
// "provisioning-progress" event they report through.
export interface CloneJobRequest {
  url: string;
  parentDirectory: string;
  directoryName?: string;
  depth?: number;
  partial?: boolean;
  sparse?: boolean;
  submodules?: boolean;
  sparsePaths?: string[];
  lfs?: boolean;
}

export interface CreateJobRequest {
  parentDirectory: string;
  name: string;
  initialBranch: string;
  initialCommit: boolean;
  readme: boolean;
  gitignore?: string;
  license?: string;
  copyrightHolder?: string;
}

export interface DiscoverJobRequest { root: string }

export interface DiscoveredRepository { path: string; name: string; isBare: boolean; alreadyAdded: boolean }

export type ProvisioningKind = "clone" | "discover";
export type ProvisioningState = "running" | "succeeded" | "failed" | "cancelled";

export interface ProvisioningProgress {
  jobId: string;
  kind: ProvisioningKind;
  state: ProvisioningState;
  phase?: string;
  percent?: number;
  message?: string;
  found?: DiscoveredRepository[];
  error?: { code?: string; summary?: string; whatHappened?: string; recommendedAction?: string; details?: Record<string, unknown> };
  repository?: Repository;
}

// The settings rows "settings_get" answers: groups of entries, each with where its value comes from.
export interface SettingEntryRecord { key: string; value: string; source: string; lockedByPolicy: boolean }
export interface SettingsGroupRecord { id: string; titleKey: string; entries: SettingEntryRecord[] }
export interface SettingsWriteEntry { groupId: string; key: string; value: string | null }

// How Git authenticates on this machine, read without a repository; unknown words stay as sent.
export interface GitAuthenticationDiagnostics {
  ssh: {
    socket: string;
    availability: string;
    identities: number | "unknown";
    sshCommand: string;
    sshVariant: string;
    sshConfig: string;
    gitSshEnvironment: string;
  };
  https: {
    helpers: { name: string; scopes: string[]; occurrences: number }[];
    hostSpecificRules: number;
    useHttpPath: string;
  };
}

// The commit author of a repository ("git_author_identity_get" and "_set"): either part may be unset.
export type GitAuthorScope = "repository" | "global";
export interface GitAuthorIdentity { name?: string | null; email?: string | null }
export interface GitAuthorIdentities { repository: GitAuthorIdentity; global: GitAuthorIdentity; effective: GitAuthorIdentity }
export interface GitAuthorIdentityUpdate { scope: GitAuthorScope; name: string; email: string }

// How Git authenticates to each remote of one repository ("git_authentication_diagnostics" with a repository).
export interface RemoteAuthDiagnostics {
  remote: string;
  protocol: string;
  urlRedacted: string;
  effectiveHelper?: string | null;
  helperStatus?: "configured" | "not-configured" | "blocked" | "unknown" | (string & {});
}
export interface RepositoryAuthDiagnostics extends GitAuthenticationDiagnostics { repositoryId?: string; remotes: RemoteAuthDiagnostics[] }

export interface AiProviderEntry { kind: string; configured: boolean }

// Sharing: the local reads of a commit under draft rules ("share_tree_children",
// "share_tree_search", "share_preview_manifest"), as the back end writes them.
export type ShareRuleKind = "include" | "exclude";
// Keys in this order in every request that carries rules.
export interface ShareRule { path: string; kind: ShareRuleKind; isDir: boolean }
export type SharePathProblem = "invalid-utf8" | "control-character" | "portable-name-collision" | "windows-incompatible-name"
  | "protected-git-alias";
export type ShareTreeEntryKind = "file" | "dir" | "symlink" | "gitlink";
export type ShareRuleState = "not-shared" | "shared-explicit" | "shared-inherited" | "partial" | "excluded";
export interface ShareTreeEntry {
  entryId: string;
  // Null exactly when the name cannot be written as a path ("unprojectable").
  path: string | null;
  displayName: string;
  pathEncoding: "utf8" | "unprojectable";
  selectable: boolean;
  selectionDisabledReason: SharePathProblem | null;
  kind: ShareTreeEntryKind;
  state: ShareRuleState;
  childCount: number | null;
}
export interface ShareTreePage { entries: ShareTreeEntry[]; nextCursor: string | null; treeOid: string }
export interface ShareTreeSearchResult { entries: ShareTreeEntry[]; truncated: boolean; limit: number; treeOid: string }
export interface ShareTreeRequest {
  sourceOid: string; dir: string | null; cursor: string | null; limit: number | null; requestId: string; rules: ShareRule[];
}
export interface ShareTreeSearchRequest { sourceOid: string; query: string; limit: number | null; rules: ShareRule[] }
export interface ShareManifestRequest { sourceOid: string; rules: ShareRule[]; sampleLimit: number | null }
export interface ShareBlockingPath { entryId: string; displayName: string; reason: SharePathProblem }
export type ShareFindingCategory = "known-secret" | "high-entropy" | "unscannable" | "policy-control-path";
export interface ShareScanFinding {
  path: string;
  category: ShareFindingCategory;
  scannerRule: string;
  subjectDigest: string;
  disposition: "blocking" | "advisory";
  acknowledgeable: boolean;
}
export interface ShareManifestPreview {
  sourceOid: string;
  treeOid: string;
  canonicalDigest: string;
  fileCount: number;
  // Null when not measured.
  totalBytesApprox: number | null;
  sampledPaths: string[];
  // The sample (or another list) does not hold every path.
  truncated: boolean;
  includedSymlinks: string[];
  excludedGitlinks: string[];
  blockingPaths: ShareBlockingPath[];
  findingsDigest: string;
  scanFindings: ShareScanFinding[];
}
// "share_source_review_snapshot": the remote-tracking tip a share is reviewed at.
export interface ShareSourceReviewSnapshot { remoteName: string; sourceBranch: string; sourceOid: string; treeOid: string; fetchedAt: string }
export type ShareCreateMode = "read-only" | "pr-bridge";
export type ShareRecipientPushTarget = "pull-request" | "direct";

// Sharing: organisations, shares and the changes made to them, as the back end writes them.
export interface ShareOrganizationSummary { id: string; name: string; slug: string; role: "owner" | "admin" | "member" | (string & {}) }
export interface ShareOrganizationMember { userId: string; email: string; displayName: string | null; role: string }
export interface ShareOrganizationDetail extends ShareOrganizationSummary { members: ShareOrganizationMember[] }

export type ShareStatus = "creating" | "active" | "paused" | "quarantined" | "failed" | "deleting" | "revoked";
export type ShareSyncState = "idle" | "syncing" | "behind" | "error" | "quarantined";
export interface ShareSyncStatus {
  state: ShareSyncState | (string & {});
  // A reason code of the service.
  detail: string | null;
  lastSyncedAt: string | null;
  lastCheckedAt?: string | null;
  behindBy?: number | null;
  pausedReason?: string | null;
}
export interface ShareAuthorizationPropagation {
  state: "current" | "pending" | "failed" | (string & {});
  requiredGeneration: number;
  // The generation the serving side has installed.
  nativeGeneration: number;
  errorCode?: string | null;
}
export interface ShareBranch {
  id: string;
  name: string;
  sourceBranch: string;
  state: "adding" | "active" | "removing" | (string & {});
  primary: boolean;
  activatedAt: string | null;
  sync: ShareSyncStatus;
}
export interface Share {
  id: string;
  orgId: string;
  name: string;
  // The share's address, part of its clone URL.
  slug: string;
  status: ShareStatus | (string & {});
  // "retired" on a revoked share that was retired.
  statusDetail: string | null;
  mode: ShareCreateMode | (string & {});
  recipientPushTarget?: ShareRecipientPushTarget | null;
  // "refs/heads/…".
  sourceBranch: string;
  providerRepositoryId: string;
  cloneUrl: string;
  createdAt: string;
  updatedAt: string;
  sync: ShareSyncStatus;
  counts: { rules: number; grants: number };
  authorizationPropagation: ShareAuthorizationPropagation;
  activeRulesGeneration: number;
  latestRulesGeneration: number;
  branches: ShareBranch[];
}
export type ShareOpaqueControl = "revoke" | "rebind-authority";
// A share the signed-in user may no longer view in full.
export interface OpaqueShare {
  id: string;
  status: ShareStatus | (string & {});
  mode: ShareCreateMode | (string & {});
  createdAt: string;
  authorizationPropagation: ShareAuthorizationPropagation;
  availableControls: (ShareOpaqueControl | (string & {}))[];
}
export type ShareListEntry = { kind: "full"; share: Share } | { kind: "opaque"; share: OpaqueShare };

export interface ShareGrant {
  id: string;
  status: "invited" | "active" | "paused" | "revoked" | "expired" | (string & {});
  role: "read" | "write";
  recipient: { email: string; displayName: string | null };
  expiresAt: string | null;
  lastAccessAt: string | null;
  tokens: ShareGrantToken[];
}
// A token a recipient made for Git access; its secret is never part of it. Live while not revoked.
export interface ShareGrantToken { id: string; label: string; createdAt: string; lastUsedAt: string | null; expiresAt: string | null; revokedAt: string | null }
export interface ShareBlockedFinding { id: string; kind: string; path: string; createdAt: string; sourceOid: string | null; rulePath: string | null }
// A recipient's pushed branch and what became of it.
export interface ShareContribution {
  grantId: string;
  // "refs/heads/…".
  branch: string;
  state: "pr-open" | "merged" | "closed" | "integration-failed" | "no-change" | "scope-reset-required" | "access-revoked" | (string & {});
  reasonCode: string | null;
  updatedAt: string;
  providerPrUrl: string | null;
}
export interface ShareIntegration {
  branches: ShareContribution[];
  // Only the most recent contributions are listed.
  truncated: boolean;
}
export interface ShareFinding {
  id: string;
  category: ShareFindingCategory | (string & {});
  state: "open" | "acknowledged" | "excluded" | "resolved" | "superseded" | (string & {});
  disposition: "blocking" | "advisory" | (string & {});
  acknowledgeable: boolean;
  // Null once the service no longer retains it.
  path: string | null;
  observedAt: string;
  subjectDigest: string;
}
export interface ShareDetail extends Share {
  rules: ShareRule[];
  grants: ShareGrant[];
  integration: ShareIntegration | null;
  findings: ShareFinding[];
  blockedFindings: ShareBlockedFinding[];
}
// "share_audit_page": one page of a share's lifecycle audit.
export interface ShareAuditEntry { id: string; createdAt: string; operationType: string; result: string; userId: string | null }
export interface ShareAuditPage { entries: ShareAuditEntry[]; nextCursor: string | null }

export type ShareOperationKind = "create" | "rules" | "settings" | "grant" | "revoke" | "rebase" | "sync" | "authorization-retry"
  | "branch-retry" | "invite-resend" | "finding-acknowledge" | "delete" | "branch-add" | "branch-remove";
export type ShareOperationState = "pending" | "running" | "succeeded" | "failed" | "compensating" | "compensated";
export type ShareMutationRisk = "safe" | "caution" | "destructive";
// What the service prepared for one change; its `id` comes back as `mutationPreviewId`.
export interface ShareMutationPreview {
  id: string;
  orgId: string;
  shareId: string | null;
  action: ShareOperationKind | (string & {});
  risk: ShareMutationRisk | (string & {});
  requestDigest: string;
  impactDigest: string;
  expectedSourceOid: string | null;
  expectedRulesGeneration: number | null;
  expectedPolicyGeneration: number | null;
  expectedAuthorizationGeneration: number | null;
  expectedBackendGeneration: number | null;
  expectedSourceAuthorityGeneration: number | null;
  subjectDigest: string | null;
  issuedAt: string;
  expiresAt: string;
}
// A change running in the service.
export interface ShareOperation {
  id: string;
  orgId: string;
  shareId?: string | null;
  kind: ShareOperationKind | (string & {});
  state: ShareOperationState | (string & {});
  resultCode?: string | null;
  errorCode?: string | null;
  createdAt: string;
  updatedAt: string;
  completedAt?: string | null;
}

export interface ShareSourceAuthorityRequest {
  accountId: string;
  orgId: string;
  repositoryId: string;
  providerConnectionId: string;
  providerRepositoryId: string;
  instanceOrigin: string;
  repositoryLinkEvidenceDigest: string;
  mode: ShareCreateMode;
  requestId: string;
}
export interface ShareSourceAuthorityAttempt {
  attemptId: string;
  orgId: string;
  provider: "github" | "gitlab";
  instanceOrigin: string;
  providerRepositoryId: string;
  // "pending" until the provider confirmed.
  state: "pending" | "completed" | "cancelled" | "failed" | "expired" | "consumed" | (string & {});
  usable: boolean;
  createdAt: string;
  expiresAt: string;
  completedAt: string | null;
}
export interface ShareSourceReviewRequest extends ShareSourceReviewSnapshot {
  requestId: string;
  sourceAuthorityEvidenceId: string;
  providerRepositoryId: string;
  instanceOrigin: string;
  mode: ShareCreateMode;
  draftNonce: string;
  localFetchOperationId: string;
  fetchStartedAt: string;
  fetchCompletedAt: string;
}
export interface ShareSourceReviewReceipt {
  id: string;
  orgId: string;
  provider: "github" | "gitlab";
  instanceOrigin: string;
  providerRepositoryId: string;
  providerResolvedAt: string;
  expiresAt: string;
  remoteName: string;
  sourceBranch: string;
  sourceOid: string;
  treeOid: string;
  fetchedAt: string;
}

// A notification as the core sends it with the "notification" event.
export type NotificationKind =
  | "operation-in-progress" | "operation-failed" | "conflict-requires-input" | "agent-requires-input"
  | "provider-auth-expired" | "pr-ci-state-changed" | "repo-health-changed" | "update-available"
  | "recovery-retention-expiring";
export const NOTIFICATION_KINDS: readonly NotificationKind[] = [
  "operation-in-progress", "operation-failed", "conflict-requires-input", "agent-requires-input", "provider-auth-expired",
  "pr-ci-state-changed", "repo-health-changed", "update-available", "recovery-retention-expiring",
];
export interface NotificationAction { label: string; command: string }
export interface AppNotification {
  id: string;
  kind: NotificationKind;
  title: string;
  body: string;
  createdAt: string;
  read: boolean;
  repositoryId?: string;
  action?: NotificationAction;
}
