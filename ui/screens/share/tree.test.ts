import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShareRule, ShareTreeEntry, ShareTreeEntryKind } from "../../bridge/records";
import { flush, memoryStorage, scriptedClient } from "../../stores/testing";
import { EMPTY_DRAFT, type RuleDraft } from "./rules";
import { applyScopeClick, folderRequestId, partialCount, scopeRowState, scopeTreeStorageKey, searchRows, treeKeyMove, treeRows,
  type FolderState } from "./scopeRows";
import { rowsOf, ScopeTreeModel, type ScopeTreeClient } from "./scopeTreeModel";

const entry = (path: string, kind: ShareTreeEntryKind = "file", extra: Partial<ShareTreeEntry> = {}): ShareTreeEntry => ({
  entryId: `id:${path}`, path, displayName: path.slice(path.lastIndexOf("/") + 1), pathEncoding: "utf8", selectable: true,
  selectionDisabledReason: null, kind, state: "not-shared", childCount: null, ...extra,
});
const unprojectable = entry("bad", "file", { path: null, displayName: "bad\\xFF", pathEncoding: "unprojectable", selectable: false,
  selectionDisabledReason: "invalid-utf8" });
const include = (path: string, isDir = true): ShareRule => ({ path, kind: "include", isDir });
const exclude = (path: string, isDir = true): ShareRule => ({ path, kind: "exclude", isDir });
const draftOf = (...rules: ShareRule[]): RuleDraft => ({ rules, dropped: [] });

describe("a row under the draft", () => {
  it.each<[string, ShareTreeEntry, ShareRule[], object]>([
    ["a file outside every rule", entry("a.txt"), [], { checkbox: "unchecked", badge: null, action: "include" }],
    ["an included folder", entry("src", "dir"), [include("src")], { checkbox: "checked", badge: "shared", action: "clear-include" }],
    ["a file of an included folder", entry("src/a.c"), [include("src")],
      { checkbox: "checked", badge: "inherited", governingPath: "src", action: "exclude" }],
    ["a carved-out file", entry("src/a.c"), [include("src"), exclude("src/a.c", false)],
      { checkbox: "unchecked", badge: "excluded", action: "clear-exclude" }],
    ["a partial folder", entry("src", "dir"), [include("src"), exclude("src/a.c", false)],
      { checkbox: "indeterminate", badge: "partial", action: "select-directory" }],
    ["a file rule's path as a file is not partial", entry("docs"), [include("docs/x", false)], { checkbox: "unchecked", badge: null }],
    ["a submodule", entry("lib", "gitlink"), [include("lib", false)], { selectable: false, expandable: false, action: null }],
    ["a link", entry("link", "symlink"), [], { selectable: true, expandable: false, action: "include" }],
    ["a name that cannot be a path", unprojectable, [include("bad")],
      { state: "not-shared", checkbox: "unchecked", badge: null, selectable: false, action: null }],
  ])("%s", (_name, given, rules, expected) => {
    expect(scopeRowState(given, rules)).toMatchObject(expected);
  });

  it("the partial count counts what is not unchecked", () => {
    const rules = [include("src/a", false), include("src/d")];
    expect(partialCount([entry("src/a"), entry("src/b"), entry("src/d", "dir"), entry("src/e", "dir")], rules)).toEqual({ selected: 2, total: 4 });
  });
});

describe("a click on an entry", () => {
  const click = (given: ShareTreeEntry, draft: RuleDraft) => {
    const result = applyScopeClick(given, draft);
    return result.ok ? result.draft.rules : result.cause;
  };

  it("carves a file out of an included folder, and puts it back", () => {
    const carved = applyScopeClick(entry("src/secret.txt"), draftOf(include("src")));
    expect(carved.ok && carved.draft.rules).toEqual([include("src"), exclude("src/secret.txt", false)]);
    expect(carved.ok && click(entry("src/secret.txt"), carved.draft)).toEqual([include("src")]);
  });

  it.each<[string, ShareTreeEntry, RuleDraft, unknown]>([
    ["a folder becomes a folder rule", entry("docs", "dir"), EMPTY_DRAFT, [include("docs")]],
    ["a file becomes a file rule", entry("docs/a.md"), draftOf(include("src")), [include("src"), include("docs/a.md", false)]],
    ["a partial folder becomes one include", entry("src", "dir"),
      draftOf(include("src/a", false), include("src/b")), [include("src")]],
    ["a partial included folder drops its carve-outs", entry("src", "dir"),
      draftOf(include("src"), exclude("src/gen"), include("src/gen/keep.c", false)), [include("src")]],
    ["a submodule is refused", entry("lib", "gitlink"), EMPTY_DRAFT, "not-selectable"],
    ["an unprojectable name is refused", unprojectable, EMPTY_DRAFT, "not-selectable"],
    ["a path the rules refuse", entry("a/../b"), EMPTY_DRAFT, "invalid-path"],
    ["past the rule limit", entry("f-new"), draftOf(...Array.from({ length: 2000 }, (_, i) => include(`f${i}`, false))), "too-many-rules"],
  ])("%s", (_name, given, draft, expected) => {
    expect(click(given, draft)).toEqual(expected);
  });

  it("the last included file leaves the one empty draft", () => {
    const result = applyScopeClick(entry("docs/readme.md"), draftOf(include("docs/readme.md", false)));
    expect(result.ok && result.draft).toBe(EMPTY_DRAFT);
  });
});

describe("the lines of the list", () => {
  const folder = (entries: ShareTreeEntry[], more: Partial<FolderState> = {}): FolderState =>
    ({ dir: null, entries, nextCursor: null, loading: false, error: null, ...more });
  const shown = (rows: ReturnType<typeof treeRows>) =>
    rows.map((r) => `${r.kind === "entry" ? r.entry.path : `${r.kind}:${r.message}`} L${r.level} ${r.posinset}/${r.setsize}`);

  it("depth first, each folder with its status line", () => {
    const folders = {
      "": folder([entry("a", "dir"), entry("b", "dir"), entry("c", "dir"), entry("d", "dir"), entry("z.txt")]),
      "id:a": folder([entry("a/1")], { dir: "a", nextCursor: "next" }),
      "id:b": folder([], { dir: "b", loading: true }),
      "id:c": folder([entry("c/1")], { dir: "c", error: "It failed." }),
      "id:d": folder([], { dir: "d" }),
    };
    expect(shown(treeRows(folders, new Set(["a", "b", "c", "d", "missing"])))).toEqual([
      "a L1 1/5", "a/1 L2 1/2", "more:share.scopeTree.loadMore L2 2/2",
      "b L1 2/5", "loading:share.scopeTree.loading L2 1/1",
      "c L1 3/5", "c/1 L2 1/2", "error:It failed. L2 2/2",
      "d L1 4/5", "empty:share.scopeTree.emptyFolder L2 1/1",
      "z.txt L1 5/5",
    ]);
    expect(treeRows(folders, new Set(["c"])).find((r) => r.kind === "error")).toMatchObject({ retryable: true, folderKey: "id:c" });
  });

  it("an expanded folder without state yet shows it loading; an empty top folder shows nothing", () => {
    expect(shown(treeRows({ "": folder([entry("a", "dir")]) }, new Set(["a"])))).toEqual(["a L1 1/1", "loading:share.scopeTree.loading L2 1/1"]);
    expect(treeRows({ "": folder([]) }, new Set())).toEqual([]);
    expect(shown(treeRows({}, new Set()))).toEqual(["loading:share.scopeTree.loading L1 1/1"]);
  });

  it.each<[string, number, string, boolean, string]>([
    ["Right on a closed folder opens it", 0, "ArrowRight", false, "expand b"],
    ["Right on an open folder enters it", 1, "ArrowRight", false, "focus 2"],
    ["Right on a file does nothing", 2, "ArrowRight", false, "nothing"],
    ["Right on a status line does nothing", 4, "ArrowRight", false, "nothing"],
    ["Left on an open folder closes it", 1, "ArrowLeft", false, "collapse a"],
    ["Left on a file goes up to its folder", 3, "ArrowLeft", false, "focus 1"],
    ["Left on a status line goes up to its folder", 4, "ArrowLeft", false, "focus 1"],
    ["Left at the top does nothing", 0, "ArrowLeft", false, "nothing"],
    ["no folder opens among filter results", 0, "ArrowRight", true, "nothing"],
    ["other keys are the list's", 2, "ArrowDown", false, "list"],
  ])("%s", (_name, index, key, filtering, expected) => {
    const rows = treeRows({ "": folder([entry("b", "dir"), entry("a", "dir")]), "id:a": folder([entry("a/1"), entry("a/2")], { dir: "a", nextCursor: "c" }) },
      new Set(["a"]));
    const move = treeKeyMove(rows, index, key, filtering);
    const shown = !move ? "list" : move.kind === "focus" ? `focus ${move.index}` : move.kind === "nothing" ? "nothing" : `${move.kind} ${move.entry.path}`;
    expect(shown).toBe(expected);
  });

  it("filter rows are flat, with the search's status counted in", () => {
    const search = { treeKey: "k", query: "a", entries: [entry("x/a", "dir"), entry("y/a")], truncated: false, loading: true, error: null };
    expect(shown(searchRows(search))).toEqual(["x/a L1 1/3", "y/a L1 2/3", "loading:share.scopeTree.searching L1 3/3"]);
    expect(shown(searchRows({ ...search, entries: [], loading: false, error: "No." }))).toEqual(["error:No. L1 1/1"]);
    expect(searchRows({ ...search, loading: false, error: "No." })[2]).toMatchObject({ retryable: false });
    expect(shown(searchRows(null))).toEqual(["loading:share.scopeTree.searching L1 1/1"]);
  });
});

describe("the tree's reads", () => {
  const target = { orgId: "org", repositoryId: "repo", sourceOid: "a".repeat(40) };
  const treeKey = `org repo ${"a".repeat(40)}`;
  const page = (entries: ShareTreeEntry[], nextCursor: string | null = null) => ({ entries, nextCursor, treeOid: "t" });
  let scripted: ReturnType<typeof scriptedClient<ScopeTreeClient>>;
  const model = (options: ConstructorParameters<typeof ScopeTreeModel>[1] = {}) => {
    scripted = scriptedClient<ScopeTreeClient>({ cancelShareTreeRequest: () => null });
    const made = new ScopeTreeModel(scripted.client, options);
    made.setRules([include("docs")]);
    return made;
  };
  const children = () => scripted.pending("shareTreeChildren");
  const cancels = () => scripted.pending("cancelShareTreeRequest").map((c) => c.args[0]);
  const paths = (tree: ScopeTreeModel) => rowsOf(tree.state).map((r) => (r.kind === "entry" ? r.entry.path : r.kind));

  beforeEach(() => { vi.useFakeTimers(); });
  afterEach(() => { vi.useRealTimers(); });

  it("lists the top folder with the draft's rules, then page after page", async () => {
    const tree = model();
    tree.setTarget(target);
    expect(children()[0].args).toEqual(["org", "repo", { sourceOid: target.sourceOid, dir: null, cursor: null, limit: 200,
      requestId: `share-tree:${treeKey}:`, rules: [include("docs")] }]);
    await children()[0].answer(page([entry("big", "dir")]));
    tree.expand(entry("big", "dir"));
    expect(children()[1].args[2]).toMatchObject({ dir: "big", cursor: null, requestId: `share-tree:${treeKey}:id:big` });
    await children()[1].answer(page([entry("big/1")], "c1"));
    expect(paths(tree)).toEqual(["big", "big/1", "more"]);
    tree.loadMore("id:big");
    expect(children()[2].args[2]).toMatchObject({ dir: "big", cursor: "c1" });
    expect(paths(tree)).toEqual(["big", "big/1", "loading"]);
    await children()[2].answer(page([entry("big/2")]));
    expect(paths(tree)).toEqual(["big", "big/1", "big/2"]);
    // A completely listed folder keeps its entries when closed and is not read again.
    tree.collapse(entry("big", "dir"));
    tree.expand(entry("big", "dir"));
    expect(children()).toHaveLength(3);
    expect(paths(tree)).toEqual(["big", "big/1", "big/2"]);
  });

  it("a folder closed while its first page loads is cancelled, and the late answer is dropped", async () => {
    const tree = model();
    tree.setTarget(target);
    await children()[0].answer(page([entry("big", "dir")]));
    tree.expand(entry("big", "dir"));
    const first = children()[1];
    tree.collapse(entry("big", "dir"));
    await flush();
    expect(cancels()).toEqual([`share-tree:${treeKey}:id:big`]);
    // Opened again under the same request id: only the new listing's answer lands.
    tree.expand(entry("big", "dir"));
    expect(children()).toHaveLength(3);
    await first.answer(page([entry("big/stale")]));
    expect(paths(tree)).toEqual(["big", "loading"]);
    await children()[2].answer(page([entry("big/fresh")]));
    expect(paths(tree)).toEqual(["big", "big/fresh"]);
  });

  it("a folder with more pages starts over once closed", async () => {
    const tree = model();
    tree.setTarget(target);
    await children()[0].answer(page([entry("big", "dir")]));
    tree.expand(entry("big", "dir"));
    await children()[1].answer(page([entry("big/1")], "c1"));
    tree.collapse(entry("big", "dir"));
    tree.expand(entry("big", "dir"));
    // Once the closing's cancel is answered.
    await flush();
    expect(children()[2].args[2]).toMatchObject({ dir: "big", cursor: null });
  });

  it("a folder opened again waits for its closing's cancel, which would end the new listing under the same id", async () => {
    const held = scriptedClient<ScopeTreeClient>();
    const tree = new ScopeTreeModel(held.client, {});
    tree.setTarget(target);
    await held.pending("shareTreeChildren")[0].answer(page([entry("big", "dir")]));
    tree.expand(entry("big", "dir"));
    await held.pending("shareTreeChildren")[1].answer(page([entry("big/1")], "c1"));
    tree.collapse(entry("big", "dir"));
    tree.expand(entry("big", "dir"));
    await flush();
    expect(held.pending("shareTreeChildren")).toHaveLength(2);
    expect(paths(tree)).toEqual(["big", "loading"]);
    await held.pending("cancelShareTreeRequest")[0].answer(null);
    expect(held.pending("shareTreeChildren")[2].args[2]).toMatchObject({ dir: "big", cursor: null, requestId: `share-tree:${treeKey}:id:big` });
    await held.pending("shareTreeChildren")[2].answer(page([entry("big/1")], "c2"));
    expect(paths(tree)).toEqual(["big", "big/1", "more"]);

    // A failed cancel ends its wait as well; a folder closed again meanwhile sends nothing.
    tree.collapse(entry("big", "dir"));
    tree.expand(entry("big", "dir"));
    tree.collapse(entry("big", "dir"));
    await held.pending("cancelShareTreeRequest")[1].fail(new Error("gone"));
    expect(held.pending("shareTreeChildren")).toHaveLength(3);
  });

  it("a failed page keeps what was shown, and Try again reads the folder from the start", async () => {
    const tree = model();
    tree.setTarget(target);
    await children()[0].answer(page([entry("a")], "c1"));
    tree.loadMore("");
    await children()[1].fail({ code: "VNT-OPERATION-0002", summary: "The listing has moved on." });
    expect(tree.state.folders[""]).toMatchObject({ entries: [entry("a")], nextCursor: "c1", loading: false });
    expect(rowsOf(tree.state).at(-1)).toMatchObject({ kind: "error", message: "VNT-OPERATION-0002: The listing has moved on.", retryable: true });
    tree.retry("");
    expect(children()[2].args[2]).toMatchObject({ cursor: null });
    expect(paths(tree)).toEqual(["loading"]);
    await children()[2].fail("");
    expect(tree.state.folders[""].error).toBe("This folder could not be listed.");
  });

  it("a new commit reloads the top folder and drops the older tree's answers", async () => {
    const tree = model();
    tree.setTarget(target);
    const old = children()[0];
    tree.setTarget({ ...target, sourceOid: "b".repeat(40) });
    expect(cancels()).toEqual([`share-tree:${treeKey}:`]);
    await old.answer(page([entry("old")]));
    expect(paths(tree)).toEqual(["loading"]);
    await children()[1].answer(page([entry("new")]));
    expect(paths(tree)).toEqual(["new"]);
  });

  it("leaving the tree ends every listing it opened", async () => {
    const tree = model();
    tree.setTarget(target);
    await children()[0].answer(page([entry("a", "dir"), entry("b", "dir")], "c1"));
    tree.expand(entry("a", "dir"));
    tree.dispose();
    await children()[1].answer(page([entry("a/1")]));
    expect(cancels().sort()).toEqual([`share-tree:${treeKey}:`, `share-tree:${treeKey}:id:a`]);
    expect(tree.state.folders["id:a"].loading).toBe(true);
  });

  it("stored folders are checked, stored sorted, and open again once their parent is listed", async () => {
    const key = scopeTreeStorageKey("acc/1", "org", "repo");
    expect(key).toBe("vantorel.shareTree.acc%2F1.org.repo");
    const storage = memoryStorage({ [key]: JSON.stringify(["src", "../up", "src/lib/", 7, "a//b"]) });
    const tree = model({ storage });
    tree.setStorageKey(key);
    expect([...tree.state.expanded]).toEqual(["src", "src/lib"]);
    tree.setTarget(target);
    await children()[0].answer(page([entry("src", "dir"), entry("docs", "dir")]));
    expect(children()[1].args[2]).toMatchObject({ dir: "src" });
    await children()[1].answer(page([entry("src/lib", "dir")]));
    expect(children()[2].args[2]).toMatchObject({ dir: "src/lib" });
    tree.expand(entry("docs", "dir"));
    expect(storage.items.get(key)).toBe('["docs","src","src/lib"]');
    expect(scopeTreeStorageKey("a", "o", "r")).toBe("vantorel.shareTree.a.o.r");
    for (const stored of ["{}", "not json", "\"src\""]) {
      const other = model({ storage: memoryStorage({ k: stored }) });
      other.setStorageKey("k");
      expect(other.state.expanded.size).toBe(0);
    }
    const failing = model({ storage: memoryStorage({}, { throws: true }) });
    failing.setStorageKey("k");
    failing.setTarget(target);
    expect(() => failing.expand(entry("src", "dir"))).not.toThrow();
  });

  it("three letters within 250 ms send one search, and an older answer after a newer one is ignored", async () => {
    const tree = model();
    tree.setTarget(target);
    const searches = () => scripted.pending("shareTreeSearch");
    for (const text of ["r", "re", "rea"]) {
      tree.setFilter(text);
      await vi.advanceTimersByTimeAsync(100);
    }
    expect(searches()).toHaveLength(0);
    expect(paths(tree)).toEqual(["loading"]);
    await vi.advanceTimersByTimeAsync(150);
    expect(searches().map((c) => c.args)).toEqual([["org", "repo", { sourceOid: target.sourceOid, query: "rea", limit: null, rules: [include("docs")] }]]);
    tree.setFilter("read ");
    await vi.advanceTimersByTimeAsync(250);
    expect(searches()[1].args[2]).toMatchObject({ query: "read" });
    await searches()[1].answer({ entries: [entry("docs/read.me")], truncated: true, limit: 200, treeOid: "t" });
    await searches()[0].answer({ entries: [entry("old/rea")], truncated: false, limit: 200, treeOid: "t" });
    expect(paths(tree)).toEqual(["docs/read.me"]);
    expect(tree.state.search).toMatchObject({ truncated: true, loading: false });
    // The same query again keeps its entries while it runs; a failure empties them.
    tree.setFilter("read");
    tree.setFilter("read ");
    await vi.advanceTimersByTimeAsync(250);
    expect(paths(tree)).toEqual(["docs/read.me", "loading"]);
    await searches()[2].fail(new Error(""));
    expect(rowsOf(tree.state).map((r) => r.kind === "entry" ? r.entry.path : r.message)).toEqual(["This filter could not be run."]);
    // Cleared: the tree again.
    tree.setFilter("  ");
    expect(paths(tree)).toEqual(["loading"]);
    expect(rowsOf(tree.state)[0]).toMatchObject({ message: "share.scopeTree.loading" });
  });

  it("the selected-paths view filters its list and sends no search", async () => {
    const tree = model({ view: "selected" });
    tree.setTarget(target);
    tree.setFilter("docs");
    await vi.advanceTimersByTimeAsync(1000);
    expect(scripted.pending("shareTreeSearch")).toHaveLength(0);
    tree.setView("files");
    await vi.advanceTimersByTimeAsync(250);
    expect(scripted.pending("shareTreeSearch")).toHaveLength(1);
    tree.setFilter("doc");
    tree.setView("selected");
    await vi.advanceTimersByTimeAsync(1000);
    expect(scripted.pending("shareTreeSearch")).toHaveLength(1);
  });

  it("request ids name the tree and the folder", () => {
    expect(folderRequestId("o r c", "")).toBe("share-tree:o r c:");
  });
});
