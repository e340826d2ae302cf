// The Git runtime gate and the tour's environment step, decided from the environment report.
import type { EnvironmentReport } from "../../bridge/records";

export const GIT_ENVIRONMENT_CHANGED = "vantorel:git-environment-changed";

export type CheckOutcome = "none" | "still-missing" | "restart-required" | "check-failed";

// The runtimes as "{path}@{version}", sorted and joined with "|".
export const runtimeSignature = (report: EnvironmentReport): string =>
  (report.gitRuntimes ?? []).map((r) => `${r.path}@${r.version}`).sort().join("|");

export const gateShown = (report: EnvironmentReport | null): boolean => !!report && !report.selectedGitRuntime;

// What "Check again" found. The runtime is chosen once at start, so a changed set of runtimes
// still needs a restart.
export function checkOutcome(report: EnvironmentReport, firstSignature: string): CheckOutcome {
  if (report.selectedGitRuntime) return "none";
  return runtimeSignature(report) === firstSignature ? "still-missing" : "restart-required";
}

const PROBLEM_KINDS = new Set(["sidecar-missing", "sidecar-wrong-architecture", "sidecar-checksum-mismatch", "sidecar-unusable",
  "system-git-too-old", "no-git-found"]);
export const problemTextKey = (kind: string) => `intake.gate.problem.${PROBLEM_KINDS.has(kind) ? kind : "unknown"}`;

export type CapabilityState = "available" | "absent" | "undetermined" | "failed";
export interface CapabilityTile { labelKey: string; state: CapabilityState; text: string }

// Credential helpers and Git LFS are read by running the selected Git: without one they are
// not known either way, and a run that failed says why rather than "not found".
export function capabilityTiles(report: EnvironmentReport, texts: {
  running: string; notFound: string; undetermined: string; available: string; checkFailed(reason: string): string;
}): CapabilityTile[] {
  const selected = !!report.selectedGitRuntime;
  const helpers = report.credentialHelpers ?? [];
  const signing = report.signingTools ?? [];
  return [
    { labelKey: "onboarding.sshAgent", ...(report.sshAgentRunning ? { state: "available", text: texts.running } : { state: "absent", text: texts.notFound }) },
    { labelKey: "onboarding.credentialHelpers", ...(!selected ? { state: "undetermined", text: texts.undetermined }
      : report.credentialHelpersError ? { state: "failed", text: texts.checkFailed(report.credentialHelpersError) }
      : helpers.length > 0 ? { state: "available", text: helpers.join(", ") } : { state: "absent", text: texts.notFound }) },
    { labelKey: "intake.tour.lfs", ...(!selected ? { state: "undetermined", text: texts.undetermined }
      : report.lfsError ? { state: "failed", text: texts.checkFailed(report.lfsError) }
      : report.lfsAvailable ? { state: "available", text: texts.available } : { state: "absent", text: texts.notFound }) },
    { labelKey: "intake.tour.signing", ...(signing.length > 0 ? { state: "available", text: signing.join(", ") } : { state: "absent", text: texts.notFound }) },
  ] as CapabilityTile[];
}

export interface EditorBadge { id: string; text: string; tone: "success" | "neutral" }

// One badge per editor of the report: an editor that was not found says so in words, not only
// in a muted colour.
export const editorBadges = (report: EnvironmentReport, notFound: string): EditorBadge[] =>
  (report.editors ?? []).map((e) => (e.available ? { id: e.id, text: e.name, tone: "success" } : { id: e.id, text: `${e.name} · ${notFound}`, tone: "neutral" }));
