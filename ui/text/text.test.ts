import { describe, expect, it } from "vitest";
import {
  catalogueFor, createTranslator, formatBytes, formatDate, formatDateTime, formatDuration, formatRelativeTime,
  translate, translateList, type Catalogue,
} from "./index";

describe("translate", () => {
  const fixture: Catalogue = {
    home: { changes: "{count} changes", greeting: "Hello", pair: "{name} on {branch}" },
    health: { "recovery-required": "Recovery required" },
    onboarding: { steps: ["One", "Two"] },
  };
  const { translate: t, translateList: list } = createTranslator(fixture);

  it.each([
    ["a text", "home.greeting", undefined, "Hello"],
    ["a hyphenated segment", "health.recovery-required", undefined, "Recovery required"],
    ["a placeholder", "home.changes", { count: 3 }, "3 changes"],
    ["values a text does not name", "home.greeting", { count: 3 }, "Hello"],
    ["a missing key shows itself", "home.nothing", undefined, "home.nothing"],
    ["a group shows its key", "home", undefined, "home"],
    ["a list shows its key", "onboarding.steps", undefined, "onboarding.steps"],
    ["a path through a text", "home.greeting.deeper", undefined, "home.greeting.deeper"],
    ["an inherited name is not a key", "home.constructor", undefined, "home.constructor"],
    ["the fallback key is filled too", "missing.{count}", { count: 2 }, "missing.2"],
    ["an unknown placeholder stays", "home.pair", { name: "alpha" }, "alpha on {branch}"],
    // A value is inserted as it is: a branch named like a placeholder gets nothing spliced in.
    ["a value naming a later placeholder", "home.pair", { name: "{branch}", branch: "main" }, "{branch} on main"],
    ["a value naming an earlier placeholder", "home.pair", { name: "alpha", branch: "{name}" }, "alpha on {name}"],
  ])("%s", (_name, key, values, expected) => {
    expect(t(key, values)).toBe(expected);
  });

  it.each([
    ["a list", "onboarding.steps", ["One", "Two"]],
    ["a text", "home.greeting", []],
    ["a group", "home", []],
    ["a missing key", "none.here", []],
  ])("translateList of %s", (_name, key, expected) => {
    expect(list(key)).toEqual(expected);
  });

  it("the shipped catalogue holds its telling texts in this platform's words", () => {
    expect(translate("health.recovery-required")).toBe("Recovery required");
    expect(translate("home.changes", { count: 3 })).toBe("3 changes");
    expect(translate("gitRuntimeGate.restartRequired")).toMatch(/^The Git on this computer has changed\./);
    expect(translate("contextMenu.revealInFileManager")).toBe("Reveal in file manager");
    expect(translateList("home.greeting")).toEqual([]);
  });

  it("no shipped text names another platform's places", () => {
    const texts: string[] = [];
    const walk = (value: unknown, key: string) => {
      if (typeof value === "string") {
        if (!/revealIn(Finder|Explorer)$/.test(key)) texts.push(`${key}: ${value}`);
      } else if (value && typeof value === "object") {
        for (const [name, child] of Object.entries(value)) walk(child, key ? `${key}.${name}` : name);
      }
    };
    walk(catalogueFor(), "");
    expect(texts.filter((text) => /\bMac\b|macOS|Keychain|Finder|Explorer|Homebrew/.test(text))).toEqual([]);
  });
});

describe("formatRelativeTime", () => {
  const now = Date.parse("2026-03-04T15:07:00Z");
  const ago = (seconds: number) => new Date(now - seconds * 1000).toISOString();
  it.each([
    [0, "just now"],
    [59, "just now"],
    [60, "1m ago"],
    [3599, "59m ago"],
    [3600, "1h ago"],
    [24 * 3600 - 1, "23h ago"],
    [24 * 3600, "yesterday"],
    [47 * 3600, "yesterday"],
    [48 * 3600, "2d ago"],
    [29 * 86400, "29d ago"],
    [30 * 86400, "Feb 2, 2026"],
    [-3600, "just now"],
  ])("%i seconds ago gives %s", (seconds, expected) => {
    expect(formatRelativeTime(ago(seconds), undefined, now)).toBe(expected);
  });

  it("uses the catalogue's texts when given its lookup", () => {
    expect(formatRelativeTime(ago(120), translate, now)).toBe("2m ago");
    const shout = (key: string, values?: Record<string, unknown>) => `${key}:${String(values?.count ?? "")}`;
    expect(formatRelativeTime(ago(7200), shout, now)).toBe("common.hoursAgo:2");
  });
});

describe("dates", () => {
  // The suite runs in UTC (vitest.config.ts).
  const in2025 = Date.parse("2025-06-01T00:00:00Z");
  it.each([
    ["2025-03-04T15:07:00Z", "Mar 4, 3:07 PM", "Mar 4, 2025"],
    ["2025-12-31T00:00:59Z", "Dec 31, 12:00 AM", "Dec 31, 2025"],
    // Another year than the current one is named: a session ending in 2099 is not "Feb 1".
    ["2099-02-01T00:00:00Z", "Feb 1, 2099, 12:00 AM", "Feb 1, 2099"],
    ["2024-12-31T23:59:00Z", "Dec 31, 2024, 11:59 PM", "Dec 31, 2024"],
  ])("%s", (time, dateTime, date) => {
    expect(formatDateTime(time, undefined, in2025)).toBe(dateTime);
    expect(formatDate(time)).toBe(date);
  });
});

describe("formatBytes", () => {
  it.each([
    [0, "0 B"],
    [1023, "1023 B"],
    [1024, "1.0 KB"],
    [1536, "1.5 KB"],
    [102_348, "99.9 KB"],
    [153_600, "150 KB"],
    [1_048_576, "1.0 MB"],
    [1_099_511_627_776, "1.0 TB"],
    [1_125_899_906_842_624, "1024 TB"],
  ])("%i", (count, expected) => {
    expect(formatBytes(count)).toBe(expected);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "0 ms"],
    [999, "999 ms"],
    [1000, "1s"],
    [1549, "1.5s"],
    [2000, "2s"],
    [59_940, "59.9s"],
    [59_960, "1m 0s"],
    [125_000, "2m 5s"],
    [3_661_000, "61m 1s"],
  ])("%i", (ms, expected) => {
    expect(formatDuration(ms)).toBe(expected);
  });
});
