// The Git runtime card's reading of the environment report: the source badge, the selected
// runtime's lines, and the problem callout with its tone.
import type { EnvironmentReport } from "../../bridge/records";
import type { BadgeTone, Tone } from "../../kit/elements/Badge";

const KNOWN_PROBLEMS: ReadonlySet<string> = new Set([
  "sidecar-missing", "sidecar-wrong-architecture", "sidecar-checksum-mismatch", "sidecar-unusable", "system-git-too-old", "no-git-found",
]);
// Problems that make the runtime itself untrustworthy, even when one was selected.
const GRAVE_PROBLEMS: ReadonlySet<string> = new Set(["sidecar-wrong-architecture", "sidecar-checksum-mismatch"]);

export interface GitRuntimeCardModel {
  source: { key: string; tone: BadgeTone } | null;
  runtime: { version: string; path: string; verified: boolean } | null;
  // Without a runtime: which danger text stands in its place.
  missingKey: string | null;
  problem: { titleKey: string; tone: Tone; detail: string; remedy: string } | null;
}

export function gitRuntimeCard(report: EnvironmentReport): GitRuntimeCardModel {
  const selected = report.selectedGitRuntime ?? null;
  const problem = report.gitRuntimeProblem ?? null;
  const source = selected?.source === "bundled" ? { key: "doctor.surface.gitRuntime.source.bundled", tone: "accent" as const }
    : selected?.source === "system" ? { key: "doctor.surface.gitRuntime.source.system", tone: "neutral" as const } : null;
  return {
    source: selected ? source : null,
    runtime: selected ? { version: selected.version, path: selected.path ?? "", verified: selected.verified === true } : null,
    missingKey: selected ? null : problem ? "doctor.surface.gitRuntime.noRuntime" : "doctor.surface.gitRuntime.notReported",
    problem: problem ? {
      titleKey: `doctor.surface.gitRuntime.problem.${KNOWN_PROBLEMS.has(problem.kind) ? problem.kind : "unknown"}`,
      tone: !selected || GRAVE_PROBLEMS.has(problem.kind) ? "danger" : "warning",
      detail: problem.detail ?? "", remedy: problem.remedy ?? "",
    } : null,
  };
}
