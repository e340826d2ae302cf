import { describe, expect, it } from "vitest";
import { currentBranch, remoteChoice, type RemoteChoiceInput } from "./remoteChoice";

describe("remoteChoice", () => {
  it.each<[string, RemoteChoiceInput, string | null, string | null]>([
    ["the upstream's remote", { remotes: ["origin", "fork"], branch: "main", upstreamRef: "refs/remotes/fork/main" }, "fork", "fork"],
    ["an upstream whose remote is gone", { remotes: ["origin"], branch: "main", upstreamRef: "refs/remotes/fork/main" }, "fork", "origin"],
    ["no upstream: origin", { remotes: ["fork", "origin"], branch: "main" }, null, "origin"],
    ["no upstream, one remote", { remotes: ["fork"], branch: "main" }, null, "fork"],
    ["no upstream, two remotes without origin", { remotes: ["a", "b"], branch: "main" }, null, null],
    ["no remotes", { remotes: [], branch: "main", upstreamRef: null }, null, null],
    ["a local upstream is no remote", { remotes: ["origin"], branch: "topic", upstreamRef: "refs/heads/main" }, null, "origin"],
    ["a nested branch name", { remotes: ["up"], branch: "f/x", upstreamRef: "refs/remotes/up/f/x" }, "up", "up"],
  ])("%s", (_name, input, upstream, fallback) => {
    const choice = remoteChoice(input);
    expect([choice.upstreamRemote, choice.defaultRemote]).toEqual([upstream, fallback]);
    expect(choice.fetchParameters).toEqual(fallback ? { remote: fallback } : null);
    expect(choice.pushTagsParameters).toEqual(fallback ? { remote: fallback, pushTags: "true" } : null);
  });

  it("pull and push need a branch, pull an upstream remote, push a default remote", () => {
    const tracked = remoteChoice({ remotes: ["origin"], branch: "main", upstreamRef: "refs/remotes/origin/main" });
    expect(tracked.pullParameters("rebase")).toEqual({ mode: "rebase", remote: "origin" });
    expect(tracked.pushParameters()).toEqual({ remote: "origin", ref: "main" });
    expect(tracked.pushParameters({ setUpstream: true, forceWithLease: true }))
      .toEqual({ remote: "origin", ref: "main", setUpstream: "true", forceWithLease: "true" });

    const untracked = remoteChoice({ remotes: ["origin"], branch: "topic" });
    expect(untracked.pullParameters("merge")).toBeNull();
    expect(untracked.pushParameters({ setUpstream: true })).toEqual({ remote: "origin", ref: "topic", setUpstream: "true" });

    const detached = remoteChoice({ remotes: ["origin"], branch: currentBranch({ kind: "detached", ref: null }),
      upstreamRef: "refs/remotes/origin/main" });
    expect([detached.pullParameters("merge"), detached.pushParameters()]).toEqual([null, null]);
    expect(detached.fetchParameters).toEqual({ remote: "origin" });
  });

  it.each([
    [{ kind: "branch", ref: "refs/heads/feature/x" }, "feature/x"],
    [{ kind: "detached", ref: null }, null],
    [undefined, null],
  ])("currentBranch of %j", (head, expected) => {
    expect(currentBranch(head)).toBe(expected);
  });
});
