import { describe, expect, it, vi } from "vitest";
import type { FlightEvent, HealthReport, LostWorkCandidate, RepositoryStatus } from "../../bridge/records";
import { translate } from "../../text";
import {
  filterByOrigin, initialSelection, isShownChecked, lostText, originCounts, reachability, recoveryBranchName, refMovementText, restoreFailure, resumableEvent,
  resumeState, retentionEntry, retentionText, selectableDomains, shortRemaining, toggleCompared, toggleDomain, type Domain,
} from "./recovery";
import { keptCards } from "./Paged";

const NOW = Date.parse("2026-03-01T12:00:00Z");
const at = (ms: number) => new Date(NOW + ms).toISOString();
const S = 1000;
const H = 3600 * S;

describe("capsule retention", () => {
  it.each([
    ["passed", -5 * S, "soon"],
    ["59 s", 59 * S, "1m"],
    ["59 min", 59 * 60 * S + 59 * S, "59m"],
    ["23 h", 23 * H + 30 * 60 * S, "23h"],
    ["3 d", 3 * 24 * H + 2 * H, "3d"],
  ])("the short remaining time: %s", (_name, offset, expected) => expect(shortRemaining(at(offset), NOW)).toBe(expected));

  it.each([
    ["pinned wins over a near expiry", { pinned: true, retentionExpiresAt: at(2 * H) }, "Pinned: kept until you unpin", false],
    ["pinned wins over a passed one", { pinned: true, retentionExpiresAt: at(-H) }, "Pinned: kept until you unpin", false],
    ["under a day warns", { pinned: false, retentionExpiresAt: at(23 * H) }, "expires in 23h (pin to keep)", true],
    ["passed warns as soon", { pinned: false, retentionExpiresAt: at(-H) }, "expires in soon (pin to keep)", true],
    ["days ahead", { pinned: false, retentionExpiresAt: at(3 * 24 * H) }, "expires in 3d", false],
    ["no expiry", { pinned: false, retentionExpiresAt: null }, "No expiry set", false],
  ])("the retention row: %s", (_name, capsule, text, warning) => {
    const shown = retentionText(capsule, NOW);
    expect([translate(shown.key, { time: shown.time }), shown.warning]).toEqual([text, warning]);
  });
});

describe("the restore selection", () => {
  it.each([
    ["only config: nothing at all", ["config"], []],
    ["config and complete: nothing", ["config", "complete"], []],
    ["refs and config", ["config", "refs"], ["refs", "complete"]],
    ["a standard capsule", ["refs", "index", "staged-changes", "working-changes", "untracked-files", "operation-state"],
      ["refs", "index", "staged-changes", "working-changes", "untracked-files", "operation-state", "complete"]],
  ])("selectable: %s", (_name, held, expected) => expect([...selectableDomains(held)].sort()).toEqual([...expected].sort()));

  it("starts as the capsule's domains without config, in the fixed order", () => {
    expect(initialSelection(["config", "working-changes", "refs"])).toEqual(["refs", "working-changes"]);
    expect(initialSelection(["config"])).toEqual([]);
  });

  it("keeps complete alone, and drops it for any other choice", () => {
    const steps: [Domain, Domain[]][] = [
      ["complete", ["complete"]],
      ["index", ["index"]],
      ["refs", ["refs", "index"]],
      ["index", ["refs"]],
      ["complete", ["complete"]],
      ["complete", []],
    ];
    let selection: Domain[] = [];
    for (const [choice, expected] of steps) {
      selection = toggleDomain(selection, choice);
      expect(selection, choice).toEqual(expected);
    }
    expect(["complete", "refs"].map((d) => isShownChecked(["complete"], d as Domain))).toEqual([true, false]);
  });

  it("reads a restore record that did not succeed as its failure", () => {
    expect(restoreFailure({ status: "succeeded" }, translate)).toBeNull();
    expect(restoreFailure({ status: "failed", redactedError: "VNT-RESTORE-0003: refs moved" }, translate)).toBe("VNT-RESTORE-0003: refs moved");
    expect(restoreFailure({ status: "rolled-back" }, translate)).toBe("Rolled back");
    expect(restoreFailure({ status: "requires-intervention", redactedError: "Restore finished with conflicts: a.txt" }, translate))
      .toBe("Restore finished with conflicts: a.txt");
  });
});

describe("a candidate's reachability", () => {
  it.each<[string, Pick<LostWorkCandidate, "reachableFrom" | "unverified">, ReturnType<typeof reachability>]>([
    ["held by a ref", { reachableFrom: ["refs/tags/v1"] }, { kind: "refs", refs: ["refs/tags/v1"] }],
    ["held by a ref, the object's presence unchecked", { reachableFrom: ["refs/tags/v1"], unverified: "cat-file failed" },
      { kind: "refs", refs: ["refs/tags/v1"] }],
    ["checked and held by none", { reachableFrom: [], unverified: null }, { kind: "none" }],
    ["Git could not check it: not known, never \"none\"", { reachableFrom: [], unverified: "for-each-ref --contains timed out" }, { kind: "unknown" }],
  ])("%s", (_name, candidate, expected) => expect(reachability(candidate)).toEqual(expected));
});

describe("when work was lost", () => {
  // Only a dangling object names it: its time is the commit's own, not when it was lost.
  it.each([
    ["the time a reflog or event recorded", { committedAt: "2026-01-01T00:00:00Z", lostAt: "2026-01-09T12:00:00Z" }, "lost 2h ago"],
    ["nothing recorded it", { committedAt: "2026-01-09T13:59:30Z", lostAt: "2026-01-09T13:59:30Z" }, "when it was lost is not recorded"],
  ])("%s", (_name, candidate, text) => {
    vi.useFakeTimers({ now: Date.parse("2026-01-09T14:00:00Z") });
    expect(lostText(candidate, translate)).toBe(text);
    vi.useRealTimers();
  });
});

describe("the recovery branch", () => {
  it.each([
    ["a conventional prefix with a scope", "Fix(parser): Handle empty input!", "recover/handle-empty-input"],
    ["punctuation only", "!!! ... ???", "recover/candidate"],
    ["only a prefix", "feat: ", "recover/candidate"],
    ["forty characters cut to 32", "Add a rather long subject line for tests", "recover/add-a-rather-long-subject-line-f"],
    ["no prefix, a colon later", "Update README: badges", "recover/update-readme-badges"],
    ["unicode is dropped", "Résumé für Straße", "recover/r-sum-f-r-stra-e"],
  ])("%s", (_name, subject, expected) => expect(recoveryBranchName(subject)).toBe(expected));
});

const status = (fields: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [], worktrees: [],
  submodules: [], ...fields,
});
const inProgress = (kind: string, fields: Partial<NonNullable<RepositoryStatus["inProgress"]>> = {}) =>
  ({ kind, conflictedPaths: [], canContinue: true, ...fields });
const report = (safeMode: boolean) => ({ safeMode } as HealthReport);
const event = (id: string, fields: Partial<FlightEvent> = {}): FlightEvent => ({ id, type: "operation", title: id, timestamp: at(0), ...fields });

describe("resuming from the flight recorder", () => {
  const conflict = { id: "f", path: "a", kind: "conflicted", staged: false };
  it.each([
    ["nothing in progress", status(), report(false), { kind: "none" }],
    ["Git cannot continue", status({ inProgress: inProgress("merge", { canContinue: false }) }), report(false), { kind: "none" }],
    ["continue not reported", status({ inProgress: inProgress("merge", { canContinue: undefined }) }), report(false), { kind: "none" }],
    ["Safe Mode wins over conflicts", status({ inProgress: inProgress("rebase", { conflictedPaths: ["a"] }) }), report(true), { kind: "safe-mode", operation: "rebase" }],
    ["the status's conflicts", status({ conflicted: [conflict], inProgress: inProgress("merge") }), report(false), { kind: "blocked", operation: "merge" }],
    ["the operation's conflicts", status({ inProgress: inProgress("cherry-pick", { conflictedPaths: ["a"] }) }), report(false), { kind: "blocked", operation: "cherry-pick" }],
    ["free to continue", status({ inProgress: inProgress("revert") }), report(false), { kind: "continue", operation: "revert" }],
  ])("%s", (_name, given, health, expected) => expect(resumeState(given, health)).toEqual(expected));

  it.each([
    ["merge", "merge"], ["rebase", "rebase"], ["interactive-rebase", "rebase"], ["cherry-pick", "cherry-pick"], ["revert", "revert"],
    ["stash-apply", "apply"],
  ])("an interrupted %s resumes a %s", (type, kind) => {
    const events = [event("done", { operationType: type }), event("other", { outcome: "incomplete", operationType: "push" }),
      event("it", { outcome: "incomplete", operationType: type }), event("older", { outcome: "incomplete", operationType: type })];
    expect(resumableEvent(events, { kind: "continue", operation: kind })?.id).toBe("it");
    expect(resumableEvent(events, { kind: "none" })).toBeNull();
  });
});

describe("the timeline", () => {
  it("counts each origin, an unknown one as unknown, and filters by it", () => {
    const events = [event("a", { initiator: "app" }), event("b", { initiator: "external" }), event("c", { initiator: "external" }),
      event("d"), event("e", { initiator: "robot" })];
    expect(originCounts(events)).toEqual({ all: 5, app: 1, external: 2, agent: 0, provider: 0, unknown: 2 });
    expect(filterByOrigin(events, "external").map((e) => e.id)).toEqual(["b", "c"]);
    expect(filterByOrigin(events, "unknown").map((e) => e.id)).toEqual(["d", "e"]);
    expect(filterByOrigin(events, "all")).toHaveLength(5);
  });

  it.each([
    ["nothing kept yet: the shown ones", ["a", "b", "c", "d"], ["b", "d"], [], "b d"],
    ["kept ones hidden in the list's order", ["a", "b", "c", "d"], ["b", "d"], ["a", "c"], "(a) b (c) d"],
    ["a kept one shown again is not doubled", ["a", "b", "c"], ["a", "b"], ["a", "c"], "a b (c)"],
    ["a kept one no longer listed goes", ["a", "b"], ["b"], ["a", "gone"], "(a) b"],
  ])("the cards of a switched filter: %s", (_name, all, visible, kept, expected) => {
    const cards = keptCards(all, visible, new Set(kept), (id) => id);
    expect(cards.map(({ item, hidden }) => (hidden ? `(${item})` : item)).join(" ")).toBe(expected);
  });

  it("compares at most the last two chosen", () => {
    let chosen: string[] = [];
    for (const id of ["a", "b", "c"]) chosen = toggleCompared(chosen, id);
    expect(chosen).toEqual(["b", "c"]);
    expect(toggleCompared(chosen, "b")).toEqual(["c"]);
  });

  it.each([
    ["a moved branch", { ref: "refs/heads/main", before: "1234567890", after: "abcdef0123" }, { ref: "main", before: "1234567", after: "abcdef0", deleted: false }],
    ["a created remote branch", { ref: "refs/remotes/origin/x", before: null, after: "abcdef0123" }, { ref: "origin/x", before: "∅", after: "abcdef0", deleted: false }],
    ["a deleted tag", { ref: "refs/tags/v1", before: "1234567890", after: null }, { ref: "refs/tags/v1", before: "1234567", after: "deleted", deleted: true }],
  ])("a ref movement: %s", (_name, movement, expected) => expect(refMovementText(movement)).toEqual(expected));

  it.each([
    ["the stored value", [{ id: "safety", titleKey: "", entries: [{ key: "flightRetentionEvents", value: "300", source: "user", lockedByPolicy: false }] }], { value: 300, locked: false }],
    ["locked by policy", [{ id: "safety", titleKey: "", entries: [{ key: "flightRetentionEvents", value: "200", source: "policy", lockedByPolicy: true }] }], { value: 200, locked: true }],
    ["absent", [{ id: "safety", titleKey: "", entries: [] }], null],
    ["not a number", [{ id: "safety", titleKey: "", entries: [{ key: "flightRetentionEvents", value: "many", source: "user", lockedByPolicy: false }] }], null],
  ])("the retention setting: %s", (_name, groups, expected) => expect(retentionEntry(groups)).toEqual(expected));
});
