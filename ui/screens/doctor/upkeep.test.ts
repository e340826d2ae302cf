import { describe, expect, it } from "vitest";
import type { CredentialRecord, HealthReport, MaintenanceTask, OperationRecord, RemoteInfo } from "../../bridge/records";
import { translate } from "../../text";
import {
  credentialList, distinctRecipeIds, maintenanceBlock, maintenanceOutcome, maintenanceReasonKey, remoteBadge, remoteReachable, runTimes,
  usedByNames, withRanTasks,
} from "./upkeep";

const report = (status: HealthReport["status"], safeMode = false) => ({ status, safeMode } as HealthReport);
const record = (status: OperationRecord["status"], startedAt?: string, completedAt?: string | null) =>
  ({ id: "op", repositoryId: "r", type: "maintenance", intent: "", status, startedAt, completedAt } as OperationRecord);

describe("maintenance", () => {
  it.each([
    ["healthy and idle", report("healthy"), null, undefined, null],
    ["Safe Mode wins over healthy", report("healthy", true), null, undefined, "safe-mode"],
    ["Safe Mode wins over a running task", report("attention", true), "gc", undefined, "safe-mode"],
    ["not healthy", report("attention"), null, undefined, "unhealthy"],
    ["no report yet", undefined, null, undefined, "unhealthy"],
    ["one run at a time", report("healthy"), "other", undefined, "running"],
    ["a succeeded task stays disabled", report("healthy"), null, record("succeeded"), "done"],
    ["a failed run may be tried again", report("healthy"), null, record("failed"), null],
  ])("the run button: %s", (_name, health, running, last, expected) => expect(maintenanceBlock(health, running, last)).toBe(expected));

  it("gives the two tooltips, and none for the other blocks", () => {
    expect(["safe-mode", "unhealthy", "running", "done", null].map((b) => {
      const key = maintenanceReasonKey(b as Parameters<typeof maintenanceReasonKey>[0]);
      return key ? translate(key) : null;
    })).toEqual([
      "Maintenance tasks are not run while this repository is in Safe Mode.",
      "Maintenance runs on a healthy repository: resolve the findings above first, then scan again.", null, null, null,
    ]);
  });

  it.each([
    ["succeeded with both times", record("succeeded", "2026-03-01T12:00:00Z", "2026-03-01T12:00:04Z"), "success",
      "Completed and verified in 4s. A checkpoint was captured first."],
    ["succeeded within the second the journal kept", record("succeeded", "2026-03-01T12:00:00Z", "2026-03-01T12:00:00Z"), "success",
      "Completed and verified in under a second. A checkpoint was captured first."],
    ["succeeded without an end", record("succeeded", "2026-03-01T12:00:00Z", null), "success", "Completed and verified. A checkpoint was captured first."],
    ["succeeded with times out of order", record("succeeded", "2026-03-01T12:00:04Z", "2026-03-01T12:00:00Z"), "success",
      "Completed and verified. A checkpoint was captured first."],
    ["partially succeeded", record("partially-succeeded", "2026-03-01T12:00:00Z", "2026-03-01T12:00:04Z"), "warning",
      "Maintenance did not finish cleanly (status: partially-succeeded). Review the operation record before trying again."],
  ])("the outcome: %s", (_name, given, tone, text) => {
    const outcome = maintenanceOutcome(given, translate);
    expect([outcome.tone, translate(outcome.key, outcome.values)]).toEqual([tone, text]);
  });

  it("keeps a task that ran after it leaves the reloaded list", () => {
    const task = (id: string) => ({ id, title: id } as MaintenanceTask);
    expect(withRanTasks([task("a"), task("b")], { b: { task: task("b") }, gc: { task: task("gc") } }).map((t) => t.id)).toEqual(["a", "b", "gc"]);
  });
});

const remote = (fields: Partial<RemoteInfo> = {}): RemoteInfo => ({ name: "origin", isReachable: false, authState: "untested", ...fields });

describe("remotes", () => {
  it.each([
    ["never tested: the auth state", remote({ authState: "expired" }), undefined, { text: "expired", tone: "danger" }],
    ["an auth state outside the table", remote({ authState: "strange" }), undefined, { text: "strange", tone: "neutral" }],
    ["a remembered check", remote({ authState: "ok", lastAccess: { reachable: false, status: "host-unreachable", message: "m" } }), undefined,
      { text: "host-unreachable", tone: "warning" }],
    ["the tab's own check wins", remote({ lastAccess: { reachable: false, status: "failed" } }),
      { reachable: true, status: "ok", message: "ok" }, { text: "ok", tone: "success" }],
    ["a missing repository", remote(), { reachable: false, status: "repository-not-found", message: "m" }, { text: "repository-not-found", tone: "danger" }],
  ])("the badge: %s", (_name, given, own, expected) => expect(remoteBadge(given, own)).toEqual(expected));

  it.each([
    ["the tab's check", remote({ isReachable: true, lastAccess: { reachable: true, status: "ok" } }), { reachable: false, status: "failed", message: "" }, false],
    ["the remembered check", remote({ isReachable: false, lastAccess: { reachable: true, status: "ok" } }), undefined, true],
    ["the catalogue's flag", remote({ isReachable: true }), undefined, true],
    ["nothing known", remote({ isReachable: undefined }), undefined, null],
    ["never tested, the catalogue's default flag", remote({ isReachable: false, authState: "untested" }), undefined, null],
    ["a remembered state without a check", remote({ isReachable: false, authState: "ok" }), undefined, false],
  ])("reachability from %s", (_name, given, own, expected) => expect(remoteReachable(given, own)).toBe(expected));
});

describe("identities", () => {
  const credential = (id: string, kind: string): CredentialRecord => ({ id, kind, label: id, target: "t", state: "available" });
  it("lists the SSH agent first and leaves it out of the count", () => {
    const listed = credentialList([credential("token", "https-token"), credential("agent", "ssh-agent"), credential("key", "ssh-key")]);
    expect([listed.agent?.id, listed.others.map((c) => c.id)]).toEqual(["agent", ["token", "key"]]);
    expect(credentialList([credential("key", "ssh-key")]).agent).toBeNull();
  });

  it("names the profiles a signing key is used by, the id where no profile has it", () => {
    const profiles = [{ id: "p1", name: "Work" }, { id: "p2", name: "Home" }];
    expect(usedByNames({ usedByProfileIds: ["p2", "gone", "p1"] }, profiles)).toBe("Home, gone, Work");
    expect(usedByNames({ usedByProfileIds: [] }, profiles)).toBe("");
  });
});

describe("repair history", () => {
  it.each([
    ["completed", { startedAt: "2026-03-01T12:00:00Z", completedAt: "2026-03-01T12:01:30Z" },
      { started: "2026-03-01T12:00:00Z", completed: "2026-03-01T12:01:30Z", durationMs: 90_000 }],
    ["without completedAt", { startedAt: "2026-03-01T12:00:00Z", completedAt: null }, { started: "2026-03-01T12:00:00Z", completed: null, durationMs: null }],
    ["completedAt absent", { startedAt: "2026-03-01T12:00:00Z" }, { started: "2026-03-01T12:00:00Z", completed: null, durationMs: null }],
  ])("the times of a run %s", (_name, run, expected) => expect(runTimes(run)).toEqual(expected));

  it("reads each recipe once", () => {
    const run = (recipeId: string) => ({ id: recipeId, findingGroupId: "g", recipeId, operationId: "o", result: "failed" as const, remainingFindingIds: [] });
    expect(distinctRecipeIds([run("a"), run("b"), run("a")])).toEqual(["a", "b"]);
  });
});
