import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ProviderBrowserPoll, ProviderConnection } from "../../../bridge/records";
import { translate } from "../../../text";
import { panelView, runAuthorization, type AuthorizationClient, type FlowProgress } from "./authorizationFlow";
import {
  accountSummary, filterCatalogue, initials, methodLabelKey, PROVIDER_CATALOGUE, reauthorizeLabelKey, reauthorizeOffered, statusLine,
  statusText, tokenRequest, usableConnections,
} from "./connectionModel";
import { changesLocked, createProvidersController, textOf, type ProvidersClient } from "./providersController";

const NOW = Date.parse("2027-03-10T12:00:00Z");
const DAY = 86_400_000;
const at = (offsetMs: number) => new Date(NOW + offsetMs).toISOString();

const connection = (over: Partial<ProviderConnection> = {}): ProviderConnection => ({
  id: "pa-1", kind: "github", displayName: "Octo Cat", login: "octo", origin: "https://github.com",
  authMethod: "personal-access-token", scopes: ["repo"], state: "connected", organizations: [],
  capabilities: { repositoryDiscovery: true }, ...over,
});

describe("the status line", () => {
  const browser = { authMethod: "browser-oauth" };
  it.each<[string, Partial<ProviderConnection>, string, string]>([
    ["a token expiring in 14 days", { expiresAt: at(14 * DAY + 1000) }, "warn", "Expiring soon · Token expires in 14 day(s)"],
    ["a token expiring in 15 days", { expiresAt: at(15 * DAY + 1000) }, "ok", "Connected"],
    ["a token expiring later today", { expiresAt: at(3_600_000) }, "warn", "Expiring soon · Token expires today"],
    // Past its expiry a token reads as expired, whatever the stored state says.
    ["a token expired a day ago", { expiresAt: at(-DAY) }, "bad", "Action needed · Token expired"],
    ["a token's refresh expiry does not count", { refreshExpiresAt: at(DAY) }, "ok", "Connected"],
    ["a browser grant whose refresh expires later today", { ...browser, refreshExpiresAt: at(3_600_000) }, "warn", "Reauthorization needed within 0 day(s)"],
    ["a browser grant's token expiry does not count", { ...browser, expiresAt: at(DAY) }, "ok", "Connected"],
    ["an unreadable expiry", { expiresAt: "soon" }, "ok", "Connected"],
    ["verified just now", { lastTestedAt: at(-30_000) }, "ok", "Connected · Verified just now"],
    ["verified 59 minutes ago", { lastTestedAt: at(-59 * 60_000 - 5000) }, "ok", "Connected · Verified 59 min ago"],
    ["verified 47 hours ago", { lastTestedAt: at(-47 * 3_600_000 - 5000) }, "ok", "Connected · Verified 47 h ago"],
    ["verified 3 days ago", { lastTestedAt: at(-3 * DAY - 5000) }, "ok", "Connected · Verified 3 d ago"],
    ["a test time in the future", { lastTestedAt: at(DAY) }, "ok", "Connected · Verified just now"],
    ["an unreadable test time", { lastTestedAt: "yesterday" }, "ok", "Connected · Verified just now"],
    ["pending", { state: "pending" }, "warn", "Authorization pending"],
    ["unreachable", { state: "unreachable" }, "warn", "Host unreachable · Last check could not reach the provider"],
    ["expired", { state: "expired" }, "bad", "Action needed · Token expired"],
    ["revoked", { state: "revoked" }, "bad", "Action needed · Access was revoked on the provider"],
    ["a missing scope", { state: "insufficient-scope" }, "bad", "Action needed · Token is missing a required scope"],
    ["SSO", { state: "sso-required" }, "bad", "Action needed · Organization SSO must authorize this token"],
    ["any other state", { state: "tls-error" }, "bad", "Action needed · Reconnect this account"],
  ])("%s", (_name, over, severity, text) => {
    const c = connection(over);
    expect(statusLine(c, NOW).severity).toBe(severity);
    expect(statusText(c, NOW, translate)).toBe(text);
  });

  it.each<[string, Partial<ProviderConnection>, boolean, string]>([
    ["a token connection, healthy", {}, true, "Replace token"],
    ["a browser grant, healthy", { authMethod: "browser-oauth" }, false, "Reauthorize"],
    ["a browser grant expiring today", { authMethod: "browser-oauth", refreshExpiresAt: at(3_600_000) }, true, "Reauthorize"],
    ["an app installation, revoked", { appInstallation: { repositorySelection: "all" }, state: "revoked" }, true, "Reauthorize"],
  ])("re-authorising %s", (_name, over, offered, label) => {
    expect(reauthorizeOffered(connection(over), NOW)).toBe(offered);
    expect(translate(reauthorizeLabelKey(connection(over)))).toBe(label);
  });
});

describe("a card's parts", () => {
  it.each([
    ["Octo Cat", "octo", "OC"],
    ["ada  lovelace byron", "ada", "AL"],
    ["", "octo", "O"],
    [undefined, "jane doe", "JD"],
    ["  ", "", ""],
  ])("initials of %j and %j", (name, login, expected) => {
    expect(initials(name, login)).toBe(expected);
  });

  it.each<[string, Partial<ProviderConnection>, string]>([
    ["an app on every repository", { appInstallation: { repositorySelection: "all" } }, "GitHub App · GitHub allows every repository in this account"],
    ["an app on picked repositories", { appInstallation: { repositorySelection: "selected" } }, "GitHub App · GitHub allows only the repositories you picked"],
    ["a browser grant", { authMethod: "browser-oauth" }, "Browser authorization"],
    ["a token", { authMethod: "personal-access-token" }, "Personal access token"],
    ["an unknown method", { authMethod: undefined }, "Browser authorization"],
  ])("the method label of %s", (_name, over, label) => {
    expect(translate(methodLabelKey(connection(over)))).toBe(label);
  });

  it("counts accounts across distinct providers and keeps only usable connections", () => {
    const list = [connection(), connection({ id: "pa-2", kind: "gitlab", state: "expired" }),
      connection({ id: "pa-3", capabilities: { repositoryDiscovery: false } })];
    expect(translate("providers.accountCount", accountSummary(list))).toBe("3 account(s) across 2 provider(s)");
    expect(usableConnections(list).map((c) => c.id)).toEqual(["pa-1"]);
  });

  it.each([
    ["", 5],
    ["git", 3],
    ["SELF", 2],
    ["azure", 1],
    ["nothing", 0],
  ])("the provider filter %j keeps %i", (query, count) => {
    expect(filterCatalogue(PROVIDER_CATALOGUE, query, translate)).toHaveLength(count);
  });
});

describe("the token form's request", () => {
  it.each([
    ["the public service", "  ", { kind: "github", token: "tok" }],
    ["an HTTPS host", " https://github.example.com/ ", { kind: "github", token: "tok", baseUrl: "https://github.example.com/" }],
    ["a plain-HTTP host", "http://github.example.com", "providers.httpsAddressRequired"],
    ["a bare name", "github.example.com", "providers.httpsAddressRequired"],
    ["a scheme without a host", "https://", "providers.httpsAddressRequired"],
  ])("%s", (_name, baseUrl, expected) => {
    const checked = tokenRequest({ kind: "github", baseUrl, token: " tok\n", custom: true });
    expect("refused" in checked ? checked.refused : checked.request).toEqual(expected);
  });
});

// A flow's client whose answers the test gives one at a time.
function scriptedFlow(expiresAt: string) {
  const polls: ((answer: ProviderBrowserPoll) => void)[] = [];
  const client: AuthorizationClient & { pollCount: () => number } = {
    startProviderBrowserConnect: vi.fn(async () => ({ stateId: "s1", expiresAt })),
    startProviderAppInstall: vi.fn(async () => ({ stateId: "s-app", expiresAt })),
    openProviderBrowserConnect: vi.fn(async () => undefined),
    pollProviderBrowserConnect: vi.fn(() => new Promise<ProviderBrowserPoll>((resolve) => { polls.push(resolve); })),
    pollCount: () => polls.length,
  };
  return { client, answer: (poll: ProviderBrowserPoll) => polls.at(-1)?.(poll) };
}

describe("the browser authorization", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    vi.setSystemTime(NOW);
  });
  afterEach(() => vi.useRealTimers());
  const clock = { now: () => Date.now(), sleep: (ms: number) => new Promise<void>((resolve) => { setTimeout(resolve, ms); }) };
  const target = { accountId: "new-github", kind: "github", install: false };

  it("polls every 1,200 ms until the expiry passes, then ends expired", async () => {
    const { client, answer } = scriptedFlow(at(2000));
    const seen: FlowProgress[] = [];
    const run = runAuthorization(client, clock, target, (p) => seen.push(p), () => false);
    await vi.advanceTimersByTimeAsync(1199);
    expect(client.pollProviderBrowserConnect).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    answer({ status: "pending" });
    await vi.advanceTimersByTimeAsync(1200);
    answer({ status: "pending" });
    await vi.advanceTimersByTimeAsync(1200);
    expect(await run).toBe(false);
    expect(client.pollProviderBrowserConnect).toHaveBeenCalledTimes(2);
    expect(seen.map((p) => p.status)).toEqual(["starting", "opening", "pending", "expired"]);
    expect(panelView({ status: "expired" }).error).toEqual({ key: "providers.authorizationExpired" });
  });

  it.each<[string, ProviderBrowserPoll, boolean, string | null]>([
    ["connected", { status: "connected" }, true, null],
    ["a final status without an error", { status: "denied" }, false, "The authorization did not complete."],
    ["a final status with an error", { status: "failed", error: { summary: "Access denied.", recommendedAction: "Try again." } }, false, "Access denied. Try again."],
  ])("ends on %s", async (_name, poll, connected, shown) => {
    const { client, answer } = scriptedFlow(at(60_000));
    const seen: FlowProgress[] = [];
    const run = runAuthorization(client, clock, target, (p) => seen.push(p), () => false);
    await vi.advanceTimersByTimeAsync(1200);
    answer(poll);
    expect(await run).toBe(connected);
    const view = panelView({ status: seen.at(-1)!.status, error: seen.at(-1)!.error });
    expect(view.error === null ? null : textOf(view.error)).toBe(shown);
    expect(view.connected).toBe(connected);
  });

  it("installs the app through its own start", async () => {
    const { client, answer } = scriptedFlow(at(60_000));
    const run = runAuthorization(client, clock, { ...target, install: true }, () => undefined, () => false);
    await vi.advanceTimersByTimeAsync(1200);
    answer({ status: "connected" });
    expect(await run).toBe(true);
    expect(client.startProviderAppInstall).toHaveBeenCalled();
    expect(client.startProviderBrowserConnect).not.toHaveBeenCalled();
    expect(client.pollProviderBrowserConnect).toHaveBeenCalledWith("s-app");
  });

  it("stops at once: a poll that lands after \"Stop waiting\" changes nothing and no other is sent", async () => {
    const { client, answer } = scriptedFlow(at(60_000));
    const reload = vi.fn(async () => undefined);
    const controller = createProvidersController({ client: client as unknown as ProvidersClient, clock, reload, signedIn: () => true });
    const running = controller.getState().authorize("github", false);
    await vi.advanceTimersByTimeAsync(1200);
    expect(controller.getState().authorization?.status).toBe("pending");
    expect(changesLocked(controller.getState())).toBe(true);
    controller.getState().stopWaiting();
    expect(controller.getState().authorization).toBeNull();
    answer({ status: "connected" });
    await running;
    await vi.advanceTimersByTimeAsync(10_000);
    expect(controller.getState().authorization).toBeNull();
    expect(client.pollProviderBrowserConnect).toHaveBeenCalledTimes(1);
    expect(reload).not.toHaveBeenCalled();
  });

  it("asks for the product sign-in first and starts nothing", async () => {
    const { client } = scriptedFlow(at(60_000));
    const controller = createProvidersController({ client: client as unknown as ProvidersClient, clock, reload: async () => undefined, signedIn: () => false });
    await controller.getState().authorize("gitlab", false);
    expect(textOf(controller.getState().action.error!)).toMatch(/^Sign in to your Vantorel product account/);
    expect(client.startProviderBrowserConnect).not.toHaveBeenCalled();
  });
});

describe("the group's actions", () => {
  const controllerWith = (client: Partial<ProvidersClient>, reload = vi.fn(async () => undefined)) =>
    createProvidersController({ client: client as ProvidersClient, clock: { now: () => NOW, sleep: async () => undefined }, reload, signedIn: () => true });

  it("a failed token connect clears only the token; a refused address sends nothing", async () => {
    const connect = vi.fn(async () => { throw { code: "VNT-PROVIDER-0002", summary: "The token was refused." }; });
    const controller = controllerWith({ connectProviderWithToken: connect });
    controller.getState().openTokenForm({ kind: "gitlab", baseUrl: "http://gitlab.example.com", token: "glpat-1", custom: true });
    await controller.getState().connectToken();
    expect(connect).not.toHaveBeenCalled();
    expect(textOf(controller.getState().action.error!)).toBe("Enter the provider's HTTPS address.");
    controller.getState().editForm({ baseUrl: "https://gitlab.example.com" });
    await controller.getState().connectToken();
    expect(connect).toHaveBeenCalledWith({ kind: "gitlab", token: "glpat-1", baseUrl: "https://gitlab.example.com" });
    expect(controller.getState().form).toEqual({ kind: "gitlab", baseUrl: "https://gitlab.example.com", token: "", custom: true });
    expect(textOf(controller.getState().action.error!)).toBe("VNT-PROVIDER-0002: The token was refused.");
  });

  it("a connected token closes the form, reloads and says so", async () => {
    const reload = vi.fn(async () => undefined);
    const controller = controllerWith({ connectProviderWithToken: vi.fn(async () => connection()) }, reload);
    controller.getState().openTokenForm({ kind: "github", baseUrl: "", token: "ghp_1", custom: false });
    await controller.getState().connectToken();
    expect(controller.getState().form).toBeNull();
    expect(reload).toHaveBeenCalledTimes(1);
    expect(textOf(controller.getState().action.message!)).toBe("Connection verified.");
  });

  it.each([
    ["connected", { status: "connected", connection: connection() }, "message", "Connection verified."],
    ["another status", { status: "revoked", connection: connection({ state: "revoked" }) }, "error", "Action needed · Access was revoked on the provider"],
  ])("a test answering %s", async (_name, answer, slot, text) => {
    const controller = controllerWith({ testProviderConnection: vi.fn(async () => answer) });
    await controller.getState().test("pa-1");
    const shown = controller.getState().action[slot as "message" | "error"];
    expect(shown && textOf(shown)).toBe(text);
  });

  it.each([
    ["a token connection", {}, ""],
    ["a self-hosted browser grant", { authMethod: "browser-oauth", origin: "https://gitlab.example.com", kind: "gitlab" }, "https://gitlab.example.com"],
  ])("re-authorising %s opens the token form with its address", async (_name, over, baseUrl) => {
    const start = vi.fn();
    const controller = controllerWith({ startProviderBrowserConnect: start });
    await controller.getState().reauthorize(connection(over));
    expect(controller.getState().form).toMatchObject({ baseUrl, token: "", replacingConnectionId: "pa-1" });
    expect(start).not.toHaveBeenCalled();
  });
});
