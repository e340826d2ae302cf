import { describe, expect, it } from "vitest";
import type { SettingEntryRecord, SettingsGroupRecord } from "../../bridge/records";
import { OLDER_THEME_KEY, presetFor, THEME_KEY, themePreference } from "../../kit/theme";
import { memoryStorage, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import { AI_FEATURES, consentRequest, hostedAvailability, providerChoice } from "./aiConsent";
import { descriptorFor, fallbackLabel } from "./descriptors";
import {
  changeSetting, footerLine, formRows, patchOf, resetSetting, rowIssue, searchGroupPages, searchSettings, validate, VALIDATION_TEXTS, valueWith,
  withImpliedEntries, type PendingChange, type PendingChanges,
} from "./form";
import { agentBadge, helperLine, identitiesText, noUsableSigningKey, signingTone, sshRows } from "./machineIdentity";
import { nextGroupIndex } from "./navigation";
import { createSettingsSession, DIFF_PREFERENCES_EVENT, forgetVersion, type SettingsClient } from "./session";
import { swatchesFor } from "./themeCards";
import { palette } from "../../theme/palette";

const entry = (key: string, value: string, changes: Partial<SettingEntryRecord> = {}): SettingEntryRecord =>
  ({ key, value, source: "default", lockedByPolicy: false, ...changes });
const group = (id: string, entries: SettingEntryRecord[]): SettingsGroupRecord => ({ id, titleKey: `settings.groups.${id}`, entries });

// As the back end answers with its defaults, plus a few stored rows.
const ROWS: SettingsGroupRecord[] = [
  group("appearance", [entry("reducedMotion", "false"), entry("highContrast", "false"), entry("uiScale", "100")]),
  group("diff-tools", [entry("viewMode", "side-by-side"), entry("whitespace", "ignore-all", { source: "global" }),
    entry("contextLines", "3"), entry("tabWidth", "12", { source: "global" }), entry("fontName", "Mono", { source: "global" })]),
  group("safety", [entry("flightRetentionEvents", "200")]),
  group("updates", [entry("autoCheck", "true"), entry("channel", "stable", { source: "organization-policy", lockedByPolicy: true })]),
];

describe("descriptors", () => {
  it.each([["autoCheck", "Auto Check"], ["viewMode", "View Mode"], ["x", "X"], ["flightRetentionEvents", "Flight Retention Events"]])(
    "labels %s as %s", (key, label) => expect(fallbackLabel(key)).toBe(label));

  it.each([["true", "switch"], ["false", "switch"], ["12", "number"], ["-1.5", "number"], ["", "text"], [" ", "text"], ["abc", "text"],
    ["Infinity", "text"]])("an unknown entry stored as %j gets a %s", (stored, kind) =>
    expect(descriptorFor("diff-tools", "someKey", stored).control.kind).toBe(kind));

  it("keeps the table's label keys and owners", () => {
    expect(descriptorFor("diff-tools", "viewMode", "unified")).toMatchObject({ label: "Default diff view", labelKey: "settings.diff.viewMode" });
    expect(formRows(ROWS, "appearance").map((r) => r.entry.key)).toEqual(["reducedMotion", "highContrast"]);
  });
});

describe("editing rules", () => {
  it("keeps a change, drops it when set back, and ignores missing and locked entries", () => {
    let pending: PendingChanges = {};
    pending = changeSetting(ROWS, pending, "appearance", "reducedMotion", "true");
    expect(pending).toEqual({ "appearance:reducedMotion": { kind: "set", value: "true" } });
    pending = changeSetting(ROWS, pending, "appearance", "reducedMotion", "false");
    expect(pending).toEqual({});
    expect(changeSetting(ROWS, {}, "appearance", "nothing", "1")).toEqual({});
    expect(changeSetting(ROWS, {}, "nowhere", "reducedMotion", "true")).toEqual({});
    expect(changeSetting(ROWS, {}, "updates", "channel", "beta")).toEqual({});
  });

  it.each([
    ["an unlocked entry stored globally", "diff-tools", "whitespace", true],
    ["an entry at its default", "diff-tools", "viewMode", false],
    ["an entry locked by policy", "updates", "channel", false],
    ["a missing entry", "diff-tools", "gone", false],
  ])("reset of %s: %s", (_name, g, key, applies) => {
    expect(Object.keys(resetSetting(ROWS, {}, g, key)).length > 0).toBe(applies);
  });
});

describe("validation", () => {
  const issueFor = (g: string, key: string, value: string, rows = ROWS) =>
    validate(rows, { [`${g}:${key}`]: { kind: "set", value } }).map(([, issue]) => issue);

  it.each([
    ["an entry that disappeared", "diff-tools", "gone", "x", [VALIDATION_TEXTS.gone]],
    ["a boolean set to yes", "appearance", "reducedMotion", "yes", ["Must be true or false."]],
    ["a boolean set to true", "appearance", "reducedMotion", "true", []],
    ["an emptied number", "diff-tools", "tabWidth", "", ["Enter a number."]],
    ["an emptied number (spaces)", "diff-tools", "tabWidth", "  ", ["Enter a number."]],
    ["a number that is not one", "diff-tools", "tabWidth", "12px", ["Must be a number."]],
    ["a number", "diff-tools", "tabWidth", "8", []],
    ["an emptied text", "diff-tools", "fontName", "", ["Cannot be empty. Use reset to restore the default."]],
  ])("%s", (_name, g, key, value, issues) => expect(issueFor(g, key, value)).toEqual(issues));

  it("names an entry locked since the change was made", () => {
    const locked = [group("diff-tools", [entry("tabWidth", "12", { lockedByPolicy: true, source: "organization-policy" })])];
    expect(issueFor("diff-tools", "tabWidth", "8", locked)).toEqual(["Locked by organization policy."]);
  });

  it("leaves resets out and lists the rest in key order", () => {
    const pending: PendingChanges = {
      "diff-tools:tabWidth": { kind: "set", value: "" },
      "appearance:reducedMotion": { kind: "set", value: "on" },
      "diff-tools:fontName": { kind: "reset" },
    };
    expect(validate(ROWS, pending).map(([id]) => id)).toEqual(["appearance:reducedMotion", "diff-tools:tabWidth"]);
  });

  // The only rows drawn taller than the fixed height are those with an error line.
  it.each<[string, PendingChange | undefined, string | null, string]>([
    ["no change: the stored value, no line", undefined, null, "12"],
    ["a valid change", { kind: "set", value: "8" }, null, "8"],
    ["an emptied number: its line", { kind: "set", value: "" }, "Enter a number.", ""],
    ["a reset: the stored value until saved, no line", { kind: "reset" }, null, "12"],
  ])("a row with %s", (_name, change, issue, shown) => {
    const stored = entry("tabWidth", "12", { source: "global" });
    expect([rowIssue(stored, change), valueWith(stored, change)]).toEqual([issue, shown]);
  });

  it("writes one patch in key order with null for a reset", () => {
    expect(patchOf({ "updates:autoCheck": { kind: "set", value: "false" }, "diff-tools:whitespace": { kind: "reset" },
      "appearance:highContrast": { kind: "set", value: "true" } })).toEqual([
      { groupId: "appearance", key: "highContrast", value: "true" },
      { groupId: "diff-tools", key: "whitespace", value: null },
      { groupId: "updates", key: "autoCheck", value: "false" },
    ]);
  });
});

describe("the footer's line", () => {
  it.each([
    ["a save error first", { saveError: "refused", issueCount: 2, pendingCount: 3, savedAt: 1 }, { kind: "error", text: "refused" }],
    ["then the issues", { saveError: null, issueCount: 1, pendingCount: 3, savedAt: 1 }, { kind: "issues" }],
    ["then the count", { saveError: null, issueCount: 0, pendingCount: 3, savedAt: 1 }, { kind: "pending", count: 3 }],
    ["then Saved after a save", { saveError: null, issueCount: 0, pendingCount: 0, savedAt: 1 }, { kind: "saved" }],
    ["else stored locally", { saveError: null, issueCount: 0, pendingCount: 0, savedAt: null }, { kind: "local" }],
  ])("%s", (_name, input, line) => expect(footerLine(input)).toEqual(line));
});

describe("search", () => {
  const found = (text: string, pending: PendingChanges = {}) =>
    searchSettings(ROWS, text, pending).map((g) => [g.group.id, g.rows.map((r) => r.entry.key)]);

  it.each([
    ["whitespace", [["diff-tools", ["whitespace"]]]],
    ["  WHITESPACE ", [["diff-tools", ["whitespace"]]]],
    ["Interface", []],
    ["ignore-all", [["diff-tools", ["whitespace"]]]],
    ["stable", [["updates", ["channel"]]]],
    ["retention", []],
    ["   ", []],
  ])("%j finds %j", (text, groups) => expect(found(text)).toEqual(groups));

  // The pages a search finds beside the form's entries: by their titles, descriptions and the
  // headings on them, so that a name a person sees on a page finds that page.
  it.each<[string, [string, string][]]>([
    ["theme", [["appearance", "Theme, interface scale, and accessibility preferences for this device."]]],
    ["SCALE", [["appearance", "Theme, interface scale, and accessibility preferences for this device."]]],
    ["ssh", [["credentials", "SSH & credentials"]]],
    ["signing", [["signing", "Signing"]]],
    ["color theme", [["appearance", "Color theme"]]],
    ["whitespace", []],
    ["  ", []],
  ])("the pages %j finds", (text, pages) => {
    expect(searchGroupPages(text, translate).map((p) => [p.id, p.matched])).toEqual(pages);
  });

  it("matches the value the form shows and lists the AI provider only here", () => {
    expect(found("unified", { "diff-tools:viewMode": { kind: "set", value: "unified" } })).toEqual([["diff-tools", ["viewMode"]]]);
    const rows = withImpliedEntries(ROWS);
    expect(searchSettings(rows, "ai provider").map((g) => g.rows.map((r) => r.entry.key))).toEqual([["provider"]]);
    expect(formRows(rows, "ai")).toEqual([]);
  });
});

describe("theme", () => {
  it.each([
    ["nothing stored", {}, "system"],
    ["dark in the older key", { [OLDER_THEME_KEY]: "dark" }, "graphite"],
    ["light in the older key", { [OLDER_THEME_KEY]: "light" }, "light"],
    ["the current key wins", { [THEME_KEY]: "slate", [OLDER_THEME_KEY]: "light" }, "slate"],
    ["an unknown current value falls back to the older key", { [THEME_KEY]: "sepia", [OLDER_THEME_KEY]: "dark" }, "graphite"],
  ])("%s gives %s", (_name, stored, preference) => expect(themePreference(memoryStorage(stored))).toBe(preference));

  it("resolves system by the light preference, for the card's swatches too", () => {
    expect([presetFor("system", true), presetFor("system", false), presetFor("slate", true)]).toEqual(["light", "graphite", "slate"]);
    expect(swatchesFor("system", true)).toEqual([palette.light.bg, palette.light.bgSubtle, palette.light.accent]);
    expect(swatchesFor("system", false)).toEqual(swatchesFor("graphite", true));
  });
});

describe("SSH & credentials and Signing", () => {
  const ssh = { socket: "present", availability: "available", identities: "unknown" as const, sshCommand: "configured-repository-blocked",
    sshVariant: "tortoiseplink", sshConfig: "custom-config-present", gitSshEnvironment: "filtered" };

  it("puts the SSH values in words, unknown ones as Unknown", () => {
    expect(sshRows(ssh, translate)).toEqual([["Identities", "Not checked"], ["SSH command", "Repository setting blocked for safety"],
      ["SSH variant", "TortoisePlink"], ["SSH configuration", "User SSH config detected"],
      ["SSH environment", "GIT_SSH/GIT_SSH_COMMAND filtered by Vantorel"]]);
    expect(sshRows({ ...ssh, sshCommand: "other", sshVariant: "", sshConfig: "default", gitSshEnvironment: "not-set" }, translate).map(([, v]) => v))
      .toEqual(["Not checked", "Unknown", "Unknown", "OpenSSH defaults", "No GIT_SSH override"]);
    expect([identitiesText(0, translate), identitiesText(3, translate)]).toEqual(["0", "3"]);
    expect(["available", "unavailable", "maybe"].map((a) => agentBadge(a))).toEqual([
      { tone: "success", key: "identity.sshAgentAvailable" }, { tone: "danger", key: "identity.sshAgentUnavailable" },
      { tone: "neutral", key: "identity.unknown" }]);
  });

  it.each([
    ["twice at global", { name: "store", scopes: ["global", "global"], occurrences: 2 }, "Configured at global, global · Configured 2 times"],
    ["once, locally", { name: "cache", scopes: ["local"], occurrences: 1 }, "Configured at repository"],
    ["at scopes it does not know", { name: "x", scopes: ["worktree", "odd"], occurrences: 3 }, "Configured at worktree, unknown · Configured 3 times"],
  ])("the helper line %s", (_name, helper, line) => expect(helperLine(helper, translate)).toBe(line));

  it("shows the no-usable-key card for one expired identity, whose badge warns", () => {
    const expired = { id: "k", label: "Configured signing key", kind: "ssh", keyIdShort: "ABCD", state: "expired", usedByProfileIds: [] };
    expect(noUsableSigningKey([expired])).toBe(true);
    expect(noUsableSigningKey([expired, { ...expired, id: "u", state: "usable" }])).toBe(false);
    expect(noUsableSigningKey([])).toBe(true);
    expect(["usable", "expired", "missing-key", "whatever"].map(signingTone)).toEqual(["success", "warning", "danger", "neutral"]);
  });
});

describe("AI", () => {
  it("sends the hosted provider, the long class and a preview for a feature without a record", () => {
    expect(consentRequest(AI_FEATURES[0], undefined, true)).toEqual({ feature: "explain-commit", provider: "vantorel-hosted",
      dataClass: "class2-code-derived", enabled: true, requiresPreview: true });
    expect(consentRequest(AI_FEATURES[0], { feature: "explain-commit", provider: "p", dataClass: "class-1", enabled: true, requiresPreview: false },
      false)).toEqual({ feature: "explain-commit", provider: "p", dataClass: "class1-repo-metadata", enabled: false, requiresPreview: false });
  });

  it("ignores a provider choice while the entry is locked, and reads anything but hosted as none", () => {
    const locked = withImpliedEntries([group("ai", [entry("provider", "none", { lockedByPolicy: true, source: "organization-policy" })])]);
    expect(changeSetting(locked, {}, "ai", "provider", "hosted")).toEqual({});
    expect(changeSetting(withImpliedEntries([]), {}, "ai", "provider", "hosted")).toEqual({ "ai:provider": { kind: "set", value: "hosted" } });
    expect([providerChoice("hosted"), providerChoice("none"), providerChoice(undefined), providerChoice("other")])
      .toEqual(["hosted", "none", "none", "none"]);
  });

  it.each([
    ["not signed in", [{ kind: "vantorel-hosted", configured: true }], false, { kind: "signInRequired" }],
    ["signed in, configured", [{ kind: "vantorel-hosted", configured: true }], true, { kind: "available" }],
    ["signed in, not configured", [{ kind: "vantorel-hosted", configured: false }], true, { kind: "unavailable", tone: "warning" }],
    ["signed in, no entry", [], true, { kind: "unavailable", tone: "neutral" }],
  ])("the hosted provider %s", (_name, providers, signedIn, availability) =>
    expect(hostedAvailability(providers, signedIn)).toEqual(availability));
});

it.each([["ArrowDown", 8, 0], ["ArrowUp", 0, 8], ["ArrowDown", 2, 3], ["Home", 5, 0], ["End", 1, 8], ["Enter", 1, null]])(
  "the navigation key %s from %i goes to %s", (key, from, to) => expect(nextGroupIndex(key, from, 9)).toBe(to));

describe("a settings session", () => {
  const page = () => {
    const events: string[] = [];
    const applied: SettingsGroupRecord[][] = [];
    return { events, applied, page: { dispatchEvent: (e: Event) => { events.push(e.type); }, applyAppearance: (rows: readonly SettingsGroupRecord[]) => { applied.push([...rows]); } } };
  };

  async function opened() {
    forgetVersion();
    const scripted = scriptedClient<SettingsClient>();
    const shown = page();
    const session = createSettingsSession(scripted.client, shown.page);
    const opening = session.open();
    return { ...scripted, ...shown, session, opening };
  }
  const answerReads = async (pending: (name: keyof SettingsClient) => { answer(v: unknown): Promise<void>; fail(e: unknown): Promise<void> }[], rows = ROWS) => {
    await pending("getSettings")[0].answer(rows);
    await pending("getIdentitySnapshot")[0].fail(new Error("keyring locked"));
    await pending("getGitAuthenticationDiagnostics")[0].answer({ ssh: {}, https: { helpers: [] } });
    await pending("listAiProviders")[0].answer([]);
  };

  it("stores every read on its own, asks for diagnostics without a repository, and reads the version once", async () => {
    const { pending, session, opening, calls } = await opened();
    expect(pending("getGitAuthenticationDiagnostics")[0].args).toEqual([null]);
    await answerReads(pending);
    await opening;
    const state = session.store.getState();
    expect([state.rows.state, state.identity.state, state.diagnostics.state, state.providers.state]).toEqual(["ready", "failed", "ready", "ready"]);
    await pending("getAppVersion")[0].answer("0.1.18");
    expect(session.store.getState().version).toBe("0.1.18");
    const again = createSettingsSession(scriptedClient<SettingsClient>().client, page().page);
    void again.open();
    await Promise.resolve();
    expect(calls.filter((c) => c.name === "getAppVersion")).toHaveLength(1);
  });

  it("saves every pending change in one patch, reads again, applies and announces, and clears the changes", async () => {
    const { pending, session, opening, events, applied } = await opened();
    await answerReads(pending);
    await opening;
    session.change("diff-tools", "viewMode", "unified");
    session.reset("diff-tools", "whitespace");
    const saving = session.save();
    expect(session.store.getState().saving).toBe(true);
    expect(pending("writeSettings")[0].args).toEqual([[{ groupId: "diff-tools", key: "viewMode", value: "unified" },
      { groupId: "diff-tools", key: "whitespace", value: null }]]);
    await pending("writeSettings")[0].answer(null);
    await pending("getSettings")[1].answer(ROWS);
    await saving;
    const state = session.store.getState();
    expect([state.pending, state.saving, state.savedAt !== null]).toEqual([{}, false, true]);
    expect(events).toEqual([DIFF_PREFERENCES_EVENT]);
    expect(applied).toHaveLength(1);
  });

  it("keeps every pending change when the save is refused and shows the back end's words", async () => {
    const { pending, session, opening, events } = await opened();
    await answerReads(pending);
    await opening;
    session.change("appearance", "reducedMotion", "true");
    const saving = session.save();
    await pending("writeSettings")[0].fail({ code: "VNT-POLICY-0001", summary: "This setting is locked by your organization." });
    await saving;
    const state = session.store.getState();
    expect(state.pending).toEqual({ "appearance:reducedMotion": { kind: "set", value: "true" } });
    expect(state.saveError).toContain("This setting is locked by your organization.");
    expect(events).toEqual([]);
  });

  it("does not save while a value has an issue", async () => {
    const { pending, session, opening } = await opened();
    await answerReads(pending);
    await opening;
    session.change("diff-tools", "tabWidth", "");
    await session.save();
    expect(pending("writeSettings")).toHaveLength(0);
  });

  it("sets a consent and reads the consents again; a refused one says so", async () => {
    const { pending, session } = await opened();
    await pending("listAiFeatureConsents")[0].answer([]);
    const setting = session.setConsent(AI_FEATURES[0], true);
    expect(session.store.getState().consentWriting).toBe("explain-commit");
    await pending("setAiFeatureConsent")[0].answer(null);
    await pending("listAiFeatureConsents")[1].answer([{ feature: "explain-commit", enabled: true, dataClass: "class-2" }]);
    await setting;
    expect(session.store.getState()).toMatchObject({ consentWriting: null, consents: { state: "ready" } });
    const refused = session.setConsent(AI_FEATURES[0], false);
    await pending("setAiFeatureConsent")[1].fail(new Error("store is read-only"));
    await refused;
    expect(session.store.getState()).toMatchObject({ consentWriting: null, consentError: "store is read-only" });
  });
});
