import { describe, expect, it } from "vitest";
import { memoryStorage, scriptedClient, flush } from "../../stores/testing";
import { translate } from "../../text";
import { checkForUpdates, installLabel } from "./check";
import { aboutDialogs, openDocument, setLicencesOpen } from "./dialogs";
import { LICENCE_DOCUMENTS, noticeVisible, progressLine, type UpdateOffer } from "./model";
import { DISMISSED_KEY, NOT_RESTARTED_TEXT, createUpdateStore, followUpdates, type FollowClient, type InstallClient } from "./store";

const offer = (version: string, mandatory = false): UpdateOffer =>
  ({ version, currentVersion: "0.1.18", mandatory, notes: null, pubDate: null });

// A client whose events the test raises, as the shell would send them.
function eventClient(status: Promise<unknown> = Promise.resolve(null)) {
  const handlers = new Map<string, (payload: unknown) => void>();
  const client: FollowClient = {
    subscribe: (event, handler) => {
      handlers.set(event, handler);
      return () => handlers.delete(event);
    },
    getUpdateStatus: () => status,
  };
  const raise = (event: string, payload: unknown = null) => handlers.get(event)?.(payload);
  return { client, raise, handlers };
}

describe("the update store", () => {
  it("keeps the offer of an install under way against new offers, withdrawals and a clear", async () => {
    const store = createUpdateStore(memoryStorage());
    const { client, raise } = eventClient();
    followUpdates(client, store);
    raise("update-available", offer("1.2.0"));
    const { client: installer, pending } = scriptedClient<InstallClient>();
    const install = store.getState().install(installer);
    expect(store.getState().phase).toBe("installing");
    raise("update-available", offer("1.3.0"));
    raise("update-cleared");
    store.getState().clear();
    raise("update-progress", { downloaded: 10, total: 20 });
    expect(store.getState()).toMatchObject({ update: { version: "1.2.0" }, progress: { downloaded: 10, total: 20 } });
    await pending("installUpdate")[0].answer(null);
    await install;
    expect(store.getState()).toMatchObject({ phase: "idle", update: { version: "1.2.0" }, error: NOT_RESTARTED_TEXT });
  });

  it("ends a failed install with the failure's text, and a new install clears it", async () => {
    const store = createUpdateStore(memoryStorage());
    store.getState().offer(offer("1.2.0"));
    const { client, pending } = scriptedClient<InstallClient>();
    const first = store.getState().install(client);
    await pending("installUpdate")[0].fail("this copy of Vantorel was not started from an AppImage, so it cannot replace itself");
    await first;
    expect(store.getState()).toMatchObject({ phase: "idle", error: "this copy of Vantorel was not started from an AppImage, so it cannot replace itself" });
    void store.getState().install(client);
    expect(store.getState()).toMatchObject({ phase: "installing", error: null, progress: null });
    void store.getState().install(client);
    expect(pending("installUpdate")).toHaveLength(2);
  });

  it("keeps a failed install's text when its own check's offer arrives after the answer, and drops it for another version", async () => {
    const store = createUpdateStore(memoryStorage());
    const { client: events, raise } = eventClient();
    followUpdates(events, store);
    raise("update-available", offer("1.2.0"));
    const { client, pending } = scriptedClient<InstallClient>();
    const install = store.getState().install(client);
    await pending("installUpdate")[0].fail("invalid updater binary format");
    await install;
    raise("update-available", offer("1.2.0"));
    expect(store.getState()).toMatchObject({ phase: "idle", update: { version: "1.2.0" }, error: "invalid updater binary format" });
    raise("update-available", offer("1.3.0"));
    expect(store.getState()).toMatchObject({ update: { version: "1.3.0" }, error: null });
  });

  it("stores a dismissal and reads it at start; a failing storage keeps it in memory only", () => {
    const storage = memoryStorage();
    const store = createUpdateStore(storage);
    store.getState().offer(offer("1.2.0"));
    store.getState().dismiss();
    expect(storage.items.get(DISMISSED_KEY)).toBe("1.2.0");
    expect(createUpdateStore(storage).getState().dismissedVersion).toBe("1.2.0");

    const broken = createUpdateStore(memoryStorage({ [DISMISSED_KEY]: "1.2.0" }, { throws: true }));
    expect(broken.getState().dismissedVersion).toBeNull();
    broken.getState().offer(offer("1.2.0"));
    broken.getState().dismiss();
    expect(broken.getState().dismissedVersion).toBe("1.2.0");
  });

  it("offers what the status read knows at start, and ignores a failed read", async () => {
    const known = createUpdateStore(memoryStorage());
    followUpdates(eventClient(Promise.resolve(offer("2.0.0"))).client, known);
    await flush();
    expect(known.getState().update?.version).toBe("2.0.0");

    const unknown = createUpdateStore(memoryStorage());
    followUpdates(eventClient(Promise.reject(new Error("down"))).client, unknown);
    await flush();
    expect(unknown.getState().update).toBeNull();
  });

  it("drops payloads that are not offers or progress", () => {
    const store = createUpdateStore(memoryStorage());
    const { client, raise } = eventClient();
    followUpdates(client, store);
    raise("update-available", { version: 3 });
    raise("update-progress", { total: 5 });
    expect(store.getState()).toMatchObject({ update: null, progress: null });
  });
});

describe("the notice", () => {
  it.each([
    ["no offer", { update: null, phase: "idle", dismissedVersion: null }, false],
    ["an offer", { update: offer("1.2.0"), phase: "idle", dismissedVersion: null }, true],
    ["the dismissed version", { update: offer("1.2.0"), phase: "idle", dismissedVersion: "1.2.0" }, false],
    ["a newer version than the dismissed one", { update: offer("1.2.1"), phase: "idle", dismissedVersion: "1.2.0" }, true],
    ["a required update dismissed before", { update: offer("1.2.0", true), phase: "idle", dismissedVersion: "1.2.0" }, true],
    ["the dismissed version while installing", { update: offer("1.2.0"), phase: "installing", dismissedVersion: "1.2.0" }, true],
  ] as const)("%s: shown %s", (_name, facts, shown) => {
    expect(noticeVisible(facts)).toBe(shown);
  });

  it.each([
    ["before any progress", null, 40, "Downloading…"],
    ["without a total", { downloaded: 5 * 1024 * 1024 }, 40, "5.0 MB downloaded"],
    ["with a total of 0", { downloaded: 2048, total: 0 }, 40, "2.0 KB downloaded"],
    ["with a total", { downloaded: 1024 * 1024, total: 4 * 1024 * 1024 }, 25, "1.0 MB of 4.0 MB"],
    ["past its total", { downloaded: 3000, total: 2000 }, 100, "2.9 KB of 2.0 KB"],
  ] as const)("progress %s", (_name, progress, percent, text) => {
    expect(progressLine(progress, translate)).toEqual({ percent, text });
  });
});

describe("the check control", () => {
  const check = async (answer: (call: { answer(v: unknown): Promise<void>; fail(e: unknown): Promise<void> }) => Promise<void>, start?: UpdateOffer) => {
    const store = createUpdateStore(memoryStorage());
    if (start) store.getState().offer(start);
    const { client, pending } = scriptedClient<{ checkForUpdate(): Promise<unknown> }>();
    const result = checkForUpdates(client, store, translate("updates.checkFailed"));
    await answer(pending("checkForUpdate")[0]);
    return { state: await result, store };
  };

  it("offers what an answer brings and clears an earlier offer when it brings none", async () => {
    const offered = await check((c) => c.answer({ currentVersion: "0.1.18", updateAvailable: true, update: offer("9.9.0") }));
    expect(offered.state).toEqual({ kind: "idle" });
    expect(offered.store.getState().update?.version).toBe("9.9.0");

    const latest = await check((c) => c.answer({ currentVersion: "0.1.18", updateAvailable: false }), offer("9.9.0"));
    expect(latest.state).toEqual({ kind: "upToDate" });
    expect(latest.store.getState().update).toBeNull();
    expect(translate("updates.upToDate")).toBe("You are on the latest version.");
  });

  it("keeps a failure's text, and the fallback for one that says nothing, with the offer in place", async () => {
    const refused = await check((c) => c.fail("Could not fetch a valid release JSON from the remote"), offer("9.9.0"));
    expect(refused.state).toEqual({ kind: "failed", error: "Could not fetch a valid release JSON from the remote" });
    expect(refused.store.getState().update?.version).toBe("9.9.0");
    const silent = await check((c) => c.fail(undefined));
    expect(silent.state).toEqual({ kind: "failed", error: "The release channel could not be reached." });
  });

  it.each([
    ["idle", null, "Restart to update"],
    ["idle", "refused", "Try again"],
    ["installing", null, "Downloading…"],
  ] as const)("the install button while %s after %s reads %s", (phase, error, label) => {
    expect(translate(installLabel(phase, error))).toBe(label);
  });
});

describe("the licences", () => {
  it("lists the five documents that ship, each with its text", () => {
    expect(LICENCE_DOCUMENTS.map((d) => d.path)).toEqual([
      "/legal/LICENSE.md", "/legal/THIRD-PARTY-NOTICES.md", "/legal/THIRD-PARTY-LICENSES.txt", "/fonts/JetBrainsMono-OFL.txt", "/fonts/IBMPlex-OFL.txt"]);
    for (const { label } of LICENCE_DOCUMENTS) expect(translate(label)).not.toBe(label);
  });

  it.each([
    ["a success", () => Promise.resolve({ ok: true, text: () => Promise.resolve("MIT License") }), { state: "ready", text: "MIT License" }],
    ["a 404", () => Promise.resolve({ ok: false, text: () => Promise.resolve("not found") }), { state: "failed" }],
    ["a failed fetch", () => Promise.reject(new TypeError("offline")), { state: "failed" }],
  ] as const)("reads a document: %s", async (_name, fetcher, read) => {
    setLicencesOpen(true);
    const reading = openDocument("/legal/LICENSE.md", fetcher);
    expect(aboutDialogs.getState().read).toEqual({ state: "loading" });
    await reading;
    expect(aboutDialogs.getState()).toMatchObject({ document: "/legal/LICENSE.md", read });
    setLicencesOpen(false);
    expect(aboutDialogs.getState()).toMatchObject({ document: null, read: null });
  });

  it("drops the answer for a document closed before it came", async () => {
    setLicencesOpen(true);
    let answer: (v: { ok: boolean; text(): Promise<string> }) => void = () => {};
    const reading = openDocument("/legal/LICENSE.md", () => new Promise((resolve) => { answer = resolve; }));
    setLicencesOpen(false);
    answer({ ok: true, text: () => Promise.resolve("late") });
    await reading;
    expect(aboutDialogs.getState().read).toBeNull();
  });
});
