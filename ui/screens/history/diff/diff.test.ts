import { describe, expect, it } from "vitest";
import type { DiffHunk, DiffLine, FileDiff } from "../../../bridge/records";
import {
  changedLineKeysInRange, changeMarkers, hunksForLayout, isHighlighted, isLongLine, partnerMap, rowWidthChars, showsFullContextNotice, splitRows,
  unifiedRows, visibleChangeSet, type SplitRow,
} from "./diffRows";
import { createDiffPreferences, DIFF_PREFERENCES_CHANGED, preferencesFromSettings } from "./diffPreferences";
import { clearHighlightCache, grammarName, HIGHLIGHT_CACHE_SIZE, highlightCacheSize, highlightCode } from "./highlight";
import { rowAtPointer, stripKey, viewportBox } from "./overview";
import { wordDiff } from "./wordDiff";
import { translate } from "../../../text";

const ctx = (content: string, o: number, n: number): DiffLine => ({ kind: "context", content, oldLineNo: o, newLineNo: n });
const del = (content: string, o: number): DiffLine => ({ kind: "del", content, oldLineNo: o });
const add = (content: string, n: number): DiffLine => ({ kind: "add", content, newLineNo: n });
const meta = (content = " No newline at end of file"): DiffLine => ({ kind: "meta", content });
const hunk = (id: string, lines: DiffLine[]): DiffHunk => ({ id, header: `@@ ${id} @@`, lines });
const fileDiff = (over: Partial<FileDiff> = {}): FileDiff =>
  ({ path: "a.ts", hunks: [], stateToken: "t", isBinary: false, isImage: false, ...over });

const sides = (rows: ReturnType<typeof splitRows>) => rows.filter((r): r is SplitRow => r.kind === "split")
  .map((r) => [r.left?.content ?? null, r.right?.content ?? null]);

describe("side-by-side pairing", () => {
  it.each([
    { name: "3 deletions then 1 addition", lines: [del("d1", 1), del("d2", 2), del("d3", 3), add("a1", 1)],
      want: [["d1", "a1"], ["d2", null], ["d3", null]] },
    { name: "additions without deletions leave the left empty", lines: [ctx("c", 1, 1), add("a1", 2), add("a2", 3)],
      want: [["c", "c"], [null, "a1"], [null, "a2"]] },
    { name: "a meta line stands alone on both sides", lines: [del("d", 1), add("a", 1), meta()],
      want: [["d", "a"], [" No newline at end of file", " No newline at end of file"]] },
    { name: "two blocks pair separately", lines: [del("x", 1), ctx("c", 2, 1), del("y", 3), add("z", 2)],
      want: [["x", null], ["c", "c"], ["y", "z"]] },
  ])("$name", ({ lines, want }) => {
    const rows = splitRows([hunk("h", lines)]);
    expect(rows[0]).toMatchObject({ kind: "header", key: "h:h" });
    expect(sides(rows)).toEqual(want);
  });

  it("names rows and lines by their positions in the hunk", () => {
    const rows = splitRows([hunk("h", [ctx("c", 1, 1), del("d1", 2), del("d2", 3), add("a", 2)])]);
    expect(rows.map((r) => r.key)).toEqual(["h:h", "s:h:0", "s:h:1:3", "s:h:2:_"]);
    expect(rows.slice(1).map((r) => r.kind === "split" && [r.leftKey, r.rightKey])).toEqual([["h:0", "h:0"], ["h:1", "h:3"], ["h:2", null]]);
  });
});

describe("unified rows and partners", () => {
  const rows = unifiedRows([hunk("h", [del("d1", 1), del("d2", 2), add("a1", 1), ctx("c", 3, 2), add("a2", 3)]), hunk("k", [del("x", 9)])]);
  it("puts a header before each hunk's lines", () => {
    expect(rows.map((r) => r.key)).toEqual(["h:h", "h:0", "h:1", "h:2", "h:3", "h:4", "h:k", "k:0"]);
  });
  it("pairs the i-th deletion with the i-th addition of a block only", () => {
    expect([...partnerMap(rows).entries()].sort()).toEqual([[1, 3], [3, 1]]);
  });
});

describe("hunks per layout and the visible changes", () => {
  const hunks = [hunk("h", [del("  x", 1), add("x", 1)])];
  const full = [hunk("f", [ctx("a", 1, 1), del("  x", 2), add("x", 2), ctx("b", 3, 3)])];
  it.each([
    { name: "compact takes display hunks", over: { displayHunks: [] as DiffHunk[], fullHunks: full }, layout: "compact", want: [] },
    { name: "compact falls back to hunks", over: { fullHunks: full }, layout: "compact", want: hunks },
    { name: "full layouts take full hunks", over: { fullHunks: full, displayHunks: [] as DiffHunk[] }, layout: "unified", want: full },
    { name: "without full hunks, display hunks", over: { displayHunks: [] as DiffHunk[] }, layout: "side-by-side", want: [] },
  ] as const)("$name", ({ over, layout, want }) => {
    expect(hunksForLayout(fileDiff({ hunks, ...over }), layout)).toEqual(want);
  });

  it("draws a change hidden by ignore-all like an unchanged line, without a marker", () => {
    const diff = fileDiff({ hunks, fullHunks: full, displayHunks: [] });
    const visible = visibleChangeSet(diff, "side-by-side");
    expect(visible?.size).toBe(0);
    const rows = splitRows(hunksForLayout(diff, "side-by-side"));
    expect(rows.some((r) => r.kind === "split" && (isHighlighted(r.left, visible) || isHighlighted(r.right, visible)))).toBe(false);
    expect(changeMarkers(rows, visible)).toEqual([]);
    expect(changedLineKeysInRange(rows, 0, rows.length - 1, visible)).toEqual([]);
    // The same diff counts every change when changes only are shown.
    expect(visibleChangeSet(diff, "compact")).toBeNull();
    expect(showsFullContextNotice(diff, "unified")).toBe(false);
    expect(showsFullContextNotice(fileDiff({ hunks }), "unified")).toBe(true);
    expect(showsFullContextNotice(fileDiff({ hunks }), "compact")).toBe(false);
  });
});

describe("change markers", () => {
  const many = (count: number) => unifiedRows([hunk("h", Array.from({ length: count - 1 }, (_, i) => add(`l${i}`, i + 1)))]);
  // The header row holds no change: with one bucket per row, bucket 0 stays empty.
  it.each([{ rows: 10, buckets: 10, first: 1 }, { rows: 10_000, buckets: 160, first: 0 }])("$rows rows give $buckets buckets",
    ({ rows, buckets, first }) => {
      const markers = changeMarkers(many(rows), null);
      expect(markers.map((m) => m.bucket)).toEqual(Array.from({ length: buckets - first }, (_, i) => i + first));
    });
  it("keeps the first changed row of a bucket and lists deletion before addition", () => {
    const rows = splitRows([hunk("h", [ctx("c", 1, 1), add("a", 2), del("d", 2)])]);
    // Rows: header, context, (none, a), (d, none): 4 rows, 4 buckets.
    expect(changeMarkers(rows, null)).toEqual([{ bucket: 2, target: 2, kinds: ["addition"] }, { bucket: 3, target: 3, kinds: ["deletion"] }]);
    const paired = splitRows([hunk("h", [add("a", 1)]), hunk("k", [del("d", 1), add("a", 1)])]);
    expect(changeMarkers(paired, null).at(-1)).toEqual({ bucket: 3, target: 3, kinds: ["deletion", "addition"] });
  });
  it("replaces a line over 65,536 characters by its placeholder", () => {
    const line = "x".repeat(200_000);
    expect([isLongLine(line), isLongLine("x".repeat(65_536))]).toEqual([true, false]);
    expect(translate("work.surface.diff.lineTooLong", { count: line.length })).toMatch(/^This line is 200000 characters long/);
  });
  it("bounds the row width", () => {
    expect(rowWidthChars(unifiedRows([hunk("h", [add("x", 1)])]), "unified")).toBe(72);
    expect(rowWidthChars(unifiedRows([hunk("h", [add("x".repeat(100), 1)])]), "unified")).toBe(122);
    expect(rowWidthChars(splitRows([hunk("h", [add("x".repeat(100), 1)])]), "side-by-side")).toBe(114);
    expect(rowWidthChars(unifiedRows([hunk("h", [add("x".repeat(9000), 1)])]), "compact")).toBe(5000);
  });
});

const changed = (segments: { text: string; changed: boolean }[]) => segments.filter((s) => s.changed).map((s) => s.text);

describe("wordDiff", () => {
  it("marks only the identifier that changed inside parentheses", () => {
    const result = wordDiff("call(alpha, 1);", "call(beta, 1);");
    expect(changed(result!.before)).toEqual(["alpha"]);
    expect(changed(result!.after)).toEqual(["beta"]);
    expect(result!.before.map((s) => s.text).join("")).toBe("call(alpha, 1);");
  });
  it("gives equal texts one unchanged segment a side", () => {
    expect(wordDiff("same", "same")).toEqual({ before: [{ text: "same", changed: false }], after: [{ text: "same", changed: false }] });
  });
  it("treats Unicode letters as word characters", () => {
    expect(changed(wordDiff("größe = 1", "größer = 1")!.after)).toEqual(["größer"]);
  });
  it.each([
    { name: "a side over 16,384 characters", before: "a".repeat(16_385), after: "b" },
    { name: "a side without tokens", before: "", after: "x" },
    { name: "more than 160 tokens", before: "a ".repeat(81), after: "b" },
    { name: "more than 12,000 cells", before: "a ".repeat(70), after: "b ".repeat(90) },
  ])("gives no marks for $name", ({ before, after }) => {
    expect(wordDiff(before, after)).toBeNull();
  });
});

describe("highlightCode", () => {
  it.each([
    ["shellscript", "bash"], ["dockerfile", "bash"], ["cmake", "bash"], ["sh", "bash"], ["vue", "markup"], ["svg", "markup"],
    ["scss", "css"], ["less", "css"], ["tsx", "tsx"], ["toml", "toml"], ["lua", "lua"], ["kotlin", "kotlin"], ["cobol", null],
  ])("maps %s to %s", (language, grammar) => {
    expect(grammarName(language)).toBe(grammar);
  });

  it("escapes every token text so nothing in a line becomes markup", () => {
    const lines = ["<img src=x onerror=alert(1)>", "</span><script>alert(1)</script>", "a && b > c\u00a0"];
    for (const language of ["typescript", "markup", "python", undefined]) {
      for (const line of lines) {
        const html = highlightCode(line, language);
        expect(html, `${language}: ${line}`).not.toMatch(/<(?!\/?span[ >])/);
        expect(html.replace(/<[^>]*>/g, "").replace(/&lt;/g, "<").replace(/&gt;/g, ">").replace(/&nbsp;/g, "\u00a0")
          .replace(/&amp;/g, "&")).toBe(line);
      }
    }
    expect(highlightCode("const x = 1;", "typescript")).toContain('<span class="token keyword">const</span>');
  });

  it("shows a source over 16,384 characters plain", () => {
    const long = `const a = "<b>";${" ".repeat(16_384)}`;
    expect(highlightCode(long, "typescript")).toBe(long.replace("<", "&lt;").replace(">", "&gt;"));
  });

  it("keeps at most 4,000 entries, the oldest dropped first", () => {
    clearHighlightCache();
    for (let i = 0; i <= HIGHLIGHT_CACHE_SIZE; i += 1) highlightCode(`x${i}`, "plain");
    expect(highlightCacheSize()).toBe(HIGHLIGHT_CACHE_SIZE);
  });
});

describe("overview strip", () => {
  it.each([
    { key: "ArrowDown", value: 1, rows: 95, want: 1 },
    { key: "ArrowLeft", value: 1, rows: 95, want: 0 },
    { key: "PageDown", value: 1, rows: 95, want: 9 },
    { key: "PageUp", value: 5, rows: 95, want: 0 },
    { key: "PageDown", value: 1, rows: 5, want: 1 },
    { key: "End", value: 1, rows: 95, want: 94 },
    { key: "Home", value: 50, rows: 95, want: 0 },
    { key: "Enter", value: 7, rows: 95, want: 6 },
    { key: "ArrowDown", value: 95, rows: 95, want: 94 },
    { key: "a", value: 1, rows: 95, want: null },
  ])("$key from $value of $rows goes to row $want", ({ key, value, rows, want }) => {
    expect(stripKey(key, value, rows)).toBe(want);
  });
  it("places the viewport and maps the pointer to rows", () => {
    expect(viewportBox(0, 10, 1000)).toEqual({ height: 0.045, top: 0 });
    expect(viewportBox(990, 10, 1000).top).toBeCloseTo(0.955);
    expect(viewportBox(0, 50, 20)).toEqual({ height: 1, top: 0 });
    expect(rowAtPointer(150, 100, 100, 11)).toBe(5);
    expect(rowAtPointer(500, 100, 100, 11)).toBe(10);
    expect(rowAtPointer(50, 100, 100, 1)).toBe(0);
  });
});

describe("diff preferences", () => {
  const settings = (entries: Record<string, string>) =>
    [{ id: "diff-tools", entries: Object.entries(entries).map(([key, value]) => ({ key, value })) }];
  it.each([
    { name: "stored values", entries: { viewMode: "compact", whitespace: "ignore-all", contextLines: "20" },
      want: { view: "compact", whitespace: "ignore-all", contextLines: 20 } },
    { name: "unknown values give the defaults", entries: { viewMode: "split", whitespace: "none", contextLines: "5" },
      want: { view: "side-by-side", whitespace: "show", contextLines: 3 } },
    { name: "nothing stored", entries: {}, want: { view: "side-by-side", whitespace: "show", contextLines: 3 } },
  ] as { name: string; entries: Record<string, string>; want: object }[])("reads $name", ({ entries, want }) => {
    expect(preferencesFromSettings(settings(entries))).toEqual(want);
  });
  it("reads garbage as the defaults", () => {
    expect(preferencesFromSettings("nope")).toEqual({ view: "side-by-side", whitespace: "show", contextLines: 3 });
  });

  it("writes one after another, announces the last success and re-reads after the last failure", async () => {
    const writes: { patch: unknown; settle: (ok: boolean) => void }[] = [];
    const events: string[] = [];
    let stored = settings({ viewMode: "unified" });
    const client = {
      getSettings: async () => stored,
      writeSettings: (patch: unknown) => new Promise<void>((resolve, reject) =>
        writes.push({ patch, settle: (ok) => (ok ? resolve() : reject(new Error("refused"))) })),
    };
    const seen: string[] = [];
    const prefs = createDiffPreferences(client, (p) => seen.push(p.view), { dispatchEvent: (e) => { events.push(e.type); return true; } });
    const first = prefs.setView("compact");
    const second = prefs.setContextLines(10);
    expect(prefs.current()).toEqual({ view: "compact", whitespace: "show", contextLines: 10 });
    await Promise.resolve();
    expect(writes).toHaveLength(1);
    expect(writes[0].patch).toEqual([{ groupId: "diff-tools", key: "viewMode", value: "compact" }]);
    writes[0].settle(true);
    await first;
    // A later change exists: no announcement for the first write.
    expect(events).toEqual([]);
    expect(writes[1].patch).toEqual([{ groupId: "diff-tools", key: "contextLines", value: "10" }]);
    stored = settings({ viewMode: "unified", contextLines: "3" });
    writes[1].settle(false);
    await second;
    expect(events).toEqual([]);
    expect(prefs.current()).toEqual({ view: "unified", whitespace: "show", contextLines: 3 });
    const third = prefs.setWhitespace("ignore-all");
    await Promise.resolve();
    writes[2].settle(true);
    await third;
    expect(events).toEqual([DIFF_PREFERENCES_CHANGED]);
  });

  it("drops a read that a later change overtook", async () => {
    let answer: (value: unknown) => void = () => undefined;
    const client = { getSettings: () => new Promise<unknown>((resolve) => { answer = resolve; }), writeSettings: async () => undefined };
    const prefs = createDiffPreferences(client, () => undefined, undefined);
    const read = prefs.read();
    void prefs.setView("unified");
    answer(settings({ viewMode: "compact" }));
    await read;
    expect(prefs.current().view).toBe("unified");
  });
});
