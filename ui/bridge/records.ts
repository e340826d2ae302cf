// The fields the screens read of the back end's answers. Each record lists what is read, not
// everything the back end writes; optional fields may be absent or null.

export interface RemoteInfo { name: string; lastAccess?: { status: string; message?: string } | null }

export interface Repository {
  id: string;
  displayName: string;
  pathAlias: string;
  type: "standard" | "bare" | "worktree-link" | "nested" | "submodule";
  parentRepositoryId?: string | null;
  workspaceId?: string | null;
  remotes: RemoteInfo[];
  monitoringEnabled: boolean;
  lastActivityAt?: string | null;
}

export interface StatusEntry {
  id: string;
  path: string;
  oldPath?: string | null;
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
  conflictedPaths: string[];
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
  worktrees: { id: string; path: string; branchRef?: string | null; isMain: boolean; locked: boolean; prunableReason?: string | null; dirtyFiles?: number }[];
  submodules: { path: string; branch?: string | null; initialized: boolean; dirty: boolean }[];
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
  limitations?: unknown;
}

export type OperationStatus =
  | "requested" | "preflighted" | "checkpointing" | "ready" | "simulating" | "awaiting-confirmation"
  | "executing" | "validating" | "succeeded" | "partially-succeeded" | "failed" | "rolled-back"
  | "compensated" | "requires-intervention" | "cancelled";

export interface OperationRecord {
  id: string;
  repositoryId: string;
  type: string;
  intent: string;
  status: OperationStatus;
  riskLevel?: string;
  startedAt?: string;
  completedAt?: string | null;
  inputParameters?: Record<string, string>;
  affectedPaths?: string[];
  affectedRefs?: { ref: string; before?: string | null; after?: string | null }[];
  validationResults?: { description: string; passed: boolean }[];
  rollbackPlan?: RollbackPlan | null;
  redactedError?: string | null;
  progress?: { percent: number; phase: string } | null;
}

export interface RestoreRequest {
  repositoryId: string;
  checkpointId?: string;
  capsuleId?: string;
  flightEventId?: string;
  domains: string[];
}

export interface RestoreResult { status: OperationStatus; redactedError?: string | null }

export interface DirectOperationRequest {
  requestId: string;
  repositoryId: string;
  type: string;
  intent: string;
  parameters: Record<string, string>;
}

export interface HealthReport {
  repositoryId?: string;
  status: "healthy" | "attention" | "damaged" | "recovery-required" | "unknown";
  criticalFindings: number;
  recommendedAction?: { label?: string; description?: string; recipeId?: string } | null;
  safeMode: boolean;
  safeModeReason?: string | null;
  capsuleStatus?: { count: number; lastCapsuleAt?: string | null; totalSizeBytes?: number };
  groups?: { id: string; findings: { category: string }[] }[];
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

export interface IdentitySnapshot {
  profiles: { id: string; name: string; isDefault: boolean }[];
  credentials: { id: string; kind: string; label: string; target: string; state: string; lastTestedAt?: string | null }[];
  signing: { id: string; label: string; kind: string; keyIdShort: string; state: string; usedByProfileIds: string[] }[];
}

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
  | "interrupted-operation" | "conflict" | "uncommitted-work" | "health-warning" | "recovery-expiring";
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
