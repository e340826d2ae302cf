// How much confirmation a plan needs, and the texts the action bar's question is made of. Pure:
// the preview dialog, the activity centre and the palette read it.
import type { OperationPreview, OperationRecord, OperationStatus } from "../../bridge/records";
import type { ActionBarTone } from "../../kit/elements/actionBarStore";
import type { RiskLevel } from "../../kit/elements/Badge";
import type { Translate } from "../../text";

export const OPERATION_TYPES = [
  "commit", "amend", "stage", "unstage", "discard", "checkout", "switch-branch", "branch-checkout-remote", "branch-create",
  "branch-delete", "branch-rename", "branch-set-upstream", "branch-unset-upstream", "lost-work-recover", "tag-create",
  "tag-delete", "fetch", "pull", "push", "force-push", "remote-add", "remote-rename", "remote-set-url", "remote-remove",
  "remote-prune", "remote-branch-delete", "merge", "rebase", "interactive-rebase", "cherry-pick", "revert",
  "operation-continue", "operation-skip", "operation-abort", "reset", "restore", "clean", "stash-create", "stash-apply",
  "stash-branch", "stash-drop", "stash-clear", "worktree-create", "worktree-remove", "worktree-lock", "worktree-unlock",
  "worktree-prune", "submodule-update", "lfs-fetch", "capsule-create", "capsule-restore", "repair", "maintenance",
  "agent-session", "change-set-sync", "clone", "init",
] as const;

export const RISK_ORDER: Readonly<Record<RiskLevel, number>> = {
  informational: 0, safe: 1, caution: 2, destructive: 3, blocked: 4,
};

export function riskLevelOf(value: string | undefined | null): RiskLevel | null {
  return value && Object.prototype.hasOwnProperty.call(RISK_ORDER, value) ? (value as RiskLevel) : null;
}

const ceilings = (table: Partial<Record<RiskLevel, readonly string[]>>) => {
  const out = new Map<string, RiskLevel>();
  for (const [level, types] of Object.entries(table)) for (const type of types ?? []) out.set(type, level as RiskLevel);
  return out;
};

export const AUTO_RUN_CEILING = ceilings({
  safe: ["stash-create", "stage", "unstage", "branch-create", "tag-create", "branch-rename", "branch-set-upstream",
    "branch-unset-upstream", "worktree-lock", "worktree-unlock", "amend"],
  caution: ["checkout", "switch-branch", "branch-checkout-remote", "stash-apply"],
});

export const QUICK_CONFIRM_CEILING = ceilings({
  destructive: ["branch-delete", "tag-delete", "stash-drop", "stash-clear", "discard", "clean", "restore", "worktree-remove"],
  caution: ["stash-branch", "worktree-create", "worktree-prune", "revert", "cherry-pick", "merge", "pull", "push", "fetch",
    "lfs-fetch", "submodule-update", "remote-add", "remote-rename", "remote-set-url", "remote-prune", "remote-remove",
    "lost-work-recover", "operation-continue"],
  safe: ["capsule-create"],
});

export const DANGER_SET: ReadonlySet<string> = new Set(["branch-delete", "tag-delete", "stash-drop", "stash-clear", "discard",
  "clean", "worktree-remove", "remote-remove"]);

export type Decision = "run" | "quick-confirm" | "review";

const atOrBelow = (risk: RiskLevel, ceiling: RiskLevel | undefined) => !!ceiling && RISK_ORDER[risk] <= RISK_ORDER[ceiling];

export const losesFiles = (plan: OperationPreview) =>
  plan.filesOverwritten.length + plan.filesDeleted.length + plan.filesConflicted.length > 0;

// Unknown or blocked risk and an unmet precondition always go to review. A plan that would lose
// files never runs unasked: it is at least asked in the action bar.
export function decide(plan: OperationPreview): Decision {
  const risk = riskLevelOf(plan.riskLevel);
  if (!risk || risk === "blocked" || plan.preconditions.some((p) => !p.satisfied)) return "review";
  const type = plan.operationType;
  if (atOrBelow(risk, AUTO_RUN_CEILING.get(type))) return losesFiles(plan) ? "quick-confirm" : "run";
  if (atOrBelow(risk, QUICK_CONFIRM_CEILING.get(type))) return "quick-confirm";
  return "review";
}

export type DialogState = "loading" | "ready" | "simulating" | "executing" | "refreshing" | "cancelling" | "done" | "error";
export type ErrorKind = "integrity" | "planning" | "planning-unknown" | "cancellation" | "execution" | "refresh" | "simulation";
export type Presentation = "none" | "review" | "question" | "progress";

export interface PresentationInput {
  hasRequest: boolean;
  state: DialogState;
  decision: Decision | null;
  detailsForced: boolean;
  progressAllowed: boolean;
}

export function presentation({ hasRequest, state, decision, detailsForced, progressAllowed }: PresentationInput): Presentation {
  if (!hasRequest) return "none";
  if (state === "error" || detailsForced || decision === "review") return "review";
  if (state === "done" || state === "cancelling") return "none";
  if (decision === "quick-confirm" && state !== "loading") return "question";
  if (progressAllowed) return "progress";
  return "none";
}

export function questionTone(plan: OperationPreview): ActionBarTone {
  const risk = riskLevelOf(plan.riskLevel);
  if (risk === "destructive" || DANGER_SET.has(plan.operationType)) return "danger";
  if (risk === "caution") return "caution";
  return "neutral";
}

const CONFIRM_KEYS: Readonly<Record<string, string>> = {
  "branch-delete": "branchDelete", "tag-delete": "tagDelete", "stash-drop": "stashDrop", "stash-clear": "stashClear",
  discard: "discard", clean: "discard", restore: "discard", "worktree-remove": "worktreeRemove", "stash-branch": "stashBranch",
  "worktree-create": "worktreeCreate", "worktree-prune": "prune", "remote-prune": "prune", revert: "revert",
  "cherry-pick": "cherryPick", merge: "merge", pull: "pull", push: "push", fetch: "fetch", "lfs-fetch": "fetch",
  "submodule-update": "update", "remote-add": "addRemote", "remote-rename": "renameRemote", "remote-remove": "removeRemote",
  "remote-set-url": "changeUrl", "capsule-create": "createCapsule", "lost-work-recover": "recover",
  "operation-continue": "continue",
};

export function confirmLabelKey(type: string): string {
  const key = CONFIRM_KEYS[type];
  return key ? `operationFlow.actions.${key}` : "common.confirm";
}

// A caution or destructive plan says whether it can be undone; a missing risk counts as caution.
export const showsCheckpoint = (plan: OperationPreview) => {
  const risk = riskLevelOf(plan.riskLevel) ?? "caution";
  return risk === "caution" || risk === "destructive";
};

export function questionDetail(plan: OperationPreview, t: Translate): string {
  const parts = [plan.summary];
  if (plan.remoteImplication) parts.push(plan.remoteImplication);
  const lost = plan.filesDeleted.length + plan.filesOverwritten.length;
  if (lost > 0) parts.push(t("operationFlow.filesLoseChanges", { count: lost }));
  const risk = riskLevelOf(plan.riskLevel);
  if (risk === "caution" || risk === "destructive") {
    parts.push(t(plan.rollbackPlan.available ? "operationFlow.recoverable" : "operationFlow.notRecoverable"));
  }
  return parts.filter((part) => part !== "").join(" ");
}

export type RollbackLine = { key: string; values?: { time: string }; tone: "neutral" | "danger" };

export function rollbackLine(plan: OperationPreview, formatTime: (time: string) => string): RollbackLine {
  const rollback = plan.rollbackPlan;
  if (!rollback.available) return { key: "preview.rollbackUnavailable", tone: "danger" };
  if (rollback.retentionUntil) return { key: "preview.rollbackAvailable", values: { time: formatTime(rollback.retentionUntil) }, tone: "neutral" };
  return { key: "preview.rollbackAvailableNoTime", tone: "neutral" };
}

// The review's confirm button: only in `ready`, for the recorded operation, when nothing blocks it.
export function confirmBlocked(plan: OperationPreview): boolean {
  return plan.riskLevel === "blocked" || plan.preconditions.some((p) => !p.satisfied);
}

export const TERMINAL_STATUSES: ReadonlySet<OperationStatus> = new Set(["succeeded", "partially-succeeded", "failed",
  "rolled-back", "compensated", "requires-intervention", "cancelled"]);
export const isTerminal = (status: string) => TERMINAL_STATUSES.has(status as OperationStatus);
export const isSuccess = (status: string) => status === "succeeded" || status === "partially-succeeded";

// Safe operations take no checkpoint, so an Undo is offered only where one was named.
export const undoCheckpoint = (record: OperationRecord | null | undefined): string | null =>
  record?.rollbackPlan?.available && record.rollbackPlan.checkpointId ? record.rollbackPlan.checkpointId : null;

export const shortOid = (oid: string | null | undefined) => (oid ? oid.slice(0, 7) : "n/a");
