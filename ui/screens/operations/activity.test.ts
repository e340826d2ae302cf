import { describe, expect, it } from "vitest";
import type { OperationRecord } from "../../bridge/records";
import { flush, scriptedClient } from "../../stores/testing";
import {
  PAGE_SIZE, adviceKey, cancellable, createActivityModel, mergeProgress, operationDuration, phaseOf, restoreLeftOver, retryRequest, sections,
  undoFailureText, type ActivityClient,
} from "./activity";
import { translate } from "../../text";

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

  it.each([["push", "activity.pushAdvice"], ["force-push", "activity.pushAdvice"], ["merge", "activity.doctorAdvice"]])(
    "a failed %s advises %s", (type, key) => expect(adviceKey(type)).toBe(key));

  it.each([
    ["a failed push re-plans with its parameters", op("a", { status: "failed", inputParameters: { remote: "origin" } }),
      { repositoryId: "r1", type: "push", intent: "Run a", parameters: { remote: "origin" } }],
    ["a failed commit is retried from the composer", op("a", { type: "commit", status: "failed" }), null],
    ["a failed amend likewise", op("a", { type: "amend", status: "failed" }), null],
    ["a success has no retry", op("a"), null],
  ])("%s", (_name, record, request) => expect(retryRequest(record)).toEqual(request));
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
  const at = (startedAt: string, completedAt: string, commandRecords?: OperationRecord["commandRecords"]) =>
    op("d", { startedAt, completedAt, commandRecords });
  it.each<[string, OperationRecord, ReturnType<typeof operationDuration>]>([
    ["the commands' measured times win", at("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", [{ argv: ["git"], durationMs: 12 }, { argv: ["git"], durationMs: 30 }]),
      { kind: "measured", ms: 42 }],
    ["equal whole seconds and no measured command", at("2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z", [{ argv: ["git"] }]), { kind: "under-a-second" }],
    ["whole seconds apart", at("2026-01-01T00:00:00Z", "2026-01-01T00:00:03Z"), { kind: "measured", ms: 3000 }],
    ["millisecond times that are equal", at("2026-01-01T00:00:00.250Z", "2026-01-01T00:00:00.250Z"), { kind: "measured", ms: 0 }],
    ["not finished", op("d", { startedAt: "2026-01-01T00:00:00Z" }), null],
  ])("%s", (_name, record, want) => expect(operationDuration(record)).toEqual(want));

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
