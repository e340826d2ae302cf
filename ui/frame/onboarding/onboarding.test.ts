import { describe, expect, it } from "vitest";
import type { EnvironmentReport } from "../../bridge/records";
import { capabilityTiles, checkOutcome, editorBadges, gateShown, problemTextKey, runtimeSignature } from "./gateModel";

const none: EnvironmentReport = { gitRuntimes: [], selectedGitRuntime: null, gitRuntimeProblem: { kind: "no-git-found" } };
const texts = { running: "Running", notFound: "Not found", undetermined: "Not checked", available: "Available",
  checkFailed: (reason: string) => `Could not be checked: ${reason}` };

describe("git runtime gate", () => {
  it("signs the runtimes in a fixed order", () => {
    expect(runtimeSignature({ gitRuntimes: [{ path: "/b", version: "2", managed: false, recommended: false },
      { path: "/a", version: "1", managed: true, recommended: true }] })).toBe("/a@1|/b@2");
  });
  it.each<[string, EnvironmentReport, string, string]>([
    ["a selected runtime lifts the gate", { ...none, selectedGitRuntime: { version: "2.39" } }, "", "none"],
    ["nothing changed", none, "", "still-missing"],
    ["a Git appeared after start", { ...none, gitRuntimes: [{ path: "/usr/bin/git", version: "2.45", managed: false, recommended: true }] }, "", "restart-required"],
  ])("%s", (_name, report, first, outcome) => expect(checkOutcome(report, first)).toBe(outcome));
  it("shows only for a read report without a runtime", () => {
    expect([gateShown(null), gateShown(none), gateShown({ selectedGitRuntime: { version: "2" } })]).toEqual([false, true, false]);
  });
  it("words an unknown problem kind with the fallback", () => {
    expect(problemTextKey("system-git-too-old")).toBe("intake.gate.problem.system-git-too-old");
    expect(problemTextKey("brand-new")).toBe("intake.gate.problem.unknown");
  });
});

describe("tour capabilities", () => {
  it("leaves helpers and LFS undetermined without a selected runtime", () => {
    expect(capabilityTiles({ ...none, sshAgentRunning: true, lfsAvailable: true, signingTools: ["gpg", "ssh"] }, texts).map((t) => [t.state, t.text]))
      .toEqual([["available", "Running"], ["undetermined", "Not checked"], ["undetermined", "Not checked"], ["available", "gpg, ssh"]]);
  });
  it("reads helpers and LFS with a runtime", () => {
    expect(capabilityTiles({ selectedGitRuntime: { version: "2" }, credentialHelpers: ["store"], lfsAvailable: false }, texts).map((t) => t.state))
      .toEqual(["absent", "available", "absent", "absent"]);
  });
  it("says why Git could not be asked, never \"not found\"", () => {
    const tiles = capabilityTiles({ selectedGitRuntime: { version: "2" }, credentialHelpers: [], credentialHelpersError: "git config timed out",
      lfsAvailable: false, lfsError: "git lfs version was cut off" }, texts);
    expect(tiles.slice(1, 3).map((t) => [t.state, t.text])).toEqual([
      ["failed", "Could not be checked: git config timed out"], ["failed", "Could not be checked: git lfs version was cut off"]]);
  });
});

describe("tour editors", () => {
  it.each<[string, EnvironmentReport["editors"], [string, string][]]>([
    ["a found editor by its name alone", [{ id: "code", name: "Visual Studio Code", available: true }], [["Visual Studio Code", "success"]]],
    ["one not found says so", [{ id: "zed", name: "Zed", available: false }], [["Zed · Not found", "neutral"]]],
    ["both kinds, in the report's order", [{ id: "zed", name: "Zed", available: false }, { id: "cursor", name: "Cursor", available: true }],
      [["Zed · Not found", "neutral"], ["Cursor", "success"]]],
    ["no editor list: no badges", undefined, []],
  ])("%s", (_name, editors, badges) => {
    expect(editorBadges({ ...none, editors }, "Not found").map((b) => [b.text, b.tone])).toEqual(badges);
  });
});
