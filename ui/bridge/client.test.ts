import { afterEach, describe, expect, it, vi } from "vitest";
import { CLOUD_ACCOUNT_ACTIVITY, CORE_EVENTS, CoreClient } from "./client";
import { SHARE_COMMANDS } from "./commands";
import type { Bridge, ShellEvent } from "./transport";

type Args = Record<string, any>;
type Answer = ((args: Args) => unknown) | object | string | number | boolean | null;

// A bridge answering from a script of command → answer (a function may throw to fail).
function scriptedBridge(script: Record<string, Answer> = {}, listen?: (event: string) => Promise<() => void>) {
  const calls: { command: string; args: Record<string, unknown> }[] = [];
  const handlers = new Map<string, (event: ShellEvent) => void>();
  const unlistened: string[] = [];
  const bridge: Bridge = {
    invoke: async <T>(command: string, args: Record<string, unknown> = {}) => {
      calls.push({ command, args });
      if (!(command in script)) throw `unknown command ${command}`;
      const answer = script[command];
      return (typeof answer === "function" ? (answer as (a: Args) => unknown)(args) : answer) as T;
    },
    listen: async (event, handler) => {
      handlers.set(event, handler as (event: ShellEvent) => void);
      if (listen) return listen(event);
      return () => unlistened.push(event);
    },
    unlisten: (handle) => handle(),
  };
  return { bridge, calls, handlers, unlistened };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));
const quietLog = () => ({ warn: vi.fn(), error: vi.fn() });

describe("subscriptions", () => {
  it("subscribes to the eight events in order, fans out payloads, and disposes what succeeded", async () => {
    const refused = new Set(["app-menu"]);
    const { bridge, handlers, unlistened } = scriptedBridge({}, async (event) => {
      if (refused.has(event)) throw new Error("no such event");
      return () => unlistened.push(event);
    });
    const log = quietLog();
    const client = new CoreClient(bridge, { log });
    expect([...handlers.keys()]).toEqual([...CORE_EVENTS, "app-menu", "notification", "update-available", "update-progress", "update-cleared"]);
    await settle();

    const got: unknown[] = [];
    const stop = client.subscribe("repository-changed", (p) => got.push(["a", p]));
    client.subscribe("repository-changed", (p) => got.push(["b", p]));
    handlers.get("repository-changed")!({ event: "repository-changed", payload: { repositoryId: "r1" } });
    stop();
    handlers.get("repository-changed")!({ event: "repository-changed", payload: 2 });
    expect(got).toEqual([["a", { repositoryId: "r1" }], ["b", { repositoryId: "r1" }], ["b", 2]]);

    expect(client.isSubscribed("provisioning-progress")).toBe(true);
    expect(log.warn).toHaveBeenCalledWith("[vantorel] unable to subscribe to app-menu:", "no such event");
    expect(() => client.requireSubscription("app-menu")).toThrow(
      'Vantorel cannot receive "app-menu" events from the core, so this operation would never report its result. no such event');
    client.dispose();
    expect(unlistened.sort()).toEqual(["notification", "operation-progress", "provisioning-progress", "repository-changed",
      "update-available", "update-cleared", "update-progress"]);
  });
});

it("ends a subscription the shell confirms only after dispose", async () => {
  let confirm: (() => void) | undefined;
  const ended: string[] = [];
  const { bridge } = scriptedBridge({}, (event) => event === "notification"
    ? new Promise((resolve) => { confirm = () => resolve(() => ended.push(event)); })
    : Promise.resolve(() => ended.push(event)));
  const client = new CoreClient(bridge);
  await settle();
  client.dispose();
  expect(ended).not.toContain("notification");
  confirm!();
  await settle();
  expect(ended).toContain("notification");
  expect(client.isSubscribed("notification")).toBe(false);
});

describe("ready", () => {
  afterEach(() => vi.useRealTimers());

  it("retries the ping with the bounded waits and fails after the seventh attempt", async () => {
    vi.useFakeTimers();
    let failures = 6;
    const { bridge, calls } = scriptedBridge({ core_ping: () => { if (failures-- > 0) throw "not yet"; return null; } });
    const client = new CoreClient(bridge, { log: quietLog() });
    let done = false;
    const ready = client.ready().then(() => { done = true; });
    await vi.advanceTimersByTimeAsync(5349);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await ready;
    expect(calls.filter((c) => c.command === "core_ping")).toHaveLength(7);

    const never = scriptedBridge({ core_ping: () => { throw "down"; } });
    const log = quietLog();
    const failing = new CoreClient(never.bridge, { log }).ready();
    const outcome = failing.then(() => "ok", (e) => e);
    await vi.advanceTimersByTimeAsync(5350);
    expect(await outcome).toBe("down");
    expect(never.calls.filter((c) => c.command === "core_ping")).toHaveLength(7);
    expect(log.error).toHaveBeenCalledWith("[vantorel] core readiness probe failed after bounded bridge retries:", "down");
  });

  it("waits at most 5000 ms for the core subscriptions, then counts the silent ones as failed", async () => {
    vi.useFakeTimers();
    const { bridge } = scriptedBridge({ core_ping: null }, (event) =>
      event === "operation-progress" ? new Promise(() => {}) : Promise.resolve(() => {}));
    const client = new CoreClient(bridge, { log: quietLog() });
    let done = false;
    const ready = client.ready().then(() => { done = true; });
    await vi.advanceTimersByTimeAsync(4999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await ready;
    expect(client.subscriptionFailure("operation-progress")?.message)
      .toBe('the "operation-progress" subscription did not register within 5000ms');
    expect(client.subscriptionFailure("repository-changed")).toBeUndefined();
  });

  it("finishLaunch writes the answer on the root and marks the main view visible", async () => {
    const { bridge } = scriptedBridge({ launch_ready: 1234 });
    const root = { dataset: {} as DOMStringMap };
    const marks: string[] = [];
    const client = new CoreClient(bridge, { root, performance: { mark: (n) => marks.push(n) } });
    expect(await client.finishLaunch()).toBe(1234);
    expect(root.dataset.launchReadyMs).toBe("1234");
    expect(marks).toEqual(["vantorel-main-visible"]);
  });
});

describe("composite operations", () => {
  it("adds by path and opens, keeping the entry when the open fails", async () => {
    const { bridge, calls } = scriptedBridge({ catalogue_add: { id: "r9" }, repository_open: () => { throw "locked"; } });
    expect(await new CoreClient(bridge).addRepositoryByPath("/x")).toEqual({ id: "r9" });
    expect(calls.slice(-2)).toEqual([{ command: "catalogue_add", args: { path: "/x" } },
      { command: "repository_open", args: { repoId: "r9" } }]);
  });

  it("restores through the flight recorder only for a flight event", async () => {
    const { bridge, calls } = scriptedBridge({ flight_restore: 1, operation_restore: 2 });
    const client = new CoreClient(bridge);
    expect(await client.restore({ repositoryId: "r", flightEventId: "f", domains: ["complete"] })).toBe(1);
    expect(await client.restore({ repositoryId: "r", capsuleId: "c", domains: ["complete"] })).toBe(2);
    expect(calls.filter((c) => c.command.endsWith("restore")).map((c) => c.command)).toEqual(["flight_restore", "operation_restore"]);
  });

  it("reads identities, policies, workspaces and the left-out values", async () => {
    const identities = { profiles: [1], credentials: [2], signing: [3] };
    const { bridge, calls } = scriptedBridge({ identity_list: identities, policy_list: { not: "a list" },
      catalogue_list: [{ id: "a" }, { id: "b" }], history_blame: [], operation_execute_direct: {} });
    const client = new CoreClient(bridge);
    expect(await client.getIdentitySnapshot()).toEqual(identities);
    expect([await client.listIdentityProfiles(), await client.listCredentials(), await client.listSigningIdentities()]).toEqual([[1], [2], [3]]);
    expect(await client.listPolicies()).toEqual([]);
    expect(await client.listWorkspaces()).toEqual([{ id: "ws-local", name: "Local", color: "#EB825F",
      repositoryIds: ["a", "b"], isDefault: true, sharedWithTeam: false }]);
    await client.getFileBlame("r", "f", { range: { startLine: 2, endLine: 4 } });
    expect(calls.at(-1)?.args).toEqual({ repoId: "r", rawPath: "f", revision: null, startLine: 2, endLine: 4 });
    await client.executeDirectOperation({ repositoryId: "r", type: "fetch", intent: "i", parameters: {}, requestId: "q" });
    expect(calls.at(-1)?.args).toEqual({ request: { requestId: "q", repositoryId: "r", type: "fetch", intent: "i", parameters: {} } });
  });

  it("announces cloud account activity before passing a 0401 on, and after sign-out either way", async () => {
    const page = new EventTarget();
    const seen: string[] = [];
    page.addEventListener(CLOUD_ACCOUNT_ACTIVITY, () => seen.push("announced"));
    const { bridge } = scriptedBridge({
      share_list: () => { throw { code: "VNT-CLOUD-0401", summary: "Signed out" }; },
      share_get: () => { throw { code: "VNT-CLOUD-0500", summary: "Down" }; },
      cloud_sign_out: () => { throw "offline"; },
    });
    const client = new CoreClient(bridge, { page });
    await expect(client.invokeCloudCommand("listShares", {}).catch((e) => { seen.push("rejected"); throw e; }))
      .rejects.toMatchObject({ code: "VNT-CLOUD-0401" });
    await expect(client.invokeCloudCommand("getShare", {})).rejects.toMatchObject({ code: "VNT-CLOUD-0500" });
    await expect(client.signOutOfCloud()).rejects.toBe("offline");
    expect(seen).toEqual(["announced", "rejected", "announced"]);
  });

  it("refuses to clone without provisioning events, and picks folders", async () => {
    const { bridge } = scriptedBridge({ "plugin:dialog|open": (a) => a.options.title === "pick" ? "/p" : null },
      async (event) => { if (event === "provisioning-progress") throw new Error("refused"); return () => {}; });
    const client = new CoreClient(bridge, { log: quietLog() });
    await settle();
    await expect(client.cloneRepository({})).rejects.toThrow(/"provisioning-progress" events/);
    expect(await client.pickDirectory("pick")).toEqual({ kind: "picked", path: "/p" });
    expect(await client.pickDirectory("other")).toEqual({ kind: "cancelled" });
  });
});

describe("sharing operations", () => {
  it("each invokes its command with its arguments in table order", async () => {
    const { bridge, calls } = scriptedBridge(new Proxy({}, { has: () => true, get: () => null }));
    const client = new CoreClient(bridge) as unknown as Record<string, (...values: unknown[]) => Promise<unknown>>;
    for (const [operation, row] of Object.entries(SHARE_COMMANDS)) {
      const keys = row.keys.map((key) => (typeof key === "string" ? key : key[0]));
      const values = operation === "cancelShareSourceAuthority" ? ["o", "a", "q"] : keys.map((key) => `v-${key}`);
      await client[operation](...values);
      const expected = operation === "cancelShareSourceAuthority"
        ? { orgId: "o", attemptId: "a", request: { requestId: "q" } }
        : Object.fromEntries(keys.map((key) => [key, `v-${key}`]));
      expect(calls.at(-1), operation).toEqual({ command: row.command, args: expected });
    }
    await client.shareAuditPage("o", "s");
    expect(calls.at(-1)?.args).toEqual({ orgId: "o", shareId: "s", cursor: null });
  });
});
