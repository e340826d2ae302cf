import { describe, expect, it, vi } from "vitest";
import { createFileLocationHelper, type FileClient } from "./fileLocation";
import { listKey, pageStep, rowAttributes, rowWindow, scrollTopFor } from "./listKeys";
import { allFolders, pathTreeKey, pathTreeRows, readCollapsed, readPathView } from "./pathTree";

const files = (...paths: string[]) => paths.map((path) => ({ path }));
const shape = (rows: ReturnType<typeof pathTreeRows>) =>
  rows.map((r) => (r.kind === "folder" ? `${"  ".repeat(r.depth)}${r.name}/ ${r.fileCount}${r.expanded ? "" : " +"}` : `${"  ".repeat(r.depth)}${r.name}`));
const storage = (entries: Record<string, string>) => ({ getItem: (k: string) => entries[k] ?? null, setItem() {}, removeItem() {} });

describe("path tree", () => {
  it.each([
    ["everything expanded", [], ["a/ 2", "  b/ 1", "    c.txt", "  d.txt", "z.txt"]],
    ["a/b collapsed", ["a/b"], ["a/ 2", "  b/ 1 +", "  d.txt", "z.txt"]],
    ["a collapsed", ["a"], ["a/ 2 +", "z.txt"]],
    ["a and a/b collapsed", ["a", "a/b"], ["a/ 2 +", "z.txt"]],
  ])("%s", (_name, collapsed, expected) =>
    expect(shape(pathTreeRows(files("z.txt", "a/d.txt", "a/b/c.txt"), new Set(collapsed)))).toEqual(expected));

  it("lists every folder once", () => expect(allFolders(files("a/b/c", "a/d", "e"))).toEqual(["a", "a/b"]));

  it.each([
    ["missing", {}, []], ["not JSON", { k: "[" }, []], ["not a list", { k: '{"a":1}' }, []],
    ["a mixed list", { k: '["a", 3, "b/c", null]' }, ["a", "b/c"]],
  ])("reads a %s collapsed set", (_name, entries, expected) => expect([...readCollapsed(storage(entries), "k")]).toEqual(expected));

  it("keys by scope and the encoded id, and reads only tree as the tree view", () => {
    expect(pathTreeKey("work", "repo/1 x")).toBe("vantorel.pathTree.work.repo%2F1%20x");
    expect(["tree", "path", "TREE"].map((v) => readPathView(storage({ k: v }), "k"))).toEqual(["tree", "path", "path"]);
  });
});

describe("virtual list keys", () => {
  it("pages by the visible rows less one", () => {
    expect([pageStep(250, 25), pageStep(20, 25), pageStep(250, 0)]).toEqual([9, 1, 1]);
  });

  it.each([
    ["down", "ArrowDown", 3, { kind: "move", to: 4 }], ["down at the end", "ArrowDown", 9, { kind: "move", to: 9 }],
    ["up at the top", "ArrowUp", 0, { kind: "move", to: 0 }], ["page down", "PageDown", 0, { kind: "move", to: 9 }],
    ["page up", "PageUp", 5, { kind: "move", to: 0 }], ["home", "Home", 5, { kind: "move", to: 0 }],
    ["end", "End", 2, { kind: "move", to: 9 }], ["enter", "Enter", 2, { kind: "activate" }],
    ["space", " ", 2, { kind: "activate" }], ["other", "x", 2, null],
  ])("%s", (_name, key, current, expected) => expect(listKey(key, current, 10, 9, false)).toEqual(expected));

  it("does nothing in an empty list, and leaves Enter to a row's own button", () => {
    expect([listKey("End", 0, 0, 9, false), listKey("Enter", 1, 5, 9, true), listKey(" ", 1, 5, 9, true)]).toEqual([null, null, null]);
  });

  it("marks rows by role", () => {
    expect(rowAttributes(4, 10, "row")).toEqual({ "data-virtual-index": 4, "aria-rowindex": 5 });
    expect(rowAttributes(4, 10, "listitem")).toEqual({ "data-virtual-index": 4, "aria-setsize": 10, "aria-posinset": 5 });
  });

  // 100 rows of 25 pixels, 100 pixels shown, 2 rows of overscan.
  it.each<[string, number, number, number, [number | null, number, number]]>([
    ["at the top", 0, 0, 100, [0, 0, 5]],
    ["a row's bottom at the offset counts it gone", 0, 25, 100, [1, 0, 6]],
    ["part of a row shown", 0, 30, 100, [1, 0, 7]],
    ["in the middle", 0, 1000, 100, [40, 38, 45]],
    ["at the end", 0, 2400, 100, [96, 94, 99]],
    ["beyond the end, as while the list shrinks", 0, 9000, 100, [99, 97, 99]],
    ["a header above the rows, shown", 40, 30, 100, [0, 0, 5]],
    ["a header above the rows, scrolled past", 40, 90, 100, [2, 0, 7]],
    ["no height known yet", 0, 0, 0, [0, 0, 2]],
  ])("draws rows %s", (_name, padding, scrollTop, viewHeight, [first, start, end]) =>
    expect(rowWindow(100, 25, padding, scrollTop, viewHeight, 2)).toEqual({ first, start, end }));

  it("draws nothing of an empty list", () => expect(rowWindow(0, 25, 0, 0, 100, 2)).toEqual({ first: null, start: 0, end: -1 }));

  // Row 10 of 100 rows of 25 pixels (250 to 275), 100 pixels shown.
  it.each<[string, number, "auto" | "center", number, number]>([
    ["already shown: no move", 200, "auto", 10, 200],
    ["above: its top at the top", 300, "auto", 10, 250],
    ["below: its bottom at the bottom", 0, "auto", 10, 175],
    ["centred", 0, "center", 10, 212.5],
    ["the first row centred stays at the top", 500, "center", 0, 0],
    ["the last row centred stops at the end", 0, "center", 99, 2400],
  ])("scrolls to a row %s", (_name, scrollTop, align, index, expected) =>
    expect(scrollTopFor(index, 100, 25, 0, scrollTop, 100, align)).toBe(expected));
});

describe("file location helper", () => {
  const client = (read: FileClient["getRepositoryFileLocation"]): FileClient => ({
    getRepositoryFileLocation: read, openRepositoryFile: vi.fn(() => Promise.reject(new Error("no"))),
    openRepositoryFileInEditor: vi.fn(() => Promise.resolve()), revealRepositoryFile: vi.fn(() => Promise.resolve()) });

  it("reads a pair once, copies nothing absolute before it arrives, and names the file by its path meanwhile", async () => {
    let resolve: (v: { name: string; absolutePath: string }) => void = () => {};
    const read = vi.fn(() => new Promise<{ name: string; absolutePath: string }>((r) => { resolve = r; }));
    const copied: string[] = [];
    const helper = createFileLocationHelper(client(read), () => {}, (t) => copied.push(t));
    helper.select("r", "src/a.ts");
    const pending = helper.prepare();
    void helper.prepare();
    helper.copyAbsolutePath();
    helper.copyName();
    resolve({ name: "a.ts", absolutePath: "/w/src/a.ts" });
    await pending;
    helper.copyAbsolutePath();
    helper.copyRelativePath();
    expect([read.mock.calls.length, copied]).toEqual([1, ["a.ts", "/w/src/a.ts", "src/a.ts"]]);
  });

  it("reads again after a failure, and ignores failures of the openers", async () => {
    const read = vi.fn().mockRejectedValueOnce(new Error("gone")).mockResolvedValueOnce({ name: "b", absolutePath: "/b" });
    const helper = createFileLocationHelper(client(read), () => {});
    helper.select("r", "b");
    await helper.prepare();
    await helper.prepare();
    await expect(helper.openFile()).resolves.toBeUndefined();
    expect([read.mock.calls.length, helper.location()]).toEqual([2, { name: "b", absolutePath: "/b" }]);
  });
});
