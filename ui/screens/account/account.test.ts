import { describe, expect, it } from "vitest";
import type { ProductAccount } from "../../bridge/records";
import { createAccountOverviewCache } from "../../stores/accountOverview";
import { flush, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import {
  accountName, canSaveProfile, createAccountSync, isValidDisplayName, menuOrganisations, normalisedName, profileNameError,
  sessionRows, shownDevices, unavailableSections, type AccountSyncClient, type OverviewDetail,
} from "./account";
import { signOutNoteOf } from "./store";

describe("display names", () => {
  it.each([
    ["a plain name", "Una Lima", true],
    ["64 letters", "a".repeat(64), true],
    ["65 letters", "a".repeat(65), false],
    ["64 letters inside blanks", `  ${"a".repeat(64)}  `, true],
    ["only blanks", "   ", false],
    ["nothing", "", false],
    ["one emoji", "🦊", true],
    ["64 emoji, counted by code point", "🦊".repeat(64), true],
    ["a zero-width joiner", "Una\u200dLima", false],
    ["a control character", "Una\u0007", false],
    ["a lone surrogate", "Una\ud800", false],
    ["only combining marks", "\u0301\u0301", false],
    ["a decomposed accent", "Ame\u0301lie", true],
  ])("%s", (_name, name, valid) => expect(isValidDisplayName(name)).toBe(valid));

  it("saves only a valid name whose trimmed NFC form differs from the current one", () => {
    const decomposed = "Ame\u0301lie";
    expect(normalisedName(` ${decomposed} `)).toBe("Amélie");
    expect(canSaveProfile(decomposed, "Amélie")).toBe(false);
    expect(canSaveProfile(" Amélie ", "Amélie")).toBe(false);
    expect(canSaveProfile(decomposed, "Amelie")).toBe(true);
    expect(canSaveProfile("a".repeat(65), "Amelie")).toBe(false);
    expect(canSaveProfile("Una", null)).toBe(true);
    // The field's error shows only once something is typed.
    expect(profileNameError("")).toBe(false);
    expect(profileNameError("   ")).toBe(true);
  });
});

const una: ProductAccount = { id: "u1", email: "u1@example.com", displayName: "Una", state: "signed-in" };

// The stored account in a box the sync reads and writes, as the data store holds it.
function slot(initial: ProductAccount | null) {
  const box = { account: initial, writes: [] as (ProductAccount | null)[] };
  return { box, slot: { get: () => box.account, set: (next: ProductAccount | null) => { box.account = next; box.writes.push(next); } } };
}

describe("keeping the stored account in step", () => {
  it("reads the status once for two returns within 250 ms, and on every activity", async () => {
    let now = 0;
    const { client, calls } = scriptedClient<AccountSyncClient>({ getCloudStatus: () => ({ state: "online" }), getProductAccount: () => una });
    const sync = createAccountSync(client, slot(una).slot, () => now);
    await sync.noticeReturn();
    now = 200;
    expect(sync.noticeReturn()).toBeUndefined();
    now = 460;
    await sync.noticeReturn();
    expect(calls.filter((c) => c.name === "getCloudStatus")).toHaveLength(2);
    await sync.reconcile();
    await sync.reconcile();
    expect(calls.filter((c) => c.name === "getCloudStatus")).toHaveLength(4);
  });

  it("shares one pending reconcile", async () => {
    const { client, calls } = scriptedClient<AccountSyncClient>();
    const sync = createAccountSync(client, slot(una).slot);
    const first = sync.reconcile();
    const second = sync.reconcile();
    expect(second).toBe(first);
    await flush();
    await calls[0].answer({ state: "online" });
    await calls[1].answer(una);
    await first;
    expect(calls.map((c) => c.name)).toEqual(["getCloudStatus", "getProductAccount"]);
  });

  it("stores no account on a signed-out status, but nothing when the stored account changed meanwhile", async () => {
    const { client: signedOut } = scriptedClient<AccountSyncClient>({ getCloudStatus: () => ({ state: "signed-out" }) });
    const kept = slot(una);
    await createAccountSync(signedOut, kept.slot).reconcile();
    expect(kept.box.writes).toEqual([null]);

    for (const status of [{ state: "signed-out" }, { state: "online" }]) {
      const { client, calls } = scriptedClient<AccountSyncClient>();
      const changed = slot(una);
      const done = createAccountSync(client, changed.slot).reconcile();
      await flush();
      const other = { ...una, id: "u2" };
      changed.box.account = other;
      await calls[0].answer(status);
      if (calls[1]) await calls[1].answer(una);
      await done;
      expect(changed.box.writes).toEqual([]);
      expect(changed.box.account).toBe(other);
    }
  });

  it("keeps the account on a failed reconcile and describes a failed first read as the account's", async () => {
    const { client: failing } = scriptedClient<AccountSyncClient>({ getCloudStatus: () => { throw new Error("offline"); } });
    const kept = slot(una);
    await createAccountSync(failing, kept.slot).reconcile();
    expect(kept.box.writes).toEqual([]);

    const { client: unread } = scriptedClient<AccountSyncClient>({ getProductAccount: () => { throw { not: "an envelope" }; } });
    expect((await createAccountSync(unread, slot(null).slot).firstRead())?.display).toBe("Account details could not be loaded.");
    const { client: none } = scriptedClient<AccountSyncClient>({ getProductAccount: () => null });
    const empty = slot(null);
    expect(await createAccountSync(none, empty.slot).firstRead()).toBeNull();
    expect(empty.box.writes).toEqual([]);
  });
});

const device = (n: number, changes = {}) => ({ id: `d${n}`, name: `Laptop ${n}`, lastSeenAt: "2026-01-01T00:00:00Z", current: false, revoked: false, ...changes });
const overview = (changes: Partial<OverviewDetail> = {}): OverviewDetail => ({
  account: { id: "u1" }, fetchedAt: "2026-01-01T00:00:00Z", unavailable: [], organizations: [],
  devices: { items: [device(1, { current: true }), device(2)] },
  session: { deviceId: "d1", deviceName: "This laptop", refreshExpiresAt: "2026-02-01T09:30:00Z", lastSyncAt: "2026-01-01T00:00:00Z" },
  ...changes,
});

describe("what the overview shows", () => {
  it("shows the first six devices, marks this one, and knows no list from an empty one", () => {
    const seven = shownDevices(overview({ devices: { items: Array.from({ length: 7 }, (_, i) => device(i + 1, { current: i === 2 })) } }));
    expect(seven?.map((d) => d.id)).toEqual(["d1", "d2", "d3", "d4", "d5", "d6"]);
    // The current flag and the session's device id both name this device.
    expect(seven?.filter((d) => d.thisDevice).map((d) => d.id)).toEqual(["d1", "d3"]);
    expect(shownDevices(overview({ devices: null }))).toBeNull();
    expect(shownDevices(overview({ devices: { items: [] } }))).toEqual([]);
  });

  it("fills the session's missing parts and names the unavailable sections", () => {
    const now = Date.parse("2026-01-01T03:00:00Z");
    expect(sessionRows(overview(), "u1", translate, now)).toEqual([
      ["Device", "This laptop"], ["Signed in until", "Feb 1, 9:30 AM"], ["Last recovery capsule sync", "3h ago"], ["Account ID", "u1"]]);
    expect(sessionRows(overview({ session: { deviceName: " " } }), "u1", translate, now)).toEqual([
      ["Device", "Unknown"], ["Signed in until", "Unknown"], ["Last recovery capsule sync", "Never"], ["Account ID", "u1"]]);
    expect(unavailableSections(overview({ unavailable: [{ section: "devices" }, { section: "organizations" }, { section: "policy:org-1" }] }), translate))
      .toEqual(["Devices", "Organizations", "policy:org-1"]);
  });

  it("names an account without a display name by its email, and lists three organisations in the menu", () => {
    expect(accountName({ email: "u1@example.com", displayName: null })).toBe("u1@example.com");
    expect(accountName({ email: "u1@example.com", displayName: "  " })).toBe("u1@example.com");
    const organizations = ["a", "b", "c", "d"].map((id) => ({ id, name: id.toUpperCase(), role: "member" }));
    const menu = menuOrganisations(overview({ organizations }));
    expect(menu.shown.map((o) => o.id)).toEqual(["a", "b", "c"]);
    expect(menu.more).toBe(1);
    expect(menuOrganisations(null)).toEqual({ shown: [], more: 0 });
  });

  it("fails an overview answered for another account", async () => {
    const cache = createAccountOverviewCache();
    const { client, calls } = scriptedClient<{ getAccountOverview(): Promise<OverviewDetail | null> }>({ getAccountOverview: () => overview({ account: { id: "u2" } }) });
    await cache.getState().loadAccountOverview(client, "u1", translate("accountOverview.loadFailed"));
    expect(cache.getState()).toMatchObject({ overview: null, error: "Account details could not be loaded.", errorAccountId: "u1" });
  });

  it.each([
    ["a revoked session", { remoteSessionRevoked: true, note: "ignored" }, null],
    ["an unrevoked session with its note", { remoteSessionRevoked: false, note: "The server session stays until it expires." },
      "The server session stays until it expires."],
    ["an unrevoked session without a note", { remoteSessionRevoked: false }, null],
    ["no answer", null, null],
  ])("keeps the sign-out note of %s", (_name, answer, note) => expect(signOutNoteOf(answer)).toBe(note));
});
