import { describe, expect, it } from "vitest";
import type { CommitNode, CommitRef, LaneEdge, RepositoryStatus } from "../../bridge/records";
import { translate } from "../../text";
import {
  ancestorSet, firstParentChain, headCommit, incomingCommits, indexCommits, interleaveStashes, rebaseActions, type Stash,
} from "./commitGraph";
import { actionBarStore } from "../../kit/elements/actionBarStore";
import { navigationStore } from "../../stores";
import { actionReady, commitMenu, mainlinePreview, mainlinePrompt, stashMenu, type MenuEntry } from "./commitMenu";
import {
  clampGraphOffset, edgeEmphasised, edgePath, edgePathFrom, graphEdges, indexEdges, laneColour, laneLayout, wheelSideways,
} from "./graphGeometry";
import { countsText, historyBody, historyRows, searchRows, skeletonOpacity, toggleCompare } from "./historyView";
import { INITIAL_OVERLAYS, badgeTooltip, cachedRelativeTime, parseSubject, referenceBadges, rowLabel } from "./rowModel";

// A commit of a test history: its parents by oid, lane 0 unless given.
function node(oid: string, parents: string[] = [], extra: Partial<CommitNode> = {}): CommitNode {
  return { oid, shortOid: oid.slice(0, 7), subject: `subject ${oid}`, author: { name: "Ada", email: "ada@example.com" },
    parents, refs: [], lane: 0, laneEdges: [], ...extra };
}
const ref = (type: CommitRef["type"], shortName: string, extra: Partial<CommitRef> = {}): CommitRef => ({
  type, shortName, name: type === "tag" ? `refs/tags/${shortName}` : type === "local-branch" ? `refs/heads/${shortName}` : `refs/remotes/${shortName}`,
  ...extra });
const edge = (fromLane: number, toLane: number, toRow: number, kind = "parent"): LaneEdge => ({ fromLane, toLane, fromRow: 0, toRow, kind });
const status = (extra: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [],
  worktrees: [], submodules: [], ...extra });

describe("lane geometry", () => {
  it.each([
    { name: "one lane", lanes: [0], width: 48, xs: [24] },
    { name: "two lanes", lanes: [0, 3], width: 48, xs: [17, 31] },
    { name: "four lanes", lanes: [0, 1, 2, 5], width: 62, xs: [10, 24, 38, 52] },
    { name: "eleven lanes scroll", lanes: [0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10], width: 160, xs: [10, 24] },
  ])("$name", ({ lanes, width, xs }) => {
    const rows = lanes.map((lane, i) => node(`c${i}`, [], { lane }));
    const layout = laneLayout(rows);
    expect(layout.width).toBe(width);
    expect(lanes.slice(0, xs.length).map((lane) => layout.x(lane))).toEqual(xs);
    // A lane not in use sits at rank 0.
    expect(layout.x(99)).toBe(xs[0]);
  });

  it("counts the lanes of edges as in use", () => {
    expect(laneLayout([node("a", ["b"], { laneEdges: [edge(0, 4, 1)] })]).width).toBe(48);
    expect(laneLayout([node("a", ["b"], { laneEdges: [edge(0, 4, 1), edge(0, 6, 2)] })]).x(6)).toBe(38);
  });

  it.each([[0, "accent-strong"], [-1, "accent-strong"], [1, "graph-1"], [2, "graph-3"], [7, "graph-8"], [8, "graph-1"]])(
    "lane %i is drawn in %s", (lane, token) => expect(laneColour(lane)).toBe(`var(--vantorel-${token})`));

  it.each([
    { name: "straight down", from: [10, 16, 10, 80], merge: false, path: "M10 16L10 80" },
    { name: "sideways on one row", from: [10, 16, 24, 16], merge: false, path: "M10 16L24 16" },
    { name: "a parent edge curves in at the end", from: [10, 16, 24, 112], merge: false,
      path: "M10 16L10 80C10 99.2 24 92.8 24 112" },
    { name: "a merge edge leaves at once", from: [10, 16, 24, 112], merge: true,
      path: "M10 16C10 35.2 24 28.8 24 48L24 112" },
    { name: "a short edge curves over its whole length", from: [10, 16, 24, 32], merge: false,
      path: "M10 16L10 16C10 25.6 24 22.4 24 32" },
    { name: "a parent above swaps ends and the merge flag", from: [24, 112, 10, 16], merge: false,
      path: "M10 16C10 35.2 24 28.8 24 48L24 112" },
  ])("edge: $name", ({ from: [x1, y1, x2, y2], merge, path }) => expect(edgePath(x1, y1, x2, y2, merge)).toBe(path));

  it("resolves parents among the shown rows; a filtered parent dangles 35.2 px, dashed", () => {
    const all = [node("a", ["b", "x"], { laneEdges: [edge(0, 0, 1), edge(0, 1, 2, "merge")] }), node("b"), node("x", [], { lane: 1 })];
    const shown = [all[0], all[1]];
    const edges = graphEdges(shown, all, laneLayout(shown));
    expect(edges.map((e) => [e.childRow, e.parentRow, e.colour, e.dash])).toEqual([
      [0, 1, "var(--vantorel-accent-strong)", undefined],
      [0, null, "var(--vantorel-graph-1)", "2 3"],
    ]);
    expect(edgePathFrom(edges[1], 0)).toBe(`M${laneLayout(shown).x(0)} 16L${laneLayout(shown).x(0)} 51.2`);
    // Row 1 draws the same line in its own coordinates.
    expect(edgePathFrom(edges[1], 32)).toBe(`M${laneLayout(shown).x(0)} -16L${laneLayout(shown).x(0)} 19.2`);
    const index = indexEdges(edges);
    expect(index.edgesAt(0)).toHaveLength(2);
    expect(index.edgesAt(1)).toEqual(edges);
    expect(index.edgesAt(2)).toEqual([]);
  });

  it("finds a long lane in every row it crosses, across blocks", () => {
    const all = [node("top", ["bottom"], { laneEdges: [edge(0, 0, 199)] }), ...Array.from({ length: 198 }, (_, i) => node(`m${i}`, [], { lane: 1 })),
      node("bottom")];
    const index = indexEdges(graphEdges(all, all, laneLayout(all)));
    expect([0, 63, 64, 150, 199].map((row) => index.edgesAt(row).length)).toEqual([1, 1, 1, 1, 1]);
  });

  it("emphasises edges whose child is in the set and whose parent is too or is not shown", () => {
    const rows = [node("a"), node("b"), node("c")];
    const set = new Set(["a", "b"]);
    const drawn = (childRow: number, parentRow: number | null) =>
      ({ childRow, parentRow, ends: { x1: 0, y1: 0, x2: 0, y2: 0, merge: false }, colour: "", top: 0, bottom: 0 });
    expect([drawn(0, 1), drawn(1, 2), drawn(1, null), drawn(2, 1)].map((e) => edgeEmphasised(e, rows, set))).toEqual([true, false, true, false]);
    expect(edgeEmphasised(drawn(2, 1), rows, new Set())).toBe(true);
  });

  it("keeps the sideways offset inside the hidden width and reads wheel movements", () => {
    expect([clampGraphOffset(-5, 200), clampGraphOffset(20.4, 200), clampGraphOffset(500, 200), clampGraphOffset(30, 100)]).toEqual([0, 20, 54, 0]);
    expect([wheelSideways(10, 2, false), wheelSideways(2, 10, false), wheelSideways(0, 10, true)]).toEqual([10, null, 10]);
  });
});

describe("walks over the loaded commits", () => {
  // main: m3 (merge of m2 and f1) - m2 - m1; f1's parent is m1.
  const commits = [
    node("m3", ["m2", "f1"], { refs: [ref("local-branch", "main")] }),
    node("f1", ["m1"], { lane: 1, refs: [ref("local-branch", "feature")] }),
    node("m2", ["m1"]),
    node("m1", []),
  ];
  const index = indexCommits(commits);

  it.each([
    { name: "the branch's ref", head: { kind: "branch", ref: "refs/heads/feature" }, expected: "f1" },
    { name: "a loaded detached HEAD", head: { kind: "detached", oid: "m2" }, expected: "m2" },
    { name: "an unknown detached HEAD falls to lane 0", head: { kind: "detached", oid: "zz" }, expected: "m3" },
    { name: "no head", head: undefined, expected: "m3" },
  ] as const)("HEAD commit: $name", ({ head, expected }) => expect(headCommit(commits, head)?.oid).toBe(expected));

  it("follows first parents, and all parents for ancestors", () => {
    expect([...firstParentChain(index, "m3")]).toEqual(["m3", "m2", "m1"]);
    expect([...firstParentChain(index, "gone")]).toEqual([]);
    expect([...ancestorSet(index, "m3")].sort()).toEqual(["f1", "m1", "m2", "m3"]);
    const loop = indexCommits([node("a", ["b"]), node("b", ["a"])]);
    expect([...firstParentChain(loop, "a")]).toEqual(["a", "b"]);
  });

  it("puts stashes above their bases in order, on a lane of their own, and leaves out a stash on an unshown base", () => {
    const stash = (index: number, baseOid: string): Stash => ({ index, message: `WIP ${index}`, oid: `s${index}aaaaaaaaaa`, baseOid,
      includesUntracked: false, createdAt: "2026-01-01T00:00:00Z" });
    const rows = interleaveStashes(commits, commits, [stash(0, "m2"), stash(1, "m2"), stash(2, "gone")]);
    expect(rows.map((r) => r.oid)).toEqual(["m3", "f1", "s0aaaaaaaaaa", "s1aaaaaaaaaa", "m2", "m1"]);
    const first = rows[2];
    expect([first.stashIndex, first.shortOid, first.lane, first.parents, first.laneEdges?.[0]]).toEqual(
      [0, "s0aaaaaa", 2, ["m2"], { fromLane: 2, toLane: 0, fromRow: 2, toRow: 2, kind: "stash" }]);
    expect(interleaveStashes(commits, commits, [])).toEqual(commits);
  });

  it.each([
    { name: "behind only: the upstream's commits come in, HEAD is the last pulled", head: "m2", tip: "m3",
      incoming: ["f1", "m3"], boundary: "m2", diverged: false },
    { name: "ahead and behind: the newest shared commit", head: "f1", tip: "m2", incoming: ["m2"], boundary: "m1", diverged: true },
    { name: "up to date", head: "m3", tip: "m3", incoming: [], boundary: null, diverged: false },
    { name: "the tip is not loaded", head: "m3", tip: "zz", incoming: [], boundary: null, diverged: false },
    { name: "only ahead", head: "m3", tip: "m2", incoming: [], boundary: null, diverged: false },
  ])("incoming: $name", ({ head, tip, incoming, boundary, diverged }) => {
    const result = incomingCommits(commits, index, head, tip);
    expect([[...result.oids].sort(), result.boundary, result.diverged]).toEqual([incoming, boundary, diverged]);
  });

  // HEAD h - p1 - mg (merge of g1, g2) ...; root r.
  const line = indexCommits([node("h", ["p1"]), node("p1", ["mg"]), node("mg", ["g1", "g2"]), node("g1", ["r"]), node("g2", ["r"]), node("r")]);
  it.each([
    { name: "HEAD", oid: "h", actions: { canDrop: true, canMoveUp: false, moveDownBase: "mg", canInteractive: false } },
    { name: "HEAD~1 whose parent is a merge cannot move down", oid: "p1", actions: { canDrop: true, canMoveUp: true, moveDownBase: undefined, canInteractive: true } },
    { name: "a merge cannot be dropped", oid: "mg", actions: { canDrop: false, canMoveUp: false, moveDownBase: undefined, canInteractive: true } },
    { name: "past a merge nothing is offered", oid: "g1", actions: { canDrop: false, canMoveUp: false, canInteractive: false } },
  ])("rebase actions: $name", ({ oid, actions }) => expect(rebaseActions(line, "h", oid)).toEqual(actions));

  it("offers no drop of a root commit", () => {
    const root = indexCommits([node("h", ["r"]), node("r")]);
    expect(rebaseActions(root, "h", "r")).toEqual({ canDrop: false, canMoveUp: false, moveDownBase: undefined, canInteractive: true });
  });
});

describe("the row's texts", () => {
  it.each([
    { name: "a local branch with its remote folds into one badge", refs: [ref("local-branch", "main"), ref("remote-branch", "origin/main")],
      current: null, badges: [["local", "main", ["origin/main"]]], more: 0, tooltip: "refs/heads/main · origin/main" },
    { name: "four references: two badges and +2", refs: [ref("local-branch", "a"), ref("local-branch", "b"), ref("tag", "v1"), ref("tag", "v2")],
      current: null, badges: [["local", "a", []], ["local", "b", []]], more: 2, tooltip: "refs/heads/a" },
    { name: "the current branch with counts", refs: [ref("local-branch", "main", { aheadBehind: { ahead: 1, behind: 3 } })],
      current: "main", badges: [["current", "main", []]], more: 0, tooltip: "refs/heads/main · Checked out (↑1 ↓3)" },
    { name: "agent branches and tags", refs: [ref("local-branch", "agent/x"), ref("tag", "v1")], current: null,
      badges: [["agent", "agent/x", []], ["tag", "v1", []]], more: 0, tooltip: "refs/heads/agent/x" },
  ])("badges: $name", ({ refs, current, badges, more, tooltip }) => {
    const result = referenceBadges(refs, INITIAL_OVERLAYS, current);
    expect(result.badges.map((b) => [b.kind, b.ref.shortName, b.folded.map((r) => r.shortName)])).toEqual(badges);
    expect(result.more).toBe(more);
    expect(badgeTooltip(result.badges[0], translate)).toBe(tooltip);
  });

  it("hides remote branches and tags with their overlays off", () => {
    const refs = [ref("remote-branch", "origin/x"), ref("tag", "v1"), ref("local-branch", "y")];
    expect(referenceBadges(refs, { ...INITIAL_OVERLAYS, remote: false, tags: false }, null).badges.map((b) => b.ref.shortName)).toEqual(["y"]);
  });

  it.each([
    { subject: "feat(ui): add graph", parsed: { kind: "conventional", type: "feat", written: "feat", scope: "(ui)", bang: "", rest: "add graph" } },
    { subject: "FIX!: urgent", parsed: { kind: "conventional", type: "fix", written: "FIX", scope: "", bang: "!", rest: "urgent" } },
    { subject: "release:", parsed: { kind: "conventional", type: "release", written: "release", scope: "", bang: "", rest: "" } },
    { subject: "wip: not a known type", parsed: { kind: "plain", text: "wip: not a known type" } },
    { subject: "fix:no space", parsed: { kind: "plain", text: "fix:no space" } },
    { subject: "Merge branch 'x'", parsed: { kind: "plain", text: "Merge branch 'x'" } },
  ])("subject $subject", ({ subject, parsed }) => expect(parseSubject(subject)).toEqual(parsed));

  it("formats a commit time once per minute", () => {
    const calls: string[] = [];
    const format = (time: string) => { calls.push(time); return `text ${calls.length}`; };
    const minute = 60000 * 1000;
    expect([cachedRelativeTime("a", format, minute), cachedRelativeTime("a", format, minute + 59999), cachedRelativeTime("b", format, minute),
      cachedRelativeTime("a", format, minute + 60000)]).toEqual(["text 1", "text 1", "text 2", "text 3"]);
  });

  it("names the row by subject, author and HEAD", () => {
    expect(rowLabel(node("a", [], { subject: "Fix it" }), true)).toBe("Fix it, Ada, HEAD");
    expect(rowLabel(node("a", [], { subject: "Fix it" }), false)).toBe("Fix it, Ada");
  });
});

describe("history mode's rows", () => {
  const commits = [
    node("c4", ["c3", "s1"], { subject: "Merge side", refs: [ref("local-branch", "main"), ref("remote-branch", "origin/main")] }),
    node("s1", ["c2"], { subject: "side work", lane: 1 }),
    node("c3", ["c2"], { subject: "Fix the parser", refs: [ref("tag", "v2")] }),
    node("c2", ["c1"], { subject: "second", author: { name: "Fixie", email: "f@example.com" }, refs: [ref("local-branch", "wt")] }),
    node("c1", [], { subject: "first", refs: [ref("tag", "v1")] }),
  ];
  const st = status({ worktrees: [{ id: "w", path: "/w", branchRef: "refs/heads/wt", isMain: false, locked: false }] });

  it.each([
    { mode: "all-refs", oids: ["c4", "s1", "c3", "c2", "c1"] },
    { mode: "current-branch", oids: ["c4", "c3", "c2", "c1"] },
    { mode: "first-parent", oids: ["c4", "c3", "c2", "c1"] },
    { mode: "releases", oids: ["c3", "c1"] },
    { mode: "worktrees", oids: ["c2", "c1"] },
  ] as const)("mode $mode", ({ mode, oids }) => expect(historyRows(mode, commits, st, "").rows.map((r) => r.oid)).toEqual(oids));

  it("searches subject, author, hash and reference names, not paths, in any case", () => {
    expect(searchRows(commits, "  FIX ").map((r) => r.oid)).toEqual(["c3", "c2"]);
    expect(searchRows(commits, "c1").map((r) => r.oid)).toEqual(["c1"]);
    expect(searchRows(commits, "origin/ma").map((r) => r.oid)).toEqual(["c4"]);
    expect(searchRows(commits, "src/parser.c")).toEqual([]);
  });

  // The back end's search answers over the whole index: "author:Bob" finds commits the page
  // never loaded, listed on their own; a loaded one keeps its graph place and references.
  it("shows the history search's hits, loaded or not, in their order", () => {
    const hit = (oid: string, subject: string) => ({ oid, authorName: "Bob", authorEmail: "b@example.com", subject, message: "", date: "2026-01-01T00:00:00+02:00" });
    const hits = [hit("c3", "Fix the parser"), hit("old1", "an old commit by Bob")];
    const result = historyRows("all-refs", commits, st, "author:Bob", [], hits);
    expect(result.rows.map((r) => [r.oid, r.subject, r.author?.name])).toEqual([
      ["c3", "Fix the parser", commits[2].author?.name], ["old1", "an old commit by Bob", "Bob"]]);
    expect(result.rows[0].refs).toEqual(commits[2].refs);
    expect(result.rows[1].shortOid).toBe("old1".slice(0, 7));
    expect(result.shown).toBe(2);
    // Before its answer the loaded rows are searched; a file's history is always searched as listed.
    expect(historyRows("all-refs", commits, st, "author:Bob").rows).toEqual([]);
    expect(historyRows("file-history", commits, st, "fix", commits, hits).rows.map((r) => r.oid)).toEqual(["c3", "c2"]);
  });

  it("counts shown against all commits with their stashes", () => {
    const withStash = status({ stashes: [{ index: 0, message: "WIP", oid: "stash0", baseOid: "c3", includesUntracked: false }] });
    const result = historyRows("releases", commits, withStash, "");
    expect([result.rows.map((r) => r.oid), result.shown, result.total]).toEqual([["stash0", "c3", "c1"], 3, 6]);
    const none = historyRows("releases", commits.map((c) => ({ ...c, refs: [] })), status(), "");
    expect(countsText(none.shown, none.total)).toBe("0 / 5");
    expect(countsText(5, 5)).toBeNull();
  });

  it("picks compare commits A, B, A, then C", () => {
    const steps = ["A", "B", "A", "C"].reduce<{ base: string | null; head: string | null }[]>(
      (seen, oid) => [...seen, toggleCompare(seen[seen.length - 1], oid)], [{ base: null, head: null }]);
    expect(steps.slice(1)).toEqual([{ base: "A", head: null }, { base: "A", head: "B" }, { base: null, head: "B" }, { base: "C", head: "B" }]);
  });

  it.each([
    { name: "reflog first", input: { mode: "reflog", snapshot: "error" }, body: "reflog" },
    { name: "a failed load", input: { snapshot: "error" }, body: "error" },
    { name: "file history ignores the snapshot's failure", input: { mode: "file-history", snapshot: "error", fileSelected: false }, body: "pick-file" },
    { name: "not loaded", input: { loaded: false }, body: "loading" },
    { name: "file history loading", input: { mode: "file-history", fileSelected: true, file: "loading" }, body: "file-loading" },
    { name: "file history failed", input: { mode: "file-history", fileSelected: true, file: "failed" }, body: "file-failed" },
    { name: "nothing matches", input: { rows: 0 }, body: "no-match" },
    { name: "rows", input: {}, body: "rows" },
  ] as const)("body: $name", ({ input, body }) => {
    expect(historyBody({ mode: "all-refs", snapshot: "ready", loaded: true, fileSelected: false, file: "ready", rows: 3, ...input })).toBe(body);
  });

  it("fades the skeleton downwards to a floor", () => expect([0, 5, 13, 20].map(skeletonOpacity)).toEqual([1, 0.7, 0.25, 0.25]));
});

describe("the commit actions menu", () => {
  const items = (entries: MenuEntry[]): Record<string, boolean> => Object.fromEntries(entries.flatMap((e) =>
    e.kind === "item" ? [[e.id, e.enabled]] : e.kind === "submenu" ? Object.entries(items(e.items)) : []));
  const context = { headOid: "h", currentBranch: "main", rebase: { canDrop: true, canMoveUp: false, canInteractive: false }, compareOffered: true };

  it("enables by the commit's place: HEAD, branches elsewhere, worktrees", () => {
    const head = node("h", ["p"], { refs: [ref("local-branch", "main"), ref("local-branch", "other", { checkedOutWorktreeId: "w1" }),
      ref("local-branch", "free"), ref("remote-branch", "origin/topic")] });
    const menu = commitMenu(head, context, translate);
    expect(menu.filter((e) => e.kind === "item").slice(0, 3).map((e) => e.kind === "item" && e.label)).toEqual(
      ["Switch to “other”", "Switch to “free”", "Check out as local “topic”"]);
    expect(items(menu)).toMatchObject({ "switch:refs/heads/other": false, "switch:refs/heads/free": true, checkout: false,
      "edit-message": true, drop: true, "move-up": false, "move-down": false, rebase: false, compare: true, "copy-hash": true });
    const track = menu.find((e) => e.id === "track:refs/remotes/origin/topic");
    expect(track?.kind === "item" && track.action).toEqual({ kind: "preview", type: "branch-checkout-remote",
      intent: "Create and switch to local “topic”, tracking origin/topic", parameters: { remoteRef: "origin/topic", localBranch: "topic" } });
  });

  it("asks a merge for its mainline and sends others to the preview", () => {
    const action = (commit: CommitNode, id: string) => {
      const found = commitMenu(commit, { ...context, compareOffered: false }, translate).find((e) => e.id === id);
      return found?.kind === "item" ? found.action : undefined;
    };
    expect(action(node("m", ["a", "b"]), "revert")).toEqual({ kind: "mainline", type: "revert" });
    expect(action(node("abcdef12", ["a"], { shortOid: "abcdef1" }), "cherry-pick")).toEqual(
      { kind: "preview", type: "cherry-pick", intent: "Cherry-pick commit abcdef1", parameters: { oids: "abcdef12" } });
    expect(action(node("m", ["a"]), "compare")).toBeUndefined();
    const reset = commitMenu(node("abcdef12", [], { shortOid: "abcdef1" }), context, translate).find((e) => e.id === "reset");
    expect(reset?.kind === "submenu" && reset.items.map((e) => e.kind === "item" && [e.label, e.action.kind === "preview" && e.action.intent])).toEqual([
      ["Soft: keep all changes staged", "Reset main to abcdef1: soft (keep all changes staged)"],
      ["Mixed: keep changes unstaged", "Reset main to abcdef1: mixed (keep changes unstaged)"],
      ["Hard: discard all changes", "Reset main to abcdef1: hard (discard all changes)"]]);
  });

  it("builds the stash menu with indexes as text", () => {
    const menu = stashMenu({ index: 1, message: "WIP on main", oid: "s1" }, translate);
    const pop = menu.find((e) => e.id === "pop");
    expect(pop?.kind === "item" && pop.action).toEqual({ kind: "preview", type: "stash-apply", intent: "Pop stash 1: WIP on main",
      parameters: { index: "1", stashOid: "s1", pop: "true" } });
    const drop = menu.find((e) => e.id === "drop");
    expect(drop?.kind === "item" && [drop.danger, drop.action]).toEqual([true, { kind: "preview", type: "stash-drop",
      intent: "Drop stash 1: WIP on main", parameters: { index: "1", stashOid: "s1" } }]);
  });

  it("opens the repository dialogs on the active repository with the commit's values", () => {
    navigationStore.getState().setActiveRepo("repo-1");
    const commit = node("c".repeat(40), ["p".repeat(40)], { shortOid: "ccccccc", subject: "Add c", body: "Why c." });
    const open = (id: string) => {
      const found = commitMenu(commit, { ...context, headOid: commit.oid,
        rebase: { canDrop: true, canMoveUp: true, moveDownBase: "g".repeat(40), canInteractive: true } }, translate).find((e) => e.id === id);
      if (found?.kind !== "item" || found.action.kind !== "dialog" || !actionReady(found.action)) throw new Error(`no dialog for ${id}`);
      found.action.open();
    };
    const nav = () => navigationStore.getState();
    open("worktree");
    expect(nav().createWorktreeFor).toEqual({ repositoryId: "repo-1", startPoint: commit.oid, suggestedBranch: "worktree-ccccccc" });
    open("edit-message");
    expect(nav().editCommitMessageFor).toEqual({ repositoryId: "repo-1", oid: commit.oid, message: "Add c\n\nWhy c." });
    const rebases = [["drop", { baseOid: "p".repeat(40), initialAction: { oid: commit.oid, action: "drop" }, initialMove: undefined }],
      ["move-up", { baseOid: "p".repeat(40), initialAction: undefined, initialMove: { oid: commit.oid, direction: "up" } }],
      ["move-down", { baseOid: "g".repeat(40), initialAction: undefined, initialMove: { oid: commit.oid, direction: "down" } }],
      ["rebase", { baseOid: commit.oid, initialAction: undefined, initialMove: undefined }]] as const;
    for (const [id, request] of rebases) {
      open(id);
      expect(nav().interactiveRebase, id).toEqual({ repositoryId: "repo-1", ...request });
    }
    open("annotated-tag");
    expect(actionBarStore.getState().request?.message).toBe("New annotated tag at ccccccc");
    open("branch");
    expect(actionBarStore.getState().request?.message).toBe("New branch from ccccccc");
    actionBarStore.getState().close();
  });

  it.each([
    { type: "revert", message: "Revert merge Merge topic", intent: "Revert merge commit Merge topic relative to parent 2" },
    { type: "cherry-pick", message: "Cherry-pick merge Merge topic", intent: "Cherry-pick merge commit Merge topic relative to parent 2" },
  ] as const)("asks which parent a $type of a merge keeps, parent 1 first", ({ type, message, intent }) => {
    const merge = node("m".repeat(40), ["a".repeat(40), "b".repeat(40)], { subject: "Merge topic" });
    const prompt = mainlinePrompt(merge, type, translate);
    expect(prompt).toEqual({ message, detail: "A merge has more than one parent. Choose the one Git keeps as the main line.",
      confirmLabel: "Continue", fields: [{ kind: "choice", id: "mainline", label: "Keep", initial: "1", options: [
        { value: "1", label: `Parent 1, ${"a".repeat(12)}` }, { value: "2", label: `Parent 2, ${"b".repeat(12)}` }] }] });
    expect(mainlinePreview(merge, type, "2", translate)).toEqual({ kind: "preview", type, intent,
      parameters: { oids: "m".repeat(40), mainline: "2" } });
  });
});
