import { describe, expect, it } from "vitest";
import type { ChangedFile, CommitExplanation, FileDiff } from "../../bridge/records";
import { flush, scriptedClient } from "../../stores/testing";
import { translate } from "../../text";
import { buildCommitPatch, createPatchCopier, filePatch, MAX_PATCH_FILES } from "./commitPatch";
import { createCommitReportStore, EXPLAIN_CONSENT, MAX_REPORT_ENTRIES, reportKey, reportLines, type ReportClient } from "./commitReport";
import {
  blameAttribution, changedFileKind, createBoundedCache, escapeClosesInspector, filesChip, shortPath,
} from "./detailsView";

const diff = (over: Partial<FileDiff>): FileDiff => ({ path: "f", hunks: [], stateToken: "t", isBinary: false, isImage: false, ...over });
const file = (path: string, oldPath?: string): ChangedFile => ({ path, oldPath, additions: 1, deletions: 1 });

describe("patch builder", () => {
  const modify = diff({ kind: "modified", hunks: [{ id: "h", header: "@@ -1,2 +1,2 @@", oldStart: 1, oldLines: 2, newStart: 1, newLines: 2,
    lines: [{ kind: "context", content: "keep" }, { kind: "del", content: "old" }, { kind: "add", content: "new" },
      { kind: "meta", content: " No newline at end of file" }] }] });
  it.each([
    { name: "modify", file: file("src/a.c"), diff: modify,
      want: ["diff --git a/src/a.c b/src/a.c", "--- a/src/a.c", "+++ b/src/a.c", "@@ -1,2 +1,2 @@", " keep", "-old", "+new",
        "\\ No newline at end of file"] },
    { name: "pure rename", file: file("b.txt", "a.txt"), diff: diff({ kind: "renamed" }),
      want: ["diff --git a/a.txt b/b.txt", "rename from a.txt", "rename to b.txt"] },
    { name: "add writes its mode", file: file("new.txt"),
      diff: diff({ kind: "added", hunks: [{ id: "h", header: "@@ -0,0 +1 @@", oldStart: 0, oldLines: 0, newStart: 1, newLines: 1,
        lines: [{ kind: "add", content: "hello" }] }] }),
      want: ["diff --git a/new.txt b/new.txt", "new file mode 100644", "--- /dev/null", "+++ b/new.txt", "@@ -0,0 +1 @@", "+hello"] },
    { name: "delete", file: file("gone.txt"),
      diff: diff({ kind: "deleted", hunks: [{ id: "h", header: "@@ -1 +0,0 @@", oldStart: 1, oldLines: 1, newStart: 0, newLines: 0,
        lines: [{ kind: "del", content: "bye" }] }] }),
      want: ["diff --git a/gone.txt b/gone.txt", "--- a/gone.txt", "+++ /dev/null", "@@ -1 +0,0 @@", "-bye"] },
    { name: "binary added", file: file("logo.png"), diff: diff({ kind: "added", isBinary: true }),
      want: ["diff --git a/logo.png b/logo.png", "new file mode 100644", "Binary files /dev/null and b/logo.png differ"] },
  ])("$name", ({ file: f, diff: d, want }) => {
    expect(filePatch(f, d).split("\n")).toEqual(want);
  });

  it.each([
    { name: "too large", diff: diff({ tooLarge: true, hunks: [] }) },
    { name: "no hunks without a rename", diff: diff({ kind: "modified" }) },
  ])("fails for $name", ({ diff: d }) => {
    expect(() => filePatch(file("big.bin"), d)).toThrow("no faithful patch text is available for big.bin");
  });

  it("joins the files in order and ends with one line feed", async () => {
    const read = async (f: ChangedFile) => diff({ kind: "renamed", path: f.path });
    expect(await buildCommitPatch([file("b", "a"), file("d", "c")], read))
      .toBe("diff --git a/a b/b\nrename from a\nrename to b\ndiff --git a/c b/d\nrename from c\nrename to d\n");
    expect(await buildCommitPatch([], read)).toBe("");
  });

  const files = (n: number) => Array.from({ length: n }, (_, i) => file(`n${i}`, `o${i}`));
  const renamed = async () => diff({ kind: "renamed" });
  it("refuses more than 30 files and copies 30", async () => {
    const texts: string[] = [];
    const copy = createPatchCopier({ writeText: async (t) => { texts.push(t); } }, undefined);
    expect(await copy(files(MAX_PATCH_FILES + 1), renamed)).toEqual({ kind: "too-large" });
    expect(texts).toEqual([]);
    expect(await copy(files(MAX_PATCH_FILES), renamed)).toEqual({ kind: "copied", count: 30 });
    expect(texts[0].split("\n").filter((l) => l.startsWith("diff --git"))).toHaveLength(30);
  });

  it("starts the clipboard item before the patch is built, and ignores a second request meanwhile", async () => {
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => { release = resolve; });
    const written: Promise<Blob>[] = [];
    const copy = createPatchCopier({ write: async () => { await written[0]; } },
      (parts) => { written.push(parts["text/plain"]); return {} as ClipboardItem; });
    const first = copy([file("b", "a")], async () => { await gate; return diff({ kind: "renamed" }); });
    await flush();
    expect(written).toHaveLength(1);
    expect(await copy([file("b", "a")], renamed)).toEqual({ kind: "busy" });
    release();
    expect(await first).toEqual({ kind: "copied", count: 1 });
    expect(await (await written[0]).text()).toBe("diff --git a/a b/b\nrename from a\nrename to b\n");
  });

  it("reports the patch's own failure before the clipboard's, and a refused write", async () => {
    const failing = createPatchCopier({ write: async () => { throw new Error("denied"); } }, () => ({}) as ClipboardItem);
    const outcome = await failing([file("x")], async () => diff({ tooLarge: true }));
    expect(outcome.kind === "failed" && String(outcome.reason)).toContain("no faithful patch text is available for x");
    const refused = createPatchCopier({ writeText: async () => { throw new Error("denied"); } }, undefined);
    const second = await refused([file("b", "a")], renamed);
    expect(second.kind === "failed" && String(second.reason)).toContain("the clipboard refused the patch");
  });
});

describe("AI commit report", () => {
  const explanation = (line: string): CommitExplanation => ({ result: { observed: [line], inference: [] } });
  const notices = () => {
    const seen: string[] = [];
    return { seen, notices: { ready: () => seen.push("ready"), failed: () => seen.push("failed"), consentFailed: () => seen.push("consent") } };
  };

  it("asks for consent first; 'Not now' sends nothing", async () => {
    const { client, calls } = scriptedClient<ReportClient>({ listAiFeatureConsents: () => [] });
    const report = createCommitReportStore(client, notices().notices);
    await report.request("r", "c1", false);
    expect(report.store.getState()).toMatchObject({ consent: "needed", consentPrompt: reportKey("r", "c1") });
    report.notNow();
    expect(report.store.getState().consentPrompt).toBeNull();
    expect(calls.map((c) => c.name)).toEqual(["listAiFeatureConsents"]);
  });

  it("records the consent and generates after 'Allow'", async () => {
    const { client, calls } = scriptedClient<ReportClient>({
      listAiFeatureConsents: () => [{ feature: "explain-commit", enabled: false }],
      setAiFeatureConsent: () => undefined,
      explainCommit: () => explanation("why"),
    });
    const { seen, notices: n } = notices();
    const report = createCommitReportStore(client, n);
    await report.request("r", "c1", false);
    await report.allow("r", "c1", false);
    expect(calls.find((c) => c.name === "setAiFeatureConsent")?.args).toEqual([EXPLAIN_CONSENT]);
    expect(calls.find((c) => c.name === "explainCommit")?.args).toEqual(["r", "c1", false]);
    expect(report.store.getState().reports.get("r:c1")).toEqual({ status: "ready", explanation: explanation("why"), error: null });
    expect(seen).toEqual(["ready"]);
  });

  it("keeps the previous report when a regeneration fails", async () => {
    const { client, pending } = scriptedClient<ReportClient>({ listAiFeatureConsents: () => [{ feature: "explain-commit", enabled: true }] });
    const { seen, notices: n } = notices();
    const report = createCommitReportStore(client, n);
    const first = report.request("r", "c1", false);
    await flush();
    await pending("explainCommit")[0].answer(explanation("first"));
    await first;
    const again = report.request("r", "c1", true);
    await flush();
    expect(report.store.getState().reports.get("r:c1")?.status).toBe("refreshing");
    // While it refreshes nothing more is sent.
    await report.generate("r", "c1", true);
    expect(pending("explainCommit")).toHaveLength(2);
    await pending("explainCommit")[1].fail({ code: "VNT-AI-0001", summary: "The AI provider is not reachable" });
    await again;
    expect(report.store.getState().reports.get("r:c1")).toMatchObject({ status: "ready", explanation: explanation("first") });
    expect(report.store.getState().reports.get("r:c1")?.error).toContain("The AI provider is not reachable");
    expect(seen).toEqual(["ready", "failed"]);
  });

  it("looks a saved report up once and keeps at most 20 entries", async () => {
    const { client, calls } = scriptedClient<ReportClient>({
      loadSavedCommitExplanation: (_r, oid) => (oid === "c0" ? null : explanation(String(oid))),
    });
    const report = createCommitReportStore(client, notices().notices);
    await report.loadSaved("r", "c0");
    await report.loadSaved("r", "c0");
    expect(calls.filter((c) => c.name === "loadSavedCommitExplanation")).toHaveLength(1);
    expect(report.store.getState().reports.has("r:c0")).toBe(false);
    for (let i = 1; i <= MAX_REPORT_ENTRIES + 1; i += 1) await report.loadSaved("r", `c${i}`);
    const state = report.store.getState();
    expect(state.reports.size).toBe(MAX_REPORT_ENTRIES);
    expect(state.reports.has("r:c1")).toBe(false);
    expect(state.hydrated).toHaveLength(MAX_REPORT_ENTRIES);
    expect(state.hydrating).toEqual([]);
  });

  it("shows elements that are not text as JSON and drops empty ones", () => {
    expect(reportLines(["a", "", { k: 1 }, 2, "  "])).toEqual(["a", '{"k":1}', "2"]);
  });
});

describe("details panel and inspector decisions", () => {
  it.each([
    { name: "renamed", f: { path: "b", oldPath: "a", additions: 0, deletions: 0 }, omitted: false, want: "renamed" },
    { name: "counts omitted", f: { path: "b", additions: 0, deletions: 0 }, omitted: true, want: "modified" },
    { name: "added", f: { path: "b", additions: 3, deletions: 0 }, omitted: false, want: "added" },
    { name: "deleted", f: { path: "b", additions: 0, deletions: 3 }, omitted: false, want: "deleted" },
    { name: "modified", f: { path: "b", additions: 1, deletions: 1 }, omitted: false, want: "modified" },
    { name: "modified by one removed line, as Git says", f: { path: "b", additions: 0, deletions: 1, changeKind: "modified" }, omitted: false,
      want: "modified" },
    { name: "added with counts omitted, as Git says", f: { path: "b", additions: 0, deletions: 0, changeKind: "added" }, omitted: true, want: "added" },
    { name: "copied", f: { path: "b", oldPath: "a", additions: 0, deletions: 0, changeKind: "copied" }, omitted: false, want: "copied" },
    { name: "type change", f: { path: "b", additions: 1, deletions: 1, changeKind: "type-change" }, omitted: false, want: "typechange" },
  ] as const)("a $name file", ({ f, omitted, want }) => {
    expect(changedFileKind(f, omitted)).toBe(want);
  });

  it("shortens a 60-character path around an ellipsis", () => {
    const path = `${"a".repeat(22)}${"m".repeat(16)}${"z".repeat(22)}`;
    expect(shortPath(path)).toBe(`${"a".repeat(22)}…${"z".repeat(22)}`);
    expect(shortPath("x".repeat(46))).toBe("x".repeat(46));
  });

  it.each<[string, ChangedFile[], boolean, string]>([
    ["modified and renamed, counts omitted", [file("a"), file("b", "c")], true, "1 modified · 1 renamed · line counts not computed"],
    ["31 added files", Array.from({ length: 31 }, (_, i) => ({ path: `f${i}`, additions: 1, deletions: 0, changeKind: "added" as const })), false,
      "31 added"],
    ["each kind under its own name", [{ path: "a", additions: 0, deletions: 2, changeKind: "deleted" }, { path: "b", additions: 2, deletions: 0 },
      { path: "c", additions: 0, deletions: 1, changeKind: "modified" }], false, "1 added · 1 modified · 1 deleted"],
  ])("the files chip: %s", (_name, changedFiles, diffstatOmitted, want) => {
    expect(filesChip({ changedFiles, diffstatOmitted }, translate)).toBe(want);
  });

  it("drops the least recently written cache entry", () => {
    const cache = createBoundedCache<number>(2);
    cache.set("a", { state: "ready", value: 1 });
    cache.set("b", { state: "unavailable", error: "x" });
    cache.set("a", { state: "ready", value: 2 });
    cache.set("c", { state: "ready", value: 3 });
    expect([cache.get("a"), cache.get("b"), cache.size()]).toEqual([{ state: "ready", value: 2 }, undefined, 2]);
  });

  it.each([
    { name: "on the page", context: {}, want: true },
    { name: "already handled", context: { defaultPrevented: true }, want: false },
    { name: "typing in the search box", context: { targetTag: "INPUT" }, want: false },
    { name: "in a text area", context: { targetTag: "textarea" }, want: false },
    { name: "in editable content", context: { targetEditable: true }, want: false },
    { name: "with a menu open", context: { dialogOrMenuOpen: true }, want: false },
  ])("Escape $name", ({ context, want }) => {
    expect(escapeClosesInspector("Escape", { defaultPrevented: false, targetTag: "DIV", targetEditable: false, dialogOrMenuOpen: false,
      ...context })).toBe(want);
  });

  it.each([
    { name: "committed", line: { lineNo: 1, oid: "abcdef1234", shortOid: "abcdef1", author: "Ada", summary: "Fix", content: "x" },
      want: { kind: "commit", oid: "abcdef1234", shortOid: "abcdef1", author: "Ada", title: "Ada · Fix" } },
    { name: "uncommitted without an oid", line: { lineNo: 2, content: "y", uncommitted: true },
      want: { kind: "plain", shortOid: "n/a", author: "Uncommitted" } },
    { name: "uncommitted with its short oid", line: { lineNo: 3, oid: "0000000000", shortOid: "0000000", content: "z", uncommitted: true },
      want: { kind: "plain", shortOid: "0000000", author: "Uncommitted" } },
  ])("attributes a $name blame line", ({ line, want }) => {
    expect(blameAttribution(line, translate)).toEqual(want);
  });
});
