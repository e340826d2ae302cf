import { describe, expect, it } from "vitest";
import { sameData } from "./context";

const file = (path: string, over: Record<string, unknown> = {}) => ({ path, kind: "modified", additions: 1, ...over });

describe("same data", () => {
  it.each([
    ["equal records in another key order", { a: 1, b: [file("x")] }, { b: [file("x")], a: 1 }, true],
    ["a missing field and an undefined one", { a: 1, b: undefined }, { a: 1 }, true],
    ["one changed field deep in a list", { files: [file("x"), file("y")] }, { files: [file("x"), file("y", { additions: 2 })] }, false],
    ["a field the other lacks", { a: 1 }, { a: 1, b: null }, false],
    ["lists of other lengths", { files: [file("x")] }, { files: [file("x"), file("x")] }, false],
    ["a list against a record with the same entries", { files: ["x"] }, { files: { 0: "x" } }, false],
    ["null against an empty record", { a: null }, { a: {} }, false],
    ["a number against its text", { a: 1 }, { a: "1" }, false],
    ["nothing stored", undefined, { a: 1 }, false],
  ])("%s", (_name, a, b, equal) => {
    expect(sameData(a, b)).toBe(equal);
    expect(sameData(b, a)).toBe(equal);
  });
});
