import { describe, expect, it, vi } from "vitest";
import type { ProviderConnection, ProviderLink, ShareGrant, ShareMutationPreview, ShareOperation } from "../../bridge/records";
import { translate } from "../../text";
import { navigationStore } from "../../stores";
import { canConfirm } from "./protocol";
import { startSettingsAuthority, type AuthorityStartClient } from "./settingsAuthority";
import {
  affectedPeople, allowPushesConfirmation, allowPushesHelp, availabilityNote, grantedAttempt, pushAuthorityBinding, revokeConfirmation,
  settingsAuthoritySupported, settingsControls, shareSourceLink, type ControlContext, type SettingsClient,
} from "./settings";

const link = (providerRepositoryId: string | null, connectionId = "pc-1") =>
  ({ remoteName: "origin", connectionId, providerRepositoryId }) as unknown as ProviderLink;
const connection = (more: Partial<ProviderConnection>) => ({ id: "pc-1", kind: "github", origin: "https://github.com", ...more }) as ProviderConnection;
const grant = (email: string, role: "read" | "write", status: string): ShareGrant =>
  ({ id: email, status, role, recipient: { email, displayName: null }, expiresAt: null, lastAccessAt: null, tokens: [] });
const share = (status: string, statusDetail: string | null = null) => ({ name: "release-notes", status, statusDetail });
const preview = { id: "pv-1" } as ShareMutationPreview;
const operation = { id: "op-1" } as ShareOperation;

function recordingClient() {
  const sent: [string, unknown][] = [];
  const call = (name: string, answer: unknown) => vi.fn(async (_org: string, _share: string, request: unknown) => { sent.push([name, request]); return answer; });
  const client = {
    previewShareSettings: call("previewSettings", preview), updateShareSettings: call("settings", operation),
    previewRevokeShare: call("previewRevoke", preview), revokeShare: call("revoke", operation),
    previewDeleteShare: call("previewDelete", preview), deleteShare: call("delete", operation),
  } as unknown as SettingsClient;
  return { client, sent };
}

describe("the share's provider link", () => {
  it("is the link to the share's provider repository, with its connection", () => {
    const links = [link("100"), link("101", "pc-2")];
    expect(shareSourceLink(links, [connection({ id: "pc-2" })], "101")).toEqual({ link: links[1], connection: connection({ id: "pc-2" }) });
    expect(shareSourceLink(links, [], "101")?.connection).toBeNull();
    expect(shareSourceLink([link(null)], [], "")).toBeNull();
  });

  it.each([
    ["GitHub's public origin", connection({}), true],
    ["a gateway credential", connection({ origin: "https://git.example.test", credentialLocation: "gateway" }), true],
    ["a local credential on another origin", connection({ origin: "https://git.example.test", credentialLocation: "local-keychain" }), false],
    ["a connection this computer does not know", null, false],
  ])("proves authority through %s: %s", (_name, known, supported) => {
    expect(settingsAuthoritySupported({ link: link("101"), connection: known })).toBe(supported);
  });

  it("without a link: the no-link help, and neither authority nor pushes can be started", () => {
    const context = { creating: false, source: null, supported: false, signedIn: true };
    expect(allowPushesHelp(context, translate)).toBe("This computer has no provider link for this share's source repository, so authority cannot be confirmed from here.");
    const controls = settingsControls(share("active"), { source: null, supported: false, authorityStarting: false, pushAttempt: null,
      reconnectStarting: false, nameDraft: "release-notes" });
    expect([controls.authorityStart, controls.allowPushes, controls.reconnect]).toEqual([false, false, false]);
  });

  it("with an unsupported authority: the provider-unavailable text", () => {
    expect(allowPushesHelp({ creating: false, source: { link: link("101"), connection: null }, supported: false, signedIn: true }, translate))
      .toMatch(/^Vantorel cannot verify provider access for this connection\./);
  });
});

describe("which controls a share leaves enabled", () => {
  const context: ControlContext = { source: { link: link("101"), connection: connection({}) }, supported: true, authorityStarting: false,
    pushAttempt: "at-1", reconnectStarting: false, nameDraft: "Release notes 2" };
  const enabled = (status: string, statusDetail: string | null = null) =>
    Object.entries(settingsControls(share(status, statusDetail), context)).filter(([, on]) => on).map(([name]) => name);
  const ALL = ["rename", "pause", "authorityStart", "allowPushes", "pushTarget", "makeReadOnly", "reconnect", "revoke", "retire"];

  it.each([
    ["active", null, ALL],
    ["failed", null, ALL],
    ["creating", null, ["rename", "pause", "revoke", "retire"]],
    ["revoked", null, ["retire"]],
    ["deleting", null, []],
    ["revoked", "retired", []],
  ])("%s (%s)", (status, detail, names) => {
    expect(enabled(status, detail)).toEqual(names);
  });

  it("renames only to a trimmed name that is new", () => {
    const rename = (nameDraft: string) => settingsControls(share("active"), { ...context, nameDraft }).rename;
    expect([rename("  "), rename(" release-notes "), rename(" Notes ")]).toEqual([false, false, true]);
  });

  it.each([
    ["active, enforcement current", "active", "current", null, /^This share is active\./],
    ["active, enforcement failed", "active", "failed", null, /^Availability could not be determined\./],
    ["active, enforcement pending", "active", "pending", null, /^Access is updating\./],
    ["retired", "revoked", "current", "retired", /^This share is retired\./],
    ["revoked", "revoked", "current", null, /^Access is permanently revoked\./],
    ["unknown", "archived", "current", null, /^Availability could not be determined\./],
  ])("notes its availability: %s", (_name, status, state, statusDetail, text) => {
    expect(availabilityNote({ status, statusDetail, authorizationPropagation: { state, requiredGeneration: 1, nativeGeneration: 1 } }, translate))
      .toMatch(text);
  });
});

describe("allowing pushes", () => {
  it("spends a granted attempt only while its binding holds", () => {
    const binding = pushAuthorityBinding("101", "https://github.com");
    const granted = { status: "granted" as const, attemptId: "at-1", binding };
    expect(grantedAttempt(granted, binding)).toBe("at-1");
    expect(grantedAttempt(granted, pushAuthorityBinding("101", "https://git.example.test"))).toBeNull();
    expect(grantedAttempt(granted, null)).toBeNull();
    expect(grantedAttempt({ status: "starting" }, binding)).toBeNull();
  });

  it.each([
    ["writers whose grants still stand", [grant("a@x.test", "write", "active"), grant("b@x.test", "write", "invited"), grant("c@x.test", "read", "active"),
      grant("d@x.test", "write", "revoked"), grant("e@x.test", "write", "expired"), grant("f@x.test", "write", "paused")], "a@x.test, b@x.test, f@x.test"],
    ["nobody once revoked and expired grants are left out", [grant("d@x.test", "write", "revoked"), grant("e@x.test", "write", "expired")], "Nobody yet"],
    ["nobody", [], "Nobody yet"],
  ])("names the affected people: %s", (_name, grants, people) => {
    expect(affectedPeople(grants, translate)).toBe(people);
  });

  it("asks for the CI acknowledgement and sends the attempt with a consent id", async () => {
    const { client, sent } = recordingClient();
    const request = allowPushesConfirmation(client, "org-1", { id: "sh-1", grants: [] }, "at-1", translate, "share-ci-consent-1-2");
    expect(request.acknowledgement).toBe("I understand that recipient pushes will run this repository's CI.");
    expect(request.consequences[0]).toBe("People whose existing grants allow contributions once enabled: Nobody yet.");
    const prepared = await request.controller.prepare("rq-1");
    await request.controller.confirm(prepared);
    const intent = { requestId: "rq-1", mode: "pr-bridge", sourceAuthorityEvidenceId: "at-1", ciConsentId: "share-ci-consent-1-2" };
    expect(sent).toEqual([["previewSettings", intent], ["settings", { ...intent, mutationPreviewId: "pv-1" }]]);
  });
});

describe("stopping a share", () => {
  it.each([
    ["the exact name", "release-notes", true],
    ["the name with a trailing space", "release-notes ", true],
    ["another case", "Release-notes", false],
    ["part of the name", "release", false],
  ])("is confirmed by typing %s: %s", (_name, typed, allowed) => {
    const { client } = recordingClient();
    const request = revokeConfirmation(client, "org-1", { id: "sh-1", name: "release-notes" }, translate);
    expect(request.typedConfirmation?.label).toBe("Type release-notes to confirm");
    expect(canConfirm("ready", request, typed, false)).toBe(allowed);
  });
});

describe("proving authority from the tab", () => {
  const source = { link: link("101"), connection: connection({}) };
  const attempt = (usable: boolean) => ({ attemptId: "at-1", usable }) as Awaited<ReturnType<AuthorityStartClient["startShareSourceAuthority"]>>;
  const start = (answer: () => Promise<unknown>, signedIn = true) => {
    const startShareSourceAuthority = vi.fn(answer) as unknown as AuthorityStartClient["startShareSourceAuthority"];
    const outcome = startSettingsAuthority({ startShareSourceAuthority }, { accountId: "u1", orgId: "org-1", repositoryId: "repo-1", source,
      mode: "pr-bridge", prefix: "share-authority", signedIn, notUsable: "not usable", linkUnproven: "unproven" });
    return { outcome, startShareSourceAuthority };
  };

  it.each([
    ["a usable answer", () => Promise.resolve(attempt(true)), { kind: "usable", origin: "https://github.com" }, false],
    ["an answer that cannot be spent", () => Promise.resolve(attempt(false)), { kind: "failed", message: "not usable" }, false],
    ["an expired session", () => Promise.reject({ code: "VNT-CLOUD-0401", summary: "Sign in again." }), { kind: "sign-in" }, true],
    ["another failure", () => Promise.reject({ code: "VNT-CLOUD-0503", summary: "The service is unavailable." }),
      { kind: "failed", message: expect.stringContaining("The service is unavailable.") }, false],
  ])("%s", async (_name, answer, outcome, signInOpened) => {
    navigationStore.getState().setSignInOpen(false);
    const started = start(answer);
    expect(await started.outcome).toMatchObject(outcome);
    expect(navigationStore.getState().signInOpen).toBe(signInOpened);
    const [request] = vi.mocked(started.startShareSourceAuthority).mock.calls[0];
    expect(request).toMatchObject({ accountId: "u1", providerConnectionId: "pc-1", providerRepositoryId: "101", instanceOrigin: "https://github.com",
      mode: "pr-bridge" });
    expect(request.repositoryLinkEvidenceDigest).toMatch(/^[0-9a-f]{64}$/);
  });

  it("signs in first, sending nothing", async () => {
    navigationStore.getState().setSignInOpen(false);
    const started = start(() => Promise.resolve(attempt(true)), false);
    expect(await started.outcome).toEqual({ kind: "sign-in" });
    expect(navigationStore.getState().signInOpen).toBe(true);
    expect(started.startShareSourceAuthority).not.toHaveBeenCalled();
  });
});
