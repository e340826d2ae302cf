import { describe, expect, it } from "vitest";
import { translate } from "../../text";
import {
  OPERATION_TYPES, confirmLabelKey, decide, presentation, questionDetail, questionTone, rollbackLine, undoCheckpoint,
  type Decision,
} from "./decision";
import { planOf } from "./testing";


// The tables as the product describes them, written out once more to check the code against.
const AUTO: Record<string, string> = Object.fromEntries([
  ...["stash-create", "stage", "unstage", "branch-create", "tag-create", "branch-rename", "branch-set-upstream",
    "branch-unset-upstream", "worktree-lock", "worktree-unlock", "amend"].map((t) => [t, "safe"]),
  ...["checkout", "switch-branch", "branch-checkout-remote", "stash-apply"].map((t) => [t, "caution"]),
]);
const QUICK: Record<string, string> = Object.fromEntries([
  ...["branch-delete", "tag-delete", "stash-drop", "stash-clear", "discard", "clean", "restore", "worktree-remove"].map((t) => [t, "destructive"]),
  ...["stash-branch", "worktree-create", "worktree-prune", "revert", "cherry-pick", "merge", "pull", "push", "fetch", "lfs-fetch",
    "submodule-update", "remote-add", "remote-rename", "remote-set-url", "remote-prune", "remote-remove", "lost-work-recover",
    "operation-continue"].map((t) => [t, "caution"]),
  ["capsule-create", "safe"],
]);
const REVIEWED = ["commit", "force-push", "remote-branch-delete", "rebase", "interactive-rebase", "operation-skip", "operation-abort",
  "reset", "capsule-restore", "repair", "maintenance", "agent-session", "change-set-sync", "clone", "init"];
const ORDER = ["informational", "safe", "caution", "destructive", "blocked"];
const RISKS = [...ORDER, "severe"];

function expected(type: string, risk: string): Decision {
  const at = ORDER.indexOf(risk);
  if (at < 0 || risk === "blocked") return "review";
  if (AUTO[type] && at <= ORDER.indexOf(AUTO[type])) return "run";
  if (QUICK[type] && at <= ORDER.indexOf(QUICK[type])) return "quick-confirm";
  return "review";
}

describe("the decision", () => {
  it("covers all 57 types: each has one ceiling or is among the fifteen always reviewed", () => {
    expect(OPERATION_TYPES).toHaveLength(57);
    for (const type of OPERATION_TYPES) {
      expect([!!AUTO[type], !!QUICK[type], REVIEWED.includes(type)].filter(Boolean), type).toHaveLength(1);
    }
  });

  it("follows the ceilings for every type and risk value", () => {
    for (const type of OPERATION_TYPES) {
      for (const risk of RISKS) expect(decide(planOf({ operationType: type, riskLevel: risk })), `${type} ${risk}`).toBe(expected(type, risk));
    }
    expect(decide(planOf({ riskLevel: undefined }))).toBe("review");
  });

  it.each([
    ["an unmet precondition", planOf({ operationType: "stage", preconditions: [{ description: "index unlocked", satisfied: false }] }), "review"],
    ["a met precondition", planOf({ operationType: "stage", preconditions: [{ description: "index unlocked", satisfied: true }] }), "run"],
    ["an auto-run plan that overwrites files", planOf({ operationType: "checkout", filesOverwritten: ["a.txt"] }), "quick-confirm"],
    ["an auto-run plan that leaves conflicts", planOf({ operationType: "stash-apply", filesConflicted: ["a.txt"] }), "quick-confirm"],
    ["a quick-confirm plan that deletes files", planOf({ operationType: "discard", riskLevel: "destructive", filesDeleted: ["a"] }), "quick-confirm"],
    ["a reset at risk safe", planOf({ operationType: "reset" }), "review"],
    ["a capsule at risk caution", planOf({ operationType: "capsule-create", riskLevel: "caution" }), "review"],
  ])("%s", (_name, plan, decision) => expect(decide(plan)).toBe(decision));
});

describe("the presentation", () => {
  const base = { hasRequest: true, state: "ready" as const, decision: "quick-confirm" as const, detailsForced: false, progressAllowed: false };
  it.each([
    ["no request", { hasRequest: false }, "none"],
    ["an error", { state: "error" as const, decision: "run" as const }, "review"],
    ["details forced", { detailsForced: true }, "review"],
    ["a review decision while loading", { state: "loading" as const, decision: "review" as const }, "review"],
    ["done", { state: "done" as const }, "none"],
    ["cancelling", { state: "cancelling" as const, progressAllowed: true }, "none"],
    ["a question once planned", {}, "question"],
    ["no question while loading", { state: "loading" as const }, "none"],
    ["loading after 1.5 s", { state: "loading" as const, progressAllowed: true }, "progress"],
    ["a fast auto-run", { state: "executing" as const, decision: "run" as const }, "none"],
    ["a slow auto-run", { state: "executing" as const, decision: "run" as const, progressAllowed: true }, "progress"],
  ])("%s", (_name, changes, shown) => expect(presentation({ ...base, ...changes })).toBe(shown));
});

describe("the question", () => {
  it.each([
    ["branch-delete", "safe", "danger", "Delete branch"],
    ["remote-remove", "caution", "danger", "Remove remote"],
    ["push", "caution", "caution", "Push"],
    ["fetch", "safe", "neutral", "Fetch"],
    ["lfs-fetch", "informational", "neutral", "Fetch"],
    ["restore", "destructive", "danger", "Discard changes"],
    ["worktree-prune", "safe", "neutral", "Prune"],
    ["reset", "destructive", "danger", "Confirm"],
  ])("%s at %s: tone %s, label %s", (type, risk, tone, label) => {
    expect(questionTone(planOf({ operationType: type, riskLevel: risk }))).toBe(tone);
    expect(translate(confirmLabelKey(type))).toBe(label);
  });

  it.each([
    ["a safe plan: its summary only", planOf({ riskLevel: "safe", rollbackPlan: { available: true } }), "Moves HEAD."],
    ["a caution plan with rollback, remote and lost files",
      planOf({ riskLevel: "caution", remoteImplication: "Updates origin.", filesDeleted: ["a"], filesOverwritten: ["b", "c"],
        filesConflicted: ["d"], rollbackPlan: { available: true } }),
      "Moves HEAD. Updates origin. 3 file(s) lose their uncommitted changes. You can undo this right after."],
    ["a destructive plan without rollback", planOf({ riskLevel: "destructive" }), "Moves HEAD. This cannot be undone."],
  ])("%s", (_name, plan, detail) => expect(questionDetail(plan, translate)).toBe(detail));
});

describe("rollback and undo", () => {
  it.each([
    ["unavailable", { available: false }, "Rollback not available"],
    ["with a retention time", { available: true, retentionUntil: "2026-01-02T03:04:05Z" }, "Rollback available until T"],
    ["without a retention time", { available: true }, "Rollback available"],
  ])("%s", (_name, rollbackPlan, text) => {
    const line = rollbackLine(planOf({ rollbackPlan }), () => "T");
    expect(translate(line.key, line.values)).toBe(text);
  });

  it.each([
    ["no record", null, null],
    ["a plan that is not available", { available: false, checkpointId: "cp" }, null],
    ["an available plan that names no checkpoint", { available: true }, null],
    ["a named checkpoint", { available: true, checkpointId: "cp" }, "cp"],
  ])("undo for %s", (_name, rollbackPlan, checkpoint) => {
    const record = rollbackPlan ? { id: "op", repositoryId: "r", type: "checkout", intent: "x", status: "succeeded" as const, rollbackPlan } : null;
    expect(undoCheckpoint(record)).toBe(checkpoint);
  });
});
