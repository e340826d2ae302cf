import { describe, expect, it } from "vitest";
import type { RepositoryStatus } from "../../bridge/records";
import { translate } from "../../text";
import { answeredOutcome, createRequestIds, directRunKey, unansweredOutcome, pullRequest, pushRequest, toolbarState, type ToolbarInput } from "./toolbarModel";

const status = (changes: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/feature" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [],
  worktrees: [], submodules: [], ...changes,
});
const upstream = { ref: "refs/remotes/origin/feature", ahead: 1, behind: 2, diverged: false };
const change = [{ id: "a", path: "a", kind: "modified", staged: false }];
const stash = [{ index: 0, message: "wip", oid: "s", includesUntracked: false }];

describe("toolbar enabling", () => {
  const row = (input: ToolbarInput) => {
    const s = toolbarState(input);
    const show = (c: { enabled: boolean; reasonKey?: string }) => (c.enabled ? "on" : c.reasonKey ?? "off");
    return { undo: show(s.undo), fetch: show(s.fetch), pull: show(s.pull), push: show(s.push), branch: show(s.branchButton),
      stash: show(s.stash), pop: show(s.pop) };
  };
  it.each<[string, ToolbarInput, Record<string, string>]>([
    ["no remotes", { remotes: [], status: status({ unstaged: change }), safeMode: false, busy: null },
      { undo: "on", fetch: "toolbar.fetchNoRemote", pull: "toolbar.pullNoUpstream", push: "toolbar.pushNoDestination", branch: "on",
        stash: "on", pop: "toolbar.popEmpty" }],
    ["one remote, no upstream", { remotes: ["upstream"], status: status({ stashes: stash }), safeMode: false, busy: null },
      { undo: "on", fetch: "on", pull: "toolbar.pullNoUpstream", push: "on", branch: "on", stash: "toolbar.stashEmpty", pop: "on" }],
    ["Safe Mode", { remotes: ["origin"], status: status({ upstream, unstaged: change, stashes: stash }), safeMode: true, busy: null },
      { undo: "on", fetch: "safe-mode", pull: "safe-mode", push: "safe-mode", branch: "safe-mode", stash: "safe-mode", pop: "safe-mode" }],
    ["Safe Mode unknown", { remotes: ["origin"], status: status({ upstream, unstaged: change, stashes: stash }), safeMode: false,
      safeModeUnknown: true, busy: null },
      { undo: "on", fetch: "safe-mode-unknown", pull: "safe-mode-unknown", push: "safe-mode-unknown", branch: "safe-mode-unknown",
        stash: "safe-mode-unknown", pop: "safe-mode-unknown" }],
    ["busy", { remotes: ["origin"], status: status({ upstream, unstaged: change, stashes: stash }), safeMode: false, busy: "fetch" },
      { undo: "off", fetch: "off", pull: "off", push: "off", branch: "on", stash: "off", pop: "off" }],
  ])("%s", (_name, input, expected) => expect(row(input)).toEqual(expected));

  it("pushes a branch without upstream with set-upstream to the one remote", () => {
    const s = toolbarState({ remotes: ["upstream"], status: status(), safeMode: false, busy: null });
    expect(s.choice.pushParameters({ setUpstream: true })).toEqual({ remote: "upstream", ref: "feature", setUpstream: "true" });
    expect(pushRequest("feature", "upstream", {}, { setUpstream: true, forceWithLease: false }))
      .toMatchObject({ type: "push", intent: "Push feature to upstream and set upstream" });
    expect(pushRequest("feature", "origin", {}, { setUpstream: false, forceWithLease: true }))
      .toMatchObject({ type: "force-push", intent: "Force-push feature to origin with lease" });
    expect(pullRequest(null, {}, "ff-only").intent).toBe("Pull HEAD (ff-only)");
  });
});

describe("direct-run request ids", () => {
  const ids = { now: () => 1000, random: () => 0.5, uuid: (() => { let n = 0; return () => `id-${++n}`; })() };
  it("keys by repository, type, intent and sorted parameters", () => {
    const a = directRunKey("r", { type: "fetch", intent: "Fetch", parameters: { remote: "origin", b: "1" } });
    const b = directRunKey("r", { type: "fetch", intent: "Fetch", parameters: { b: "1", remote: "origin" } });
    expect(a).toBe(b);
    expect(directRunKey("s", { type: "fetch", intent: "Fetch", parameters: { remote: "origin" } })).not.toBe(a);
  });
  it("keeps the id of a run that got no answer and drops it once answered", () => {
    const memory = createRequestIds(ids);
    const first = memory.take("k");
    // The answer was lost: the retry sends the same id.
    expect(memory.take("k")).toBe(first);
    // Answered (even as a failed operation): the next run is a new request.
    memory.answered("k");
    const next = memory.take("k");
    expect(next).not.toBe(first);
    expect(memory.take("other")).not.toBe(next);
  });
});

describe("direct-run outcomes", () => {
  it.each([
    ["succeeded with a remote", ["succeeded", "Fetch", true, null, null], { kind: "done", toast: "Done: Fetch", resetBackoff: true }],
    ["failed with the operation's error", ["failed", "Fetch", true, "fatal: unreachable", { status: "failed", message: "x" }],
      { kind: "failed", toast: "fatal: unreachable" }],
    ["failed without an error text", ["failed", "Push main to origin", false, null, null], { kind: "failed", toast: "Push main to origin did not complete" }],
    ["a remote whose check needs attention", ["failed", "Fetch", true, "e", { status: "auth-required", message: "Sign in to origin" }],
      { kind: "remote-check", toast: "Sign in to origin", message: "Sign in to origin" }],
    ["a healthy check is not kept", ["failed", "Fetch", true, "e", { status: "ok" }], { kind: "failed", toast: "e" }],
  ] as const)("%s", (_name, [status, intent, remote, error, check], expected) =>
    expect(answeredOutcome(translate, status, intent, remote, error, check)).toEqual(expected));

  it("reopens a refused direct run in the preview and shows other failures", () => {
    expect(unansweredOutcome("VNT-OPERATION-0011", "needs confirmation")).toEqual({ kind: "preview" });
    expect(unansweredOutcome(undefined, "fetch could not be completed.")).toEqual({ kind: "failed", toast: "fetch could not be completed." });
  });
});
