// What the upkeep tabs decide: when maintenance may run and how its outcome reads, a remote's
// reachability and badge, the credentials and signing lists, a repair run's times. Pure; the tabs
// only draw the answers.
import type {
  CredentialRecord, HealthReport, MaintenanceTask, OperationRecord, RemoteAccessCheck, RemoteInfo, RepairRun, SigningIdentityRecord,
} from "../../bridge/records";
import type { BadgeTone, Tone } from "../../kit/elements/Badge";
import { formatElapsed, type Translate } from "../../text";

export type MaintenanceBlock = "safe-mode" | "unhealthy" | "running" | "done" | null;

// Why a task's button is disabled, or null when it may run. Safe Mode wins over everything; a
// running task holds every button; a task that succeeded once is not run again from here.
export function maintenanceBlock(report: HealthReport | undefined, running: string | null, last: OperationRecord | undefined): MaintenanceBlock {
  if (report?.safeMode) return "safe-mode";
  if (report?.status !== "healthy") return "unhealthy";
  if (running) return "running";
  if (last?.status === "succeeded") return "done";
  return null;
}

export const maintenanceReasonKey = (block: MaintenanceBlock): string | undefined =>
  block === "safe-mode" ? "doctor.maintenanceSafeMode" : block === "unhealthy" ? "doctor.maintenanceHealthyFirst" : undefined;

export interface MaintenanceOutcome { tone: Tone; key: string; values?: Record<string, string> }

// The duration as every screen reads the journal's times: two equal whole seconds are "under a
// second", never "0 ms".
export function maintenanceOutcome(record: Pick<OperationRecord, "status" | "startedAt" | "completedAt">, t: Translate): MaintenanceOutcome {
  if (record.status !== "succeeded") {
    return { tone: "warning", key: "doctor.surface.performance.incomplete", values: { status: record.status } };
  }
  const duration = formatElapsed(record.startedAt, record.completedAt, t);
  if (duration !== null) return { tone: "success", key: "doctor.surface.performance.completedWithDuration", values: { duration } };
  return { tone: "success", key: "doctor.surface.performance.completed" };
}

const ACCESS_TONES: Readonly<Record<string, BadgeTone>> = {
  ok: "success", network: "warning", "host-unreachable": "warning", "credentials-required": "warning", "credentials-expired": "warning",
  "host-key": "warning", certificate: "warning", "repository-not-found": "danger", "access-denied": "danger", failed: "danger",
};
const AUTH_TONES: Readonly<Record<string, BadgeTone>> = { ok: "success", expired: "danger", missing: "warning", untested: "neutral" };

// The remote's last known check: the tab's own, else the one the catalogue remembers.
export const lastCheck = (remote: RemoteInfo, own: RemoteAccessCheck | undefined) => own ?? remote.lastAccess ?? null;

// Null when nothing is known: the catalogue's flag of a remote never tested is false by
// default, which says nothing about the remote.
export function remoteReachable(remote: RemoteInfo, own: RemoteAccessCheck | undefined): boolean | null {
  if (own) return own.reachable;
  if (remote.lastAccess && typeof remote.lastAccess.reachable === "boolean") return remote.lastAccess.reachable;
  if (remote.isReachable === true) return true;
  return !remote.lastAccess && (remote.authState ?? "untested") === "untested" ? null : false;
}

// Never tested: the authentication state; after a test: the check's status.
export function remoteBadge(remote: RemoteInfo, own: RemoteAccessCheck | undefined): { text: string; tone: BadgeTone } {
  const check = lastCheck(remote, own);
  if (check) return { text: check.status, tone: ACCESS_TONES[check.status] ?? "neutral" };
  const state = remote.authState ?? "untested";
  return { text: state, tone: AUTH_TONES[state] ?? "neutral" };
}

export const stripHeads = (branch: string) => branch.replace(/^refs\/heads\//, "");

// The SSH agent is listed first and is not counted among the credentials.
export function credentialList(credentials: readonly CredentialRecord[]): { agent: CredentialRecord | null; others: CredentialRecord[] } {
  const agent = credentials.find((c) => c.kind === "ssh-agent") ?? null;
  return { agent, others: credentials.filter((c) => c.kind !== "ssh-agent") };
}

export const CREDENTIAL_TONES: Readonly<Record<string, BadgeTone>> = { available: "success", expired: "danger", missing: "warning", locked: "neutral" };
export const SIGNING_TONES: Readonly<Record<string, BadgeTone>> = { usable: "success", "missing-key": "danger", expired: "warning", unverified: "neutral" };

// Profile names for the ids, the id itself where no profile has it; empty when unused.
export function usedByNames(identity: Pick<SigningIdentityRecord, "usedByProfileIds">, profiles: readonly { id: string; name: string }[]): string {
  return identity.usedByProfileIds.map((id) => profiles.find((p) => p.id === id)?.name ?? id).join(", ");
}

export const REPAIR_RESULT_TONES: Readonly<Record<string, BadgeTone>> = {
  "verified-healthy": "success", partial: "warning", failed: "danger", "rolled-back": "neutral", "in-progress": "info",
};

export interface RunTimes { started: string | null; completed: string | null; durationMs: number | null }

// The end and the duration only for a completed run whose times are ordered.
export function runTimes(run: Pick<RepairRun, "startedAt" | "completedAt">): RunTimes {
  const start = run.startedAt ? Date.parse(run.startedAt) : NaN;
  const end = run.completedAt ? Date.parse(run.completedAt) : NaN;
  const started = Number.isFinite(start) ? run.startedAt! : null;
  const completed = Number.isFinite(end) ? run.completedAt! : null;
  return { started, completed, durationMs: started && completed && end >= start ? end - start : null };
}

export const distinctRecipeIds = (runs: readonly RepairRun[]) => [...new Set(runs.map((r) => r.recipeId))];

export const hasSavings = (task: MaintenanceTask) => (task.estimatedSavingBytes ?? 0) > 0;

// The listed tasks, then those that ran here and are no longer listed.
export function withRanTasks(listed: readonly MaintenanceTask[], ran: Readonly<Record<string, { task: MaintenanceTask }>>): MaintenanceTask[] {
  const ids = new Set(listed.map((task) => task.id));
  return [...listed, ...Object.values(ran).map((r) => r.task).filter((task) => !ids.has(task.id))];
}
