import { describe, expect, it } from "vitest";
import type { ShareDetail, ShareOperation, ShareSyncStatus } from "../../bridge/records";
import { translate } from "../../text";
import { cloneBranchesText, isTerminalDetail, narrows, ruleDifference, scopeChangeTexts, scopeRulesIntent, shareSyncSummary, statusBand } from "./detail";
import { SHARE_DETAIL_TABS, detailTab, tabAvailable, tabPanelKey } from "./detailTabs";

const time = (iso: string) => `<${iso}>`;
const sync = (state: string, detail: string | null = null, lastSyncedAt: string | null = null): ShareSyncStatus => ({ state, detail, lastSyncedAt });

describe("shareSyncSummary", () => {
  it.each<[string, ShareSyncStatus, boolean, string]>([
    ["syncing before the first publication", sync("syncing"), false, "Preparing"],
    ["syncing after one", sync("syncing"), true, "Updating"],
    ["syncing on a finalizing code", sync("syncing", "native-projection-awaiting-evidence"), true, "Finalizing shared repository…"],
    ["syncing while waiting on a reason", sync("syncing", "source-coordinator-busy"), true,
      "Updating. Waiting on an earlier projection of the same source branch to finish (source-coordinator-busy)"],
    ["an error", sync("error", "projection-failed"), true, "Needs attention: Publication failed (projection-failed)"],
    ["an error without a code", sync("error"), true, "Needs attention: Unknown"],
    ["quarantined", sync("quarantined", "x"), true, "Held by a finding"],
    ["behind, never published", sync("behind"), false, "Behind the source"],
    ["behind, published once", sync("behind", null, "2026-01-02T03:04:05Z"), true, "Behind the source. Last published <2026-01-02T03:04:05Z>"],
    ["idle and published", sync("idle", null, "2026-01-02T03:04:05Z"), true, "Up to date as of <2026-01-02T03:04:05Z>"],
    ["idle, never published", sync("idle"), false, "Never published"],
    ["a state of a later version", sync("resting"), false, "Never published"],
  ])("%s", (_name, given, published, expected) => {
    expect(shareSyncSummary(given, published, translate, time)).toBe(expected);
  });
});

describe("the clone URL's branch hint", () => {
  const primary = { name: "main", primary: true };
  it.each<[string, string[], string | null]>([
    ["only the primary branch", [], null],
    ["three extras, all named", ["a", "b", "c"], "a, b, c"],
    ["four extras: three named and the count", ["a", "b", "c", "d"], "a, b, c and 1 more"],
  ])("%s", (_name, extras, expected) => {
    expect(cloneBranchesText([primary, ...extras.map((name) => ({ name, primary: false }))], translate)).toBe(expected);
  });
});

const detailOf = (more: Partial<ShareDetail> = {}): ShareDetail => ({
  id: "sh-1", orgId: "org-1", name: "Docs", slug: "docs", status: "active", statusDetail: null, mode: "read-only", sourceBranch: "refs/heads/main",
  providerRepositoryId: "101", cloneUrl: "https://git.cloud.test/docs.git", createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z",
  sync: sync("idle"), counts: { rules: 1, grants: 0 }, authorizationPropagation: { state: "current", requiredGeneration: 1, nativeGeneration: 1 },
  activeRulesGeneration: 1, latestRulesGeneration: 1, branches: [], rules: [], grants: [], integration: null, findings: [], blockedFindings: [], ...more,
});
const operation = (kind: string, state: string, more: Partial<ShareOperation> = {}): ShareOperation => ({
  id: `op-${kind}-${state}`, orgId: "org-1", shareId: "sh-1", kind, state, createdAt: "2026-01-01T00:00:00Z", updatedAt: "2026-01-01T00:00:00Z", ...more });

describe("the status band", () => {
  const finding = { id: "f", kind: "secret", path: "a", createdAt: "2026-01-01T00:00:00Z", sourceOid: null, rulePath: null };
  it.each<[string, Partial<ShareDetail>, ShareOperation[], string | null]>([
    ["a settled active share shows none", {}, [], null],
    ["retired", { status: "revoked", statusDetail: "retired" }, [], "Retired. Git access has ended."],
    ["creating without a code", { status: "creating", sync: sync("syncing") }, [],
      "Preparing your files. Recipients can clone once this share is active."],
    ["creating while finalizing", { status: "creating", sync: sync("syncing", "native-projection-awaiting-evidence") }, [],
      "Your files are being published and verified. This can take a few minutes. The status updates automatically; recipients can clone once the share is active."],
    ["creating on a finalizing code but in error", { status: "creating", sync: sync("error", "native-projection-awaiting-evidence") }, [],
      "Setup is blocked. Open Activity for the reason and next step."],
    ["creating, publication blocked by findings", { status: "creating", sync: sync("syncing"), blockedFindings: [finding] },
      [operation("create", "running", { resultCode: "projection-blocked", errorCode: "projection-blocking-findings" })],
      "Setup stopped: selected files failed the security check. See Activity to review the files and change the selection."],
    ["creating, blocked by a running creation's code", { status: "creating", sync: sync("syncing") },
      [operation("create", "running", { resultCode: "projection-blocked", errorCode: "projection-runner-down" })],
      "Setup is blocked. Open Activity for the reason and next step."],
    ["enforcement failed", { authorizationPropagation: { state: "failed", requiredGeneration: 3, nativeGeneration: 2 } }, [],
      "Access changes need attention. New Git access remains blocked. See Activity for details."],
    ["enforcement pending", { authorizationPropagation: { state: "pending", requiredGeneration: 3, nativeGeneration: 2 } }, [],
      "Applying access changes. New Git access is blocked until this finishes."],
    ["submitted changes pending", {}, [operation("rules", "running"), operation("grant", "pending")], "2 submitted changes are still being checked."],
    ["one submitted change pending", {}, [operation("rules", "running")], "1 submitted change is still being checked."],
  ])("%s", (_name, more, pending, expected) => {
    expect(statusBand(detailOf(more), pending, translate)?.text ?? null).toBe(expected);
  });
});

describe("a scope edit", () => {
  const include = (path: string, isDir = true) => ({ path, kind: "include" as const, isDir });
  const exclude = (path: string, isDir = false) => ({ path, kind: "exclude" as const, isDir });

  it("removing one include and adding another is a narrowing listing both", () => {
    const difference = ruleDifference([include("docs"), include("src")], [include("docs"), include("guides")]);
    expect(difference).toEqual({ addedIncludes: ["guides"], removedIncludes: ["src"], addedExcludes: [], removedExcludes: [], changed: true });
    expect(narrows(difference)).toBe(true);
    const texts = scopeChangeTexts(difference, translate);
    expect(texts.title).toBe("Remove paths from this share");
    expect(texts.consequences.slice(0, 4)).toEqual(["Newly shared: guides", "No longer shared: src",
      "Newly carved out of a shared folder: None", "Carve-outs removed, so these become shared again: None"]);
    expect(texts.consequences).toContain("Recipients keep any clone they already have. Their next fetch fails until they re-clone.");
  });

  it.each<[string, ReturnType<typeof include>[], (ReturnType<typeof include> | ReturnType<typeof exclude>)[], boolean, boolean]>([
    ["the same rules", [include("docs")], [include("docs")], false, false],
    ["an added include widens", [include("docs")], [include("docs"), include("src")], true, false],
    ["an added carve-out narrows", [include("docs")], [include("docs"), exclude("docs/secret.txt")], true, true],
    ["a file rule where a folder rule was is both", [include("docs")], [include("docs", false)], true, true],
  ])("%s", (_name, stored, draft, changed, narrowing) => {
    const difference = ruleDifference(stored, draft);
    expect([difference.changed, narrows(difference)]).toEqual([changed, narrowing]);
  });

  it("widening names what recipients can now read and the scan's limit", () => {
    const texts = scopeChangeTexts(ruleDifference([include("docs"), exclude("docs/a")], [include("docs")]), translate);
    expect(texts.title).toBe("Add paths to this share");
    expect(texts.consequences).toEqual(["Newly shared: None", "No longer shared: None", "Newly carved out of a shared folder: None",
      "Carve-outs removed, so these become shared again: docs/a",
      "Files added under a newly included folder in the future are shared automatically.",
      "Anything already cloned, copied, or cached cannot be recalled.",
      "Secret scanning looks for known shapes and cannot identify every possible secret. Newly exposed files are scanned before they are published."]);
  });

  it("the save's request carries the rules alone and the generation the tab started from", () => {
    const rule = { ...include("docs"), extra: "dropped" };
    expect(scopeRulesIntent("r-1", [rule], 4)).toEqual({ requestId: "r-1", rules: [include("docs")], expectedLatestGeneration: 4 });
  });
});

describe("the detail's tabs", () => {
  it("lists the five tabs in order, with Files available", () => {
    expect(SHARE_DETAIL_TABS.map((tab) => tab.id)).toEqual(["scope", "branches", "recipients", "activity", "settings"]);
    expect(tabAvailable("scope")).toBe(true);
  });

  it("a revoked or deleting share is terminal: its files, people and activity only show", () => {
    expect(["active", "paused", "revoked", "deleting"].map((status) => isTerminalDetail({ status }))).toEqual([false, false, true, true]);
    expect(SHARE_DETAIL_TABS.filter((tab) => tab.readOnlyWhenTerminal).map((tab) => tab.id)).toEqual(["scope", "recipients", "activity"]);
  });

  it("restarts a tab on its own generation or time only", () => {
    const scope = detailTab("scope")!;
    const people = detailTab("recipients")!;
    const before = detailOf();
    const newerRules = detailOf({ latestRulesGeneration: 2 });
    const touched = detailOf({ updatedAt: "2026-01-02T00:00:00Z" });
    expect(tabPanelKey(scope, newerRules)).not.toBe(tabPanelKey(scope, before));
    expect(tabPanelKey(scope, touched)).toBe(tabPanelKey(scope, before));
    expect(tabPanelKey(people, touched)).not.toBe(tabPanelKey(people, before));
    expect(tabPanelKey(people, newerRules)).toBe(tabPanelKey(people, before));
  });
});
