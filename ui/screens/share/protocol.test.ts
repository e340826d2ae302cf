import { describe, expect, it, vi } from "vitest";
import type { ShareMutationPreview, ShareOperation } from "../../bridge/records";
import { memoryStorage, scriptedClient, flush } from "../../stores/testing";
import { translate } from "../../text";
import { createPollerLoop, dueOperations, pollShareOperation, type OperationStatusClient } from "./poller";
import { canConfirm, CONFIRM_OTHER, isFinalizingCode, PREVIEW_WITH_ID, shareReasonText, ShareMutationController, type ShareIntent } from "./protocol";
import { newShareRequestId } from "./requestIds";
import { trackedRowModel } from "./trackedRow";
import { createShareOperationTracker, SHARE_OPERATIONS_KEY, shareContextKey, type TrackedShareOperation } from "./tracker";

const T0 = Date.parse("2026-03-01T12:00:00Z");
const CONTEXT = shareContextKey({ accountId: "acct-1", orgId: "org-1", shareId: "sh-1" });
const operation = (id: string, state: string, more: Partial<ShareOperation> = {}): ShareOperation => ({
  id, orgId: "org-1", shareId: "sh-1", kind: "revoke", state, resultCode: null, errorCode: null,
  createdAt: "2026-03-01T12:00:00Z", updatedAt: "2026-03-01T12:00:00Z", completedAt: null, ...more });
const preview = (id = "pv-1"): ShareMutationPreview => ({
  id, orgId: "org-1", shareId: "sh-1", action: "revoke", risk: "destructive", requestDigest: "rd", impactDigest: "id",
  expectedSourceOid: null, expectedRulesGeneration: null, expectedPolicyGeneration: null, expectedAuthorizationGeneration: 3,
  expectedBackendGeneration: null, expectedSourceAuthorityGeneration: null, subjectDigest: null, issuedAt: "2026-03-01T12:00:00Z",
  expiresAt: "2026-03-01T12:10:00Z" });

describe("share request ids", () => {
  it("take the page's UUID when it has one", () => {
    expect(newShareRequestId("share-remove", { randomUUID: () => "uuid-1", getRandomValues: (a) => a })).toBe("uuid-1");
  });

  it("without UUIDs are the prefix, the time and 64 bits of the cryptographic source in base 36, never Math.random", () => {
    const random = vi.spyOn(Math, "random");
    const getRandomValues = vi.fn((array: Uint32Array) => { array[0] = 0xffffffff; array[1] = 0x00000001; return array; });
    const id = newShareRequestId("share-opaque-revoke", { getRandomValues }, () => 1_700_000_000_000);
    expect(id).toBe(`share-opaque-revoke-${(1_700_000_000_000).toString(36)}-${((0xffffffffn << 32n) | 1n).toString(36)}`);
    expect(getRandomValues).toHaveBeenCalledTimes(1);
    expect(random).not.toHaveBeenCalled();
    expect(newShareRequestId(undefined, { getRandomValues }, () => 0)).toMatch(/^share-0-/);
    random.mockRestore();
  });

  it("refuse to be made without a cryptographic source", () => {
    expect(() => newShareRequestId("share", null)).toThrow(/cryptographic/);
  });
});

describe("the mutation controller", () => {
  const controllerWith = (intent: (id: string) => ShareIntent) => {
    const previewCall = vi.fn(async () => preview());
    const applyCall = vi.fn(async () => operation("op-1", "pending"));
    return { controller: new ShareMutationController(intent, previewCall, applyCall), previewCall, applyCall };
  };

  it("previews the intent and applies it again with the preview's id and the same request id", async () => {
    const { controller, previewCall, applyCall } = controllerWith((requestId) => ({ requestId, removeRetired: true }));
    const prepared = await controller.prepare("req-1");
    expect(previewCall).toHaveBeenCalledWith({ requestId: "req-1", removeRetired: true });
    expect(prepared.request).toEqual({ requestId: "req-1", removeRetired: true, mutationPreviewId: "pv-1" });
    await controller.confirm(prepared);
    expect(applyCall).toHaveBeenCalledWith({ requestId: "req-1", removeRetired: true, mutationPreviewId: "pv-1" });
  });

  it("refuses an intent that already names a preview, and anything but its last prepared value", async () => {
    const carried = controllerWith((requestId) => ({ requestId, mutationPreviewId: "old" }) as unknown as ShareIntent);
    await expect(carried.controller.prepare("req-1")).rejects.toThrow(PREVIEW_WITH_ID);
    expect(carried.previewCall).not.toHaveBeenCalled();
    const { controller, applyCall } = controllerWith((requestId) => ({ requestId }));
    const first = await controller.prepare("req-1");
    await controller.prepare("req-2");
    await expect(controller.confirm(first)).rejects.toThrow(CONFIRM_OTHER);
    await expect(controller.confirm({ ...first })).rejects.toThrow(CONFIRM_OTHER);
    expect(applyCall).not.toHaveBeenCalled();
  });
});

describe("the confirm button", () => {
  const typed = { typedConfirmation: { label: "Type REVOKE to confirm", expected: "REVOKE" } };
  it.each<[string, Parameters<typeof canConfirm>[0], object, string, boolean, boolean]>([
    ["revoke in lower case", "ready", typed, "revoke", false, false],
    ["REVOKE with spaces around it", "ready", typed, "  REVOKE  ", false, true],
    ["a longer word", "ready", typed, "REVOKED", false, false],
    ["while the preview is prepared", "loading", typed, "REVOKE", false, false],
    ["after a failed preview", "failed", {}, "", false, false],
    ["while submitting", "submitting", {}, "", false, false],
    ["an unticked acknowledgement", "ready", { acknowledgement: "I understand" }, "", false, false],
    ["a ticked acknowledgement", "ready", { acknowledgement: "I understand" }, "", true, true],
    ["nothing asked", "ready", {}, "", false, true],
  ])("%s", (_name, phase, request, text, ticked, enabled) => {
    expect(canConfirm(phase, request, text, ticked)).toBe(enabled);
  });
});

describe("reason texts", () => {
  it.each([
    ["projection-runner-timeout", "the projection service is unavailable (projection-runner-timeout)"],
    ["projection-workflow-stalled", "the projection service is unavailable (projection-workflow-stalled)"],
    ["foo-not-implemented", "not available in this deployment (foo-not-implemented)"],
    ["native-projection-not-implemented", "not available in this deployment (native-projection-not-implemented)"],
    ["source-coordinator-busy", "an earlier projection of the same source branch to finish (source-coordinator-busy)"],
    ["VNT-SHARE-0409", "a concurrent change won; reload and try again (VNT-SHARE-0409)"],
    ["  branch-removed ", "The branch is no longer shared (branch-removed)"],
    ["something-else", "Reason code something-else"],
    ["", "Unknown"],
    ["   ", "Unknown"],
  ])("%j reads %j", (code, text) => expect(shareReasonText(code, translate)).toBe(text));

  it("knows the two finalizing codes", () => {
    expect(["native-projection-awaiting-evidence", "native-cutover-awaiting-evidence", "native-projection-failed", null].map(isFinalizingCode))
      .toEqual([true, true, false, false]);
  });
});

describe("the operation tracker", () => {
  const tracker = () => createShareOperationTracker({ storage: memoryStorage() });

  it("an operation recorded as succeeded is terminal at once, and never due", () => {
    const store = tracker();
    store.getState().record(CONTEXT, operation("op-1", "succeeded"), T0);
    expect(store.getState().settledSeq).toBe(1);
    expect(dueOperations(store.getState().byContext, "acct-1", T0 + 3_600_000)).toEqual([]);
  });

  it("keeps the 8 most recent terminal operations of a day, and every running one", () => {
    const store = tracker();
    store.getState().record(CONTEXT, operation("running", "running"), T0);
    for (let i = 1; i <= 9; i += 1) store.getState().record(CONTEXT, operation(`done-${i}`, "failed"), T0 + i * 1000);
    const ids = store.getState().byContext[CONTEXT].map((entry) => entry.operation.id);
    expect(ids).toEqual(["done-9", "done-8", "done-7", "done-6", "done-5", "done-4", "done-3", "done-2", "running"]);
    expect(store.getState().settledSeq).toBe(9);
  });

  it("drops a terminal operation observed 25 hours ago at the next change of its context", () => {
    const store = tracker();
    store.getState().record(CONTEXT, operation("old", "succeeded"), T0);
    store.getState().record(CONTEXT, operation("slow", "pending"), T0 - 30 * 3_600_000);
    store.getState().record(CONTEXT, operation("new", "pending"), T0 + 25 * 3_600_000);
    expect(store.getState().byContext[CONTEXT].map((entry) => entry.operation.id)).toEqual(["new", "slow"]);
  });

  it("a terminal state never goes back, and an unknown operation is not added by a read", () => {
    const store = tracker();
    store.getState().record(CONTEXT, operation("op-1", "pending"), T0);
    store.getState().observe(CONTEXT, operation("op-1", "failed"), T0 + 2000);
    store.getState().observe(CONTEXT, operation("op-1", "running"), T0 + 4000);
    store.getState().observe(CONTEXT, operation("op-9", "running"), T0 + 4000);
    const [entry] = store.getState().byContext[CONTEXT];
    expect([entry.operation.state, entry.polls, store.getState().byContext[CONTEXT].length, store.getState().settledSeq]).toEqual(["failed", 1, 1, 1]);
  });

  it("stores only the contexts and reads back what still reads as an operation", () => {
    vi.useFakeTimers();
    const storage = memoryStorage();
    const store = createShareOperationTracker({ storage });
    store.getState().record(CONTEXT, operation("op-1", "running"), T0);
    store.getState().observe(CONTEXT, operation("op-1", "running"), T0 + 2000);
    // The writes of one task are stored once, when it ends.
    expect(storage.items.has(SHARE_OPERATIONS_KEY)).toBe(false);
    vi.runAllTimers();
    vi.useRealTimers();
    const saved = JSON.parse(storage.items.get(SHARE_OPERATIONS_KEY)!);
    expect(saved.version).toBe(1);
    expect(Object.keys(saved.state)).toEqual(["byContext"]);
    saved.state.byContext["not a context"] = saved.state.byContext[CONTEXT];
    saved.state.byContext[CONTEXT].push({ operation: { id: 5 }, polls: 0, submittedAt: "x", observedAt: "y" });
    storage.items.set(SHARE_OPERATIONS_KEY, JSON.stringify(saved));
    const again = createShareOperationTracker({ storage });
    expect(Object.keys(again.getState().byContext)).toEqual([CONTEXT]);
    expect(again.getState().byContext[CONTEXT].map((e) => e.operation.id)).toEqual(["op-1"]);
  });
});

describe("the poller", () => {
  const tracked = (id: string, polls: number, observedAt: number): TrackedShareOperation => ({
    operation: operation(id, "running"), polls, submittedAt: new Date(T0).toISOString(), observedAt: new Date(observedAt).toISOString(), checkFailed: false });

  it("waits 2 s after a submission and 30 s after four reads", () => {
    const byContext = { [CONTEXT]: [tracked("fresh", 0, T0 - 1500), tracked("due", 0, T0 - 2000), tracked("four", 4, T0 - 29_999), tracked("four-due", 4, T0 - 30_000)] };
    expect(dueOperations(byContext, "acct-1", T0).map((d) => d.entry.operation.id)).toEqual(["four-due", "due"]);
    expect(dueOperations(byContext, "acct-2", T0)).toEqual([]);
  });

  it("reads the 8 observed longest ago of twelve due, one after another", async () => {
    const store = createShareOperationTracker({ storage: memoryStorage() });
    const list = Array.from({ length: 12 }, (_, i) => tracked(`op-${i}`, 0, T0 - 60_000 + i * 1000)).reverse();
    store.setState({ byContext: { [CONTEXT]: list } });
    const { client, calls } = scriptedClient<OperationStatusClient>();
    const loop = createPollerLoop(client, "acct-1", { tracker: store, signedInAccount: () => "acct-1", now: () => T0 });
    const ticking = loop.tick();
    const read: string[] = [];
    for (let i = 0; i < 8; i += 1) {
      await flush();
      expect(calls.length).toBe(i + 1);
      const call = calls[i];
      read.push(call.args[2] as string);
      await call.answer(operation(call.args[2] as string, "succeeded"));
    }
    await ticking;
    expect(read).toEqual(["op-0", "op-1", "op-2", "op-3", "op-4", "op-5", "op-6", "op-7"]);
    expect(calls.length).toBe(8);
    expect(store.getState().settledSeq).toBe(8);
  });

  it("keeps the operation on a failed read, joins a second read, and drops an answer for another account", async () => {
    const store = createShareOperationTracker({ storage: memoryStorage() });
    store.getState().record(CONTEXT, operation("op-1", "pending"), T0);
    let account = "acct-1";
    const deps = { tracker: store, signedInAccount: () => account, now: () => T0 + 5000 };
    const { client, calls } = scriptedClient<OperationStatusClient>();
    const first = pollShareOperation(client, CONTEXT, "op-1", deps);
    const joined = pollShareOperation(client, CONTEXT, "op-1", deps);
    await flush();
    expect(calls.length).toBe(1);
    await calls[0].fail(new Error("offline"));
    await Promise.all([first, joined]);
    expect(store.getState().byContext[CONTEXT][0]).toMatchObject({ polls: 1, checkFailed: true, operation: { state: "pending" } });
    const second = pollShareOperation(client, CONTEXT, "op-1", deps);
    await flush();
    account = "acct-2";
    await calls[1].answer(operation("op-1", "succeeded"));
    await second;
    expect(store.getState().byContext[CONTEXT][0]).toMatchObject({ polls: 1, operation: { state: "pending" } });
  });
});

describe("a tracked row", () => {
  const at = (iso: string) => iso.slice(11, 16);
  const row = (op: ShareOperation, more: Partial<TrackedShareOperation> = {}) =>
    trackedRowModel({ operation: op, polls: 1, submittedAt: "2026-03-01T12:00:00Z", observedAt: "2026-03-01T12:05:00Z", checkFailed: false, ...more },
      false, translate, at);

  it("reads by state, with the checks of a running change", () => {
    expect(row(operation("o", "running"), { checkFailed: true })).toMatchObject({
      headline: "Revoke: running, submitted 12:00", checked: "Last checked 12:05.",
      pollFailed: "The last check could not reach the service; it will be tried again.", buttons: ["refresh"] });
    expect(row(operation("o", "failed", { kind: "grant", errorCode: "VNT-SHARE-0409" }))).toMatchObject({
      headline: "Recipient change failed. Submitted 12:00.", danger: true, result: null, checked: null,
      notice: "Reason: a concurrent change won; reload and try again (VNT-SHARE-0409)", buttons: ["openRecipients", "dismiss"] });
    expect(row(operation("o", "succeeded", { kind: "mystery", resultCode: "projection-retry-requested" }))).toMatchObject({
      headline: "Settings change succeeded. Submitted 12:00.", result: "Result: A retry has been requested for this share (projection-retry-requested)" });
  });

  it("shows finalizing and placement with their technical details", () => {
    expect(row(operation("op-7", "running", { kind: "create", resultCode: "r", errorCode: "native-projection-awaiting-evidence" })))
      .toMatchObject({ finalizing: { title: "Finalizing shared repository…" }, result: null, notice: null,
        technical: "r · native-projection-awaiting-evidence · op-7" });
    expect(row(operation("op-8", "failed", { kind: "rules", errorCode: "native-projection-placement-unavailable" }))).toMatchObject({
      notice: "The service could not prepare a Git repository for this change. The change has not been applied.",
      technical: "native-projection-placement-unavailable · op-8", buttons: ["openScope", "dismiss"] });
  });
});
