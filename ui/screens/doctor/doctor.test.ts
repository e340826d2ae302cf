import { describe, expect, it } from "vitest";
import type {
  DoctorFinding, EnvironmentReport, FindingGroup, HealthReport, OperationRecord, RepairRecipe, RepairRunResult,
} from "../../bridge/records";
import { flush, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import { paletteItems } from "../operations/palette";
import {
  candidateRecipeIds, capsulesBadge, findingGroupFor, findingsBadge, recoverySourceRows, remainingFindings, showsCriticalDot,
} from "./doctorModel";
import { capsuleOutcomeOf, createCapsuleReported } from "./capsuleOutcome";
import { gitRuntimeCard } from "./gitRuntime";
import { PLAN, repairOutcome, runRepairPlan, shownSteps, startBlock, type RepairClient } from "./repairPlan";
import { createScanStore, scanAndReload } from "./scan";
import { DOCTOR_SECTIONS, shownDoctorTab } from "./sections";
import { createSurfaceLoader, type SurfaceState } from "./surfaceLoader";

const finding = (id: string, fields: Partial<DoctorFinding> = {}): DoctorFinding => ({
  id, category: "index", severity: "warning", confidence: "high", status: "open", title: `Finding ${id}`, summary: "s", evidence: [],
  likelyRootCause: "c", impact: "i", atRiskData: [], recoverySources: [], supportedRepairRecipeIds: [], manualAlternatives: [], ...fields,
});
const group = (id: string, findings: DoctorFinding[], fields: Partial<FindingGroup> = {}): FindingGroup =>
  ({ id, rootCause: `cause ${id}`, severity: "warning", findings, ...fields });
const maintenance = (id: string) => finding(id, { category: "performance-maintenance", supportedRepairRecipeIds: ["maint-recipe"] });
const report = (fields: Partial<HealthReport> = {}): HealthReport => ({
  status: "attention", confidence: "high", lastScanAt: "2026-01-01T00:00:00Z", criticalFindings: 0, safeMode: false,
  capsuleStatus: { count: 0, totalSizeBytes: 0 }, groups: [], atRiskWork: [], recoverySources: [], ...fields,
});
const recipe = (fields: Partial<RepairRecipe> = {}): RepairRecipe => ({
  id: "stale-lock-quarantine", version: "1", title: "Quarantine a stale lock", summary: "s", requiredConfidence: "high",
  preconditions: [{ description: "No git process runs", satisfied: true }], requiredRecoverySources: ["local-data"],
  checkpointPolicy: "light", simulationStrategy: "deterministic",
  steps: [{ sequence: 1, stepType: "copy-quarantine", status: "pending" }], postconditions: [{ description: "No lock remains" }],
  rollbackSteps: ["Move the lock back"], knownLimitations: [], ...fields,
});
const run = (result: RepairRunResult["result"]): RepairRunResult =>
  ({ id: "run-1", findingGroupId: "g1", recipeId: "stale-lock-quarantine", operationId: "op-1", result, remainingFindingIds: [] });

describe("the surface loader", () => {
  function loader() {
    const states: SurfaceState<string>[] = [];
    const { client, pending } = scriptedClient<{ read(input: unknown): Promise<string> }>();
    const made = createSurfaceLoader((input: unknown) => client.read(input), "This diagnostic could not be read.", (s) => states.push(s));
    return { made, states, reads: () => pending("read") };
  }

  it("drops the answer of a superseded read and shows the newest", async () => {
    const { made, states, reads } = loader();
    made.show({ repo: "a" });
    made.show({ repo: "b" });
    await reads()[1].answer("for b");
    await reads()[0].answer("for a");
    expect(states.at(-1)).toEqual({ data: "for b", error: null, loading: false });
    expect(states.some((s) => s.data === "for a")).toBe(false);
  });

  it("reads again only for a different JSON text or a reload", async () => {
    const { made, reads } = loader();
    made.show({ repo: "a", ids: ["x"] });
    made.show({ repo: "a", ids: ["x"] });
    expect(reads()).toHaveLength(1);
    made.reload();
    made.show({ repo: "a", ids: ["x", "y"] });
    expect(reads().map((c) => c.args[0])).toEqual([{ repo: "a", ids: ["x"] }, { repo: "a", ids: ["x"] }, { repo: "a", ids: ["x", "y"] }]);
  });

  it.each([
    ["an envelope shows its text", { code: "VNT-X", summary: "Git failed", whatHappened: "exit 128" }, (text: string) => text.includes("Git failed")],
    ["an answer without a text shows the fallback", {}, (text: string) => text === "This diagnostic could not be read."],
  ])("a failed read leaves no data: %s", async (_name, failure, check) => {
    const { made, states, reads } = loader();
    made.show(1);
    await reads()[0].fail(failure);
    const last = states.at(-1);
    expect([last?.data, last?.loading, check(last?.error ?? "")]).toEqual([undefined, false, true]);
  });

  it("drops every answer once disposed", async () => {
    const { made, states, reads } = loader();
    made.show(1);
    made.dispose();
    await reads()[0].answer("late");
    expect(states).toEqual([{ data: undefined, error: null, loading: true }]);
  });
});

describe("the tabs", () => {
  it("lists the ten sections in order and opens the overview for a tab it cannot show", () => {
    expect(DOCTOR_SECTIONS.map((s) => s.id)).toEqual(["overview", "findings", "repair-plans", "capsules", "lost-work", "flight-recorder",
      "performance", "credentials", "repair-history", "export"]);
    expect(["findings", "export", "capsules", "nonsense", ""].map(shownDoctorTab)).toEqual(["findings", "export", "capsules", "overview", "overview"]);
  });

  it.each([
    ["no report", undefined, null],
    ["only maintenance groups", report({ groups: [group("m", [maintenance("m1"), maintenance("m2")])] }), null],
    ["repair findings, none critical", report({ groups: [group("g", [finding("a"), finding("b")]), group("m", [maintenance("m1")])] }), { count: 2, tone: "warning" }],
    ["a critical finding", report({ criticalFindings: 1, groups: [group("g", [finding("a", { severity: "critical" })])] }), { count: 1, tone: "danger" }],
    ["a mixed group counts whole", report({ groups: [group("g", [finding("a"), maintenance("m1")])] }), { count: 2, tone: "warning" }],
  ])("the Findings badge: %s", (_name, given, expected) => expect(findingsBadge(given)).toEqual(expected));

  it("counts capsules only when there are some", () => {
    expect([capsulesBadge(null), capsulesBadge({ count: 0, totalSizeBytes: 0, lastCapsuleAt: null }),
      capsulesBadge({ count: 3, totalSizeBytes: 9, lastCapsuleAt: null })?.count]).toEqual([null, null, 3]);
  });
});

describe("recovery sources", () => {
  it("lists all six in the fixed order, available only when listed so, with the report's note over the default", () => {
    const rows = recoverySourceRows([
      { source: "capsule", available: true, note: "2 capsules" },
      { source: "remote", available: false, note: "origin unreachable" },
      { source: "local-data", available: true, note: "  " },
    ]);
    expect(rows.map((r) => [r.source, r.available, r.note ?? translate(r.noteKey)])).toEqual([
      ["local-data", true, "Objects, reflogs, and indexes readable on this device."],
      ["remote", false, "origin unreachable"],
      ["sibling-clone", false, "Another registered clone of this repository."],
      ["capsule", true, "2 capsules"],
      ["advanced-manual", false, "Expert-only recovery with full evidence shown."],
      ["unrecoverable", false, "When nothing applies, Vantorel says so plainly: no false promises."],
    ]);
    expect(translate(rows[3].labelKey)).toBe("Recovery Capsule");
  });
});

describe("the Git runtime card", () => {
  const system = { path: "/usr/bin/git", version: "2.39.5", source: "system" as const, verified: false };
  const problem = (kind: string) => ({ kind, detail: "d", remedy: "r" });
  it.each<[string, EnvironmentReport, { source: string | null; missing: string | null; problem: [string, string] | null; verified?: boolean }]>([
    ["the system Git, unverified", { selectedGitRuntime: system },
      { source: "Installed on this computer", missing: null, problem: null, verified: false }],
    ["the bundled Git, verified", { selectedGitRuntime: { ...system, source: "bundled", verified: true } },
      { source: "Bundled with Vantorel", missing: null, problem: null, verified: true }],
    ["nothing reported", {}, { source: null, missing: "This build did not report which Git runtime it selected.", problem: null }],
    ["no runtime and a problem", { gitRuntimeProblem: problem("no-git-found") },
      { source: null, missing: "No Git runtime could be selected. Repository operations cannot run until this is fixed.",
        problem: ["No Git executable was found.", "danger"] }],
    ["a checksum mismatch with a runtime selected", { selectedGitRuntime: system, gitRuntimeProblem: problem("sidecar-checksum-mismatch") },
      { source: "Installed on this computer", missing: null, problem: ["The bundled Git runtime failed verification.", "danger"], verified: false }],
    ["a wrong architecture with a runtime selected", { selectedGitRuntime: system, gitRuntimeProblem: problem("sidecar-wrong-architecture") },
      { source: "Installed on this computer", missing: null, problem: ["The bundled Git runtime cannot run on this computer's processor.", "danger"], verified: false }],
    ["an old system Git with a runtime selected", { selectedGitRuntime: system, gitRuntimeProblem: problem("system-git-too-old") },
      { source: "Installed on this computer", missing: null, problem: ["The Git installed on this computer is too old.", "warning"], verified: false }],
    ["a kind without wording", { selectedGitRuntime: system, gitRuntimeProblem: problem("sidecar-on-fire") },
      { source: "Installed on this computer", missing: null, problem: ["Vantorel reported a Git runtime problem this version has no wording for.", "warning"], verified: false }],
  ])("%s", (_name, given, expected) => {
    const card = gitRuntimeCard(given);
    expect({
      source: card.source ? translate(card.source.key) : null,
      missing: card.missingKey ? translate(card.missingKey) : null,
      problem: card.problem ? [translate(card.problem.titleKey), card.problem.tone] : null,
      ...(card.runtime ? { verified: card.runtime.verified } : {}),
    }).toEqual(expected);
  });
});

describe("repair recipes on offer", () => {
  it.each([
    ["the recommended recipe first even when no finding lists it, each once, maintenance skipped",
      report({ recommendedAction: { label: "l", description: "d", recipeId: "rebuild-index" }, groups: [
        group("g1", [finding("a", { supportedRepairRecipeIds: ["stale-lock-quarantine", "rebuild-index"] }),
          finding("b", { supportedRepairRecipeIds: ["deleted-branch-recovery", "stale-lock-quarantine"] })]),
        group("g2", [maintenance("m1"), finding("c", { supportedRepairRecipeIds: ["worktree-prune"] })]),
        group("m", [maintenance("m2")]),
      ] }), ["rebuild-index", "stale-lock-quarantine", "deleted-branch-recovery", "worktree-prune"]],
    ["nothing to repair", report({ groups: [group("m", [maintenance("m1")])] }), []],
  ])("%s", (_name, given, expected) => expect(candidateRecipeIds(given)).toEqual(expected));

  const repo = report({ groups: [
    group("g1", [finding("a", { supportedRepairRecipeIds: ["stale-lock-quarantine"] })]),
    group("g2", [finding("b"), finding("c", { status: "resolved" }), maintenance("m1")], { recommendedRecipeId: "deleted-branch-recovery" }),
    group("g3", [finding("d", { supportedRepairRecipeIds: ["deleted-branch-recovery"] })]),
  ] });
  it.each([
    ["a listing finding", "stale-lock-quarantine", "g1", ["b", "d"]],
    ["the group's recommendation comes before a later listing", "deleted-branch-recovery", "g2", ["a", "b"]],
    ["no group at all", "rebuild-index", null, ["a", "b", "d"]],
  ])("the group and the remaining findings: %s", (_name, recipeId, groupId, remaining) => {
    expect([findingGroupFor(repo, recipeId)?.id ?? null, remainingFindings(repo, recipeId).map((f) => f.id)]).toEqual([groupId, remaining]);
  });
});

describe("the repair plan card", () => {
  const g = group("g1", [finding("a")]);
  it.each([
    ["ready", recipe(), g, null],
    ["no finding group", recipe(), null, "noGroup"],
    ["an unmet precondition", recipe({ preconditions: [{ description: "p", satisfied: false }] }), g, "preconditions"],
  ])("start: %s", (_name, r, grp, expected) => expect(startBlock(r, grp, PLAN)).toBe(expected));

  it("cannot start again while running", () => expect(startBlock(recipe(), g, { kind: "running" })).toBe("running"));

  const operation = (steps?: OperationRecord["executedSteps"]) =>
    ({ id: "op-1", repositoryId: "r", type: "repair", intent: "i", status: "succeeded", executedSteps: steps }) as OperationRecord;
  const input = (reload = true) => ({ repositoryId: "r", groupId: "g1", recipeId: "stale-lock-quarantine", reloadHealth: async () => reload });

  it("runs the repair, reads its operation's executed steps and then the report", async () => {
    const calls: string[] = [];
    const steps = [{ sequence: 1, stepType: "copy-quarantine", status: "completed" as const, resultSummary: "moved" }];
    const client: RepairClient = {
      runRepair: async (...args) => { calls.push(`run ${args.join(" ")}`); return run("verified-healthy"); },
      getOperation: async (id) => { calls.push(`operation ${id}`); return operation(steps); },
    };
    const phase = await runRepairPlan(client, { ...input(), reloadHealth: async () => { calls.push("health"); return true; } }, translate);
    expect(calls).toEqual(["run r g1 stale-lock-quarantine ", "operation op-1", "health"]);
    calls.length = 0;
    await runRepairPlan(client, { ...input(), recipeId: "moved-worktree-repair", worktreeFolder: "/work/moved", reloadHealth: async () => true }, translate);
    expect(calls[0]).toBe("run r g1 moved-worktree-repair /work/moved");
    expect(phase).toEqual({ kind: "done", run: run("verified-healthy"), steps });
    expect(shownSteps(recipe(), phase)).toBe(steps);
    expect(shownSteps(recipe(), { kind: "done", run: run("partial"), steps: [] })).toEqual(recipe().steps);
  });

  const failing = (at: "run" | "operation" | "health") => ({
    client: {
      runRepair: async () => { if (at === "run") throw { code: "VNT-OPERATION-0001", summary: "The recipe's preconditions are not met" }; return run("partial"); },
      getOperation: async () => { if (at === "operation") throw new Error(""); return operation(); },
    } as RepairClient,
    reload: at !== "health",
  });
  it.each([
    ["the repair", "run", "The recipe's preconditions are not met"],
    ["the operation read", "operation", "Repair did not complete"],
    ["the report's reload", "health", "The repair ended, but the health report could not be read again. Run a fresh health scan to see where the repository stands."],
  ] as const)("a failure of %s ends failed with its text", async (_name, at, text) => {
    const { client, reload } = failing(at);
    const phase = await runRepairPlan(client, input(reload), translate);
    expect(phase.kind).toBe("failed");
    expect(phase.kind === "failed" && phase.message.includes(text)).toBe(true);
  });

  const after = report({ groups: [group("g2", [finding("left", { title: "Lock on HEAD" }), maintenance("m1")])] });
  it.each([
    ["verified", run("verified-healthy"), after, { tone: "success", title: "Repair verified: repository is healthy", lines: ["No lock remains"] }],
    ["partial with findings left", run("partial"), after,
      { tone: "warning", title: "Repair partially complete: some findings remain", lines: ["Lock on HEAD"] }],
    ["partial with none left", run("partial"), report(),
      { tone: "warning", title: "Repair partially complete: some findings remain", lines: ["Post-repair verification scan (pending)"] }],
    ["rolled back", run("rolled-back"), report(), { tone: "neutral", title: "Rolled back", lines: [] }],
    ["failed", run("failed"), report(), { tone: "danger", title: "Repair did not complete", lines: [] }],
    ["in progress", run("in-progress"), report(), null],
  ])("the outcome: %s", (_name, result, reloaded, expected) => {
    const outcome = repairOutcome(result, recipe(), reloaded, translate);
    expect(outcome && { tone: outcome.tone, title: translate(outcome.titleKey), lines: outcome.lines }).toEqual(expected);
  });
});

describe("health scans", () => {
  it.each([
    ["a finished scan", null, null],
    ["a failed scan keeps its reason and still reads the stored report", { code: "VNT-X", summary: "The scan was cut short" }, "The scan was cut short"],
  ])("%s", async (_name, failure, reason) => {
    const store = createScanStore();
    const { client, pending } = scriptedClient<{ runScan(id: string): Promise<HealthReport>; getHealth(id: string): Promise<HealthReport> }>();
    const reads: string[] = [];
    const data = { loadHealth: async (_c: unknown, id: string, options?: { fresh?: boolean }) => {
      reads.push(options?.fresh ? `${id}, fresh` : id);
      await client.getHealth(id);
      return true;
    } };
    const done = scanAndReload(client as never, data, "r", store);
    void scanAndReload(client as never, data, "r", store);
    expect(store.getState().scanning.r).toBe(true);
    if (failure) await pending("runScan")[0].fail(failure); else await pending("runScan")[0].answer(report());
    expect([pending("runScan").length, store.getState().scanning.r, reads]).toEqual([1, true, ["r, fresh"]]);
    await pending("getHealth")[0].answer(report());
    await done;
    await flush();
    expect([store.getState().scanning.r, store.getState().failures.r?.includes(reason ?? "") ?? null]).toEqual([false, reason ? true : null]);
  });
});

describe("the doors", () => {
  it("offers a health scan of the active repository in the palette", () => {
    const items = paletteItems({ t: translate, modes: [], shortcut: (k) => k, repositories: [{ id: "a", displayName: "a", pathAlias: "/a",
      type: "standard", remotes: [], monitoringEnabled: true }], healthByRepo: { a: { status: "damaged" } }, activeRepoId: "a",
    status: { head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [],
      worktrees: [], submodules: [] }, expertMode: false, intents: null });
    expect(items.find((i) => i.id === "scan")).toMatchObject({ label: "Run health scan", value: "run health scan doctor",
      keywords: ["doctor", "scan", "health"], action: { kind: "scan", repositoryId: "a" } });
    expect(items.find((i) => i.id === "repo-a")?.health).toBe("damaged");
  });

  it.each([
    ["a critical finding outside the doctor", report({ criticalFindings: 2 }), "work", true],
    ["a critical finding in the doctor", report({ criticalFindings: 2 }), "doctor", false],
    ["no critical finding", report({ groups: [group("g", [finding("a")])] }), "home", false],
    ["no report", undefined, "home", false],
  ] as const)("the rail's dot: %s", (_name, given, mode, shown) => expect(showsCriticalDot(given, mode)).toBe(shown));
});

describe("a capsule made from outside the capsules tab", () => {
  it.each<[string, (call: { answer(v: unknown): Promise<void>; fail(e: unknown): Promise<void> }) => Promise<void>, unknown]>([
    ["verified", (c) => c.answer({ id: "cap-1", label: "Quick", integrity: "verified" }),
      { tone: "success", text: translate("doctor.surface.capsules.created", { label: "Quick" }) }],
    ["unverified", (c) => c.answer({ id: "cap-1", label: "Quick", integrity: "unverified" }),
      { tone: "warning", text: translate("doctor.surface.capsules.createdUnverified", { label: "Quick" }) }],
    ["failed", (c) => c.fail({ code: "VNT-STORE-0001", summary: "database is locked" }),
      { tone: "danger", text: "VNT-STORE-0001: database is locked" }],
  ])("%s: its outcome waits for the tab", async (_name, end, expected) => {
    const { client, pending } = scriptedClient<{ createCapsule(r: string, t: string, l: string): Promise<never> }>();
    const made = createCapsuleReported(client, "repo-1", "standard", "Quick", translate);
    await end(pending("createCapsule")[0]);
    await made;
    expect(capsuleOutcomeOf("repo-1")).toEqual(expected);
  });
});
