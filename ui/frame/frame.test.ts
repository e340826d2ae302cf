import { describe, expect, it } from "vitest";
import type { Reference, Repository, RepositoryStatus } from "../bridge/records";
import { AVAILABILITY, availabilityMismatches, familyOf, isAvailable } from "../kit/availability";
import { keepsNativeMenu, type MenuTarget } from "./contextMenu";
import { createDoublePress } from "./doublePress";
import { modeAtPosition, shownMode } from "../kit/modes";
import { detectPlatform, shortcutHint } from "../kit/platform";
import { appearanceFromSettings, clampScale, createScale, followScaleInPage, scaleDown, scaleUp } from "../kit/scale";
import { shortcutApplies, shortcutFor, type ShortcutAction } from "./shortcuts";
import { flightTexts, monitoringState, monitoringTexts, nextFlightPoll } from "./statusTexts";
import { branchItems, branchName, changeCount, switcherMenu, upstreamBadge } from "./switchers";
import { WORK_SPLIT_KEY, readWorkSplit, validWorkSplit } from "../kit/workSplitLayout";
import { translate } from "../text";

const press = (key: string, mods: { ctrl?: boolean; meta?: boolean; alt?: boolean } = { ctrl: true }) =>
  ({ key, ctrlKey: !!mods.ctrl, metaKey: !!mods.meta, altKey: !!mods.alt });

describe("interface scale", () => {
  it.each<[string, object, string[]]>([
    ["a page the shell does not zoom scales its root", { __VANTOREL__: { invoke() {} } }, ["1.5", "", "0.8"]],
    ["the desktop window zooms itself: the root is left alone", { __VANTOREL__: { zoomsWindow: true } }, ["", "", ""]],
  ])("%s", (_name, scope, zooms) => {
    const scale = createScale(150);
    const root = { style: { zoom: "" } };
    const seen: string[] = [];
    const stop = followScaleInPage(scope, root, scale);
    seen.push(root.style.zoom);
    scale.set(100);
    seen.push(root.style.zoom);
    scale.set(80);
    seen.push(root.style.zoom);
    stop();
    scale.set(200);
    expect(seen).toEqual(zooms);
    expect(root.style.zoom).toBe(zooms[2]);
  });

  it.each([
    ["up from 100", scaleUp(100), 110], ["up from 190", scaleUp(190), 200], ["up from 200", scaleUp(200), 200],
    ["up from 79", scaleUp(79), 80], ["down from 80", scaleDown(80), 80], ["down from 85", scaleDown(85), 80],
    ["down from 125", scaleDown(125), 110], ["down from 201", scaleDown(201), 200],
  ])("%s", (_name, got, expected) => expect(got).toBe(expected));

  it.each([[250, 200], [12, 80], [112.6, 113], [Number.NaN, 100]])("clamps %s to %s", (value, expected) =>
    expect(clampScale(value)).toBe(expected));

  it("tells every listener the clamped value and stops after unsubscribing", () => {
    const scale = createScale();
    const heard: number[] = [];
    const stop = scale.subscribe((p) => heard.push(p));
    expect(scale.set(500)).toBe(200);
    stop();
    scale.set(90);
    expect([heard, scale.get()]).toEqual([[200], 90]);
  });

  const settings = (entries: Record<string, string>) =>
    [{ id: "appearance", entries: Object.entries(entries).map(([key, value]) => ({ key, value, source: "global" })) }];
  it.each([
    ["stored 125", settings({ uiScale: "125" }), 125], ["stored 250", settings({ uiScale: "250" }), 100],
    ["stored empty", settings({ uiScale: "" }), 100], ["stored text", settings({ uiScale: "big" }), 100],
    ["stored fraction", settings({ uiScale: "112.5" }), 100], ["no group", [], 100], ["not a list", { uiScale: "150" }, 100],
  ])("starts the scale from %s", (_name, given, expected) => expect(appearanceFromSettings(given).uiScale).toBe(expected));

  it("reads the two switches as on only for the text true", () => {
    expect(appearanceFromSettings(settings({ reducedMotion: "true", highContrast: "1" })))
      .toEqual({ reducedMotion: true, highContrast: false, uiScale: 100 });
  });
});

describe("shortcuts", () => {
  it.each([
    ["Ctrl+K", press("k"), { kind: "palette" }], ["Cmd+Shift+K", press("K", { meta: true }), { kind: "palette" }],
    ["Ctrl+J", press("j"), { kind: "activity" }], ["Ctrl+2", press("2"), { kind: "mode", position: 2 }],
    ["Ctrl+=", press("="), { kind: "scale", percent: 110 }], ["Ctrl++", press("+"), { kind: "scale", percent: 110 }],
    ["Ctrl+-", press("-"), { kind: "scale", percent: 90 }], ["Ctrl+_", press("_"), { kind: "scale", percent: 90 }],
    ["Ctrl+0", press("0"), { kind: "scale", percent: 100 }], ["Ctrl+7", press("7"), null],
    ["plain 2", press("2", {}), null], ["Ctrl+Alt+2", press("2", { ctrl: true, alt: true }), null],
  ])("%s", (_name, given, expected) => expect(shortcutFor(given, 100)).toEqual(expected));

  const none = { paletteOpen: false, activityOpen: false, screenDialogOpen: false };
  const palette: ShortcutAction = { kind: "palette" };
  const activity: ShortcutAction = { kind: "activity" };
  const mode: ShortcutAction = { kind: "mode", position: 2 };
  it.each<[string, ShortcutAction, typeof none, boolean]>([
    ["the palette opens over the workspace", palette, none, true],
    ["the palette never opens over a screen's dialog", palette, { ...none, screenDialogOpen: true }, false],
    ["an open palette still closes itself", palette, { ...none, paletteOpen: true, screenDialogOpen: true }, true],
    ["the palette opens over the activity sheet", palette, { ...none, activityOpen: true }, true],
    ["the activity sheet never opens over a screen's dialog", activity, { ...none, screenDialogOpen: true }, false],
    ["an open activity sheet still closes itself", activity, { ...none, activityOpen: true, screenDialogOpen: true }, true],
    ["the mode stays under a screen's dialog", mode, { ...none, screenDialogOpen: true }, false],
    ["the mode changes under the palette", mode, { ...none, paletteOpen: true }, true],
    ["the scale applies anywhere", { kind: "scale", percent: 110 }, { ...none, screenDialogOpen: true }, true],
  ])("%s", (_name, action, open, applies) => expect(shortcutApplies(action, open)).toBe(applies));

  it("resets to 100 from any scale", () => expect(shortcutFor(press("0"), 175)).toEqual({ kind: "scale", percent: 100 }));

  it("switches only to modes this version shows", () => {
    expect([1, 2, 3, 4, 5, 6, 7].map(modeAtPosition)).toEqual(["home", "work", "history", "review", "doctor", "share", null]);
    expect([shownMode("share"), shownMode("doctor"), shownMode("review")]).toEqual(["share", "doctor", "review"]);
  });

  it.each([
    ["Linux", "Linux x86_64", "Mozilla/5.0 (X11; Linux x86_64)", "linux", "Ctrl+1"],
    ["macOS", "MacIntel", "Mozilla/5.0 (Macintosh)", "macos", "⌘1"],
    ["Windows", "Win32", "Mozilla/5.0 (Windows NT 10.0)", "windows", "Ctrl+1"],
  ])("writes the hints for %s", (_name, platform, agent, expected, hint) => {
    const detected = detectPlatform(platform, agent);
    expect([detected, shortcutHint("1", detected)]).toEqual([expected, hint]);
  });
});

describe("availability table", () => {
  it("finds a command's family and says whether it is served", () => {
    expect([familyOf("health_last"), familyOf("cloud_status"), familyOf("catalogue_list")]).toEqual(["health", "cloudAccount", undefined]);
    expect([isAvailable("health"), isAvailable("blame"), isAvailable("providerConnections")]).toEqual([true, true, true]);
    expect([familyOf("share_tree_children"), familyOf("share_get"), familyOf("permission_settings_open")]).toEqual(["sharing", "sharing", undefined]);
  });

  it("flags a family whose marking disagrees with the served commands", () => {
    const everything = AVAILABILITY.flatMap((e) => e.commands);
    // What the marked-available families need, served; the rest of the table not.
    const served = AVAILABILITY.filter((e) => e.available).flatMap((e) => e.commands);
    expect(availabilityMismatches(served)).toEqual([]);
    expect(availabilityMismatches(served.filter((c) => c !== "provider_repository_link"))).toEqual(
      ["providerConnections: marked available, a command is not served"]);
    expect(availabilityMismatches([])).toEqual(
      AVAILABILITY.filter((e) => e.available).map((e) => `${e.family}: marked available, a command is not served`));
    expect(availabilityMismatches(everything)).toHaveLength(AVAILABILITY.filter((e) => !e.available).length);
  });
});

describe("work split", () => {
  it.each([
    ["default", [66, 34], true], ["bounds", [45, 55], true], ["other bounds", [75, 25], true],
    ["within 0.01", [60.005, 40], true], ["sum off", [60, 41], false], ["workspace too small", [44, 56], false],
    ["context too large", [44.5, 55.5], false], ["not finite", [Number.POSITIVE_INFINITY, 34], false],
    ["three numbers", [50, 25, 25], false], ["texts", ["66", "34"], false], ["object", { a: 66 }, false],
  ])("%s", (_name, value, valid) => expect(validWorkSplit(value)).toBe(valid));

  it("falls back to 66/34 for stored text that is not JSON", () => {
    const storage = { getItem: (key: string) => (key === WORK_SPLIT_KEY ? "[66," : null), setItem() {}, removeItem() {} };
    expect(readWorkSplit(storage)).toEqual([66, 34]);
  });
});

const element = (tagName: string, attributes: Record<string, string> = {}, parent: MenuTarget | null = null,
  editable = false): MenuTarget => ({ tagName, isContentEditable: editable, parentElement: parent,
  getAttribute: (name) => attributes[name] ?? null });

describe("context-menu rule", () => {
  const marked = element("DIV", { "data-native-context-menu": "true" });
  const pre = element("PRE");
  it.each([
    ["a text area", element("TEXTAREA"), true], ["an input", element("INPUT"), true],
    ["text inside preformatted text", element("SPAN", {}, pre), true], ["a log", element("DIV", { role: "log" }), true],
    ["editable content", element("DIV", {}, null, true), true], ["inside a marked element", element("SPAN", {}, marked), true],
    ["marked false", element("DIV", { "data-native-context-menu": "false" }), false],
    ["a branch row", element("BUTTON", { role: "option" }, element("DIV", { role: "listbox" })), false],
    ["nothing", null, false],
  ])("%s", (_name, target, keeps) => expect(keepsNativeMenu(target)).toBe(keeps));
});

const entry = (path: string) => ({ id: path, path, kind: "modified", staged: false });
const status = (over: Partial<RepositoryStatus> = {}): RepositoryStatus => ({
  head: { kind: "branch", ref: "refs/heads/main" }, staged: [], unstaged: [], untracked: [], conflicted: [],
  stashes: [], worktrees: [], submodules: [], ...over });
const repo = (id: string, name: string, over: Partial<Repository> = {}): Repository =>
  ({ id, displayName: name, pathAlias: `/r/${id}`, type: "standard", remotes: [], monitoringEnabled: true, ...over });

describe("title bar switchers", () => {
  it("counts staged, unstaged, untracked and conflicted entries", () => {
    expect(changeCount(status({ unstaged: [entry("a"), entry("b")], untracked: [entry("c")], staged: [entry("d")],
      conflicted: [entry("e")] }))).toBe(5);
    expect(changeCount(undefined)).toBe(0);
  });

  it("lists open tabs that are still catalogued, then the others, under the active workspace", () => {
    const menu = switcherMenu({
      repositories: [repo("a", "Alpha"), repo("b", "Beta"), repo("c", "Gamma", { type: "submodule" })],
      workspaces: [{ id: "ws", name: "Local", color: "#000", repositoryIds: ["a", "b", "c"], isDefault: true, sharedWithTeam: false }],
      openTabIds: ["b", "gone", "b", "a"], activeRepoId: "a",
      statusByRepo: { b: status({ untracked: [entry("x")] }) },
    });
    expect(menu.heading).toBe("Local");
    expect(menu.tabs.map((i) => [i.id, i.changes, i.current])).toEqual([["b", 1, false], ["a", 0, true]]);
    expect(menu.others.map((i) => [i.id, i.isSubmodule])).toEqual([["c", true]]);
  });

  it("names the heading Workspaces without any workspace", () => {
    expect(switcherMenu({ repositories: [], workspaces: [], openTabIds: [], activeRepoId: "", statusByRepo: {} }).heading)
      .toBe("Workspaces");
  });

  it.each([
    ["no upstream", null, { kind: "none" }],
    ["in step", { ref: "origin/main", ahead: 0, behind: 0, diverged: false }, { kind: "in-step" }],
    ["ahead only", { ref: "origin/main", ahead: 2, behind: 0, diverged: false }, { kind: "counts", ahead: 2, behind: 0, label: "2 ahead" }],
    ["both", { ref: "origin/main", ahead: 1, behind: 3, diverged: true }, { kind: "counts", ahead: 1, behind: 3, label: "1 ahead · 3 behind" }],
  ])("upstream badge: %s", (_name, upstream, expected) => expect(upstreamBadge(status({ upstream }))).toEqual(expected));

  it("lists local branches by short name with the current one marked", () => {
    const ref = (shortName: string, type: Reference["type"] = "local-branch"): Reference =>
      ({ name: `refs/heads/${shortName}`, shortName, type, oid: "0".repeat(40) });
    const items = branchItems([ref("topic"), ref("origin/main", "remote-branch"), ref("main"), ref("Zeta")], status());
    expect(items).toEqual([{ name: "Zeta", current: false }, { name: "main", current: true }, { name: "topic", current: false }]);
    expect(branchName(status({ head: { kind: "detached", oid: "abc" } }))).toBe("detached HEAD");
  });
});

describe("status bar", () => {
  const flight = (over = {}) => ({ repositoryId: "a", recording: true, watching: true, eventCount: 4, ...over });
  it.each([
    ["paused", false, flight(), "paused", "Monitoring paused", "Resume monitoring"],
    ["watching", true, flight(), "enabled", "Monitoring enabled", "Pause monitoring"],
    ["starting", true, flight({ watching: false, watcherStarting: true }), "starting", "Monitoring starting…",
      "The watcher is registering its native watches; changes are recorded once it is live"],
    ["failed with reason", true, flight({ watching: false, watcherError: "inotify limit" }), "failed", "Monitoring failed",
      "Monitoring is enabled but its watcher is not running: inotify limit"],
    ["failed without reason", true, flight({ watching: false }), "failed", "Monitoring failed",
      "Monitoring is enabled but its watcher is not running"],
    ["never read", true, undefined, "starting", "Monitoring starting…",
      "The watcher is registering its native watches; changes are recorded once it is live"],
    ["read failed", true, flight(), "failed", "Monitoring failed",
      "Monitoring is enabled but its watcher is not running: The core did not answer.", "The core did not answer."],
  ])("monitoring %s", (_name, enabled, state, expected, label, tooltip, failure?: string) => {
    const readError = failure ?? null;
    const got = monitoringState(enabled, state, readError);
    expect([got, monitoringTexts(got, state, translate, readError)]).toEqual([expected, { label, tooltip }]);
  });

  it.each([
    ["recording", flight(), "REC", "Flight Recorder is recording: 4 events recorded"],
    ["off", flight({ recording: false }), "REC OFF", "Flight Recorder is not recording this repository"],
    ["unknown", undefined, "REC ?", "Flight Recorder state unknown"],
  ])("flight recorder %s", (_name, state, label, tooltip) =>
    expect(flightTexts(state, translate)).toMatchObject({ label, tooltip }));

  it("polls a starting watcher after 2 s and a failed one with a doubling wait up to a minute", () => {
    const failed = flight({ watching: false });
    const delays: (number | null)[] = [];
    let failures = 0;
    for (let i = 0; i < 5; i += 1) {
      const next = nextFlightPoll(true, failed, failures);
      delays.push(next.delayMs);
      failures = next.failures;
    }
    expect(delays).toEqual([8000, 16000, 32000, 60000, 60000]);
    expect(nextFlightPoll(true, flight({ watching: false, watcherStarting: true }), 3)).toEqual({ delayMs: 2000, failures: 3 });
    expect(nextFlightPoll(true, flight(), 3)).toEqual({ delayMs: null, failures: 0 });
    expect(nextFlightPoll(false, failed, 3)).toEqual({ delayMs: null, failures: 0 });
    // A read that failed is tried again like a failed watcher, even over an older good answer.
    expect(nextFlightPoll(true, flight(), 1, true)).toEqual({ delayMs: 16000, failures: 2 });
    expect(nextFlightPoll(true, undefined, 0)).toEqual({ delayMs: null, failures: 0 });
  });
});

describe("title bar presses", () => {
  it("toggles maximise on a second press within 500 ms, and drags otherwise", () => {
    const pressAt = createDoublePress();
    expect([0, 400, 1000, 1501, 1900].map(pressAt)).toEqual(["drag", "toggle", "drag", "drag", "toggle"]);
  });
});
