import { describe, expect, it } from "vitest";
import { NAVIGATION_KEY, createNavigationStore, readRecordedTabs, reconcileTabs, type Tabs } from "./navigation";
import { safeStorage } from "./storage";
import { memoryStorage } from "./testing";

const catalogue = ["a", "b", "c"];
const tabs = (activeRepoId: string, ...openTabIds: string[]): Tabs => ({ activeRepoId, openTabIds });

describe("reconcileTabs", () => {
  it.each<[string, Tabs | null, string | undefined, Tabs]>([
    ["nothing recorded: the first repository", null, "a", tabs("a", "a")],
    ["nothing recorded, empty catalogue", null, undefined, tabs("")],
    ["the recorded state kept", tabs("b", "c", "b"), undefined, tabs("b", "c", "b")],
    ["gone tabs dropped, order kept", tabs("c", "x", "c", "a"), undefined, tabs("c", "c", "a")],
    ["a gone active: the last kept tab", tabs("x", "b", "a", "x"), undefined, tabs("a", "b", "a")],
    ["a gone active and no tab left: the first repository", tabs("x", "y"), undefined, tabs("a", "a")],
    ["a gone active: the fallback first", tabs("x", "a"), "c", tabs("c", "a", "c")],
    ["a fallback that is not catalogued is ignored", tabs("x", "b"), "z", tabs("b", "b")],
    ["no active recorded: the last kept tab", tabs("", "b", "c"), undefined, tabs("c", "b", "c")],
    ["no active and no tab: none", tabs(""), undefined, tabs("")],
    ["an active repository not among the tabs is added", tabs("b", "a"), undefined, tabs("b", "a", "b")],
    ["a repeated tab is kept once", tabs("a", "a", "a"), undefined, tabs("a", "a")],
  ])("%s", (_name, recorded, fallback, expected) => {
    expect(reconcileTabs(recorded, catalogue, fallback)).toEqual(expected);
  });

  it("an empty catalogue leaves nothing open", () => {
    expect(reconcileTabs(tabs("a", "a", "b"), [], "a")).toEqual(tabs(""));
  });
});

describe("readRecordedTabs", () => {
  it.each<[string, Record<string, string>, Tabs | null]>([
    ["missing", {}, null],
    ["not JSON", { [NAVIGATION_KEY]: "{not json" }, null],
    ["JSON that is not an object", { [NAVIGATION_KEY]: "[\"a\"]" }, null],
    ["null", { [NAVIGATION_KEY]: "null" }, null],
    ["an object", { [NAVIGATION_KEY]: JSON.stringify(tabs("b", "a", "b")) }, tabs("b", "a", "b")],
    ["fields of the wrong kinds", { [NAVIGATION_KEY]: JSON.stringify({ activeRepoId: 3, openTabIds: ["a", 1, null, "b"] }) }, tabs("", "a", "b")],
  ])("%s", (_name, entries, expected) => {
    expect(readRecordedTabs(memoryStorage(entries))).toEqual(expected);
  });

  it("unreadable storage counts as nothing recorded", () => {
    expect(readRecordedTabs(safeStorage(memoryStorage({}, { throws: true })))).toBeNull();
  });
});

describe("navigation store", () => {
  it("writes the tabs when they change, and only then", () => {
    const storage = memoryStorage();
    const store = createNavigationStore({ storage });
    const writes: string[] = [];
    const { setItem } = storage;
    storage.setItem = (key, value) => { writes.push(value); setItem(key, value); };
    store.getState().openRepoTab("a");
    store.getState().setMode("work");
    store.getState().openRepoTab("b");
    store.getState().setTabs(tabs("b", "a", "b"));
    store.getState().closeRepoTab("b");
    expect(writes.map((w) => JSON.parse(w))).toEqual([tabs("a", "a"), tabs("b", "a", "b"), tabs("a", "a")]);
    expect(JSON.parse(storage.items.get(NAVIGATION_KEY)!)).toEqual(tabs("a", "a"));
  });

  it("tabs: close the active one, activate one not open, close the last", () => {
    const store = createNavigationStore({ storage: memoryStorage() });
    const s = store.getState();
    s.setActiveRepo("a");
    s.openRepoTab("b");
    s.setActiveRepo("c");
    expect(store.getState()).toMatchObject(tabs("c", "a", "b", "c"));
    s.closeRepoTab("a");
    expect(store.getState()).toMatchObject(tabs("c", "b", "c"));
    s.closeRepoTab("c");
    expect(store.getState()).toMatchObject(tabs("b", "b"));
    s.closeRepoTab("b");
    expect(store.getState()).toMatchObject(tabs(""));
  });

  it("keeps working on a storage that throws", () => {
    const store = createNavigationStore({ storage: memoryStorage({}, { throws: true }) });
    store.getState().openRepoTab("a");
    store.getState().toggleExpertMode();
    store.getState().completeOnboarding();
    expect(store.getState()).toMatchObject({ activeRepoId: "a", expertMode: true, onboardingDone: true });
  });

  it("starts the switches from storage and writes them back", () => {
    const storage = memoryStorage({ "vantorel.expertMode": "true", "vantorel.onboardingDone": "yes" });
    const store = createNavigationStore({ storage });
    expect(store.getState()).toMatchObject({ expertMode: true, onboardingDone: false, mode: "home", doctorTab: "overview", reviewTab: "compare" });
    store.getState().toggleExpertMode();
    store.getState().completeOnboarding();
    expect([storage.items.get("vantorel.expertMode"), storage.items.get("vantorel.onboardingDone")]).toEqual(["false", "true"]);
  });

  it("opens one preview at a time, each with its own plan request id", () => {
    let n = 0;
    const store = createNavigationStore({ storage: memoryStorage(), ids: { now: () => 0, random: () => 0, uuid: () => `u${++n}` } });
    const request = { repositoryId: "a", type: "fetch", intent: "Fetch origin", parameters: { remote: "origin" } };
    store.getState().openPreview(request);
    store.getState().openPreview({ ...request, intent: "Other" });
    expect(store.getState().previewRequest).toEqual({ ...request, planRequestId: "u1" });
    store.getState().closePreview();
    store.getState().openPreview(request);
    expect(store.getState().previewRequest?.planRequestId).toBe("u2");
  });

  it("a preview opened from the repository settings gives the dialog back when it closes, once", () => {
    const store = createNavigationStore({ storage: memoryStorage() });
    const request = { repositoryId: "a", type: "remote-add", intent: "Add remote up", parameters: { name: "up", url: "/r.git" } };
    store.getState().openRepositorySettings("a", "remotes");
    store.getState().openPreviewFromRepositorySettings(request);
    expect(store.getState().repositorySettings).toBeNull();
    expect(store.getState().previewRequest).toMatchObject(request);
    store.getState().closePreview();
    expect(store.getState().repositorySettings).toEqual({ repositoryId: "a", section: "remotes" });
    // A preview opened elsewhere afterwards leaves the dialog as it is.
    store.getState().closeRepositorySettings();
    store.getState().openPreview(request);
    store.getState().closePreview();
    expect(store.getState().repositorySettings).toBeNull();
  });

  it("names ids by time and random number without random UUIDs", () => {
    const store = createNavigationStore({ storage: memoryStorage(), ids: { now: () => 36 ** 3, random: () => 0.5 } });
    store.getState().openPreview({ repositoryId: "a", type: "fetch", intent: "", parameters: {} });
    expect(store.getState().previewRequest?.planRequestId).toBe(`plan-1000-${(2 ** 51).toString(36)}`);
  });

  it("clears a share notice only by its nonce; selections default their repository and group", () => {
    const store = createNavigationStore({ storage: memoryStorage() });
    const s = store.getState();
    s.publishShareCreation({ shareId: "s1" });
    const nonce = store.getState().shareCreationNotice!.nonce;
    s.clearShareCreation("other");
    expect(store.getState().shareCreationNotice).toMatchObject({ shareId: "s1" });
    s.clearShareCreation(nonce);
    expect(store.getState().shareCreationNotice).toBeNull();

    s.openShareWizard({ step: 1 });
    s.selectShareOrganization("acc", "org");
    expect(store.getState()).toMatchObject({ shareWizard: null, selectedShareOrgByAccount: { acc: "org" } });

    s.navigate({ mode: "doctor", repoId: "r", doctorTab: "capsules" });
    expect(store.getState()).toMatchObject({ mode: "doctor", activeRepoId: "r", doctorTab: "capsules", openTabIds: ["r"] });
    s.selectCommit("abc");
    s.selectFile("f1");
    expect(store.getState()).toMatchObject({ selectedCommitRepoId: "r", selectedFileRepoId: "r", selectedFileGroup: "changes" });
    s.selectCommit(null, "x");
    expect(store.getState().selectedCommitRepoId).toBeNull();
    s.openSettings();
    s.openRepositorySettings("r");
    expect(store.getState()).toMatchObject({ settings: { group: "identities" }, repositorySettings: { repositoryId: "r", section: "overview" } });
  });
});
