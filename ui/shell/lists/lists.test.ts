import { describe, expect, it, vi } from "vitest";
import { createFileLocationHelper, type FileClient } from "./fileLocation";
import { firstVisibleIndex, listKey, pageStep, rowAttributes } from "./listKeys";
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

  it("marks rows by role and finds the first visible one", () => {
    expect(rowAttributes(4, 10, "row")).toEqual({ "data-virtual-index": 4, "aria-rowindex": 5 });
    expect(rowAttributes(4, 10, "listitem")).toEqual({ "data-virtual-index": 4, "aria-setsize": 10, "aria-posinset": 5 });
    expect(firstVisibleIndex([{ index: 0, end: 25 }, { index: 1, end: 50 }], 25)).toBe(1);
    expect(firstVisibleIndex([], 0)).toBeNull();
  });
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
