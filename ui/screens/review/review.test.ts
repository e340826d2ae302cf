import { describe, expect, it } from "vitest";
import type { CommitNode, CommitRef, FileDiff, Reference, RepositoryStatus, StatusEntry } from "../../bridge/records";
import { createNavigationStore } from "../../stores/navigation";
import { memoryStorage } from "../../stores/testing";
import { createRangeDiffReader, rangeDiffBody, type RangeDiffRequest, type RangeDiffState } from "./rangeDiffReads";
import {
  chosenRefs, comparableRefs, isConventional, localSummary, refCandidates, refShortName, seriesView, settleTab, shownTab,
} from "./reviewModel";

const reference = (type: Reference["type"], shortName: string, extra: Partial<Reference> = {}): Reference => ({
  type, shortName, oid: `${shortName}-oid`,
  name: type === "tag" ? `refs/tags/${shortName}` : type === "local-branch" ? `refs/heads/${shortName}` : `refs/remotes/${shortName}`,
  ...extra });
const commitRef = (type: CommitRef["type"], shortName: string): CommitRef => {
  const { name } = reference(type, shortName);
  return { type, shortName, name };
};
const status = (extra: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/feature", oid: "tip" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [],
  worktrees: [], submodules: [], ...extra });
const upstream = (ahead: number, ref = "refs/remotes/origin/feature") => ({ ref, ahead, behind: 0, diverged: false });

describe("tabs", () => {
  it.each([
    ["compare", "compare"], ["commit-series", "commit-series"], ["local-changes", "local-changes"], ["pull-requests", "pull-requests"],
    ["a tab of another version", "stacks", "compare"],
  ].map((c) => (c.length === 2 ? [c[0], c[0], c[1]] : c)))("%s", (_name, stored, shown) => {
    expect(shownTab(stored)).toBe(shown);
  });

  it("writes a stored tab it cannot show back as compare, and leaves a known one", () => {
    const store = createNavigationStore({ storage: memoryStorage() });
    store.getState().setReviewTab("stacks");
    expect(settleTab(store)).toBe("compare");
    expect(store.getState().reviewTab).toBe("compare");
    store.getState().setReviewTab("local-changes");
    expect(settleTab(store)).toBe("local-changes");
    expect(store.getState().reviewTab).toBe("local-changes");
  });
});

describe("refs to compare", () => {
  const refs = [
    reference("local-branch", "main"), reference("local-branch", "feature"), reference("remote-branch", "origin/main"),
    reference("remote-branch", "origin/feature"), reference("tag", "v1"),
  ];

  it("keeps branches and tags only, and adds a checked-out branch that has no ref yet", () => {
    const other = { ...reference("local-branch", "x"), type: "note" as Reference["type"] };
    expect(comparableRefs([...refs, other]).map((r) => r.shortName)).toEqual(["main", "feature", "origin/main", "origin/feature", "v1"]);
    const unborn = refCandidates([reference("tag", "v1")], status({ head: { kind: "branch", ref: "refs/heads/fresh", oid: "f0" } }));
    expect(unborn.map((r) => [r.name, r.shortName, r.oid])).toEqual([["refs/tags/v1", "v1", "v1-oid"], ["refs/heads/fresh", "fresh", "f0"]]);
    expect(refCandidates(refs, status())).toHaveLength(refs.length);
    expect(refCandidates(refs, status({ head: { kind: "detached", oid: "d" } }))).toHaveLength(refs.length);
  });

  it.each([
    { name: "the branch and its upstream", st: status({ upstream: upstream(1) }), chosen: {},
      expected: { head: "refs/heads/feature", base: "refs/remotes/origin/feature" } },
    { name: "no upstream: the first remote branch other than the head", st: status(), chosen: {},
      expected: { head: "refs/heads/feature", base: "refs/remotes/origin/main" } },
    { name: "an upstream that is no longer a ref", st: status({ upstream: upstream(1, "refs/remotes/origin/gone") }), chosen: {},
      expected: { head: "refs/heads/feature", base: "refs/remotes/origin/main" } },
    { name: "detached: the first candidate", st: status({ head: { kind: "detached", oid: "d" } }), chosen: {},
      expected: { head: "refs/heads/main", base: "refs/remotes/origin/main" } },
    { name: "a chosen pair is kept", st: status({ upstream: upstream(1) }), chosen: { base: "refs/tags/v1", head: "refs/heads/main" },
      expected: { head: "refs/heads/main", base: "refs/tags/v1" } },
    { name: "a chosen value that disappeared falls back", st: status({ upstream: upstream(1) }), chosen: { base: "refs/tags/v0", head: "refs/heads/gone" },
      expected: { head: "refs/heads/feature", base: "refs/remotes/origin/feature" } },
  ])("defaults: $name", ({ st, chosen, expected }) => {
    expect(chosenRefs(refCandidates(refs, st), st, { base: "", head: "", ...chosen })).toEqual(expected);
  });

  it.each([
    ["no remote branch: another candidate", [reference("local-branch", "feature"), reference("tag", "v1")], { head: "refs/heads/feature", base: "refs/tags/v1" }],
    ["one candidate: the head itself", [reference("local-branch", "feature")], { head: "refs/heads/feature", base: "refs/heads/feature" }],
    ["no candidates", [], { head: "", base: "" }],
  ] as const)("defaults: %s", (_name, list, expected) => {
    const st = status({ head: { kind: "detached", oid: "d" } });
    expect(chosenRefs([...list], st, { base: "", head: "" })).toEqual(expected);
  });

  it.each([
    [{ name: "refs/heads/topic/a", shortName: "topic/a" }, "topic/a"],
    [{ name: "refs/heads/topic/a", shortName: "" }, "topic/a"],
    [{ name: "refs/remotes/origin/main", shortName: "" }, "origin/main"],
    [{ name: "refs/tags/v1.0", shortName: "" }, "v1.0"],
    [{ name: "refs/notes/x", shortName: "" }, "refs/notes/x"],
  ])("short name of %o", (ref, expected) => expect(refShortName(ref)).toBe(expected));
});

describe("range diff requests", () => {
  const diff = (path: string, extra: Partial<FileDiff> = {}): FileDiff => ({ path, hunks: [{ id: "h", header: "@@", lines: [] }], stateToken: path,
    isBinary: false, isImage: false, ...extra } as FileDiff);
  const request = (path: string, whitespace: "show" | "ignore-all" = "show"): RangeDiffRequest =>
    ({ repositoryId: "r", base: "b", head: "h", path, options: { whitespace, contextLines: 3 } });

  // A client whose answers the test releases in any order.
  function scripted() {
    const calls: { request: RangeDiffRequest; resolve(d: FileDiff): void; reject(e: unknown): void }[] = [];
    const read = (r: RangeDiffRequest) => new Promise<FileDiff>((resolve, reject) => { calls.push({ request: r, resolve, reject }); });
    const states: RangeDiffState[] = [];
    return { calls, states, reader: createRangeDiffReader(read, (s) => states.push(s)) };
  }
  const settle = () => new Promise((r) => setTimeout(r, 0));

  it("shows only the second file when it is chosen while the first is loading", async () => {
    const { calls, states, reader } = scripted();
    reader.request(request("a.txt"));
    await settle();
    reader.request(request("b.txt"));
    await settle();
    calls[1].resolve(diff("b.txt"));
    calls[0].resolve(diff("a.txt"));
    await settle();
    expect(calls.map((c) => c.request.path)).toEqual(["a.txt", "b.txt"]);
    expect(states.at(-1)).toEqual({ kind: "ready", diff: diff("b.txt") });
    expect(states.filter((s) => s.kind === "ready")).toHaveLength(1);
  });

  it("starts only the newest of requests made in one task, and re-reads when the options change", async () => {
    const { calls, states, reader } = scripted();
    reader.request(request("a.txt"));
    reader.request(request("b.txt"));
    await settle();
    expect(calls.map((c) => c.request.path)).toEqual(["b.txt"]);
    calls[0].resolve(diff("b.txt"));
    await settle();
    reader.request(request("b.txt", "ignore-all"));
    await settle();
    expect(calls[1].request.options.whitespace).toBe("ignore-all");
    expect(states.at(-1)).toEqual({ kind: "loading" });
    calls[1].reject(new Error("gone"));
    await settle();
    expect(states.at(-1)).toEqual({ kind: "failed" });
  });

  it("drops answers after it is cancelled", async () => {
    const { calls, states, reader } = scripted();
    reader.request(request("a.txt"));
    await settle();
    reader.cancel();
    calls[0].resolve(diff("a.txt"));
    await settle();
    expect(states).toEqual([{ kind: "loading" }]);
  });

  it.each([
    ["loading", { kind: "loading" }, "loading"],
    ["failed", { kind: "failed" }, "failed"],
    ["binary", { kind: "ready", diff: diff("x", { isBinary: true }) }, "binary"],
    ["an image", { kind: "ready", diff: diff("x", { isImage: true }) }, "binary"],
    ["too large", { kind: "ready", diff: diff("x", { tooLarge: true }) }, "too-large"],
    ["no hunks", { kind: "ready", diff: diff("x", { hunks: [] }) }, "no-hunks"],
    ["text", { kind: "ready", diff: diff("x") }, "diff"],
  ] as const)("shows %s", (_name, state, body) => expect(rangeDiffBody(state as RangeDiffState)).toBe(body));
});

describe("commit series", () => {
  // A first-parent chain c0 (newest) … c{n-1}; `refsAt` puts refs on commits by index.
  function chain(n: number, refsAt: Record<number, CommitRef[]> = {}): CommitNode[] {
    return Array.from({ length: n }, (_, i) => ({
      oid: `c${i}`, shortOid: `c${i}`, subject: `commit ${i}`, parents: [`c${i + 1}`], refs: refsAt[i] ?? [] }));
  }
  const feature = commitRef("local-branch", "feature");
  const originFeature = commitRef("remote-branch", "origin/feature");

  it.each([
    { name: "3 ahead, all loaded", commits: chain(5, { 0: [feature], 3: [originFeature] }), st: status({ upstream: upstream(3) }), more: false,
      subjects: ["commit 2", "commit 1", "commit 0"], push: { labelKey: "review.series.push", disabled: false }, partial: null, empty: null },
    { name: "700 ahead with 200 loaded and more pages", commits: chain(200, { 0: [feature] }), st: status({ upstream: upstream(700) }), more: true,
      count: 200, push: { labelKey: "review.series.push", disabled: false }, partial: { kind: "more", shown: 200, total: 700 }, empty: null },
    { name: "700 ahead, a snapshot without further pages", commits: chain(200, { 0: [feature] }), st: status({ upstream: upstream(700) }), more: false,
      count: 200, push: { labelKey: "review.series.push", disabled: false }, partial: { kind: "unavailable" }, empty: null },
    { name: "the walk stops at a remote branch that is not the upstream", commits: chain(5, { 0: [feature], 2: [commitRef("remote-branch", "origin/main")] }),
      st: status({ upstream: upstream(3) }), more: false, subjects: ["commit 1", "commit 0"], push: { labelKey: "review.series.push", disabled: false },
      partial: { kind: "unavailable" }, empty: null },
    { name: "ahead counted but the upstream is not where the walk ends", commits: chain(5, { 0: [feature] }), st: status({ upstream: upstream(3) }),
      more: false, subjects: ["commit 2", "commit 1", "commit 0"], push: { labelKey: "review.series.push", disabled: false }, partial: { kind: "unavailable" }, empty: null },
    { name: "the tip is the branch's commit, not the newest loaded", commits: [...chain(1).map((c) => ({ ...c, oid: "other", parents: [] })), ...chain(3, { 0: [feature], 2: [originFeature] })],
      st: status({ upstream: upstream(2) }), more: false, subjects: ["commit 1", "commit 0"], push: { labelKey: "review.series.push", disabled: false }, partial: null, empty: null },
    { name: "up to date", commits: chain(3, { 0: [feature, originFeature] }), st: status({ upstream: upstream(0) }), more: false,
      subjects: [], push: { labelKey: "review.series.push", disabled: true }, partial: null, empty: "up-to-date" },
    { name: "no upstream", commits: chain(3, { 0: [feature] }), st: status(), more: false,
      subjects: [], push: { labelKey: "review.series.pushSetUpstream", disabled: false }, partial: null, empty: "no-upstream" },
    { name: "detached HEAD", commits: chain(3), st: status({ head: { kind: "detached", oid: "c0" } }), more: false,
      subjects: [], push: null, partial: null, empty: "no-upstream" },
  ])("$name", ({ commits, st, more, subjects, count, push, partial, empty }) => {
    const view = seriesView(commits, st, more);
    if (subjects) expect(view.rows.map((r) => r.commit.subject)).toEqual(subjects);
    if (count !== undefined) expect(view.rows).toHaveLength(count);
    expect(view.rows.map((r) => r.number)).toEqual(view.rows.map((_, i) => i + 1));
    expect(view.push && { labelKey: view.push.labelKey, disabled: view.push.disabled }).toEqual(push);
    expect(view.partial).toEqual(partial);
    expect(view.empty).toBe(empty);
  });

  it("names the branch, the upstream and the push parameters", () => {
    const tracked = seriesView(chain(2, { 0: [feature], 1: [originFeature] }), status({ upstream: upstream(1) }), false);
    expect([tracked.branch, tracked.upstream, tracked.push?.parameters]).toEqual(["feature", "origin/feature", { ref: "feature", setUpstream: "false" }]);
    const fresh = seriesView(chain(2), status(), false);
    expect([fresh.upstream, fresh.push?.parameters]).toEqual([null, { ref: "feature", setUpstream: "true" }]);
    expect(seriesView(chain(2), status({ head: { kind: "detached", oid: "c0" } }), false).branch).toBeNull();
  });

  it.each([
    ["feat: add", true], ["fix(parser): mend", true], ["refactor!: drop", true], ["feat(api)!: break", true], ["revert: undo", true],
    ["ci: build", true], ["style: fmt", true],
    ["release: 1.0", false], ["wip: later", false], ["feature: x", false], ["feat add", false], ["Feat: add", false], ["feat(): empty scope", false],
    [" feat: leading space", false],
  ])("conventional %j: %s", (subject, expected) => expect(isConventional(subject)).toBe(expected));
});

describe("local changes summary", () => {
  const entry = (path: string, extra: Partial<StatusEntry> = {}): StatusEntry => ({ id: path, path, kind: "modified", staged: false, ...extra });

  it("lists the first 8 in the order staged, unstaged, untracked, conflicted, and counts the rest", () => {
    const st = status({
      conflicted: [entry("c1", { kind: "modified" })],
      untracked: [entry("n1"), entry("n2")],
      unstaged: [entry("u1", { additions: 2, deletions: 1 }), entry("u2", { kind: "deleted" }), entry("u3")],
      staged: [entry("s1", { kind: "added", staged: true }), entry("s2", { staged: true }), entry("s3", { staged: true }), entry("s4", { staged: true })],
    });
    const summary = localSummary(st);
    expect(summary.counts).toEqual({ staged: 4, unstaged: 3, untracked: 2, conflicted: 1 });
    expect(summary.total).toBe(10);
    expect(summary.top.map((f) => f.path)).toEqual(["s1", "s2", "s3", "s4", "u1", "u2", "u3", "n1"]);
    expect(summary.top.map((f) => f.kind)).toEqual(["added", "modified", "modified", "modified", "modified", "deleted", "modified", "untracked"]);
    expect(summary.top[4]).toMatchObject({ additions: 2, deletions: 1 });
    expect(summary.more).toBe(2);
    expect(summary.inProgress).toBeNull();
  });

  it.each([
    ["a step", { kind: "rebase", step: { current: 2, total: 5 }, conflictedPaths: [] }, { kind: "rebase", current: 2, total: 5 }],
    ["no step", { kind: "merge", conflictedPaths: [] }, { kind: "merge", current: 1, total: 1 }],
  ])("an operation in progress with %s", (_name, inProgress, expected) => {
    const summary = localSummary(status({ inProgress, conflicted: [entry("c", { kind: "modified" })] }));
    expect(summary.inProgress).toEqual(expected);
    expect(summary.top.map((f) => f.kind)).toEqual(["conflicted"]);
  });

  it("is clean without changes", () => {
    expect(localSummary(status())).toMatchObject({ total: 0, top: [], more: 0 });
  });
});
