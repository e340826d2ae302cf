// What the home screen shows, decided without React: the repository list and card lines, the
// attention groups, the recent operations and which of them can be undone, and the preload's
// retry plan.
import { BACKGROUND_FETCH_INTENT } from "../../stores/backgroundFetch";
import type { AttentionItem, AttentionSeverity, OperationProgressEvent, OperationRecord, OperationStatus, Repository, RepositoryStatus, Workspace } from "../../bridge/records";

export const RUNNING_STATUSES: ReadonlySet<OperationStatus> = new Set<OperationStatus>([
  "requested", "preflighted", "checkpointing", "ready", "simulating", "awaiting-confirmation", "executing", "validating"]);
export const FINAL_STATUSES: ReadonlySet<OperationStatus> = new Set<OperationStatus>([
  "succeeded", "partially-succeeded", "requires-intervention", "failed", "rolled-back", "compensated", "cancelled"]);

export const RECENT_LIMIT = 8;
export const PRELOAD_GIVE_UP = 3;
export const PRELOAD_RETRY_STEP_MS = 2000;

export type WorkspaceFilter = "all" | string;

const activityTime = (r: Repository) => (r.lastActivityAt ? Date.parse(r.lastActivityAt) || 0 : 0);

// A workspace holds the repositories it lists (the local one lists every catalogued repository,
// whatever id a record names), as its count and its filter say alike.
export const inWorkspace = (workspace: Pick<Workspace, "id" | "repositoryIds">, repository: Repository) =>
  workspace.repositoryIds.includes(repository.id) || repository.workspaceId === workspace.id;

export function listedRepositories(repositories: readonly Repository[], filter: WorkspaceFilter,
  workspaces: readonly Workspace[] = []): Repository[] {
  const chosen = workspaces.find((w) => w.id === filter);
  return repositories
    .filter((r) => filter === "all" || (chosen ? inWorkspace(chosen, r) : r.workspaceId === filter))
    .map((r, at) => ({ r, at }))
    .sort((a, b) => activityTime(b.r) - activityTime(a.r) || a.at - b.at)
    .map(({ r }) => r);
}

// How a card's health is read: not at all while the page holds a current answer; the stored
// report when the page has none (a scan of every catalogued repository would hold the launch);
// through the back end's health read when a change came after the answer held (a merge
// stopped since), which scans when a change it recorded outdates its stored report.
export type HealthRead = "held" | "stored" | "current";

export const homeHealthRead = (loaded: boolean, slot: { stale?: boolean } | undefined): HealthRead =>
  !loaded ? "stored" : slot?.stale ? "current" : "held";

// The repositories whose stored status a change made stale, as one comparable text ("" for none).
export const staleStatusIds = (reads: Readonly<Record<string, { stale?: boolean } | undefined>>) =>
  Object.keys(reads).filter((id) => reads[id]?.stale).sort().join("\n");

// The branch line's parts: the name (or the short detached oid) and the counters.
export interface BranchLine { name: string; detached: boolean; ahead: number; behind: number; diverged: boolean }

export function branchLine(status: RepositoryStatus): BranchLine {
  const upstream = status.upstream;
  const detached = status.head.kind === "detached";
  const ref = status.head.ref ?? "";
  const name = detached ? (status.head.oid ?? status.headOid ?? "").slice(0, 7) : ref.replace(/^refs\/heads\//, "");
  return { name, detached, ahead: upstream?.ahead ?? 0, behind: upstream?.behind ?? 0, diverged: !!upstream?.diverged };
}

export type ChangeBadge = { key: "staged" | "modified" | "untracked" | "conflicted"; count: number };

// Empty for a clean working tree.
export function changeBadges(status: RepositoryStatus): ChangeBadge[] {
  const all: ChangeBadge[] = [
    { key: "staged", count: status.staged.length },
    { key: "modified", count: status.unstaged.length },
    { key: "untracked", count: status.untracked.length },
    { key: "conflicted", count: status.conflicted.length },
  ];
  return all.filter((b) => b.count > 0);
}

export const SEVERITY_ORDER: readonly AttentionSeverity[] = ["urgent", "action", "info"];

export function attentionGroups(items: readonly AttentionItem[]): { severity: AttentionSeverity; items: AttentionItem[] }[] {
  return SEVERITY_ORDER
    .map((severity) => ({ severity, items: items.filter((i) => i.severity === severity)
      .map((item, at) => ({ item, at }))
      .sort((a, b) => (Date.parse(b.item.createdAt) || 0) - (Date.parse(a.item.createdAt) || 0) || a.at - b.at)
      .map(({ item }) => item) }))
    .filter((group) => group.items.length > 0);
}

// The list as read: failed background fetches dropped, newest first.
export function recentOperations(records: readonly OperationRecord[]): OperationRecord[] {
  return records
    .filter((op) => !(op.status === "failed" && op.intent === BACKGROUND_FETCH_INTENT))
    .map((op, at) => ({ op, at }))
    .sort((a, b) => (Date.parse(b.op.startedAt ?? "") || 0) - (Date.parse(a.op.startedAt ?? "") || 0) || a.at - b.at)
    .map(({ op }) => op);
}

// Whether a progress event asks for a fresh read of the list; `seen` gains the event's id when
// it is the first event of an operation the list does not hold.
export function progressNeedsRead(event: OperationProgressEvent, listed: ReadonlySet<string>, seen: Set<string>): boolean {
  if (event.status && FINAL_STATUSES.has(event.status)) return true;
  if (listed.has(event.operationId) || seen.has(event.operationId)) return false;
  seen.add(event.operationId);
  return true;
}

export function withProgress(records: readonly OperationRecord[], event: OperationProgressEvent): OperationRecord[] {
  return records.map((op) => op.id !== event.operationId ? op : {
    ...op, status: event.status ?? op.status, progress: { percent: event.percent ?? 100, phase: event.phase ?? "" } });
}

const RISKY = new Set(["caution", "destructive", "blocked"]);
const UNDOABLE = new Set<OperationStatus>(["succeeded", "partially-succeeded", "rolled-back"]);

export type UndoDecision =
  | { kind: "none" }
  | { kind: "preview"; label: "undo" | "restore"; target: string }
  | { kind: "restore"; label: "undo" | "restore"; checkpointId: string };

const isBranchRef = (ref: string, branch: string) => ref === branch || ref === `refs/heads/${branch}`;

// An undo is offered only where it can change something: the plan names a checkpoint, and some
// reference moved. A risky operation is undone by a hard reset of the checked-out branch to
// where it stood before, so it needs that branch among the moved references; another
// reference's old value would put the branch somewhere it never was.
export function undoDecision(op: OperationRecord, checkedOutBranch: string | null): UndoDecision {
  const checkpointId = op.rollbackPlan?.available ? op.rollbackPlan.checkpointId : null;
  if (!checkpointId || !UNDOABLE.has(op.status) || !op.repositoryId) return { kind: "none" };
  const moved = op.affectedRefs ?? [];
  if (moved.length === 0) return { kind: "none" };
  const label = op.status === "rolled-back" ? "restore" : "undo";
  if (!RISKY.has(op.riskLevel ?? "")) return { kind: "restore", label, checkpointId };
  if (!checkedOutBranch) return { kind: "none" };
  const branch = checkedOutBranch.replace(/^refs\/heads\//, "");
  const before = moved.find((m) => isBranchRef(m.ref, branch) && !!m.before)?.before;
  return before ? { kind: "preview", label, target: before } : { kind: "none" };
}

// The checked-out branch of a status, none on a detached head or before the status is read.
export const checkedOutBranch = (status: RepositoryStatus | undefined): string | null =>
  status && status.head.kind === "branch" && status.head.ref ? status.head.ref : null;

// The wait before the preload tries a repository's read again, or null once it gives up.
export const preloadRetryDelay = (failures: number): number | null =>
  failures >= PRELOAD_GIVE_UP ? null : PRELOAD_RETRY_STEP_MS * failures;

