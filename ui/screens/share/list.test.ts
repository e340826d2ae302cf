import { describe, expect, it } from "vitest";
import type { ProviderConnection, ProviderRepository, RemoteInfo, Share, ShareListEntry, ShareOrganizationSummary } from "../../bridge/records";
import { memoryStorage, scriptedClient, flush } from "../../stores/testing";
import { translate } from "../../text";
import { linkOfferMatch, listConnection, OFFER_MAX_PAGES, offerRemotesKey, type DiscoveryClient } from "./linkOffer";
import {
  opaqueEnforcementLine, providerLinkFingerprint, rebindAvailable, rowActions, selectedOrganization, selectedShareId, shareGate, shareRowLine,
  shareStatusLabel, shareStatusTone, shownShares, type Loadable,
} from "./list";
import { createShareListPreferences, SHARE_LIST_PREFERENCES_KEY } from "./preferences";

const share = (id: string, more: Partial<Share> = {}): Share => ({
  id, orgId: "org-1", name: `Share ${id}`, slug: id, status: "active", statusDetail: null, mode: "read-only", sourceBranch: "refs/heads/main",
  providerRepositoryId: "42", cloneUrl: `https://git.cloud.test/${id}.git`, createdAt: "2026-03-01T12:00:00Z", updatedAt: "2026-03-01T12:00:00Z",
  sync: { state: "idle", detail: null, lastSyncedAt: null }, counts: { rules: 1, grants: 1 },
  authorizationPropagation: { state: "current", requiredGeneration: 1, nativeGeneration: 1 }, activeRulesGeneration: 1, latestRulesGeneration: 1,
  branches: [], ...more });
const full = (s: Share): ShareListEntry => ({ kind: "full", share: s });
const retired = (id: string) => share(id, { status: "revoked", statusDetail: "retired" });
const org = (id: string): ShareOrganizationSummary => ({ id, name: id.toUpperCase(), slug: id, role: "owner" });

describe("share status", () => {
  it.each<[string, string, string | null, { state: string; detail: string | null }, string, string]>([
    ["active", "active", null, { state: "idle", detail: null }, "Active", "success"],
    ["creating", "creating", null, { state: "syncing", detail: null }, "Setting up", "info"],
    ["creating with lost in its detail", "creating", null, { state: "syncing", detail: "source-connection-lost" }, "Needs attention", "warning"],
    ["creating with a sync error", "creating", null, { state: "error", detail: null }, "Needs attention", "warning"],
    ["active with a failed detail", "active", null, { state: "idle", detail: "projection-failed" }, "Active", "success"],
    ["paused", "paused", null, { state: "idle", detail: null }, "Paused", "warning"],
    ["quarantined", "quarantined", null, { state: "quarantined", detail: null }, "Needs attention", "warning"],
    ["failed", "failed", null, { state: "error", detail: null }, "Failed", "danger"],
    ["deleting", "deleting", null, { state: "idle", detail: null }, "Being removed", "neutral"],
    ["revoked", "revoked", null, { state: "idle", detail: null }, "Revoked", "neutral"],
    ["revoked and retired", "revoked", "retired", { state: "idle", detail: null }, "Retired", "neutral"],
    ["a status of a later version", "archived", null, { state: "idle", detail: null }, "Unavailable", "info"],
  ])("%s", (_name, status, detail, sync, label, tone) => {
    expect([shareStatusLabel(status, detail, sync, translate), shareStatusTone(status, sync)]).toEqual([label, tone]);
  });

  it("writes a row's line and an opaque share's enforcement", () => {
    expect(shareRowLine(share("a", { counts: { rules: 1, grants: 3 } }), translate, () => "Mar 1")).toBe("main · 3 recipients · Mar 1");
    expect(shareRowLine(share("a"), translate, () => "Mar 1")).toBe("main · 1 recipient · Mar 1");
    const opaque = (state: string) => ({ authorizationPropagation: { state, requiredGeneration: 5, nativeGeneration: 4 } });
    expect(["failed", "pending", "current"].map((state) => opaqueEnforcementLine(opaque(state), translate))).toEqual([
      "Enforcement update failed: generation 5 required, 4 installed.",
      "Enforcement update pending: generation 5 required, 4 installed.",
      "Enforcement is current at generation 4."]);
  });
});

describe("the share mode's gates", () => {
  const ready = (value: ShareOrganizationSummary[]): Loadable<ShareOrganizationSummary[]> => ({ status: "ready", value });
  const base: Parameters<typeof shareGate>[0] = { repositoryOpen: true, signedIn: true, organizations: ready([org("one")]),
    links: [{ remoteName: "origin" }], storedOrgId: undefined };
  it.each<[string, Partial<typeof base>, string]>([
    ["no repository", { repositoryOpen: false, signedIn: false }, "no-repository"],
    ["signed out", { signedIn: false, organizations: { status: "failed", message: "x" } }, "signed-out"],
    ["organisations failed", { organizations: { status: "failed", message: "offline" }, links: [] }, "organizations-failed"],
    ["links loaded, none", { organizations: { status: "loading" }, links: [] }, "no-provider-link"],
    ["links not loaded", { links: undefined, organizations: { status: "loading" } }, "loading"],
    ["organisations not loaded", { organizations: { status: "loading" } }, "loading"],
    ["no organisation", { organizations: ready([]) }, "no-organization"],
    ["one organisation: no choice", {}, "ready"],
    ["several and none chosen", { organizations: ready([org("one"), org("two")]) }, "choose-organization"],
    ["several, one chosen", { organizations: ready([org("one"), org("two")]), storedOrgId: "two" }, "ready"],
  ])("%s", (_name, change, kind) => {
    expect(shareGate({ ...base, ...change }).kind).toBe(kind);
  });

  it("loads with two blocks for the links and three for the organisations", () => {
    expect(shareGate({ ...base, links: undefined })).toEqual({ kind: "loading", blocks: 2 });
    expect(shareGate({ ...base, organizations: { status: "loading" } })).toEqual({ kind: "loading", blocks: 3 });
  });

  it("a stored choice no longer listed falls back to the only organisation, or to the choice", () => {
    expect(selectedOrganization([org("one")], "gone")).toBe("one");
    expect(selectedOrganization([org("one"), org("two")], "gone")).toBeNull();
    expect(selectedOrganization([org("one"), org("two")], "two")).toBe("two");
  });

  it("restarts the list when a link or its connection changes, not when the order does", () => {
    const links = [{ remoteName: "origin", connectionId: "c1", providerRepositoryId: "42" }, { remoteName: "fork", connectionId: "c1", providerRepositoryId: "7" }];
    const connections = [{ id: "c1", kind: "github", origin: "https://github.com" }];
    const print = providerLinkFingerprint(links, connections);
    expect(providerLinkFingerprint([...links].reverse(), connections)).toBe(print);
    expect(providerLinkFingerprint(links, [{ ...connections[0], origin: "https://github.example.com" }])).not.toBe(print);
    expect(providerLinkFingerprint(links, [])).not.toBe(print);
  });

  it("offers a rebind only for GitHub's public origin or GitLab", () => {
    const links = [{ remoteName: "origin", connectionId: "c1" }];
    expect([
      rebindAvailable(links, [{ id: "c1", kind: "github", origin: "https://github.com" }]),
      rebindAvailable(links, [{ id: "c1", kind: "gitlab", origin: "https://gitlab.example.com" }]),
      rebindAvailable(links, [{ id: "c1", kind: "github", origin: "https://github.example.com" }]),
      rebindAvailable(links, []),
    ]).toEqual([true, true, false, false]);
  });
});

describe("the list", () => {
  it("two hidden retired shares and nothing else leave the list empty with the count 2", () => {
    const shown = shownShares([full(retired("r1")), full(retired("r2"))], ["r1", "r2"], false);
    expect([shown.full, shown.hiddenCount]).toEqual([[], 2]);
    expect(translate("share.showHiddenRetired", { count: shown.hiddenCount })).toBe("Show hidden shares (2)");
    expect(shownShares([full(retired("r1")), full(retired("r2"))], ["r1", "r2"], true).full.map((s) => s.id)).toEqual(["r1", "r2"]);
  });

  it("hides only retired shares, lists full shares before opaque ones, and selects the first full share", () => {
    const entries: ShareListEntry[] = [
      { kind: "opaque", share: { id: "o1", status: "active", mode: "read-only", createdAt: "2026-03-01T12:00:00Z",
        authorizationPropagation: { state: "current", requiredGeneration: 1, nativeGeneration: 1 }, availableControls: ["revoke"] } },
      full(share("a")), full(retired("r1")), full(share("b", { status: "revoked" })),
    ];
    const shown = shownShares(entries, ["r1", "b"], false);
    expect([shown.full.map((s) => s.id), shown.opaque.map((s) => s.id), shown.hiddenCount]).toEqual([["a", "b"], ["o1"], 1]);
    expect([selectedShareId(shown.full, null), selectedShareId(shown.full, "b"), selectedShareId(shown.full, "r1"), selectedShareId([], "a")])
      .toEqual(["a", "b", "a", null]);
  });

  it.each<[string, Partial<Share>, string[]]>([
    ["an active share", {}, ["open", "quickShare", "copyCloneUrl", "revoke"]],
    ["a paused share", { status: "paused" }, ["open", "quickShare", "revoke"]],
    ["a deleting share", { status: "deleting" }, ["open"]],
    ["a revoked share", { status: "revoked" }, ["open"]],
    ["a retired share", { status: "revoked", statusDetail: "retired" }, ["open", "toggleHidden", "remove"]],
  ])("the menu of %s", (_name, more, actions) => expect(rowActions(share("x", more))).toEqual(actions));

  it("keeps the hidden marks per context on this device", () => {
    const storage = memoryStorage();
    const preferences = createShareListPreferences({ storage });
    preferences.getState().toggleHidden('["a","o","r"]', "s1");
    preferences.getState().toggleHidden('["a","o","r"]', "s2");
    preferences.getState().toggleHidden('["a","o","r"]', "s1");
    expect(JSON.parse(storage.items.get(SHARE_LIST_PREFERENCES_KEY)!).state).toEqual({ removedByContext: { '["a","o","r"]': ["s2"] } });
    storage.items.set(SHARE_LIST_PREFERENCES_KEY, JSON.stringify({ state: { removedByContext: { x: ["s1", 3, "s1"], y: "no" } }, version: 1 }));
    expect(createShareListPreferences({ storage }).getState().removedByContext).toEqual({ x: ["s1"] });
  });
});

describe("the provider link offer", () => {
  const connection = (id: string): ProviderConnection => ({ id, kind: "github", state: "connected", login: `${id}-login`, origin: "https://github.com" });
  const project = (id: string, name: string, owner = "octo"): ProviderRepository => ({ providerRepositoryId: id, namespace: owner, name,
    fullName: `${owner}/${name}`, webUrl: `https://github.com/${owner}/${name}`, httpsUrl: `https://github.com/${owner}/${name}.git`,
    sshUrl: `git@github.com:${owner}/${name}.git`, isPrivate: true });
  const remotes: RemoteInfo[] = [{ name: "origin", urlRedacted: "git@github.com:Octo/App" }, { name: "mirror", urlRedacted: "/srv/app.git" }];

  it("offers exactly one match of a remote against a listed project", () => {
    const offer = linkOfferMatch(remotes, [{ connection: connection("c1"), complete: true, repositories: [project("1", "app"), project("2", "tools")] }]);
    expect([offer?.connection.id, offer?.remote.name, offer?.repository.providerRepositoryId]).toEqual(["c1", "origin", "1"]);
  });

  it.each([
    ["two connections listing a match", [
      { connection: connection("c1"), complete: true, repositories: [project("1", "app")] },
      { connection: connection("c2"), complete: true, repositories: [project("9", "app")] }]],
    ["an incomplete listing", [
      { connection: connection("c1"), complete: true, repositories: [project("1", "app")] },
      { connection: connection("c2"), complete: false, repositories: [] }]],
    ["no match", [{ connection: connection("c1"), complete: true, repositories: [project("2", "tools")] }]],
  ])("gives the choice for %s", (_name, listings) => expect(linkOfferMatch(remotes, listings)).toBeNull());

  it.each([
    ["their access state changed", [{ ...remotes[0], lastAccess: { status: "failed", message: "offline" }, authState: "unknown" }, remotes[1]], true],
    ["a URL changed", [{ ...remotes[0], urlRedacted: "git@github.com:octo/other" }, remotes[1]], false],
    ["a push URL was set", [{ ...remotes[0], pushUrlRedacted: "git@github.com:octo/app" }, remotes[1]], false],
    ["a remote was renamed", [{ ...remotes[0], name: "upstream" }, remotes[1]], false],
    ["a remote was removed", [remotes[0]], false],
  ])("keys the remotes for a new search by what it matches: when %s, the key is the same: %s", (_name, next, same) =>
    expect(offerRemotesKey(next as RemoteInfo[]) === offerRemotesKey(remotes)).toBe(same));

  it("pages a connection until a page names no next cursor", async () => {
    const { client, calls } = scriptedClient<DiscoveryClient>();
    const listing = listConnection(client, connection("c1"));
    await flush();
    expect(calls[0].args).toEqual(["c1", null, 100]);
    await calls[0].answer({ repositories: [project("1", "app")], nextCursor: "p2" });
    expect(calls[1].args).toEqual(["c1", "p2", 100]);
    await calls[1].answer({ repositories: [project("2", "tools")], nextCursor: null });
    expect(await listing).toMatchObject({ complete: true, repositories: [{ providerRepositoryId: "1" }, { providerRepositoryId: "2" }] });
  });

  it.each([
    ["a repeated cursor", (page: number) => ({ repositories: [], nextCursor: page === 0 ? "p" : "p" })],
    ["a listing still unfinished after 20 pages", (page: number) => ({ repositories: [], nextCursor: `p${page + 1}` })],
    ["a failed page", (page: number) => { if (page === 1) throw new Error("offline"); return { repositories: [], nextCursor: "p1" }; }],
  ])("counts %s as incomplete", async (_name, page) => {
    let pages = 0;
    const client: DiscoveryClient = { discoverProviderRepositories: async () => page(pages++) };
    expect((await listConnection(client, connection("c1"))).complete).toBe(false);
    expect(pages).toBeLessThanOrEqual(OFFER_MAX_PAGES);
  });
});
