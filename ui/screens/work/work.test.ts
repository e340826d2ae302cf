import { describe, expect, it, vi } from "vitest";
import type { CommitNode, DiffHunk, FileDiff, OperationRecord, RepositoryStatus, StatusEntry } from "../../bridge/records";
import type { CommitBasis, CommitState } from "../../stores/commitDraft";
import { translate as t } from "../../text";
import {
  changedFileCount, clickSelection, discardFileRequest, EMPTY_SELECTION, groupAction, indexLocked, kindCounts, kindCountsText, kindGlyph, panelGroups,
  pruneSelection, rowTargets, selectedActionable, selectionKey, workspaceKey, workspaceOf, type Selection,
} from "./changesModel";
import { sendCommit, type CommitDeps } from "./commitFlow";
import {
  canCommit, commitBasis, commitButtonLabel, commitOutcome, commitRequest, isRefusalCode, publishedAmendParameters, successStands, togglePrefix,
  type CommitAnswer,
} from "./composerModel";
import {
  followEntry, hunkText, lineSelections, partialOffered, partialRequest, toggleKeys,
} from "./readerModel";
import {
  conflictBlocks, derivedResult, operationControls, sideLabels, wholeFileChoices, writeButton, writeDecision, type ConflictFile,
} from "./resolverModel";
import { runStaging, type StagingDeps } from "./staging";

const entry = (id: string, kind = "modified", extra: Partial<StatusEntry> = {}): StatusEntry =>
  ({ id, path: id, kind, staged: false, additions: 1, deletions: 1, ...extra });
const status = (extra: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, headOid: "a".repeat(40), staged: [], unstaged: [], untracked: [], conflicted: [],
  stashes: [], worktrees: [], submodules: [], indexTreeOid: "t".repeat(40), ...extra });
const draftState = (extra: Partial<CommitState> = {}, draft: Partial<CommitState["draft"]> = {}): CommitState => ({
  draft: { message: "feat: x", description: "", amend: false, sign: false, requestId: "req-1", submittedBasis: null, ...draft },
  inFlight: false, indexMutationInFlight: false, indexMutationTarget: null, indexNeedsReview: false, indexError: null, error: null,
  success: null, needsReview: null, ...extra });

describe("changes panel", () => {
  const mixed = status({ conflicted: [entry("c")], unstaged: [entry("m1"), entry("m2")], untracked: [entry("n", "untracked")], staged: [entry("s")] });
  const groups = panelGroups(mixed);

  it("orders the changes group conflicted, unstaged, untracked", () => {
    expect(groups.changes.map((f) => f.entry.id)).toEqual(["c", "m1", "m2", "n"]);
    expect(groups.staged.map((f) => f.entry.id)).toEqual(["s"]);
    expect(kindCountsText(kindCounts(groups))).toBe("1 conflicted, 3 modified, 1 new file (untracked)");
    expect(["added", "untracked", "deleted", "renamed", "conflicted", "modified"].map((k) => kindGlyph(k as never))).toEqual(["+", "+", "−", "↔", "!", "~"]);
  });

  it.each<[string, Selection, { id: string; group?: "changes" | "staged"; toggle?: boolean; range?: boolean }, string[], boolean]>([
    ["a plain click selects the row alone and opens it", { keys: new Set(["changes:m1", "changes:m2"]), anchor: null }, { id: "n" }, ["changes:n"], true],
    ["Ctrl toggles without opening", { keys: new Set(["changes:m1"]), anchor: null }, { id: "m1", toggle: true }, [], false],
    ["Shift selects from the anchor in its group", { keys: new Set(), anchor: { group: "changes", id: "c" } }, { id: "m2", range: true },
      ["changes:c", "changes:m1", "changes:m2"], false],
    ["Shift with the anchor in the other group is a plain click", { keys: new Set(), anchor: { group: "staged", id: "s" } }, { id: "m2", range: true },
      ["changes:m2"], true],
  ])("%s", (_name, before, click, keys, open) => {
    const outcome = clickSelection(before, { group: click.group ?? "changes", id: click.id, toggle: !!click.toggle, range: !!click.range }, groups);
    expect([...outcome.selection.keys].sort()).toEqual(keys.sort());
    expect(outcome.open).toBe(open);
  });

  it("prunes files that left their group and keeps the same selection when nothing went", () => {
    const kept: Selection = { keys: new Set(["changes:m1"]), anchor: { group: "changes", id: "m1" } };
    expect(pruneSelection(kept, groups)).toBe(kept);
    const gone = pruneSelection({ keys: new Set(["changes:m1", "changes:gone"]), anchor: { group: "changes", id: "gone" } }, groups);
    expect([...gone.keys]).toEqual(["changes:m1"]);
    expect(gone.anchor).toBeNull();
  });

  it.each<[string, Selection, "changes" | "staged", string | null, string[]]>([
    ["stages every non-conflicted file when one is conflicted", EMPTY_SELECTION, "changes", "Stage all non-conflicted", ["m1", "m2", "n"]],
    ["stages the selection of several", { keys: new Set(["changes:m1", "changes:n", "changes:c"]), anchor: null }, "changes", "Stage 2 selected", ["m1", "n"]],
    ["unstages everything", EMPTY_SELECTION, "staged", "Unstage all", ["s"]],
  ])("group action: %s", (_name, selection, group, label, ids) => {
    const action = groupAction(group, groups, selection);
    expect(action && t(action.labelKey, { count: action.count ?? 0 })).toBe(label);
    expect(action?.files.map((f) => f.entry.id)).toEqual(ids);
  });

  it("offers plain Stage all without conflicts and no action on an empty group", () => {
    const clean = panelGroups(status({ unstaged: [entry("m")] }));
    expect(groupAction("changes", clean, EMPTY_SELECTION)?.labelKey).toBe("work.stageAll");
    expect(groupAction("staged", clean, EMPTY_SELECTION)).toBeNull();
  });

  it("acts on the selection only when the row is part of a selection of several", () => {
    const [, m1, m2, n] = groups.changes;
    const selection: Selection = { keys: new Set([selectionKey("changes", "m1"), selectionKey("changes", "m2")]), anchor: null };
    const selected = selectedActionable(selection, "changes", groups);
    expect(rowTargets(m1, selection, selected).map((f) => f.entry.id)).toEqual(["m1", "m2"]);
    expect(rowTargets(n, selection, selected).map((f) => f.entry.id)).toEqual(["n"]);
    const one: Selection = { keys: new Set(["changes:m2"]), anchor: null };
    expect(rowTargets(m2, one, selectedActionable(one, "changes", groups)).map((f) => f.entry.id)).toEqual(["m2"]);
  });

  it.each<[string, RepositoryStatus, Partial<CommitState>, boolean]>([
    ["a clean index", status(), {}, false],
    ["a merge stopped on conflicts", status({ conflicted: [entry("c")],
      inProgress: { kind: "merge", conflictedPaths: ["c"], canContinue: true, canAbort: true } }), {}, false],
    ["a rebase stopped on conflicts", status({ conflicted: [entry("c")],
      inProgress: { kind: "rebase", conflictedPaths: ["c"], canContinue: true, canSkip: true, canAbort: true } }), {}, false],
    ["a conflicted file with no operation", status({ conflicted: [entry("c")] }), {}, false],
    ["a sequencer step under way, nothing offered", status({ inProgress: { kind: "rebase", conflictedPaths: [] } }), {}, true],
    ["a stopped merge while a staging change runs", status({ conflicted: [entry("c")],
      inProgress: { kind: "merge", conflictedPaths: ["c"], canContinue: true, canAbort: true } }), { indexMutationInFlight: true }, true],
    ["a commit in flight", status(), { inFlight: true }, true],
    ["a staging change in flight", status(), { indexMutationInFlight: true }, true],
    ["a staging outcome to review", status(), { indexNeedsReview: true }, true],
    ["a commit outcome to review", status(), { needsReview: { kind: "outcome-unknown", reference: "r" } }, true],
  ])("the index is locked with %s: %s", (_name, s, draft, locked) => {
    expect(indexLocked(s, draftState(draft))).toBe(locked);
  });

  it("discards a renamed file by its new path", () => {
    const [file] = panelGroups(status({ unstaged: [entry("new.txt", "renamed", { oldPath: "old.txt" })] })).changes;
    expect(discardFileRequest(file, t)).toEqual({ type: "discard", intent: "Discard changes in new.txt", parameters: { rawPaths: '["new.txt"]' } });
  });

  it.each([
    [{ readerOpen: true, fileId: "f", group: "staged", commitFile: null, inProgress: null }, "working-diff:r:f:staged"],
    [{ readerOpen: true, fileId: "f", group: "changes", commitFile: null, inProgress: "merge" }, "conflict:r:merge"],
    [{ readerOpen: false, fileId: null, group: null, commitFile: { oid: "o", path: "p" }, inProgress: "merge" }, "commit-diff:r:o:p"],
    [{ readerOpen: false, fileId: null, group: null, commitFile: null, inProgress: null }, "graph:r"],
  ])("workspace %#", (input, key) => {
    expect(workspaceKey("r", workspaceOf(input))).toBe(key);
  });
});

describe("whole-file staging", () => {
  function deps(answer: Promise<OperationRecord>, reconcile: () => Promise<void>) {
    const drafts = { startIndexMutation: vi.fn(() => true), startIndexReconciliation: vi.fn(() => true), finishIndexMutation: vi.fn() };
    const execute = vi.fn(() => answer);
    const staging: StagingDeps = { execute, reconcileStatus: vi.fn(reconcile), drafts, requestId: () => "index-1" };
    return { staging, drafts, execute };
  }
  const files = panelGroups(status({ unstaged: [entry("a"), entry("b")] })).changes;
  const operation = (s: string) => ({ id: "op", repositoryId: "r", type: "stage", intent: "", status: s }) as OperationRecord;

  it("stages the files in one run, re-reads the status and reports the files done", async () => {
    const { staging, drafts, execute } = deps(Promise.resolve(operation("succeeded")), async () => undefined);
    const done = vi.fn();
    expect(await runStaging(staging, "r", status(), files, true, done)).toBe(true);
    expect(execute).toHaveBeenCalledWith({ repositoryId: "r", type: "stage", intent: "Stage selected", parameters: { rawPaths: '["a","b"]' }, requestId: "index-1" });
    expect(done).toHaveBeenCalledWith(files);
    expect(drafts.finishIndexMutation).toHaveBeenCalledWith("r", null, false);
  });

  it("calls an unverified answer a failure and re-reads the status anyway", async () => {
    const { staging, drafts } = deps(Promise.resolve(operation("partially-succeeded")), async () => undefined);
    await runStaging(staging, "r", status(), files, true);
    expect(staging.reconcileStatus).toHaveBeenCalledTimes(1);
    expect(drafts.finishIndexMutation).toHaveBeenCalledWith("r", t("work.surface.wip.indexOperationUnverified"), false);
  });

  it("keeps the outcome under review when the status cannot be re-read either", async () => {
    const { staging, drafts } = deps(Promise.reject(new Error("lost")), async () => { throw new Error("status down"); });
    await runStaging(staging, "r", status(), files, false);
    expect(drafts.finishIndexMutation).toHaveBeenCalledWith("r", "lost status down", true);
  });

  it("runs nothing while a sequencer step owns the index, and stages beside a stopped merge", async () => {
    const { staging, execute } = deps(Promise.resolve(operation("succeeded")), async () => undefined);
    expect(await runStaging(staging, "r", status({ inProgress: { kind: "rebase", conflictedPaths: [] } }), files, true)).toBe(false);
    expect(execute).not.toHaveBeenCalled();
    const stopped = status({ conflicted: [entry("c")], unstaged: [entry("a"), entry("b")],
      inProgress: { kind: "merge", conflictedPaths: ["c"], canContinue: true, canAbort: true } });
    const all = groupAction("changes", panelGroups(stopped), EMPTY_SELECTION);
    expect(all?.labelKey).toBe("work.surface.changes.stageAllNonConflicted");
    expect(await runStaging(staging, "r", stopped, all?.files ?? [], true)).toBe(true);
    expect(execute).toHaveBeenCalledWith(expect.objectContaining({ parameters: { rawPaths: '["a","b"]' } }));
  });
});

describe("commit composer", () => {
  it.each<[string, string, "feat" | "fix", string]>([
    ["adds a prefix to a plain message", "add parser", "feat", "feat: add parser"],
    ["replaces only the type, keeping scope and !", "feat(core)!: add parser", "fix", "fix(core)!: add parser"],
    ["pressing the pressed type leaves the rest", "fix(core)!: add parser", "fix", "add parser"],
  ])("prefix: %s", (_name, message, type, want) => expect(togglePrefix(message, type)).toBe(want));

  it.each<[boolean, number, string]>([[true, 0, "Amend"], [false, 0, "Stage changes to commit"], [false, 1, "Commit 1 file"], [false, 3, "Commit 3 files"]])(
    "labels the button (amend %s, %i staged)", (amend, staged, label) => expect(commitButtonLabel(amend, staged, t)).toBe(label));

  const staged = status({ staged: [entry("z"), entry("a")] });
  it.each<[string, Partial<Parameters<typeof canCommit>[0]>, boolean]>([
    ["a message and staged files", {}, true],
    ["a 51-character message", { state: draftState({}, { message: "x".repeat(51) }) }, true],
    ["an empty message", { state: draftState({}, { message: "  " }) }, false],
    ["nothing staged", { status: status() }, false],
    ["nothing staged but amending", { status: status(), state: draftState({}, { amend: true }) }, true],
    ["Safe Mode", { safeMode: true }, false],
    ["no index tree", { status: status({ staged: [entry("a")], indexTreeOid: null }) }, false],
    ["conflicted files", { status: status({ staged: [entry("a")], conflicted: [entry("c")] }) }, false],
    ["a staging outcome under review", { state: draftState({ indexNeedsReview: true }) }, false],
    ["a published amend preview pending", { amendPreviewPending: true }, false],
  ])("can commit with %s", (_name, input, want) => {
    expect(canCommit({ state: draftState(), status: staged, safeMode: false, amendPreviewPending: false, ...input })).toBe(want);
  });

  it("writes against the index tree, the sorted staged paths and the head", () => {
    expect(commitBasis(staged)).toEqual({ treeOid: "t".repeat(40), stagedPaths: ["a", "z"], headRef: "refs/heads/main", headOid: "a".repeat(40) });
    expect(commitBasis(status({ head: { kind: "detached", oid: "d".repeat(40) } }))?.headRef).toBe("HEAD");
    const basis = commitBasis(staged) as CommitBasis;
    expect(commitRequest(draftState({}, { message: " feat: x ", description: "  " }).draft, basis)).not.toHaveProperty("description");
    expect(publishedAmendParameters(draftState({}, { amend: true }).draft, { ...basis, headOid: null })).toMatchObject(
      { amend: "true", expectedStagedPaths: '["a","z"]', expectedHeadOid: "", expectedTree: basis.treeOid });
    expect(publishedAmendParameters(draftState().draft, { ...basis, headOid: null })).not.toHaveProperty("beforeHead");
  });

  it.each<[string | undefined, boolean]>([
    ["VNT-COMMIT-0003", true], ["VNT-IDENTITY-0001", true], ["VNT-SIGNING-0001", true], ["VNT-OPERATION-0002", true],
    ["VNT-OPERATION-0404", true],
    ["VNT-OPERATION-0001", false], ["VNT-GIT-0001", false], [undefined, false],
  ])("refusal code %s: %s", (code, refusal) => expect(isRefusalCode(code)).toBe(refusal));

  // One commit answered "committed" and the journal's record of it, as the back end writes them.
  const basis: CommitBasis = { treeOid: "t".repeat(40), stagedPaths: ["a", "z"], headRef: "refs/heads/main", headOid: "a".repeat(40) };
  const request = commitRequest(draftState().draft, basis);
  const newOid = "b".repeat(40);
  const answer: CommitAnswer = { oid: newOid, outcome: "committed", status: "succeeded", verified: true, operationId: "op-1" };
  const journaled = (extra: Partial<OperationRecord> = {}): OperationRecord => ({
    id: "op-1", repositoryId: "r", type: "commit", intent: "", status: "succeeded", affectedPaths: ["z", "a"],
    affectedRefs: [{ ref: "refs/heads/main", before: basis.headOid, after: newOid }], validationResults: [{ description: "ok", passed: true }],
    inputParameters: { requestId: "req-1", expectedIndexTreeOid: basis.treeOid, expectedStagedPaths: '["a","z"]', expectedHeadRef: basis.headRef,
      expectedHeadOid: basis.headOid as string, message: "feat: x", amend: "false", sign: "false", profileId: "repository-git-config" },
    ...extra });
  const after = status({ headOid: newOid });
  const commits = [{ oid: newOid, refs: [{ name: "refs/heads/main", shortName: "main", type: "local-branch" }] }] as unknown as CommitNode[];

  it.each<[string, CommitAnswer, OperationRecord, RepositoryStatus, string]>([
    ["a verified commit", answer, journaled(), after, "success:bbbbbbb"],
    ["another writer staged in between: the operation's paths differ, the commit is named", answer, journaled({ affectedPaths: ["a", "b", "z"] }),
      after, "review:completed-unverified:bbbbbbb"],
    ["fewer paths in the journal, the branch moved to the commit", answer, journaled({ affectedPaths: ["a"] }), after, "review:completed-unverified:bbbbbbb"],
    ["the paths differ and the operation moved no ref", answer, journaled({ affectedPaths: ["a"], affectedRefs: [] }), after, "review:outcome-unknown:req-1"],
    ["the paths differ and HEAD is elsewhere", answer, journaled({ affectedPaths: ["a"] }), status({ headOid: "c".repeat(40) }), "review:outcome-unknown:req-1"],
    ["another request's operation", answer, journaled({ inputParameters: { requestId: "req-other" } }), after, "review:outcome-unknown:req-1"],
    ["no operation to read", answer, null as unknown as OperationRecord, after, "review:outcome-unknown:req-1"],
    ["a failed validation", answer, journaled({ validationResults: [{ description: "tree", passed: false }] }), after, "review:completed-unverified:bbbbbbb"],
    ["paths staged again after it: the commit is still named", answer, journaled(), status({ headOid: newOid, staged: [entry("a")] }),
      "review:completed-unverified:bbbbbbb"],
    ["a terminal not-committed run", { outcome: "not-committed", status: "failed", verified: false, operationId: "op-1" },
      journaled({ status: "failed" }), status(), "error"],
  ])("outcome of %s", (_name, a, operation, s, want) => {
    const outcome = commitOutcome(a, { status: s, commits, operation }, "r", request, basis, t);
    const got = outcome.kind === "success" ? `success:${outcome.oid}` : outcome.kind === "review" ? `review:${outcome.review}:${outcome.reference}` : "error";
    expect(got).toBe(want);
  });

  // The journal writes a name that is not UTF-8 as lossy text beside its byte form: the byte
  // forms the page sent are the ones compared, so the commit is proven.
  it("proves the commit of a name that is not UTF-8 by its byte form", () => {
    const raw = { ...basis, stagedPaths: ["x-\\xFF.txt"] };
    const sent = commitRequest(draftState().draft, raw);
    expect(sent.rawExpectedStagedPaths).toEqual(["x-\\xFF.txt"]);
    const operation = journaled({ affectedPaths: ["x-\\xFF.txt"], inputParameters: { ...journaled().inputParameters,
      expectedStagedPaths: '["x-\uFFFD.txt"]', rawExpectedStagedPaths: '["x-\\\\xFF.txt"]' } });
    const outcome = commitOutcome(answer, { status: after, commits, operation }, "r", sent, raw, t);
    expect(outcome.kind).toBe("success");
  });

  function commitDeps(commit: () => Promise<CommitAnswer>) {
    const drafts = { startCommit: vi.fn(() => true), startCommitReconciliation: vi.fn(() => true), finishSuccess: vi.fn(), finishError: vi.fn(),
      finishNeedsReview: vi.fn() };
    const deps: CommitDeps = { commit: vi.fn(commit), getOperation: vi.fn(async () => journaled()), refresh: vi.fn(async () => ({ status: after, commits })), drafts };
    return { deps, drafts };
  }

  it("ends a refusal as a failure the user can retry, with the draft kept", async () => {
    const { deps, drafts } = commitDeps(async () => { throw Object.assign(new Error("x"), { envelope: undefined, message: "VNT-SIGNING-0002: no key" }); });
    await sendCommit(deps, "r", draftState(), basis, false);
    expect(drafts.finishError).toHaveBeenCalledWith("r", "req-1", { message: "Commit failed: VNT-SIGNING-0002: no key" });
  });

  it("locks the draft under review when the answer never came", async () => {
    const { deps, drafts } = commitDeps(async () => { throw new Error("connection reset"); });
    await sendCommit(deps, "r", draftState(), basis, false);
    expect(deps.refresh).toHaveBeenCalled();
    expect(drafts.finishNeedsReview).toHaveBeenCalledWith("r", "req-1", { kind: "outcome-unknown", reference: "req-1", detail: "connection reset" });
  });

  it("re-sends the same request id when reconciling and proves the recorded outcome", async () => {
    const { deps, drafts } = commitDeps(async () => answer);
    await sendCommit(deps, "r", draftState({ needsReview: { kind: "outcome-unknown", reference: "req-1" } }, { submittedBasis: basis }), basis, true);
    expect(drafts.startCommitReconciliation).toHaveBeenCalledWith("r", "req-1");
    expect(deps.commit).toHaveBeenCalledWith(expect.objectContaining({ requestId: "req-1" }));
    expect(drafts.finishSuccess).toHaveBeenCalledWith("r", "req-1", { oid: "bbbbbbb", branch: "main", operationId: "op-1" });
  });
});

describe("working-file reader", () => {
  const line = (kind: "add" | "del" | "context" | "meta", content = "x") => ({ kind, content });
  const hunk = (id: string, lines: ReturnType<typeof line>[]): DiffHunk => ({ id, header: `@@ ${id} @@`, lines });
  const diff = (hunks: DiffHunk[], extra: Partial<FileDiff> = {}): FileDiff => ({ path: "f", hunks, stateToken: "tok", isBinary: false, isImage: false, ...extra });

  it.each<[string, FileDiff, string, boolean]>([
    ["a modified text file", diff([hunk("a", [line("add")])]), "modified", true],
    ["a missing final newline", diff([hunk("a", [line("add"), line("meta", "\\ No newline at end of file")])]), "modified", false],
    ["an added file", diff([hunk("a", [line("add")])]), "added", false],
    ["a binary file", diff([], { isBinary: true }), "modified", false],
    ["no hunks", diff([]), "modified", false],
  ])("line staging is offered for %s: %s", (_name, d, kind, offered) => {
    expect(partialOffered(d, entry("f", kind))).toBe(offered);
  });

  it("sends one selection per hunk, in hunk order, positions ascending", () => {
    const d = diff([hunk("A", [line("context"), line("del"), line("add"), line("context"), line("context"), line("add")]), hunk("B", [line("context"), line("add")])]);
    const selections = lineSelections(d.hunks, new Set(["B:1", "A:5", "A:2"]));
    expect(selections).toEqual([{ hunkId: "A", lineIndexes: [2, 5] }, { hunkId: "B", lineIndexes: [1] }]);
    expect(JSON.parse(partialRequest("stage", "f", d, selections, "Stage hunk").parameters.partialDiff))
      .toEqual({ rawPath: "f", staged: false, expectedStateToken: "tok", selections });
    expect(partialRequest("unstage", "f", d, [{ hunkId: "A", lineIndexes: [] }], "Unstage hunk").intent).toBe("Unstage hunk f");
  });

  it("toggles a row's lines: adds them all unless all are selected", () => {
    expect([...toggleKeys(new Set(["a:1"]), ["a:1", "a:2"])].sort()).toEqual(["a:1", "a:2"]);
    expect([...toggleKeys(new Set(["a:1", "a:2"]), ["a:1", "a:2"])]).toEqual([]);
  });

  it("follows its file to the other side, else closes", () => {
    expect(followEntry(status({ staged: [entry("f")] }), "f", "changes")).toBe("other-side");
    expect(followEntry(status(), "f", "changes")).toBe("close");
    expect(followEntry(undefined, "f", "changes")).toBe("stay");
    expect(hunkText(hunk("a", [line("add", "new"), line("del", "old")]))).toBe("@@ a @@\nnew\nold");
  });
});

describe("conflict resolver", () => {
  const text = "top\n<<<<<<< HEAD\nours 1\n=======\ntheirs 1\n>>>>>>> topic\nmid\n<<<<<<< HEAD\nours 2\n||||||| base\nbase 2\n=======\ntheirs 2\n>>>>>>> topic\nend\n";
  const file = (extra: Partial<ConflictFile> = {}): ConflictFile => ({ path: "c.txt", stateToken: "s", isBinary: false, tooLarge: false,
    ours: { oid: "o", content: "" }, theirs: { oid: "t", content: "" }, base: { content: "" }, worktree: { content: text }, ...extra });

  it("finds blocks with and without a base section and derives the chosen result", () => {
    const blocks = conflictBlocks(text);
    expect(blocks.map((b) => [b.ours, b.base, b.theirs])).toEqual([["ours 1\n", undefined, "theirs 1\n"], ["ours 2\n", "base 2\n", "theirs 2\n"]]);
    expect(derivedResult(text, blocks, new Map([[0, "ours"], [1, "theirs"]]))).toBe("top\nours 1\nmid\ntheirs 2\nend\n");
    expect(derivedResult(text, blocks, new Map([[0, "theirs"]]))).toBe(`top\ntheirs 1\nmid\n${text.slice(text.indexOf("<<<<<<< HEAD\nours 2"))}`);
  });

  // As the back end writes them: a stage Git does not list has no oid; a working file that is gone
  // is {"oid": "missing"} with no content.
  const gone = { oid: "missing" };
  const noStage = { content: "" };
  it.each<[string, ConflictFile | null, string, boolean, string, string[]]>([
    ["no conflict", null, "", false, "blocked:no-conflict", []],
    ["a binary file", file({ isBinary: true }), "", false, "blocked:no-text", ["ours:use-ours", "theirs:use-theirs"]],
    ["deleted on both sides, working file missing", file({ ours: noStage, theirs: noStage, worktree: gone }), "", false,
      "blocked:both-sides-deleted", ["delete:delete"]],
    ["deleted on both sides, no worktree member", file({ ours: noStage, theirs: noStage, worktree: null }), "", false,
      "blocked:both-sides-deleted", ["delete:delete"]],
    ["sides written with oid missing", file({ ours: gone, theirs: gone, worktree: gone }), "", false, "blocked:both-sides-deleted", ["delete:delete"]],
    // Its one resolution is the deletion: writing the folder's file would add it back.
    ["deleted on both sides but a file left in the folder", file({ ours: noStage, theirs: noStage, worktree: { oid: "file:1", content: "x\n" } }),
      "x\n", false, "blocked:both-sides-deleted", ["delete:delete!"]],
    ["deleted on both sides, an empty working file", file({ ours: noStage, theirs: noStage, worktree: { oid: "file:e", content: "" } }),
      "", false, "blocked:both-sides-deleted", ["delete:delete!"]],
    ["a working copy gone, both sides there", file({ worktree: gone }), "", false, "blocked:worktree-gone", ["ours:use-ours", "theirs:use-theirs"]],
    ["deleted by them, working file missing", file({ theirs: noStage, worktree: gone }), "", false, "blocked:side-deleted",
      ["ours:use-ours", "delete:delete"]],
    ["deleted by them, working copy kept", file({ theirs: noStage }), "a\n", false, "write", ["ours:use-ours", "delete:delete!"]],
    ["deleted by us, working file missing", file({ ours: noStage, worktree: gone }), "", false, "blocked:side-deleted",
      ["theirs:use-theirs", "delete:delete"]],
    ["deleted by us, working copy kept", file({ ours: noStage }), "a\n", false, "write", ["theirs:use-theirs", "delete:delete!"]],
    ["added by both, markers left", file({ base: {} }), text, false, "confirm", ["ours:use-ours", "theirs:use-theirs"]],
    ["modified, an empty working file is a result", file({ worktree: { oid: "file:e", content: "" } }), "", false, "write",
      ["ours:use-ours", "theirs:use-theirs"]],
    ["a result over 1 MiB", file(), "x".repeat(1_048_577), false, "blocked:too-long", ["ours:use-ours", "theirs:use-theirs"]],
    ["a marker line after Write anyway", file(), "a\n=======\nb\n", true, "write", ["ours:use-ours", "theirs:use-theirs"]],
    ["a clean result", file(), "a\nb\n", false, "write", ["ours:use-ours", "theirs:use-theirs"]],
  ])("%s: write decision and whole-file choices", (_name, f, draft, anyway, want, choices) => {
    const decision = writeDecision(f, draft, anyway);
    expect(decision.kind === "blocked" ? `blocked:${decision.reason}` : decision.kind).toBe(want);
    if (f) expect(wholeFileChoices(f).map((c) => `${c.id}:${c.resolution.kind}${c.destructive ? "!" : ""}`)).toEqual(choices);
  });

  it.each<[string, string, boolean, string, boolean, boolean]>([
    ["a clean result is the primary write", "a\n", false, "Write resolved file & stage", true, true],
    ["markers left: a plain button that only asks", "a\n=======\n", false, "Write anyway & stage", false, true],
    ["markers left, asked: still not the primary action", "a\n=======\n", true, "Write anyway & stage", false, true],
  ])("the write button: %s", (_name, draft, anyway, label, primary, enabled) => {
    const button = writeButton(writeDecision(file(), draft, anyway), anyway);
    expect([t(button.labelKey), button.primary, button.enabled]).toEqual([label, primary, enabled]);
  });
  it.each([["gone", gone], ["left in the folder", { oid: "file:1", content: "x\n" }]])(
    "offers no write over a file no side has, its working copy %s", (_name, worktree) => {
      const button = writeButton(writeDecision(file({ ours: noStage, theirs: noStage, worktree }), "x\n", false), false);
      expect(button).toMatchObject({ primary: false, enabled: false, shown: false });
    });

  it("swaps the side labels in a rebase and keeps continue off while conflicts remain", () => {
    const rebase = status({ head: { kind: "branch", ref: "refs/heads/topic" }, inProgress: { kind: "rebase", conflictedPaths: [], ontoRef: "refs/heads/main" } });
    expect(sideLabels(rebase, t)).toEqual({ ours: "main", theirs: "topic", onto: "main", rebase: true });
    expect(sideLabels(status({ inProgress: { kind: "merge", conflictedPaths: [] } }), t)).toMatchObject({ ours: "main", theirs: "incoming" });
    const controls = operationControls({ kind: "merge", conflictedPaths: [], canContinue: true, canAbort: true }, 1, false, t);
    expect(controls.map((c) => [c.label, c.enabled, c.type])).toEqual([
      ["Continue merge", false, "operation-continue"], ["Abort merge", true, "operation-abort"]]);
  });
});

describe("counting changed files", () => {
  it("counts a file partly staged once", () => {
    const partly = status({ staged: [entry("a.txt", "modified", { staged: true })], unstaged: [entry("a.txt"), entry("b.txt")],
      untracked: [entry("c.txt", "untracked")] });
    expect(changedFileCount(panelGroups(partly))).toBe(3);
  });
});

describe("the commit's success line", () => {
  // "Committed 41e7347 on main" stands while that commit is main's tip, not after newer ones.
  it.each<[string, RepositoryStatus | undefined, boolean]>([
    ["the commit is the tip", status({ headOid: "41e7347aa" }), true],
    ["a newer commit", status({ headOid: "9999999aa" }), false],
    ["another branch", status({ head: { kind: "branch", ref: "refs/heads/topic" }, headOid: "41e7347aa" }), false],
    ["not read yet", undefined, true],
  ])("%s", (_name, now, stands) => expect(successStands({ oid: "41e7347", branch: "main" }, now)).toBe(stands));
});
