// What the doctor's tabs decide from a health report: which groups are repairs and which are
// maintenance, the tab badges, the recovery sources in their fixed order, the repair recipes on
// offer and the finding group a recipe repairs. Pure; the tabs only draw the answers.
import type {
  DoctorFinding, FindingGroup, HealthReport, HealthStatus, RecoverySource, RecoverySourceInfo, SimulationConfidence,
} from "../../bridge/records";
import type { BadgeTone, Tone } from "../../kit/elements/Badge";
import type { CapsuleSummary } from "../../stores/appData";
import type { Mode } from "../../stores/navigation";

export const MAINTENANCE_CATEGORY = "performance-maintenance";

const isMaintenance = (finding: DoctorFinding) => finding.category === MAINTENANCE_CATEGORY;

export const isMaintenanceGroup = (group: FindingGroup) => group.findings.every(isMaintenance);
export const repairGroups = (report: HealthReport) => report.groups.filter((g) => !isMaintenanceGroup(g));
export const maintenanceGroups = (report: HealthReport) => report.groups.filter(isMaintenanceGroup);

export interface CountBadge { count: number; tone: BadgeTone }

// The Findings tab counts the findings of repair groups; maintenance never raises it.
export function findingsBadge(report: HealthReport | undefined): CountBadge | null {
  if (!report) return null;
  const count = repairGroups(report).reduce((sum, group) => sum + group.findings.length, 0);
  if (count === 0) return null;
  return { count, tone: report.criticalFindings > 0 ? "danger" : "warning" };
}

export function capsulesBadge(capsules: CapsuleSummary | null): CountBadge | null {
  const count = capsules?.count ?? 0;
  return count > 0 ? { count, tone: "neutral" } : null;
}

export const RECOVERY_SOURCE_ORDER: readonly RecoverySource[] = [
  "local-data", "remote", "sibling-clone", "capsule", "advanced-manual", "unrecoverable",
];

export interface RecoverySourceRow {
  source: RecoverySource;
  labelKey: string;
  available: boolean;
  // The report's note, else null: the row shows the default note of `noteKey`.
  note: string | null;
  noteKey: string;
}

// Every source, always in the same order; available only where the report says so.
export function recoverySourceRows(listed: readonly RecoverySourceInfo[]): RecoverySourceRow[] {
  return RECOVERY_SOURCE_ORDER.map((source) => {
    const entry = listed.find((s) => s.source === source);
    const note = entry?.note?.trim() ? entry.note : null;
    return {
      source, labelKey: `doctor.surface.recoverySources.${source}.label`, noteKey: `doctor.surface.recoverySources.${source}.note`,
      available: entry?.available === true, note,
    };
  });
}

export const STATUS_TONES: Readonly<Record<HealthStatus, BadgeTone>> = {
  healthy: "success", attention: "warning", damaged: "danger", "recovery-required": "accent", unknown: "neutral",
};

export const FINDING_STATUS_TONES: Readonly<Record<string, BadgeTone>> = {
  open: "warning", repairing: "info", resolved: "success", dismissed: "neutral", escalated: "feature",
};
export const findingStatusTone = (status: string): BadgeTone => FINDING_STATUS_TONES[status] ?? "neutral";

export const SIMULATION_TONES: Readonly<Record<SimulationConfidence, Tone>> = {
  deterministic: "success", high: "info", advisory: "warning", unavailable: "neutral",
};
export const simulationTone = (strategy: string): Tone =>
  (SIMULATION_TONES as Readonly<Record<string, Tone>>)[strategy] ?? "neutral";

// The recipes on offer, in order and once each: the recommended one first, then those the
// repair findings list, in group and finding order.
export function candidateRecipeIds(report: HealthReport): string[] {
  const ids: string[] = [];
  const add = (id: string | null | undefined) => { if (id && !ids.includes(id)) ids.push(id); };
  add(report.recommendedAction?.recipeId);
  for (const group of report.groups) {
    for (const finding of group.findings) {
      if (!isMaintenance(finding)) finding.supportedRepairRecipeIds.forEach(add);
    }
  }
  return ids;
}

// The group a recipe repairs: the first that recommends it or holds a finding that lists it.
export function findingGroupFor(report: HealthReport, recipeId: string): FindingGroup | null {
  return report.groups.find((group) => group.recommendedRecipeId === recipeId
    || group.findings.some((f) => f.supportedRepairRecipeIds.includes(recipeId))) ?? null;
}

// The open repair findings that this recipe does not address.
export function remainingFindings(report: HealthReport, recipeId: string): DoctorFinding[] {
  return report.groups.flatMap((group) => group.findings)
    .filter((f) => !isMaintenance(f) && f.status === "open" && !f.supportedRepairRecipeIds.includes(recipeId));
}

// The rail's doctor button carries a dot while the active repository has a critical finding
// and the doctor is not what is shown.
export const showsCriticalDot = (report: HealthReport | undefined, mode: Mode) =>
  mode !== "doctor" && (report?.criticalFindings ?? 0) > 0;
