import { describe, expect, it } from "vitest";

import { withBytePaths } from "./bytePaths";

describe("withBytePaths", () => {
  it.each([
    {
      name: "a name that is not UTF-8 sends its byte form back, its lossy text kept for display",
      record: { id: "x-\\xFF.txt", path: "x-\uFFFD.txt", rawPath: "x-\\xFF.txt" },
      path: "x-\\xFF.txt",
      displayPath: "x-\uFFFD.txt",
    },
    {
      name: "a name that holds U+FFFD itself is its own byte form",
      record: { id: "x-\uFFFD.txt", path: "x-\uFFFD.txt" },
      path: "x-\uFFFD.txt",
      displayPath: undefined,
    },
  ])("$name", ({ record, path, displayPath }) => {
    const status = withBytePaths({ staged: [], unstaged: [{ ...record }] });
    expect(status.unstaged[0]?.path).toBe(path);
    expect((status.unstaged[0] as { displayPath?: string }).displayPath).toBe(displayPath);
  });

  it("reads the byte forms of path lists, and keeps a null byte form from taking the text's place", () => {
    const status = withBytePaths({ inProgress: { conflictedPaths: ["x-\uFFFD.txt", "b"], rawConflictedPaths: ["x-\\xFF.txt", "b"] },
      worktrees: [{ id: "/w/t-\\xFF", path: "/w/t-\uFFFD", rawPath: "/w/t-\\xFF" }] });
    expect(status.inProgress.conflictedPaths).toEqual(["x-\\xFF.txt", "b"]);
    expect(status.worktrees[0]).toMatchObject({ path: "/w/t-\\xFF", displayPath: "/w/t-\uFFFD" });
    const answer = withBytePaths({ path: "a", remainingConflicts: ["c"], rawPath: null });
    expect(answer).toEqual({ path: "a", remainingConflicts: ["c"], rawPath: null });
  });

  it("reads nested records and old paths, and leaves other answers as they are", () => {
    const detail = withBytePaths({ changedFiles: [{ path: "n\uFFFD", oldPath: "o\uFFFD", rawPath: "n\\xFE", rawOldPath: "o\\xFE" }] });
    expect(detail.changedFiles[0]).toMatchObject({ path: "n\\xFE", oldPath: "o\\xFE", displayPath: "n\uFFFD" });
    expect(withBytePaths(null)).toBeNull();
    expect(withBytePaths({ hunks: [{ id: "h0" }] })).toEqual({ hunks: [{ id: "h0" }] });
  });
});
