import { describe, expect, it, vi } from "vitest";
import type { OperationRecord } from "../../bridge/records";
import { createActionBarStore } from "../../kit/elements/actionBarStore";
import { createNavigationStore, type OperationRequest } from "../../stores/navigation";
import { flush, memoryStorage, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import { planOf } from "./testing";
import { OTHER_EXECUTION_SUMMARY, OTHER_SIMULATION_SUMMARY, UNLINKED_SUMMARY, UNVERIFIED_SUMMARY, createPreviewController,
  type PreviewClient } from "./previewController";

const envelope = (details?: Record<string, unknown>) => ({ code: "VNT-X", summary: "It broke.", whatHappened: "x", details });
const recordOf = (changes: Partial<OperationRecord> = {}): OperationRecord =>
  ({ id: "op-1", repositoryId: "r1", type: "checkout", intent: "Check out feature", status: "succeeded", ...changes });

function setup() {
  let n = 0;
  const navigation = createNavigationStore({ storage: memoryStorage(), ids: { now: () => 1, random: () => 0, uuid: () => `plan-${++n}` } });
  const actionBar = createActionBarStore();
  const { client, pending, calls } = scriptedClient<PreviewClient>();
  const toasts: { message: string; action?: { label: string; run(): void }; tone?: string }[] = [];
  const reconciled: string[] = [];
  const timers: (() => void)[] = [];
  const repository = { stopped: false };
  const controller = createPreviewController({
    client, navigation, actionBar, t: translate,
    toast: (message, options) => toasts.push({ message, ...options }),
    reconcileStatus: async (id) => { reconciled.push(id); },
    reloadLfs: async () => undefined,
    stoppedOnConflicts: () => repository.stopped,
    now: () => new Date("2026-01-01T00:00:00Z"),
    clock: { setTimeout: (task, ms) => { if (ms === 0) queueMicrotask(task); else timers.push(task); return 0; }, clearTimeout: () => undefined },
  });
  const detach = controller.attach();
  const open = async (request: Partial<OperationRequest> = {}) => {
    navigation.getState().openPreview({ repositoryId: "r1", type: "checkout", intent: "Check out feature", ...request });
    await flush();
  };
  const state = () => controller.store.getState();
  return { navigation, actionBar, controller, pending, calls, toasts, reconciled, timers, open, state, detach, repository };
}

describe("planning", () => {
  it("plans with the request id and an empty map when none is given, and a clean checkout just runs", async () => {
    const s = setup();
    await s.open();
    const [plan] = s.pending("planOperation");
    expect(plan.args[0]).toEqual({ requestId: "plan-1", repositoryId: "r1", type: "checkout", intent: "Check out feature", parameters: {} });
    await plan.answer(planOf());
    const [execute] = s.pending("executeOperation");
    expect(execute.args[0]).toEqual({ operationId: "op-1", confirmedAt: "2026-01-01T00:00:00.000Z" });
    await execute.answer(recordOf());
    await flush();
    expect(s.reconciled).toEqual(["r1"]);
    expect(s.toasts).toEqual([{ message: "Done: Check out feature", tone: "success", action: undefined }]);
    expect(s.navigation.getState().previewRequest).toBeNull();
  });

  it("cancels a plan that arrives after the preview closed, and opens the activity centre when that fails", async () => {
    const s = setup();
    await s.open();
    s.navigation.getState().closePreview();
    await s.pending("planOperation")[0].answer(planOf({ operationId: "op-late" }));
    const [cancel] = s.pending("cancelOperation");
    expect(cancel.args).toEqual(["op-late"]);
    await cancel.fail(envelope());
    expect(s.navigation.getState().activityOpen).toBe(true);
    expect(s.pending("executeOperation")).toHaveLength(0);
  });

  it("refuses a plan with no operation id", async () => {
    const s = setup();
    await s.open({ type: "reset" });
    await s.pending("planOperation")[0].answer(planOf({ operationId: null, operationType: "reset" }));
    expect(s.state()).toMatchObject({ state: "error", errorKind: "integrity", error: { summary: UNLINKED_SUMMARY } });
    await s.controller.execute();
    expect(s.pending("executeOperation")).toHaveLength(0);
  });

  it.each([
    ["authorizationCreated false: nothing journaled", envelope({ authorizationCreated: false }), "planning"],
    ["no such detail", envelope(), "planning-unknown"],
    ["authorizationCreated true", envelope({ authorizationCreated: true }), "planning-unknown"],
  ])("a failure with %s", async (_name, error, kind) => {
    const s = setup();
    await s.open();
    await s.pending("planOperation")[0].fail(error);
    expect(s.state()).toMatchObject({ state: "error", errorKind: kind, error: { summary: "It broke.", code: "VNT-X" } });
  });

  it("closing after an unknown planning failure re-plans with the same id and cancels what it learns of", async () => {
    const s = setup();
    await s.open({ type: "reset" });
    await s.pending("planOperation")[0].fail(envelope());
    void s.controller.close();
    await flush();
    const replans = s.pending("planOperation");
    expect(replans).toHaveLength(2);
    expect((replans[1].args[0] as { requestId: string }).requestId).toBe("plan-1");
    expect(s.state().state).toBe("loading");
    await replans[1].answer(planOf({ operationType: "reset", operationId: "op-reserved" }));
    expect(s.state().state).toBe("cancelling");
    await s.pending("cancelOperation")[0].answer(recordOf({ status: "cancelled" }));
    expect(s.navigation.getState().previewRequest).toBeNull();
  });

  it("a planning retry after a journal-free failure plans again with the same id", async () => {
    const s = setup();
    await s.open();
    await s.pending("planOperation")[0].fail(envelope({ authorizationCreated: false }));
    void s.controller.retry();
    await flush();
    expect((s.pending("planOperation")[1].args[0] as { requestId: string }).requestId).toBe("plan-1");
  });
});

describe("execution", () => {
  async function reviewed(s: ReturnType<typeof setup>) {
    await s.open({ type: "reset", intent: "Reset main" });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "reset", riskLevel: "destructive" }));
    expect(s.controller.presentation()).toBe("review");
  }

  it.each([
    ["a failure with its text", recordOf({ status: "failed", redactedError: "fatal: locked" }), "fatal: locked"],
    ["a failure without text", recordOf({ status: "failed" }), `${UNVERIFIED_SUMMARY}: failed`],
  ])("an answer with %s is an execution error", async (_name, answer, summary) => {
    const s = setup();
    await reviewed(s);
    void s.controller.execute();
    await s.pending("executeOperation")[0].answer(answer);
    expect(s.state()).toMatchObject({ state: "error", errorKind: "execution", error: { summary } });
  });

  it("reads a lost answer back: a record that succeeded is a success, reported once", async () => {
    const s = setup();
    const onExecuted = vi.fn();
    await s.open({ type: "reset", intent: "Reset main", onExecuted });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "reset", riskLevel: "destructive" }));
    void s.controller.execute();
    await s.pending("executeOperation")[0].fail(new Error("connection lost"));
    const [read] = s.pending("getOperation");
    expect(read.args).toEqual(["op-1"]);
    await read.answer(recordOf({ type: "reset", rollbackPlan: { available: true, checkpointId: "cp-1" } }));
    await flush();
    expect(onExecuted).toHaveBeenCalledTimes(1);
    expect(s.toasts.map((t) => [t.message, t.action?.label])).toEqual([["Done: Reset main", "Undo"]]);
  });

  it.each([
    ["a failed read-back", "fail", false],
    ["a record still running", "running", false],
    ["a record that failed", "failed", true],
  ])("after %s the call's error is shown and the terminal mark follows the record", async (_name, read, terminal) => {
    const s = setup();
    await reviewed(s);
    void s.controller.execute();
    await s.pending("executeOperation")[0].fail(envelope());
    const [get] = s.pending("getOperation");
    if (read === "fail") await get.fail(new Error("no"));
    else await get.answer(recordOf({ status: read === "running" ? "executing" : "failed" }));
    expect(s.state()).toMatchObject({ state: "error", errorKind: "execution", terminalSeen: terminal, error: { summary: "It broke." } });
    // Closing does not cancel an operation whose end is known.
    void s.controller.close();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(terminal ? 0 : 1);
  });

  it.each<[string, OperationRecord["status"], boolean, string, string | undefined]>([
    ["stopped on conflicts", "partially-succeeded", true, "Merge topic stopped: conflicts to resolve", undefined],
    ["partly done, nothing stopped", "partially-succeeded", false, "Done: Merge topic", "Undo"],
    ["done", "succeeded", false, "Done: Merge topic", "Undo"],
  ])("an execution %s ends with its own toast", async (_name, status, stopped, message, action) => {
    const s = setup();
    s.repository.stopped = stopped;
    await s.open({ type: "merge", intent: "Merge topic" });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "merge", riskLevel: "destructive" }));
    void s.controller.execute();
    await s.pending("executeOperation")[0].answer(recordOf({ type: "merge", status, rollbackPlan: { available: true, checkpointId: "cp-1" } }));
    await flush();
    expect(s.toasts.map((x) => [x.message, x.action?.label])).toEqual([[message, action]]);
    expect(s.navigation.getState().previewRequest).toBeNull();
  });

  it("calls onExecuted once per record, and opens the activity centre when it throws", async () => {
    const s = setup();
    await s.open({ onExecuted: () => { throw new Error("screen bug"); } });
    await s.pending("planOperation")[0].answer(planOf());
    await s.pending("executeOperation")[0].answer(recordOf());
    await flush();
    expect(s.navigation.getState().activityOpen).toBe(true);
  });

  it("a simulation about another operation is an integrity error", async () => {
    const s = setup();
    await reviewed(s);
    void s.controller.simulate();
    await s.pending("simulateOperation")[0].answer(planOf({ operationId: "op-9" }));
    expect(s.state()).toMatchObject({ errorKind: "integrity", error: { summary: OTHER_SIMULATION_SUMMARY } });
  });

  it("closing a review in ready cancels the journaled operation before the preview goes", async () => {
    const s = setup();
    await reviewed(s);
    void s.controller.close();
    await flush();
    expect(s.navigation.getState().previewRequest).not.toBeNull();
    await s.pending("cancelOperation")[0].answer(recordOf({ status: "cancelled" }));
    expect(s.navigation.getState().previewRequest).toBeNull();
  });

  it("a failed cancellation stays open, Retry tries it again, and Close then closes", async () => {
    const s = setup();
    await reviewed(s);
    void s.controller.close();
    await s.pending("cancelOperation")[0].fail(envelope());
    await s.pending("getOperation")[0].answer(recordOf({ status: "awaiting-confirmation" }));
    expect(s.state()).toMatchObject({ state: "error", errorKind: "cancellation" });
    void s.controller.retry();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(2);
    await s.pending("cancelOperation")[1].fail(envelope());
    await s.pending("getOperation")[1].fail(new Error("no"));
    void s.controller.close();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(2);
    expect(s.navigation.getState().previewRequest).toBeNull();
  });

  // The back end answered another operation than the one confirmed, which had run: the review
  // says so, and every way out closes after at most one cancel, showing the confirmed
  // operation's own recorded outcome where the cancel is refused.
  it.each<[string, OperationRecord | "fail", number, string | null]>([
    ["the confirmed operation ended: closing cancels nothing", recordOf({ type: "reset", status: "succeeded" }), 0, null],
    ["its record unreadable, the cancel refused, it succeeded", "fail", 1, "Done: Reset main"],
  ])("another operation answered, %s", async (_name, confirmed, cancels, toast) => {
    const s = setup();
    await reviewed(s);
    void s.controller.execute();
    await s.pending("executeOperation")[0].answer(recordOf({ id: "op-2" }));
    if (confirmed === "fail") await s.pending("getOperation")[0].fail(new Error("no"));
    else await s.pending("getOperation")[0].answer(confirmed);
    expect(s.state()).toMatchObject({ state: "error", errorKind: "execution", error: { summary: OTHER_EXECUTION_SUMMARY } });
    void s.controller.close();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(cancels);
    if (cancels) {
      await s.pending("cancelOperation")[0].fail({ code: "VNT-OPERATION-0002", summary: "The request was invalid.",
        whatRemainsSafe: "Nothing was executed.", recommendedAction: "Correct the input and retry." });
      await s.pending("getOperation")[1].answer(recordOf({ type: "reset", status: "succeeded" }));
      await flush();
    }
    expect(s.navigation.getState().previewRequest).toBeNull();
    expect(s.toasts.map((x) => x.message)).toEqual(toast ? [toast] : []);
  });

  it("a refused cancel of an operation that failed shows its own outcome, and Close closes", async () => {
    const s = setup();
    await reviewed(s);
    void s.controller.close();
    await s.pending("cancelOperation")[0].fail(envelope());
    await s.pending("getOperation")[0].answer(recordOf({ type: "reset", status: "failed", redactedError: "fatal: index locked" }));
    expect(s.state()).toMatchObject({ state: "error", errorKind: "execution", terminalSeen: true, error: { summary: "fatal: index locked" } });
    void s.controller.close();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(1);
    expect(s.navigation.getState().previewRequest).toBeNull();
  });
});

describe("the action bar and the toast", () => {
  it("asks a push once, executes on confirm, and offers Undo only for a named checkpoint", async () => {
    const s = setup();
    await s.open({ type: "push", intent: "Push main to origin" });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "push", riskLevel: "caution", rollbackPlan: { available: false } }));
    const bar = s.actionBar.getState().request;
    expect(bar).toMatchObject({ kind: "prompt", tone: "caution", message: "Push main to origin", confirmLabel: "Push",
      detail: "Moves HEAD. This cannot be undone.", ownerId: "plan-1" });
    s.actionBar.getState().confirm({});
    await s.pending("executeOperation")[0].answer(recordOf({ type: "push", rollbackPlan: { available: true } }));
    await flush();
    expect(s.actionBar.getState().request).toBeNull();
    expect(s.toasts).toEqual([{ message: "Done: Push main to origin", tone: "success", action: undefined }]);
  });

  it("the question's Details opens the review; its cancel runs the close handler", async () => {
    const s = setup();
    await s.open({ type: "branch-delete", intent: "Delete topic" });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "branch-delete", riskLevel: "destructive" }));
    expect(s.actionBar.getState().request).toMatchObject({ tone: "danger", confirmLabel: "Delete branch" });
    s.actionBar.getState().request?.secondary?.run();
    expect(s.actionBar.getState().request).toBeNull();
    expect(s.controller.presentation()).toBe("review");
    void s.controller.close();
    await flush();
    expect(s.pending("cancelOperation")).toHaveLength(1);
  });

  it("shows the progress note after 1.5 s, and a question later replaces it", async () => {
    const s = setup();
    await s.open({ type: "push", intent: "Push main" });
    expect(s.actionBar.getState().request).toBeNull();
    for (const tick of s.timers) tick();
    expect(s.actionBar.getState().request).toMatchObject({ kind: "progress", message: "Working: Push main…" });
    await s.pending("planOperation")[0].answer(planOf({ operationType: "push", riskLevel: "caution" }));
    expect(s.actionBar.getState().request).toMatchObject({ kind: "prompt" });
  });

  it("the Undo restores the checkpoint with domains complete and reports the outcome", async () => {
    const s = setup();
    await s.open();
    await s.pending("planOperation")[0].answer(planOf({ riskLevel: "caution" }));
    await s.pending("executeOperation")[0].answer(recordOf({ rollbackPlan: { available: true, checkpointId: "cp-7" } }));
    await flush();
    s.toasts[0].action?.run();
    const [restore] = s.pending("restore");
    expect(restore.args[0]).toEqual({ repositoryId: "r1", checkpointId: "cp-7", domains: ["complete"] });
    await restore.answer({ status: "failed", redactedError: "busy" });
    await flush();
    expect(s.toasts[1]).toEqual({ message: "Could not undo: busy", tone: "danger" });
    expect(s.reconciled).toEqual(["r1", "r1"]);
  });
});
