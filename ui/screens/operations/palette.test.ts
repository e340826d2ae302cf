import { describe, expect, it } from "vitest";
import type { Reference, Repository, RepositoryStatus } from "../../bridge/records";
import { scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import {
  RESOLVE_VALUE, createPaletteSession, enterRuns, handsOverFocus, paletteItems, paletteListing, resolutionRequest, showsResolveItem, shownResolution, type PaletteInput,
} from "./palette";
import { planOf } from "./testing";

const repo = (id: string, remotes: string[] = ["origin"]): Repository =>
  ({ id, displayName: id, pathAlias: `~/work/${id}`, type: "standard", remotes: remotes.map((name) => ({ name })), monitoringEnabled: true });
const status = (changes: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, upstream: { ref: "refs/remotes/origin/main", ahead: 0, behind: 0, diverged: false },
  staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [], worktrees: [], submodules: [], ...changes });
const branch = (shortName: string, aheadBehind?: { ahead: number; behind: number }): Reference =>
  ({ name: `refs/heads/${shortName}`, shortName, type: "local-branch", oid: "0".repeat(40), aheadBehind });

const input = (changes: Partial<PaletteInput> = {}): PaletteInput => ({
  t: translate, modes: [{ id: "home", position: 1 }, { id: "work", position: 2 }, { id: "history", position: 3 }],
  shortcut: (key) => `Ctrl+${key}`, repositories: [repo("alpha"), repo("beta")], activeRepoId: "alpha", status: status(),
  refs: [branch("main"), branch("zeta", { ahead: 2, behind: 0 }), branch("Feature", { ahead: 1, behind: 3 }), { ...branch("origin/main"), type: "remote-branch" }],
  expertMode: false, intents: null, ...changes,
});
const ids = (changes: Partial<PaletteInput> = {}) => paletteItems(input(changes)).map((item) => item.id);

describe("the palette's items", () => {
  it("offers the rail's modes, the sync items by the remote choice, repositories and the other local branches", () => {
    expect(ids()).toEqual(["go-home", "go-work", "go-history", "fetch", "pull", "push", "scan", "capsule", "expert", "settings", "activity",
      "repository-settings", "repo-alpha", "repo-beta", "branch-Feature", "branch-zeta"]);
  });

  it.each([
    ["a repository without remotes has no fetch, pull or push", { repositories: [repo("alpha", [])], status: status({ upstream: null }) }, []],
    ["no upstream: no pull", { status: status({ upstream: null }) }, ["fetch", "push"]],
    ["a detached head: fetch only", { status: status({ head: { kind: "detached" }, upstream: null }) }, ["fetch"]],
  ])("%s", (_name, changes, sync) => {
    expect(ids(changes).filter((id) => ["fetch", "pull", "push"].includes(id))).toEqual(sync);
  });

  it("lists every local branch when the head is detached, with their counts", () => {
    const items = paletteItems(input({ status: status({ head: { kind: "detached" } }) })).filter((i) => i.group === "branches");
    expect(items.map((i) => [i.label, i.hint])).toEqual([["Feature", "↑ 1 ↓3"], ["main", undefined], ["zeta", "↑ 2"]]);
  });

  it("turns a branch into a checkout preview and push into a push preview", () => {
    const items = paletteItems(input());
    expect(items.find((i) => i.id === "branch-zeta")?.action).toEqual({ kind: "preview",
      request: { repositoryId: "alpha", type: "checkout", intent: "Check out branch zeta", parameters: { ref: "zeta" } } });
    expect(items.find((i) => i.id === "push")).toMatchObject({ value: "push current branch",
      action: { request: { type: "push", intent: "Push main to origin", parameters: { remote: "origin", ref: "main" } } } });
    expect(items.find((i) => i.id === "expert")?.badge).toBe("Disabled");
  });

  it.each([
    ["an open repository: enabled, for that repository", "alpha", false, { action: { kind: "repositorySettings", repositoryId: "alpha" } }],
    ["none open: listed disabled, saying why", "", true, { hint: "No repository open", action: { kind: "repositorySettings", repositoryId: null } }],
    ["the active one left the catalogue: disabled", "gone", true, { hint: "No repository open" }],
  ])("repository settings, %s", (_name, activeRepoId, disabled, expected) => {
    const item = paletteItems(input({ activeRepoId, status: undefined })).find((i) => i.id === "repository-settings");
    expect(item).toMatchObject({ label: "Repository settings…", value: "open repository settings", ...expected });
    expect(item?.disabled ?? false).toBe(disabled);
  });

  it.each([
    ["settings", { kind: "settings" }, true],
    ["the activity centre", { kind: "activity" }, true],
    ["repository settings", { kind: "repositorySettings", repositoryId: "alpha" }, true],
    ["a mode", { kind: "navigate", mode: "work" }, false],
    ["a preview, whose dialog places the focus itself", { kind: "preview", request: { repositoryId: "alpha", type: "fetch", intent: "Fetch" } }, false],
  ] as const)("hands the focus over to %s: %s", (_name, action, handed) => expect(handsOverFocus(action)).toBe(handed));

  it("leaves the intents out while the back end does not serve them", () => {
    expect(ids().some((id) => id.startsWith("intent-"))).toBe(false);
    const intents = [{ id: "undo", utterance: "Undo my last commit", description: "d", operationType: "reset", riskLevel: "caution",
      worksOffline: true, category: "recover" }];
    expect(paletteItems(input({ intents })).at(-1)).toMatchObject({ group: "intents", value: "intent Undo my last commit", risk: "caution" });
  });

  it.each([["ab", true, false], ["abc", true, true], ["  ab  ", true, false], ["abc", false, false]])(
    "the resolve item for %j (intents served: %s): %s", (query, available, shown) => expect(showsResolveItem(query, available)).toBe(shown));
});

describe("the resolution", () => {
  const resolution = { intentId: "i", missingParameters: [], parameters: { target: "HEAD~1" },
    preview: planOf({ operationType: "reset", intent: "Undo the last commit" }), plainLanguageExplanation: "x" };

  it("only the newest request sets the state; typing something else discards it", async () => {
    const { client, pending } = scriptedClient<Pick<import("../../bridge/client").CoreClient, "resolveIntent">>();
    const session = createPaletteSession(client, () => true);
    session.type("undo it");
    void session.resolve("alpha");
    session.type("undo it ");
    void session.resolve("alpha");
    await pending("resolveIntent")[0].answer(resolution);
    expect(session.store.getState().resolution.kind).toBe("resolving");
    await pending("resolveIntent")[1].answer(null);
    expect(session.store.getState().resolution.kind).toBe("unsupported");
    session.type("undo");
    expect(session.store.getState().resolution.kind).toBe("idle");
  });

  it("drops an answer after closing or once the repository changed, and a failure is unsupported", async () => {
    let valid = true;
    const { client, pending } = scriptedClient<Pick<import("../../bridge/client").CoreClient, "resolveIntent">>();
    const session = createPaletteSession(client, () => valid);
    session.type("undo it");
    void session.resolve("alpha");
    session.close();
    await pending("resolveIntent")[0].answer(resolution);
    expect(session.store.getState()).toEqual({ query: "", resolution: { kind: "idle" } });
    session.type("undo it");
    void session.resolve("alpha");
    valid = false;
    await pending("resolveIntent")[1].answer(resolution);
    expect(session.store.getState().resolution.kind).toBe("resolving");
    valid = true;
    void session.resolve("alpha");
    await pending("resolveIntent")[2].fail(new Error("no"));
    expect(session.store.getState().resolution.kind).toBe("unsupported");
    expect(shownResolution(session.store.getState().resolution, "beta")).toEqual({ kind: "idle" });
  });

  it("hands the resolution's preview over as the initial plan", () => {
    expect(resolutionRequest({ kind: "resolved", query: "q", repositoryId: "alpha", resolution })).toEqual({
      repositoryId: "alpha", type: "reset", intent: "Undo the last commit", parameters: { target: "HEAD~1" }, plan: resolution.preview });
  });
});

describe("the palette's order and its Enter", () => {
  const capsuleFirst = (value: string, search: string) => (value === "create recovery capsule" ? 1 : value.includes(search) ? 0.5 : 0);
  const listed = (query: string, resolve: boolean, score?: typeof capsuleFirst) => {
    const listing = paletteListing(paletteItems(input()), query, resolve, score);
    return { first: listing.first, groups: listing.groups.map((g) => g.group), values: listing.groups.flatMap((g) => g.items.map((i) => i.value)) };
  };

  it.each([
    ["no query: the catalogue's order, first row first", "", false, undefined, "go to Home"],
    ["a typed query long enough to resolve: resolving comes first whatever matches", "abc", true, undefined, RESOLVE_VALUE],
    ["even where a writing action matches best", "capsule", true, capsuleFirst, RESOLVE_VALUE],
    ["a short query: the best match", "feat", false, undefined, "branch Feature"],
    ["nothing matches and nothing resolves", "qqqqqq", false, undefined, undefined],
  ])("%s", (_name, query, resolve, score, first) => {
    expect(listed(query, resolve, score).first).toBe(first);
  });

  it("never selects a disabled item first", () => {
    const listing = paletteListing(paletteItems(input({ activeRepoId: "", status: undefined })), "repository settings", false,
      (value) => (value === "open repository settings" ? 1 : value.startsWith("repository") ? 0.5 : 0));
    expect(listing.groups[0].items[0].value).toBe("open repository settings");
    expect(listing.first).toBe("repository alpha");
  });

  it("keeps members ordered by match and groups by their best match", () => {
    const { groups, values } = listed("zeta", false);
    expect(groups[0]).toBe("branches");
    expect(values[0]).toBe("branch zeta");
    expect(listed("qqqqqq", false).groups).toEqual([]);
  });

  const capsule = paletteItems(input()).find((i) => i.id === "capsule")!;
  const fetch = paletteItems(input()).find((i) => i.id === "fetch")!;
  it.each([
    ["a writing action the list selected by itself only becomes selected", capsule, "cre", false, false],
    ["once the person moved to it, it runs", capsule, "cre", true, true],
    ["typed whole, it runs", capsule, "Create recovery capsule", false, true],
    ["an action that opens a preview runs from the first Enter", fetch, "fe", false, true],
  ])("%s", (_name, item, query, moved, runs) => expect(enterRuns(item, query, moved)).toBe(runs));
});
