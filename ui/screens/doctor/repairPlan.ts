// A repair plan card's state: whether it may start, the run itself (the repair, then its
// operation's executed steps, then the health report read again) and what its outcome says.
// A result that is not "verified-healthy" is never shown as a success.
import type { CoreClient } from "../../bridge/client";
import { describeError } from "../../bridge/errors";
import type { FindingGroup, HealthReport, OperationStepRecord, RepairRecipe, RepairRunResult } from "../../bridge/records";
import type { Tone } from "../../kit/elements/Badge";
import type { Translate } from "../../text";
import { remainingFindings } from "./doctorModel";

export type RepairPhase =
  | { kind: "plan" }
  | { kind: "running" }
  | { kind: "done"; run: RepairRunResult; steps: OperationStepRecord[] }
  | { kind: "failed"; message: string };

export const PLAN: RepairPhase = { kind: "plan" };

// The one repair that can be told where the folder it repairs is now.
export const choosesWorktreeFolder = (recipe: RepairRecipe) => recipe.id === "moved-worktree-repair";

// Why "Start repair" cannot be pressed, or null when it can.
export function startBlock(recipe: RepairRecipe, group: FindingGroup | null, phase: RepairPhase): "running" | "noGroup" | "preconditions" | null {
  if (phase.kind === "running") return "running";
  if (!group) return "noGroup";
  if (recipe.preconditions.some((p) => !p.satisfied)) return "preconditions";
  return null;
}

export type RepairClient = Pick<CoreClient, "runRepair" | "getOperation">;

export interface RepairRunInput {
  repositoryId: string;
  groupId: string;
  recipeId: string;
  // Where the user says a moved worktree is now; null lets the repair look where Git recorded it.
  worktreeFolder?: string | null;
  // Reads the health report again; false when it could not be read.
  reloadHealth(): Promise<boolean>;
}

export async function runRepairPlan(client: RepairClient, input: RepairRunInput, t: Translate): Promise<RepairPhase> {
  const fallback = t("doctor.repairFailed");
  try {
    const run = await client.runRepair(input.repositoryId, input.groupId, input.recipeId, input.worktreeFolder ?? null);
    const operation = await client.getOperation(run.operationId);
    if (!(await input.reloadHealth())) return { kind: "failed", message: t("doctor.surface.repair.reloadFailed") };
    return { kind: "done", run, steps: operation.executedSteps ?? [] };
  } catch (error) {
    return { kind: "failed", message: describeError(error, fallback).display };
  }
}

// The steps a card lists: what the run executed once it is done, else the recipe's own.
export const shownSteps = (recipe: RepairRecipe, phase: RepairPhase): OperationStepRecord[] =>
  phase.kind === "done" && phase.steps.length > 0 ? phase.steps : recipe.steps;

export interface RepairOutcomeView {
  tone: Tone;
  titleKey: string;
  bodyKey: string | null;
  // The lines under the body: postconditions, the remaining findings' titles, or the pending scan.
  lines: string[];
  checked: boolean;
}

export function repairOutcome(run: RepairRunResult, recipe: RepairRecipe, report: HealthReport | undefined, t: Translate): RepairOutcomeView | null {
  switch (run.result) {
    case "verified-healthy":
      return { tone: "success", titleKey: "doctor.repairVerified", bodyKey: "doctor.surface.repair.verifiedBody",
        lines: recipe.postconditions.map((p) => p.description), checked: true };
    case "partial": {
      const remaining = report ? remainingFindings(report, recipe.id).map((f) => f.title) : [];
      return remaining.length > 0
        ? { tone: "warning", titleKey: "doctor.repairPartial", bodyKey: "doctor.surface.repair.partialBody", lines: remaining, checked: false }
        : { tone: "warning", titleKey: "doctor.repairPartial", bodyKey: null, lines: [t("doctor.surface.repair.verificationPending")], checked: false };
    }
    case "rolled-back":
      return { tone: "neutral", titleKey: "doctor.surface.repair.rolledBack", bodyKey: "doctor.surface.repair.rolledBackBody", lines: [], checked: false };
    case "failed":
      return { tone: "danger", titleKey: "doctor.repairFailed", bodyKey: "doctor.surface.repair.failedBody", lines: [], checked: false };
    default:
      return null;
  }
}
