import { describe, expect, it } from "vitest";
import type { CommitNode, Reference } from "../../bridge/records";
import { translate as t } from "../../text";
import { firstValidationError, initialValues } from "../../kit/elements/actionBarStore";
import { branchCreatePrompt, stashBranchPrompt, stashWithMessagePrompt, tagCreatePrompt } from "./requests";
import {
  folderProblem, isValidBranchName, moveRow, rebaseRequest, rebaseRows, splitRemoteBranch, trackableBranches, trackingChoice,
  worktreeFolderFor,
  rebaseTree,
} from "./rules";

describe("branch names", () => {
  it.each(["feature/x", "v1.2", "a-b_c", "release/2024/q1"])("accepts %s", (name) => expect(isValidBranchName(name)).toBe(true));
  it.each(["", "feature/", "/x", "a..b", "a@{1}", "a b", "a~1", "x.lock", "x/.y", "@", "a\tb", "x.", "a//b", "a^b", "a:b",
    "a?b", "a*b", "a[b", "a\\b", "a\u007fb"])("refuses %j", (name) => expect(isValidBranchName(name)).toBe(false));
});

describe("tracking split", () => {
  const remotes = ["origin", "origin-fork"];
  it.each([
    ["origin-fork/main", { remote: "origin-fork", branch: "main" }],
    ["refs/remotes/origin/feature/x", { remote: "origin", branch: "feature/x" }],
    ["origin/", null],
    ["upstream/main", null],
  ] as const)("%s", (name, expected) => expect(splitRemoteBranch(name, remotes)).toEqual(expected));

  it("lists fetched branches once, sorted, without HEAD, and proposes the current upstream", () => {
    const ref = (name: string): Reference => ({ name, shortName: name.replace("refs/remotes/", ""), type: "remote-branch", oid: "1" });
    const refs = [ref("refs/remotes/origin-fork/main"), ref("refs/remotes/origin/main"), ref("refs/remotes/origin/HEAD"),
      ref("refs/remotes/origin/dev"), ref("refs/remotes/origin/main")];
    const branches = trackableBranches(refs, remotes);
    expect(branches.map((b) => `${b.remote}/${b.branch}`)).toEqual(["origin-fork/main", "origin/dev", "origin/main"]);
    const current = { remote: "origin", branch: "main" };
    expect(trackingChoice({ remotes, branches, current, chosenRemote: null, chosenBranch: null }))
      .toEqual({ remote: "origin", branch: "main", remoteBranches: ["dev", "main"] });
    // Choosing another remote takes its first branch.
    expect(trackingChoice({ remotes, branches, current, chosenRemote: "origin-fork", chosenBranch: null }).branch).toBe("main");
    expect(trackingChoice({ remotes: [], branches: [], current: null, chosenRemote: null, chosenBranch: null }))
      .toEqual({ remote: null, branch: null, remoteBranches: [] });
  });
});

describe("worktree folder", () => {
  it.each([
    ["C:\\work", "feature/login", "C:\\work/feature-login"],
    ["/home/me/work/", "a/b/c", "/home/me/work/a-b-c"],
    ["/home/me", "", "/home/me"],
  ])("%s with %s", (picked, branch, folder) => expect(worktreeFolderFor(picked, branch)).toBe(folder));
  it.each([["/", "invalid"], ["C:\\", "invalid"], ["C:/", "invalid"], ["relative/dir", "invalid"], ["", null],
    ["/home/me/wt", null], ["D:\\work\\wt", null]] as const)("folder %j", (path, problem) => expect(folderProblem(path)).toBe(problem));
});

describe("interactive rebase", () => {
  const node = (oid: string, parents: string[]): CommitNode => ({ oid, shortOid: oid.slice(0, 7), subject: `subject ${oid}`, parents, refs: [] } as unknown as CommitNode);
  // Newest first, as the history loads them.
  const commits = [node("d".repeat(40), ["c".repeat(40)]), node("c".repeat(40), ["b".repeat(40)]),
    node("b".repeat(40), ["a".repeat(40)]), node("a".repeat(40), [])];
  const base = "a".repeat(40);

  it("takes the first-parent line from HEAD down to the base, with the initial drop and move applied", () => {
    const rows = rebaseRows(commits, "d".repeat(40), base, { oid: "c".repeat(40), action: "drop" }, { oid: "b".repeat(40), direction: "up" });
    expect(rows.map((r) => [r.oid[0], r.action])).toEqual([["d", "pick"], ["b", "pick"], ["c", "drop"]]);
    // A move out of the list changes nothing.
    expect(rebaseRows(commits, "d".repeat(40), base, null, { oid: "d".repeat(40), direction: "up" }).map((r) => r.oid[0])).toEqual(["d", "c", "b"]);
    // The chain stops where the loaded commits end.
    expect(rebaseRows(commits.slice(0, 2), null, base).map((r) => r.oid[0])).toEqual(["d", "c"]);
    expect(moveRow([1, 2, 3], 2, "down")).toEqual([1, 2, 3]);
    expect(moveRow([1, 2, 3], 2, "up")).toEqual([1, 3, 2]);
  });

  it("names its counts and sends the actions oldest first", () => {
    const rows = rebaseRows(commits, "d".repeat(40), base, { oid: "c".repeat(40), action: "drop" });
    rows[0] = { ...rows[0], action: "fixup" };
    const request = rebaseRequest(rows, base, "aaaaaaa");
    expect(request.intent).toBe("Interactive rebase: 1 pick, 1 fixup, 1 drop (3 commits) onto aaaaaaa");
    expect(JSON.parse(request.parameters.actions)).toEqual([
      { oid: "b".repeat(40), action: "pick", subject: `subject ${"b".repeat(40)}` },
      { oid: "c".repeat(40), action: "drop", subject: `subject ${"c".repeat(40)}` },
      { oid: "d".repeat(40), action: "fixup", subject: `subject ${"d".repeat(40)}` },
    ]);
    expect(request.parameters.onto).toBe(base);
  });
});

describe("prompt requests", () => {
  const confirm = (spec: ReturnType<typeof branchCreatePrompt>, values: Record<string, string | boolean>) => {
    const all = { ...initialValues(spec.fields), ...values };
    return { error: firstValidationError(spec.fields, all), request: spec.request(all) };
  };

  it.each<{ name: string; spec: ReturnType<typeof branchCreatePrompt>; values: Record<string, string | boolean>; error: null;
    request: { type: string; intent: string; parameters: Record<string, string> } }>([
    { name: "branch at HEAD", spec: branchCreatePrompt(t, { label: "main" }), values: { name: " topic " }, error: null,
      request: { type: "branch-create", intent: "Create branch topic at main", parameters: { name: "topic", switch: "true" } } },
    { name: "branch at a start point", spec: branchCreatePrompt(t, { point: "abc123", label: "abc123" }), values: { name: "x" }, error: null,
      request: { type: "branch-create", intent: "Create branch x at abc123", parameters: { name: "x", startPoint: "abc123", switch: "false" } } },
    { name: "annotated tag", spec: tagCreatePrompt(t, { oid: "f".repeat(40), shortOid: "fffffff" }, true),
      values: { name: "v1.0", message: " first release " }, error: null,
      request: { type: "tag-create", intent: "Create annotated tag v1.0 at fffffff",
        parameters: { name: "v1.0", target: "f".repeat(40), annotated: "true", message: "first release", sign: "false" } } },
    { name: "plain tag", spec: tagCreatePrompt(t, { oid: "f".repeat(40), shortOid: "fffffff" }, false), values: { name: "v1" }, error: null,
      request: { type: "tag-create", intent: "Create tag v1 at fffffff", parameters: { name: "v1", target: "f".repeat(40), annotated: "false" } } },
    { name: "stash branch", spec: stashBranchPrompt(t, { index: 2, message: "wip", oid: "e".repeat(40) }), values: {}, error: null,
      request: { type: "stash-branch", intent: "Create branch stash/2 from stash entry 2",
        parameters: { index: "2", stashOid: "e".repeat(40), branch: "stash/2" } } },
    { name: "stash without a message", spec: stashWithMessagePrompt(t), values: { message: "  " }, error: null,
      request: { type: "stash-create", intent: "Stash current changes", parameters: { includeUntracked: "true", keepIndex: "false" } } },
  ])("$name", ({ spec, values, error, request }) => {
    expect(confirm(spec, values)).toEqual({ error, request });
  });

  it.each([
    [tagCreatePrompt(t, { oid: "f", shortOid: "f" }, true), { name: "v1.0", message: "" }, "An annotated tag needs a message."],
    [tagCreatePrompt(t, { oid: "f", shortOid: "f" }, false), { name: "v 1" }, "Tag names cannot contain spaces or ~ ^ : ? * [ characters."],
    [branchCreatePrompt(t, { label: "main" }), { name: "" }, "Name the branch."],
    [branchCreatePrompt(t, { label: "main" }), { name: "a..b" }, "Enter a valid Git branch name."],
  ] as const)("refuses %#", (spec, values, message) => expect(confirm(spec, values).error).toBe(message));

  it("proposes stash/{index} and reads the texts of its Part", () => {
    const spec = stashBranchPrompt(t, { index: 2, message: "wip", oid: "e" });
    expect(initialValues(spec.fields).name).toBe("stash/2");
    expect(spec.message).toBe("New branch from stash 2: wip");
    expect(tagCreatePrompt(t, { oid: "f", shortOid: "abc" }, true).message).toBe("New annotated tag at abc");
  });
});

describe("the tree an interactive rebase starts over", () => {
  const st = (over: Record<string, unknown[]> = {}) => ({ staged: [], unstaged: [], untracked: [], conflicted: [], ...over }) as never;
  const slot = (value: unknown, error: string | null = null) => ({ value, error, readAt: 1, stale: false }) as never;
  it.each<[string, unknown, string, string | null]>([
    ["clean", slot(st()), "clean", null],
    ["untracked files only: the operation leaves them", slot(st({ untracked: [{}] })), "clean", null],
    ["unstaged changes", slot(st({ unstaged: [{}] })), "dirty", null],
    ["staged changes", slot(st({ staged: [{}] })), "dirty", null],
    ["conflicts", slot(st({ conflicted: [{}] })), "dirty", null],
    ["not read yet", undefined, "unknown", null],
    ["a failed newest read over a clean one", slot(st(), "VNT-GIT-0001: status failed"), "unknown", "VNT-GIT-0001: status failed"],
  ])("%s", (_name, given, kind, error) => {
    const tree = rebaseTree(given as never);
    expect(tree.kind).toBe(kind);
    expect(tree.kind === "unknown" ? tree.error : null).toBe(error);
  });
});
