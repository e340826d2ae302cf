import { describe, expect, it } from "vitest";
import { describeError, errorEnvelopeFields, errorText, isPermissionError, readErrorEnvelope } from "./errors";

describe("describeError", () => {
  it.each([
    ["prefix then an envelope", "failed: {\"code\":\"VNT-STORE-0001\",\"summary\":\"x\"}", "VNT-STORE-0001", "VNT-STORE-0001: x"],
    ["an opening brace never closed", "broken {\"code\": \"VNT-STORE-0001\"", "VNT-STORE-0001", "The operation could not be completed."],
    ["a code in free text", "git said VNT-GIT-0042 when pushing", "VNT-GIT-0042", "git said VNT-GIT-0042 when pushing"],
    ["a span that is not JSON", "oops {not json}", undefined, "The operation could not be completed."],
    ["braces inside strings skipped", "x {\"code\":\"VNT-A-0001\",\"summary\":\"a } b \\\" {\"} tail", "VNT-A-0001", "VNT-A-0001: a } b \" {"],
    ["an object without envelope fields", "{\"other\":1}", undefined, "The operation could not be completed."],
    ["plain text", "  disk full  ", undefined, "disk full"],
    ["nothing at all", "", undefined, "The operation could not be completed."],
  ])("%s", (_, error, code, display) => {
    expect(describeError(error)).toEqual({ code, display });
  });

  it("joins the parts, the what-happened text once when it repeats the summary", () => {
    expect(describeError({ code: "VNT-X-0001", summary: "S", whatHappened: "S", whatRemainsSafe: " Safe. ", recommendedAction: "Do." }))
      .toEqual({ code: "VNT-X-0001", display: "VNT-X-0001: S. Safe. Do." });
    expect(errorText({ summary: "", whatHappened: "W" }, "fallback")).toBe("W");
  });

  it("accepts snake_case keys, camelCase winning", () => {
    expect(errorText({ summary: "S", what_happened: "snake", what_remains_safe: "safe", recommended_action: "act" }))
      .toBe("S. snake. safe. act");
    expect(errorText({ summary: "S", whatHappened: "camel", what_happened: "snake" })).toBe("S. camel");
  });

  it("ends a bare clause before the next sentence, and never twice", () => {
    expect(errorText({ code: "VNT-OPERATION-0002", summary: "The request was invalid.",
      whatHappened: "mode must be merge, rebase or ff-only", whatRemainsSafe: "Nothing was executed.", recommendedAction: "Correct the input and retry." }))
      .toBe("VNT-OPERATION-0002: The request was invalid. mode must be merge, rebase or ff-only. Nothing was executed. Correct the input and retry.");
    expect(errorText({ summary: "Unavailable…", whatHappened: "Gone!" })).toBe("Unavailable… Gone!");
  });

  it("shows a refused argument in its four parts, with the command and the argument named", () => {
    const refused = {
      code: "VNT-OPERATION-0002", summary: "The request was invalid.",
      whatHappened: "invalid args `repoId` for command `repository_status`: command repository_status missing required key repoId",
      whatRemainsSafe: "Nothing was executed.", recommendedAction: "Correct the input and retry.",
    };
    expect(describeError(refused)).toEqual({
      code: "VNT-OPERATION-0002",
      display: "VNT-OPERATION-0002: The request was invalid. invalid args `repoId` for command `repository_status`: "
        + "command repository_status missing required key repoId. Nothing was executed. Correct the input and retry.",
    });
    expect(errorEnvelopeFields(refused).whatHappened).toBe(refused.whatHappened);
  });

  it("reads the envelope of an error object's message", () => {
    const error = new Error('Command failed: {"code":"VNT-REPO-DISCOVERY-0002","summary":"Already added","details":{"id":"r1"}}');
    expect(readErrorEnvelope(error)?.details).toEqual({ id: "r1" });
  });
});

describe("errorEnvelopeFields", () => {
  it("lays out the envelope, or only a summary without one", () => {
    expect(errorEnvelopeFields({ code: "VNT-X-0001", whatHappened: "W" }, "F")).toEqual({
      code: "VNT-X-0001", summary: "F", whatHappened: "W", whatRemainsSafe: undefined, recommendedAction: undefined });
    expect(errorEnvelopeFields("plain failure")).toEqual({ summary: "plain failure" });
    expect(errorEnvelopeFields("{", "F")).toEqual({ summary: "F" });
  });
});

describe("isPermissionError", () => {
  it.each([
    [{ code: "VNT-REPO-DISCOVERY-0006", display: "x" }, true],
    [{ code: "VNT-GIT-RUNTIME-0003", display: "VNT-GIT-RUNTIME-0003: A Git command failed." }, false],
    [{ display: "open: Operation not permitted" }, true],
    [{ display: "PERMISSION DENIED" }, true],
    [{ display: "Access denied by policy" }, true],
    [{ display: "access may have been denied" }, true],
    [{ display: "The credential store has refused" }, true],
    [{ display: "refused by the credential store" }, false],
    [{ display: "macOS Keychain locked" }, true],
    [{ display: "network unreachable" }, false],
    ["permission denied (publickey)", true],
  ])("%j → %s", (described, expected) => {
    expect(isPermissionError(described)).toBe(expected);
  });
});
