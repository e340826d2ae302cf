import { describe, expect, it } from "vitest";
import { renderFailureLines } from "./ErrorBoundary";
import { presetFor, themePreference } from "./theme";

describe("error boundary log lines", () => {
  it("names the error, then its stack and the component stack", () => {
    const error = new TypeError("x is undefined");
    error.stack = "TypeError: x is undefined\n    at Row";
    expect(renderFailureLines(error, "\n    at Row\n    at List")).toEqual([
      "[vantorel] the shell failed to render; the local Git engine is not implicated: TypeError: x is undefined",
      "TypeError: x is undefined\n    at Row", "components: \n    at Row\n    at List"]);
  });

  it("says what is missing, and logs a thrown value that is not an error", () => {
    const error = new Error("gone");
    error.stack = "";
    expect(renderFailureLines(error, null).slice(1)).toEqual(["(no stack)", "(no component stack)"]);
    expect(renderFailureLines("boom", undefined)[0]).toBe(
      "[vantorel] the shell failed to render; the local Git engine is not implicated: non-Error thrown: boom");
  });
});

describe("theme preference", () => {
  const storage = (entries: Record<string, string>) => ({ getItem: (k: string) => entries[k] ?? null, setItem() {}, removeItem() {} });
  it.each([
    ["the current key", { "vantorel.theme.v2": "slate" }, "slate"],
    ["system", { "vantorel.theme.v2": "system" }, "system"],
    ["an unknown current value and an older dark", { "vantorel.theme.v2": "neon", "vantorel.theme.v1": "dark" }, "graphite"],
    ["an older key naming a prototype member", { "vantorel.theme.v1": "toString" }, "system"],
    ["nothing", {}, "system"],
  ])("reads %s", (_name, entries, expected) => expect(themePreference(storage(entries))).toBe(expected));

  it("follows the system only for system", () => {
    expect([presetFor("system", true), presetFor("system", false), presetFor("slate", true)]).toEqual(["light", "graphite", "slate"]);
  });
});
