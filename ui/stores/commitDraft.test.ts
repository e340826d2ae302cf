import { describe, expect, it } from "vitest";
import {
  COMMIT_STATE_KEY, MAX_BASIS_PATHS, createCommitDraftStore, isValidBasisPath, loadCommitState, type CommitBasis,
} from "./commitDraft";
import { memoryStorage } from "./testing";

const tree = "a".repeat(40);
const basis = (over: Partial<Record<keyof CommitBasis, unknown>> = {}) =>
  ({ treeOid: tree, stagedPaths: ["b.txt", "a.txt"], headRef: "refs/heads/main", headOid: "c".repeat(40), ...over });
const entry = (draft: Record<string, unknown> = {}, state: Record<string, unknown> = {}) =>
  ({ draft: { message: "Fix it", description: "", amend: false, sign: false, requestId: "req-1", submittedBasis: null, ...draft }, ...state });

describe("loading a stored entry", () => {
  it.each<[string, unknown, boolean]>([
    ["a request id of 128 characters", entry({ requestId: "r".repeat(128) }), true],
    ["a request id of 129 characters", entry({ requestId: "r".repeat(129) }), false],
    ["an empty request id", entry({ requestId: "" }), false],
    ["a request id with a blank", entry({ requestId: "a b" }), false],
    ["a draft that is not an object", { draft: "text" }, false],
    ["an entry that is not an object", [entry()], false],
  ])("%s is kept: %s", (_name, stored, kept) => {
    expect(loadCommitState(stored) !== null).toBe(kept);
  });

  const manyPaths = (n: number) => Array.from({ length: n }, (_, i) => `f${i}`);
  it.each<[string, Record<string, unknown>, boolean]>([
    ["a valid basis", basis(), true],
    ["64 hexadecimal digits", basis({ treeOid: "b".repeat(64), headOid: "d".repeat(64) }), true],
    ["a head of null (unborn)", basis({ headOid: null, headRef: "HEAD" }), true],
    ["39 hexadecimal digits", basis({ treeOid: "a".repeat(39) }), false],
    ["41 hexadecimal digits", basis({ treeOid: "a".repeat(41) }), false],
    ["capital hexadecimal digits", basis({ treeOid: "A".repeat(40) }), false],
    ["a head of 39 digits", basis({ headOid: "c".repeat(39) }), false],
    ["a head ref outside refs/heads", basis({ headRef: "refs/tags/v1" }), false],
    [`${MAX_BASIS_PATHS} paths`, basis({ stagedPaths: manyPaths(MAX_BASIS_PATHS) }), true],
    [`${MAX_BASIS_PATHS + 1} paths`, basis({ stagedPaths: manyPaths(MAX_BASIS_PATHS + 1) }), false],
    ["paths that are not a list", basis({ stagedPaths: "a.txt" }), false],
    ...["", "/abs", "C:/x", "C:\\x", "a/../b", "..", "a\\..\\b", "nul\0byte", "x".repeat(4097), 7].map(
      (path): [string, Record<string, unknown>, boolean] => [`the path ${JSON.stringify(path).slice(0, 20)}`, basis({ stagedPaths: ["ok", path] }), false]),
    ["a path of 4096 characters and one with dots in a name", basis({ stagedPaths: ["x".repeat(4096), "a..b/..c"] }), true],
  ])("%s survives: %s", (_name, stored, survives) => {
    const loaded = loadCommitState(entry({ submittedBasis: stored }, { inFlight: true }));
    expect(loaded?.draft.submittedBasis !== null).toBe(survives);
    expect(loaded?.needsReview?.kind).toBe(survives ? "outcome-unknown" : "recovery-data-missing");
  });

  it("sorts the surviving paths and keeps the draft's texts", () => {
    const loaded = loadCommitState(entry({ submittedBasis: basis(), message: 7, sign: true }));
    expect(loaded?.draft).toMatchObject({ message: "", sign: true, submittedBasis: { stagedPaths: ["a.txt", "b.txt"] } });
    expect(loaded).toMatchObject({ inFlight: false, error: null, success: null, needsReview: null });
  });

  it.each<[string, Record<string, unknown>, unknown]>([
    ["a commit in flight with a valid basis", { inFlight: true, basis: basis() }, { kind: "outcome-unknown", reference: "req-1" }],
    ["a commit in flight without a basis", { inFlight: true }, { kind: "recovery-data-missing", reference: "req-1" }],
    ["a stored completed-unverified", { needsReview: { kind: "completed-unverified", reference: "abc1234", operationId: "op", detail: "d" } },
      { kind: "completed-unverified", reference: "abc1234", operationId: "op", detail: "d" }],
    ["a stored review wins over the flight", { inFlight: true, basis: basis(), needsReview: { kind: "completed-unverified", reference: "abc1234" } },
      { kind: "completed-unverified", reference: "abc1234" }],
    ["a stored outcome-unknown with its basis", { basis: basis(), needsReview: { kind: "outcome-unknown", reference: "req-1" } },
      { kind: "outcome-unknown", reference: "req-1" }],
    ["a stored outcome-unknown without a basis", { needsReview: { kind: "outcome-unknown", reference: "req-1", operationId: "" } },
      { kind: "recovery-data-missing", reference: "req-1" }],
    ["a stored recovery-data-missing", { needsReview: { kind: "recovery-data-missing", reference: "req-1", detail: 5 } },
      { kind: "recovery-data-missing", reference: "req-1" }],
    ["an unknown kind", { needsReview: { kind: "lost", reference: "x" } }, null],
    ["an empty reference", { needsReview: { kind: "outcome-unknown", reference: "" } }, null],
    ["an unknown kind while in flight", { inFlight: true, needsReview: { kind: "lost", reference: "x" } },
      { kind: "recovery-data-missing", reference: "req-1" }],
  ])("%s", (_name, { basis: stored, ...state }, review) => {
    expect(loadCommitState(entry({ submittedBasis: stored ?? null }, state))?.needsReview).toEqual(review);
  });

  it.each<[string, Record<string, unknown>, [boolean, string | null]]>([
    ["a staging change in flight", { indexMutationInFlight: true, indexError: "x" }, [true, "x"]],
    ["a stored review of the index", { indexNeedsReview: true, indexError: "y" }, [true, "y"]],
    ["an error without review", { indexError: "z" }, [false, null]],
  ])("%s", (_name, state, [review, error]) => {
    const loaded = loadCommitState(entry({}, state));
    expect([loaded?.indexNeedsReview, loaded?.indexError]).toEqual([review, error]);
    expect(loaded?.indexMutationInFlight).toBe(false);
  });

  it("valid paths", () => {
    expect(["a", "a/b", "a\\b", ".hidden", "..x"].every(isValidBasisPath)).toBe(true);
  });
});

describe("commit draft store", () => {
  const stored = (byRepo: Record<string, unknown>, version = 3) =>
    memoryStorage({ [COMMIT_STATE_KEY]: JSON.stringify({ state: { byRepo }, version }) });

  it("comes back from storage under review, and older versions are checked the same way", () => {
    for (const version of [3, 1]) {
      const store = createCommitDraftStore({ storage: stored({
        r1: entry({ submittedBasis: basis() }, { inFlight: true }),
        r2: entry({ submittedBasis: basis({ treeOid: "a".repeat(39) }) }, { inFlight: true }),
        r3: entry({ requestId: "x".repeat(129) }),
      }, version), inDesktopShell: () => true });
      const byRepo = store.getState().byRepo;
      expect(Object.keys(byRepo).sort(), `version ${version}`).toEqual(["r1", "r2"]);
      expect(byRepo.r1.needsReview?.kind).toBe("outcome-unknown");
      expect(byRepo.r2.needsReview?.kind).toBe("recovery-data-missing");
      // Under review nothing is sendable.
      expect(store.getState().startCommit("r1", "req-1", basis() as CommitBasis)).toBe(false);
      store.getState().updateDraft("r1", { message: "changed" });
      expect(store.getState().byRepo.r1.draft.message).toBe("Fix it");
    }
  });

  it.each([
    ["storage that throws", memoryStorage({}, { throws: true })],
    ["text that is not JSON", memoryStorage({ [COMMIT_STATE_KEY]: "{oops" })],
    ["JSON of another shape", memoryStorage({ [COMMIT_STATE_KEY]: "[1,2]" })],
  ])("starts empty and keeps working on %s", (_name, storage) => {
    const store = createCommitDraftStore({ storage, inDesktopShell: () => true });
    expect(store.getState().byRepo).toEqual({});
    store.getState().ensureRepo("r");
    store.getState().updateDraft("r", { message: "m" });
    expect(store.getState().byRepo.r.draft.message).toBe("m");
  });

  it("saves the drafts in the desktop shell and an empty map outside it", () => {
    for (const inShell of [true, false]) {
      const storage = memoryStorage();
      const store = createCommitDraftStore({ storage, inDesktopShell: () => inShell });
      store.getState().ensureRepo("r");
      store.getState().updateDraft("r", { message: "kept" });
      const saved = JSON.parse(storage.items.get(COMMIT_STATE_KEY)!);
      expect(saved.version).toBe(3);
      expect(Object.keys(saved.state.byRepo)).toEqual(inShell ? ["r"] : []);
    }
  });

  it("runs a commit to its end; answers of another request change nothing", () => {
    let n = 0;
    const store = createCommitDraftStore({ storage: memoryStorage(), inDesktopShell: () => true,
      ids: { now: () => 0, random: () => 0, uuid: () => `id-${++n}` } });
    const s = () => store.getState();
    s().ensureRepo("r");
    s().updateDraft("r", { message: "m" });
    expect(s().startCommit("r", "other", basis() as CommitBasis)).toBe(false);
    expect(s().startCommit("r", "id-1", basis() as CommitBasis)).toBe(true);
    expect(s().startCommit("r", "id-1", basis() as CommitBasis)).toBe(false);
    expect(s().startIndexMutation("r", { group: "changes", fileIds: ["f"] })).toBe(false);
    s().updateDraft("r", { message: "ignored while in flight" });
    s().finishError("r", "other", { message: "no" });
    expect(s().byRepo.r.inFlight).toBe(true);
    s().finishError("r", "id-1", { message: "refused" });
    expect(s().byRepo.r).toMatchObject({ inFlight: false, error: { message: "refused" },
      draft: { message: "m", requestId: "id-2", submittedBasis: null } });
    expect(s().startCommit("r", "id-2", basis() as CommitBasis)).toBe(true);
    s().finishNeedsReview("r", "id-2", { kind: "completed-unverified", reference: "abc1234" });
    expect(s().startCommit("r", "id-2", basis() as CommitBasis)).toBe(false);
    s().resolveMissingRecovery("r");
    expect(s().byRepo.r.needsReview?.kind).toBe("completed-unverified");
    s().acknowledgeNeedsReview("r");
    expect(s().byRepo.r).toMatchObject({ needsReview: null, draft: { message: "", requestId: "id-3" } });
    expect(s().startCommit("r", "id-3", basis() as CommitBasis)).toBe(true);
    s().finishSuccess("r", "id-3", { oid: "abc1234", branch: "main" });
    expect(s().byRepo.r).toMatchObject({ inFlight: false, success: { oid: "abc1234" }, draft: { message: "", requestId: "id-4" } });
  });

  it("reconciles an unknown outcome only for that kind, and staging changes wait for each other", () => {
    const store = createCommitDraftStore({ storage: stored({
      r: entry({ submittedBasis: basis() }, { inFlight: true }),
      m: entry({}, { inFlight: true }),
    }), inDesktopShell: () => true });
    const s = () => store.getState();
    expect(s().startIndexMutation("r", { group: "changes", fileIds: ["f"] })).toBe(false);
    expect(s().startCommitReconciliation("m", "req-1")).toBe(false);
    expect(s().startCommitReconciliation("r", "req-1")).toBe(true);
    expect(s().byRepo.r.needsReview?.kind).toBe("outcome-unknown");
    s().resolveMissingRecovery("m");
    expect(s().byRepo.m).toMatchObject({ needsReview: null, draft: { submittedBasis: null } });
    expect(s().byRepo.m.draft.requestId).not.toBe("req-1");

    expect(s().startIndexMutation("m", { group: "changes", fileIds: ["f"] })).toBe(true);
    expect(s().startIndexMutation("m", { group: "staged", fileIds: ["g"] })).toBe(false);
    s().finishIndexMutation("m", "lost answer", true);
    expect(s().byRepo.m).toMatchObject({ indexMutationInFlight: false, indexMutationTarget: null, indexNeedsReview: true, indexError: "lost answer" });
    expect(s().startIndexMutation("m", { group: "changes", fileIds: ["f"] })).toBe(false);
    expect(s().startIndexReconciliation("m")).toBe(true);
    s().finishIndexMutation("m", null);
    expect(s().byRepo.m.indexNeedsReview).toBe(false);
  });
});
