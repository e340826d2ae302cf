// What the recovery tabs decide: capsule retention and restore selections, the recovery branch
// of a lost commit, the flight recorder's resume state, origin counts and the comparison pair.
// Pure; the tabs only draw the answers.
import type { Capsule, FlightEvent, HealthReport, LostWorkCandidate, RepositoryStatus, RestoreResult, SettingsGroupRecord } from "../../bridge/records";
import { formatRelativeTime, type Translate } from "../../text";
import type { BadgeTone } from "../../kit/elements/Badge";

export const DOMAINS = [
  "refs", "index", "staged-changes", "working-changes", "untracked-files", "operation-state", "config", "complete",
] as const;
export type Domain = (typeof DOMAINS)[number];

export const domainLabelKey = (domain: string) => `doctor.surface.domains.${domain}`;
export const domainShortKey = (domain: string) => `doctor.surface.domainsShort.${domain}`;

export const CREATABLE_TYPES = ["light-checkpoint", "standard"] as const;
export type CreatableType = (typeof CREATABLE_TYPES)[number];

// What each creatable type captures, shown before it is made.
export const CAPTURE_SETS: Readonly<Record<CreatableType, readonly Domain[]>> = {
  "light-checkpoint": ["refs", "index", "staged-changes", "working-changes", "operation-state"],
  standard: ["refs", "index", "staged-changes", "working-changes", "untracked-files", "operation-state"],
};

export const CAPSULE_TYPE_TONES: Readonly<Record<string, BadgeTone>> = {
  "light-checkpoint": "neutral", standard: "accent", full: "info", "repair-evidence": "feature", "team-support": "success",
};

export function integrityLook(integrity: string | undefined): { key: string; tone: BadgeTone } {
  if (integrity === "verified") return { key: "doctor.surface.capsules.integrity.verified", tone: "success" };
  if (integrity === "corrupt") return { key: "doctor.surface.capsules.integrity.corrupt", tone: "danger" };
  return { key: "doctor.surface.capsules.integrity.unverified", tone: "neutral" };
}

const MINUTE = 60_000;
const HOUR = 60 * MINUTE;
const DAY = 24 * HOUR;

// The short remaining time: "soon" once passed, else whole minutes (at least 1), hours or days.
export function shortRemaining(until: string, now: number): string {
  const left = Date.parse(until) - now;
  if (!(left > 0)) return "soon";
  if (left < HOUR) return `${Math.max(1, Math.floor(left / MINUTE))}m`;
  if (left < DAY) return `${Math.floor(left / HOUR)}h`;
  return `${Math.floor(left / DAY)}d`;
}

export interface RetentionText { key: string; time?: string; warning: boolean }

export function retentionText(capsule: Pick<Capsule, "pinned" | "retentionExpiresAt">, now: number): RetentionText {
  if (capsule.pinned) return { key: "doctor.surface.capsules.pinned", warning: false };
  const until = capsule.retentionExpiresAt;
  if (!until || Number.isNaN(Date.parse(until))) return { key: "doctor.surface.capsules.noExpiry", warning: false };
  const time = shortRemaining(until, now);
  if (Date.parse(until) - now < DAY) return { key: "doctor.surface.capsules.expiresSoon", time, warning: true };
  return { key: "doctor.surface.capsules.expiresIn", time, warning: false };
}

// Which boxes of the restore dialog can be ticked: never `config`; `complete` when the capsule
// holds anything besides `config` and `complete`; any other domain when the capsule holds it.
export function selectableDomains(held: readonly string[]): Set<Domain> {
  const out = new Set<Domain>();
  for (const domain of DOMAINS) {
    if (domain === "config") continue;
    if (domain === "complete") {
      if (held.some((d) => d !== "config" && d !== "complete")) out.add(domain);
    } else if (held.includes(domain)) {
      out.add(domain);
    }
  }
  return out;
}

export function initialSelection(held: readonly string[]): Domain[] {
  const selectable = selectableDomains(held);
  return DOMAINS.filter((d) => d !== "config" && held.includes(d) && selectable.has(d));
}

// `complete` stands alone: choosing it selects only it (or clears it when it was chosen); any
// other choice drops `complete` and toggles that domain.
export function toggleDomain(selection: readonly Domain[], domain: Domain): Domain[] {
  if (domain === "complete") return selection.includes("complete") ? [] : ["complete"];
  const rest: Domain[] = selection.filter((d) => d !== "complete");
  const next = rest.includes(domain) ? rest.filter((d) => d !== domain) : [...rest, domain];
  return DOMAINS.filter((d) => next.includes(d));
}

export const isShownChecked = (selection: readonly Domain[], domain: Domain) =>
  selection.includes("complete") ? domain === "complete" : selection.includes(domain);

// The branch a lost commit is recovered to: the subject without a conventional-commit prefix,
// lower case, runs of other characters as "-", at most 32 characters.
export function recoveryBranchName(subject: string): string {
  const bare = subject.replace(/^[a-z]+(\([^)]*\))?:\s*/i, "").toLowerCase();
  const slug = bare.replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 32);
  return `recover/${slug || "candidate"}`;
}

// The "Reachable from" line of a candidate: the refs that hold it, none, or not known when Git
// could not check it (an empty list is then no answer).
export type Reachability = { kind: "refs"; refs: string[] } | { kind: "none" } | { kind: "unknown" };

export function reachability(candidate: Pick<LostWorkCandidate, "reachableFrom" | "unverified">): Reachability {
  if (candidate.reachableFrom.length > 0) return { kind: "refs", refs: candidate.reachableFrom };
  return candidate.unverified ? { kind: "unknown" } : { kind: "none" };
}

export type ResumeKind = "none" | "safe-mode" | "blocked" | "continue";
export interface ResumeState { kind: ResumeKind; operation?: string }

export function resumeState(status: RepositoryStatus | undefined, report: HealthReport | undefined): ResumeState {
  const progress = status?.inProgress;
  if (!progress || progress.canContinue !== true) return { kind: "none" };
  if (report?.safeMode) return { kind: "safe-mode", operation: progress.kind };
  if ((status?.conflicted.length ?? 0) > 0 || progress.conflictedPaths.length > 0) return { kind: "blocked", operation: progress.kind };
  return { kind: "continue", operation: progress.kind };
}

// The in-progress kind an interrupted operation type leaves behind.
export const RESUMABLE_KINDS: Readonly<Record<string, string>> = {
  merge: "merge", rebase: "rebase", "interactive-rebase": "rebase", "cherry-pick": "cherry-pick", revert: "revert", "stash-apply": "apply",
};

export function resumableEvent(events: readonly FlightEvent[], state: ResumeState): FlightEvent | null {
  if (state.kind === "none") return null;
  return events.find((e) => e.outcome === "incomplete" && !!e.operationType && RESUMABLE_KINDS[e.operationType] === state.operation) ?? null;
}

export const ORIGINS = ["app", "external", "agent", "provider", "unknown"] as const;
export type OriginFilter = "all" | (typeof ORIGINS)[number];

const originOf = (event: FlightEvent) => (ORIGINS as readonly string[]).includes(event.initiator ?? "") ? event.initiator! : "unknown";

export function originCounts(events: readonly FlightEvent[]): Record<OriginFilter, number> {
  const counts: Record<OriginFilter, number> = { all: events.length, app: 0, external: 0, agent: 0, provider: 0, unknown: 0 };
  for (const event of events) counts[originOf(event) as OriginFilter] += 1;
  return counts;
}

export const filterByOrigin = (events: readonly FlightEvent[], filter: OriginFilter) =>
  filter === "all" ? [...events] : events.filter((e) => originOf(e) === filter);

// At most the last two chosen: a third choice drops the older; choosing one again unchooses it.
export function toggleCompared(chosen: readonly string[], id: string): string[] {
  if (chosen.includes(id)) return chosen.filter((c) => c !== id);
  return [...chosen, id].slice(-2);
}

export interface RefMovementText { ref: string; before: string; after: string; deleted: boolean }

export function refMovementText(movement: { ref: string; before?: string | null; after?: string | null }): RefMovementText {
  const ref = movement.ref.replace(/^refs\/(heads|remotes)\//, "");
  return {
    ref,
    before: movement.before ? movement.before.slice(0, 7) : "∅",
    after: movement.after ? movement.after.slice(0, 7) : "deleted",
    deleted: !movement.after,
  };
}

export const RETENTION_MIN = 20;
export const RETENTION_MAX = 5000;

// A restore answered with a record: anything but success is a failure to show, in the record's
// own words (what it could not put back) where it has them, else its status.
export function restoreFailure(result: Pick<RestoreResult, "status" | "redactedError">, t: Translate): string | null {
  if (result.status === "succeeded") return null;
  return result.redactedError || t(`activity.status.${result.status}`);
}

// The retention budget among the settings, or null when they do not hold it.
export function retentionEntry(groups: readonly SettingsGroupRecord[]): { value: number; locked: boolean } | null {
  const entry = groups.find((g) => g.id === "safety")?.entries.find((e) => e.key === "flightRetentionEvents");
  if (!entry) return null;
  const value = Number.parseInt(entry.value, 10);
  if (!Number.isFinite(value)) return null;
  return { value: Math.min(RETENTION_MAX, Math.max(RETENTION_MIN, value)), locked: entry.lockedByPolicy };
}

// When nothing said when the work was lost (a dangling object only), its time is the commit's
// own: "lost just now" would contradict the note that how it was lost is unknown.
export const lostText = (candidate: Pick<LostWorkCandidate, "lostAt" | "committedAt">, t: Translate) =>
  candidate.lostAt === candidate.committedAt ? t("doctor.surface.lostWork.lostUnrecorded")
    : t("doctor.surface.lostWork.lost", { time: formatRelativeTime(candidate.lostAt, t) });
