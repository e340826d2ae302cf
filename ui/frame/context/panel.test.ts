import { describe, expect, it } from "vitest";
import type { RepositoryStatus } from "../../bridge/records";
import {
  DEFAULT_COLLAPSED, PANEL_WIDTH_KEY, checkoutRequest, clampWidth, collapseKey, largestWidth, matches, normalisedFilter,
  readCollapsed, readStoredWidth, remoteCheckoutRequest, removalHost, widthForKey, worktreeCapabilities, type Worktree,
} from "./panelModel";

const storageWith = (entries: Record<string, string>) => ({
  getItem: (key: string) => entries[key] ?? null, setItem: () => undefined, removeItem: () => undefined,
});

const status = (changes: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [], stashes: [],
  worktrees: [], submodules: [], ...changes,
});

describe("panel width", () => {
  it.each([[700, 276], [600, 208], [2000, 440], [null, 440]])("window %s allows at most %s", (window, largest) =>
    expect(largestWidth(window)).toBe(largest));
  it.each([["500", 264], ["12a", 264], ["300", 300], ["208", 208], ["207", 264], [null, 264]])("stored %j reads %s", (stored, width) =>
    expect(readStoredWidth(storageWith(stored === null ? {} : { [PANEL_WIDTH_KEY]: stored }))).toBe(width));
  it.each([[300.4, 440, 300], [100, 440, 208], [900, 276, 276], [Number.NaN, 240, 240], ["x", 440, 264]] as const)(
    "clamps %s under %s to %s", (wish, largest, width) => expect(clampWidth(wish, largest)).toBe(width));
  it.each([["ArrowLeft", false, 264, 248], ["ArrowRight", true, 264, 296], ["Home", false, 400, 264], ["ArrowRight", false, 436, 440],
    ["Enter", false, 264, null]] as const)("%s (shift %s) from %s gives %s", (key, shift, width, next) =>
    expect(widthForKey(key, shift, width, 440)).toBe(next));
});

describe("collapse flags", () => {
  it("keys by repository (URI-encoded) and mode, and takes only boolean entries of the eight keys", () => {
    expect(collapseKey("a/b c", "work")).toBe("vantorel.contextPanel.sections.a%2Fb%20c.work");
    const key = collapseKey("r", "history");
    expect(readCollapsed(storageWith({ [key]: JSON.stringify({ local: false }) }), "r", "history"))
      .toEqual({ ...DEFAULT_COLLAPSED, local: false });
    expect(readCollapsed(storageWith({ [key]: JSON.stringify({ local: "no", tags: false, extra: true, lfs: 1 }) }), "r", "history"))
      .toEqual({ ...DEFAULT_COLLAPSED, tags: false });
    expect(readCollapsed(storageWith({ [key]: "{not json" }), "r", "history")).toEqual(DEFAULT_COLLAPSED);
    expect(readCollapsed(storageWith({ [key]: "[true]" }), "r", "history")).toEqual(DEFAULT_COLLAPSED);
    expect(DEFAULT_COLLAPSED).toMatchObject({ local: true, remote: true, tags: true, worktrees: false });
  });
  it("filters case-blind on the trimmed text", () => {
    expect(matches("feature/x", normalisedFilter("  FEAT "))).toBe(true);
    expect(matches("main", normalisedFilter("FEAT"))).toBe(false);
  });
});

describe("worktrees", () => {
  const wt = (path: string, extra: Partial<Worktree> = {}): Worktree => ({ id: path, path, isMain: false, locked: false, ...extra });
  const main = wt("/r", { isMain: true, branchRef: "refs/heads/main" });
  it.each([
    ["main, active", main, "/r", { needsPruning: false, isActive: true, canOpen: false, canChangeLock: false, canRemove: false }],
    ["linked", wt("/w"), "/r", { needsPruning: false, isActive: false, canOpen: true, canChangeLock: true, canRemove: true }],
    ["locked", wt("/w", { locked: true }), "/r", { needsPruning: false, isActive: false, canOpen: true, canChangeLock: true, canRemove: false }],
    ["prunable", wt("/gone", { prunableReason: "gitdir file points to non-existent location" }), "/r",
      { needsPruning: true, isActive: false, canOpen: false, canChangeLock: false, canRemove: false }],
  ] as const)("%s", (_name, worktree, active, caps) => expect(worktreeCapabilities(worktree, active)).toEqual(caps));

  it("plans removal on the active repository, or on the main worktree when the active one is removed", () => {
    const linked = wt("/w");
    expect(removalHost(linked, [main, linked], "/r")).toEqual({ kind: "active" });
    expect(removalHost(linked, [main, linked], "/w")).toEqual({ kind: "main", path: "/r" });
    expect(removalHost(linked, [{ ...main, prunableReason: "gone" }, linked], "/w")).toBeNull();
    expect(removalHost(linked, [linked], "/w")).toBeNull();
  });
});

describe("branch requests", () => {
  it("switches through a stash when the tree has any change, untracked files included", () => {
    const untracked = status({ untracked: [{ id: "n", path: "n.txt", kind: "untracked", staged: false }] });
    expect(checkoutRequest("feature", untracked)).toEqual({ type: "switch-branch", intent: "Switch to feature",
      parameters: { ref: "feature", stash: "true", fromBranch: "main" } });
    expect(checkoutRequest("feature", status())).toEqual({ type: "checkout", intent: "Check out feature", parameters: { ref: "feature" } });
    expect(checkoutRequest("x", status({ head: { kind: "detached", oid: "1" }, staged: untracked.untracked })).parameters.fromBranch).toBe("HEAD");
    expect(remoteCheckoutRequest("origin/feature/x", "origin", status())).toEqual({ type: "branch-checkout-remote",
      intent: "Create and switch to local “feature/x”, tracking origin/feature/x", parameters: { remoteRef: "origin/feature/x", localBranch: "feature/x" } });
    expect(remoteCheckoutRequest("origin/x", "origin", untracked).parameters).toMatchObject({ stash: "true", fromBranch: "main" });
  });
});
