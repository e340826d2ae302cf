import { describe, expect, it } from "vitest";
import type { GitAuthorIdentities, RemoteAuthDiagnostics, RemoteInfo } from "../../bridge/records";
import type { SafeModeState } from "../../stores/appData";
import { translate } from "../../text";
import {
  addRemoteRequest, authCardStatus, formFrom, gitWillUse, hostIcon, lastCheck, primaryRemote, pruneRequest, pushTagsRequest,
  removeRemoteRequest, renameRemoteRequest, repositoryWriteLockKey, saveBlockedKey, saveCheck, setUrlRequest, shownSection, urlHost, warningDots, type IdentityRead,
} from "./repositorySettings";

const remote = (name: string, fields: Partial<RemoteInfo> = {}): RemoteInfo => ({ name, urlRedacted: `https://example.com/${name}.git`, ...fields });
const identities = (fields: Partial<GitAuthorIdentities> = {}): GitAuthorIdentities => ({
  repository: { name: null, email: null }, global: { name: "Glob Al", email: "global@example.com" },
  effective: { name: "Glob Al", email: "global@example.com" }, ...fields,
});

describe("the header", () => {
  it.each([
    ["ssh with a user and a port", "ssh://git@gitlab.example.com:2222/x", "gitlab.example.com"],
    ["scp-like", "git@github.com:a/b.git", "github.com"],
    ["https", "https://github.com/a/b.git", "github.com"],
    ["a scheme with a plus", "git+ssh://git@host.example/x", "host.example"],
    ["a bracketed IPv6 address with a port", "ssh://git@[2001:db8::1]:22/x", "[2001:db8::1]"],
    ["a file URL has no host", "file:///x", ""],
    ["a local path has none either", "/srv/git/x.git", ""],
    ["nor a relative one", "../origin.git", ""],
    ["nor one in this folder", "./mirror", ""],
    ["nor one in the home folder", "~/repos/x.git", ""],
    ["nor a drive path", "C:\\repos\\x.git", ""],
    ["a host named like a folder still is one", "host..example:x.git", "host..example"],
    ["nothing", undefined, ""],
  ])("the host of %s", (_name, url, host) => expect(urlHost(url)).toBe(host));

  it.each([
    ["gitlab.example.com", "gitlab"],
    ["github.com", "github"],
    ["github-mirror.gitlab.example", "gitlab"],
    ["example.com", "remote"],
  ])("the icon of %s", (host, icon) => expect(hostIcon(host)).toBe(icon));

  it("takes origin as the primary remote, else the first", () => {
    expect(primaryRemote([remote("backup"), remote("origin")])?.name).toBe("origin");
    expect(primaryRemote([remote("backup"), remote("mirror")])?.name).toBe("backup");
    expect(primaryRemote([])).toBeUndefined();
  });

  it("opens an unknown section on the overview", () => {
    expect([shownSection("remotes"), shownSection("providers"), shownSection(undefined)]).toEqual(["remotes", "overview", "overview"]);
  });
});

describe("the warning dots", () => {
  const read = (value: GitAuthorIdentities): IdentityRead => ({ state: "read", value });
  it.each<[string, RemoteInfo[], IdentityRead, { identity: boolean; authentication: boolean }]>([
    ["all verified, a whole author", [remote("origin", { authState: "ok" })], read(identities()), { identity: false, authentication: false }],
    ["an untested remote", [remote("origin", { authState: "ok" }), remote("b", { authState: "untested" })], read(identities()),
      { identity: false, authentication: true }],
    ["no e-mail", [], read(identities({ effective: { name: "A", email: null } })), { identity: true, authentication: false }],
    ["a blank name", [], read(identities({ effective: { name: "  ", email: "a@example.com" } })), { identity: true, authentication: false }],
    ["an identity still being read", [], { state: "reading" }, { identity: false, authentication: false }],
    ["a failed read is unknown, not missing", [], { state: "failed", error: new Error("x") }, { identity: false, authentication: false }],
  ])("%s", (_name, remotes, identity, dots) => expect(warningDots(remotes, identity)).toEqual(dots));
});

describe("the identity form", () => {
  const known = identities({ repository: { name: "Repo Person", email: "repo@example.com" } });
  it("fills both fields from the chosen scope", () => {
    expect(formFrom(known, "repository")).toEqual({ scope: "repository", name: "Repo Person", email: "repo@example.com" });
    expect(formFrom(known, "global")).toEqual({ scope: "global", name: "Glob Al", email: "global@example.com" });
    expect(formFrom(identities(), "repository")).toEqual({ scope: "repository", name: "", email: "" });
  });

  it.each<[string, Parameters<typeof saveBlockedKey>[0], SafeModeState, string | null]>([
    ["both fields", { scope: "repository", name: "A", email: "a@example.com" }, "off", null],
    ["an empty field", { scope: "repository", name: "A", email: "" }, "off", "repoSettings.identityFieldsHint"],
    ["Safe Mode refuses the repository", { scope: "repository", name: "A", email: "a@example.com" }, "on", "repoSettings.safeModeBlocksRepositoryWrite"],
    ["Safe Mode not known yet holds the repository", { scope: "repository", name: "A", email: "a@example.com" }, "unknown",
      "work.surface.safeMode.unknown"],
    ["Safe Mode leaves the global default", { scope: "global", name: "A", email: "a@example.com" }, "on", null],
    ["the global default still needs both fields", { scope: "global", name: "", email: "a@example.com" }, "on", "repoSettings.identityFieldsHint"],
  ])("saving: %s", (_name, form, safety, key) => expect(saveBlockedKey(form, safety)).toBe(key));

  it.each<[SafeModeState, string | null]>([
    ["off", null], ["on", "work.surface.safeMode.disabled"], ["unknown", "work.surface.safeMode.unknown"],
  ])("a remote change with Safe Mode %s", (safety, key) => expect(repositoryWriteLockKey(safety)).toBe(key));

  it("refuses a name of only spaces and sends the fields as typed otherwise", () => {
    expect(saveCheck({ scope: "repository", name: "   ", email: "a@example.com" })).toEqual({ refused: "repoSettings.identityFieldsRequired" });
    expect(translate("repoSettings.identityFieldsRequired")).toBe("Enter both an author name and an author email before saving.");
    expect(saveCheck({ scope: "global", name: " Alex Example ", email: "alex@example.com" }))
      .toEqual({ update: { scope: "global", name: " Alex Example ", email: "alex@example.com" } });
  });
});

describe("the remote manager", () => {
  const t = translate;
  it.each([
    ["add, trimmed", addRemoteRequest("  backup ", " /srv/backup.git ", t),
      { type: "remote-add", intent: "Add remote backup", parameters: { name: "backup", url: "/srv/backup.git" } }],
    ["add without a URL", addRemoteRequest("backup", "  ", t), null],
    ["rename, trimmed", renameRemoteRequest("backup", " mirror ", t),
      { type: "remote-rename", intent: "Rename remote backup to mirror", parameters: { oldName: "backup", newName: "mirror" } }],
    ["rename to the same name", renameRemoteRequest("backup", " backup ", t), null],
    ["rename to nothing", renameRemoteRequest("backup", " ", t), null],
    ["fetch URL", setUrlRequest("origin", " https://example.com/x.git ", false, t),
      { type: "remote-set-url", intent: "Set fetch URL for remote origin", parameters: { name: "origin", url: "https://example.com/x.git" } }],
    ["push URL", setUrlRequest("origin", "/srv/push.git", true, t),
      { type: "remote-set-url", intent: "Set push URL for remote origin", parameters: { name: "origin", url: "/srv/push.git", push: "true" } }],
    ["a blank URL", setUrlRequest("origin", " ", true, t), null],
    ["prune", pruneRequest("origin", t), { type: "remote-prune", intent: "Prune stale remote-tracking branches for origin", parameters: { name: "origin" } }],
    ["push all tags", pushTagsRequest("origin", t), { type: "push", intent: "Push all local tags to origin", parameters: { remote: "origin", pushTags: "true" } }],
    ["remove", removeRemoteRequest("origin", t), { type: "remote-remove", intent: "Remove remote origin", parameters: { name: "origin" } }],
  ])("%s", (_name, request, expected) => expect(request).toEqual(expected));
});

describe("the authentication cards", () => {
  it("takes the section's own test before the catalogue's last check", () => {
    const stored = remote("origin", { lastAccess: { status: "network", message: "stored" } });
    expect(lastCheck({ reachable: true, status: "ok", message: "own" }, stored)?.message).toBe("own");
    expect(lastCheck(undefined, stored)?.message).toBe("stored");
    expect(lastCheck(undefined, remote("origin"))).toBeUndefined();
  });

  it.each([
    ["ok", { status: "ok" }, "ready"],
    ["any other status", { status: "repository-not-found" }, "unavailable"],
    ["no check", undefined, "untested"],
  ] as const)("status: %s", (_name, check, status) => expect(authCardStatus(check)).toBe(status));

  const diag = (fields: Partial<RemoteAuthDiagnostics>): RemoteAuthDiagnostics =>
    ({ remote: "origin", protocol: "https", urlRedacted: "https://example.com/x.git", helperStatus: "not-configured", ...fields });
  it.each([
    ["ssh", diag({ protocol: "ssh", effectiveHelper: "store" }), "SSH agent and your SSH configuration"],
    ["a helper", diag({ effectiveHelper: "libsecret", helperStatus: "configured" }), "System credential helper · libsecret"],
    ["none", diag({}), "No credential helper detected for this URL"],
    ["Git could not be asked", diag({ helperStatus: "unknown" }), "Git could not say which credential helper this URL uses"],
    ["the repository's own helper", diag({ effectiveHelper: "evil", helperStatus: "blocked" }), "A credential helper this repository names is blocked for safety"],
  ])("Git will use: %s", (_name, remote, text) => expect(gitWillUse(remote, translate)).toBe(text));
});
