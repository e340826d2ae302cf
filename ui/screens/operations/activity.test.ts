import { describe, expect, it } from "vitest";
import type { OperationRecord } from "../../bridge/records";
import { flush, scriptedClient } from "../../stores/testing";
import { undoTarget } from "../../stores/data/operations";
import {
  PAGE_SIZE, cancellable, failureAdvice, undoTargetIds, createActivityModel, mergeProgress, phaseOf, restoreLeftOver, retryRequest, sections,
  undoFailureText, type ActivityClient,
} from "./activity";
import { formatElapsed, translate } from "../../text";

const op = (id: string, changes: Partial<OperationRecord> = {}): OperationRecord =>
  ({ id, repositoryId: "r1", type: "push", intent: `Run ${id}`, status: "succeeded", ...changes });
const page = (from: number, count: number) => Array.from({ length: count }, (_, i) => op(`op-${from + i}`));

describe("the live map", () => {
  it("holds an event that comes before its record and applies it once the record is listed", () => {
    const live = mergeProgress({}, { operationId: "op-2", status: "executing", percent: 40, phase: "Uploading" });
    const list = [op("op-1"), op("op-2", { status: "requested" })];
    expect(sections([op("op-1")], live).inProgress).toEqual([]);
    expect(sections(list, live).inProgress.map((r) => r.id)).toEqual(["op-2"]);
    expect(phaseOf(list[1], live, () => null)).toBe("Uploading");
  });

  it("moves an operation whose event says succeeded to Recent before any reload", () => {
    const list = [op("op-1", { status: "executing" })];
    const live = mergeProgress({}, { operationId: "op-1", status: "succeeded" });
    expect(sections(list, live)).toEqual({ inProgress: [], recent: list });
  });

  it("keeps fields an event leaves out", () => {
    const first = mergeProgress({}, { operationId: "a", status: "executing", percent: 10, step: { sequence: 1, total: 3 } });
    expect(mergeProgress(first, { operationId: "a", phase: "Writing" }).a).toEqual(
      { status: "executing", percent: 10, phase: "Writing", step: { sequence: 1, total: 3 } });
  });
});

describe("the rules of a card", () => {
  it.each([
    ["an lfs-fetch executing", op("a", { type: "lfs-fetch", status: "executing" }), false],
    ["an lfs-fetch validating", op("a", { type: "lfs-fetch", status: "validating" }), false],
    ["an lfs-fetch preflighted", op("a", { type: "lfs-fetch", status: "preflighted" }), true],
    ["a fetch executing", op("a", { type: "fetch", status: "executing" }), true],
  ])("%s can be cancelled: %s", (_name, record, can) => expect(cancellable(record, {})).toBe(can));

  const gitFailed = (reason: string) => `VNT-GIT-RUNTIME-0003: A Git command failed. \`git pull --no-rebase\` exited with exit code 1: ${reason}`;
  it.each([
    ["a pull over local changes", "pull", gitFailed("error: Your local changes to the following files would be overwritten by merge: docs/usage.md Please commit your changes or stash them before you merge."),
      { key: "activity.commitOrStashAdvice", doctor: false }],
    ["untracked files in the way", "checkout", gitFailed("error: The following untracked working tree files would be overwritten by checkout: a.txt"),
      { key: "activity.moveUntrackedAdvice", doctor: false }],
    ["a branch gone from the remote", "pull", gitFailed("fatal: couldn't find remote ref refs/heads/gone"), { key: "activity.fetchAdvice", doctor: false }],
    ["a lock left behind", "merge", gitFailed("fatal: Unable to create '/r/.git/index.lock': File exists."), { key: "activity.lockAdvice", doctor: true }],
    ["a damaged index", "merge", gitFailed("error: bad signature 0x00000000 fatal: index file corrupt"), { key: "activity.doctorAdvice", doctor: true }],
    ["a rejected push", "push", "VNT-REMOTE-0411: The remote has commits you do not have locally.", { key: "activity.pushAdvice", doctor: false }],
    ["a push that failed otherwise", "force-push", gitFailed("fatal: unable to access"), { key: "activity.pushAdvice", doctor: false }],
    ["any other failure", "merge", gitFailed("fatal: refusing to merge unrelated histories"), { key: "activity.reviewAdvice", doctor: false }],
  ])("%s advises what Git's reason asks for", (_name, type, redactedError, advice) =>
    expect(failureAdvice({ type, redactedError })).toEqual(advice));

  it.each([
    ["a failed push re-plans with its parameters", op("a", { status: "failed", inputParameters: { remote: "origin" } }),
      { repositoryId: "r1", type: "push", intent: "Run a", parameters: { remote: "origin" } }],
    ["a failed commit is retried from the composer", op("a", { type: "commit", status: "failed" }), null],
    ["a failed amend likewise", op("a", { type: "amend", status: "failed" }), null],
    ["a success has no retry", op("a"), null],
  ])("%s", (_name, record, request) => expect(retryRequest(record)).toEqual(request));
});

describe("the operation an undo restores", () => {
  const kept = (id: string, changes: Partial<OperationRecord> = {}) =>
    op(id, { rollbackPlan: { available: true, checkpointId: `cap-${id}`, steps: [] }, ...changes });
  // The toolbar and the list pick the same one: the newest the person started, past the
  // background fetch; none when that newest cannot be undone.
  it.each<[string, OperationRecord[], string[]]>([
    ["the newest with a checkpoint", [kept("repair", { type: "repair" }), kept("older")], ["repair"]],
    ["past a background fetch", [op("fetch", { intent: "background fetch", type: "fetch" }), kept("repair")], ["repair"]],
    ["a stopped merge with its checkpoint", [kept("merge", { status: "partially-succeeded" }), kept("older")], ["merge"]],
    ["not past a rolled-back one", [kept("back", { status: "rolled-back" }), kept("older")], []],
    ["not past a newer one without a checkpoint", [op("commit"), kept("older")], []],
    ["not past a newer failure", [kept("failed", { status: "failed" }), kept("older")], []],
    ["one per repository", [kept("a1"), kept("b1", { repositoryId: "r2" }), kept("a2")], ["a1", "b1"]],
  ])("%s", (_name, list, ids) => {
    expect([...undoTargetIds(list)]).toEqual(ids);
    for (const repositoryId of ["r1", "r2"])
      expect(undoTarget(list, repositoryId)?.id ?? null).toBe(ids.find((id) => list.find((r) => r.id === id)?.repositoryId === repositoryId) ?? null);
  });
});

describe("paging and cancelling", () => {
  it("loads pages of 50 while a page is full, and hides Load older after an empty one", async () => {
    const { client, pending } = scriptedClient<ActivityClient>();
    const model = createActivityModel(client);
    void model.open();
    expect(pending("listOperations")[0].args).toEqual([null, { limit: PAGE_SIZE, offset: 0 }]);
    await pending("listOperations")[0].answer(page(0, 50));
    expect(model.store.getState().morePages).toBe(true);
    void model.loadOlder();
    void model.loadOlder();
    expect(pending("listOperations")).toHaveLength(2);
    expect(pending("listOperations")[1].args).toEqual([null, { limit: PAGE_SIZE, offset: 50 }]);
    await pending("listOperations")[1].answer([]);
    expect(model.store.getState()).toMatchObject({ morePages: false });
    expect(model.store.getState().list).toHaveLength(50);
  });

  it("a failed refresh keeps the list and says why", async () => {
    const { client, pending } = scriptedClient<ActivityClient>();
    const model = createActivityModel(client);
    void model.open();
    await pending("listOperations")[0].answer(page(0, 2));
    void model.refresh();
    await pending("listOperations")[1].fail({ code: "VNT-DB", summary: "The journal is locked." });
    expect(model.store.getState().list).toHaveLength(2);
    expect(model.store.getState().loadError).toContain("The journal is locked.");
  });

  it("a reopened sheet keeps its list while it reads, and beside the error when that read fails", async () => {
    const { client, pending } = scriptedClient<ActivityClient>();
    const model = createActivityModel(client);
    void model.open();
    await pending("listOperations")[0].answer(page(0, 2));
    void model.open();
    expect(model.store.getState()).toMatchObject({ loading: true, loadError: null });
    expect(model.store.getState().list).toHaveLength(2);
    await pending("listOperations")[1].fail({ code: "VNT-DB", summary: "The journal is locked." });
    expect(model.store.getState()).toMatchObject({ loading: false });
    expect(model.store.getState().list).toHaveLength(2);
    expect(model.store.getState().loadError).toContain("The journal is locked.");
    void model.open();
    await pending("listOperations")[2].answer(page(10, 1));
    expect(model.store.getState().list.map((r) => r.id)).toEqual(page(10, 1).map((r) => r.id));
  });

  it("sends one cancellation per operation at a time; a failure stays on that card", async () => {
    const { client, pending } = scriptedClient<ActivityClient>();
    const model = createActivityModel(client);
    void model.cancel("op-1");
    void model.cancel("op-1");
    expect(pending("cancelOperation")).toHaveLength(1);
    await pending("cancelOperation")[0].fail({ summary: "Too late to cancel." });
    expect(model.store.getState().cancelErrors).toEqual({ "op-1": expect.stringContaining("Too late to cancel.") });
    void model.cancel("op-1");
    expect(model.store.getState().cancelErrors).toEqual({});
    await pending("cancelOperation")[1].answer({});
    await flush();
    expect(model.store.getState().live["op-1"].phase).toBe("Cancellation requested");
    expect(pending("listOperations")).toHaveLength(1);
  });

  it("undoes from the checkpoint a finished operation named, and says why when that fails", async () => {
    const { client, pending } = scriptedClient<ActivityClient>();
    const model = createActivityModel(client);
    expect(await model.undo(op("a", { rollbackPlan: { available: true } }))).toEqual({ ok: false });
    expect(pending("restore")).toHaveLength(0);
    const undone = model.undo(op("a", { rollbackPlan: { available: true, checkpointId: "cp-1" } }));
    await flush();
    expect(pending("restore")[0].args).toEqual([{ repositoryId: "r1", checkpointId: "cp-1", domains: ["complete"] }]);
    await pending("restore")[0].answer({ status: "failed", redactedError: "index locked" });
    expect(await undone).toEqual({ ok: false, reason: "index locked", leftOver: null });
  });
});

describe("durations and an undo that did not finish", () => {
  // One answer on every screen (home, Activity, repair history): the journal's start and end,
  // whose equal whole seconds say "under a second", never "0 ms".
  it.each<[string, string | undefined, string | undefined, string | null]>([
    ["equal whole seconds", "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", "under a second"],
    ["whole seconds apart", "2026-01-01T00:00:00Z", "2026-01-01T00:00:03Z", "3s"],
    ["millisecond times that are equal", "2026-01-01T00:00:00.250Z", "2026-01-01T00:00:00.250Z", "0 ms"],
    ["millisecond times apart", "2026-01-01T00:00:00.250Z", "2026-01-01T00:00:00.281Z", "31 ms"],
    ["not finished", "2026-01-01T00:00:00Z", undefined, null],
    ["out of order", "2026-01-01T00:00:03Z", "2026-01-01T00:00:00Z", null],
  ])("%s", (_name, started, completed, want) => expect(formatElapsed(started, completed, translate)).toBe(want));

  it("names what a restore could not put back and the capsule that still holds it", () => {
    const restore = op("r", { type: "capsule-restore", status: "requires-intervention", inputParameters: { capsuleId: "cap-7" },
      redactedError: "Restore finished with conflicts: working-tree patch did not apply: a.txt" });
    const left = restoreLeftOver(restore);
    expect(left).toEqual({ what: "working-tree patch did not apply: a.txt", capsuleId: "cap-7" });
    expect(undoFailureText(translate, "x", left)).toBe(
      "Undo did not finish: working-tree patch did not apply: a.txt. What was not put back is still kept in recovery capsule cap-7.");
    expect(restoreLeftOver({ ...restore, status: "succeeded" })).toBeNull();
    expect(restoreLeftOver({ ...restore, type: "push" })).toBeNull();
    expect(undoFailureText(translate, "index locked", null)).toBe(translate("operationFlow.undoFailed", { reason: "index locked" }));
  });
});
