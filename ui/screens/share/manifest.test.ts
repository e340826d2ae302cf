import { renderToStaticMarkup } from "react-dom/server";
import { createElement } from "react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ShareManifestPreview, ShareRule, ShareScanFinding } from "../../bridge/records";
import { scriptedClient } from "../../stores/testing";
import { accessSummary, blockerTextKey, ciPaths, contentBlockers, isCiPath, nearSizeLimit, rulesKey, type MeasureState } from "./manifest";
import { ShareManifestMeasure, type ManifestClient } from "./manifestMeasure";
import { EMPTY_DRAFT, type RuleDraft } from "./rules";
import { ShareBlockers } from "./ShareBlockers";
import { SampledPaths } from "./ShareReviewPanel";

const include = (path: string, isDir = true): ShareRule => ({ path, kind: "include", isDir });
const exclude = (path: string, isDir = true): ShareRule => ({ path, kind: "exclude", isDir });
const draftOf = (...rules: ShareRule[]): RuleDraft => ({ rules, dropped: [] });
const COMMIT = "c".repeat(40);
const finding = (subjectDigest: string, disposition: "blocking" | "advisory", acknowledgeable: boolean): ShareScanFinding => ({
  path: `p/${subjectDigest}`, category: "known-secret", scannerRule: "rule", subjectDigest, disposition, acknowledgeable });
const preview = (more: Partial<ShareManifestPreview> = {}): ShareManifestPreview => ({
  sourceOid: COMMIT, treeOid: "t".repeat(40), canonicalDigest: "canon", fileCount: 3, totalBytesApprox: 120, sampledPaths: ["a", "b", "c"],
  truncated: false, includedSymlinks: [], excludedGitlinks: [], blockingPaths: [], findingsDigest: "f1", scanFindings: [], ...more });
const ready = (value: ShareManifestPreview, key = "k"): MeasureState => ({ status: "ready", sourceOid: COMMIT, rulesKey: key, value });

describe("what a measurement belongs to", () => {
  it("the rules key is one line per rule", () => {
    expect(rulesKey([include("src"), exclude("src/a.c", false)])).toBe("include:d:src\nexclude:f:src/a.c");
    expect(rulesKey([])).toBe("");
  });

  it.each<[string, boolean]>([
    [".gitlab-ci.yml", true], [".gitlab-ci.yaml", true], [".github/workflows", true], [".github/workflows/ci.yml", true],
    [".github/actions/setup/action.yml", true], [".gitlab/ci/build.yml", true], [".github/workflows-old", false],
    [".github/workflows-old/ci.yml", false], ["docs/.gitlab-ci.yml", false], [".github", false],
  ])("%s is a CI path: %s", (path, expected) => {
    expect(isCiPath(path)).toBe(expected);
  });

  it("CI paths come from the sample and the include rules, sorted once each", () => {
    expect(ciPaths([".gitlab-ci.yml", "src/a", ".github/workflows/ci.yml"], [include(".github/workflows"), exclude(".github/actions"),
      include(".github/workflows-old")])).toEqual([".github/workflows", ".github/workflows/ci.yml", ".gitlab-ci.yml"]);
  });
});

describe("the access summary and the blockers", () => {
  const draft = draftOf(include("src"), exclude("src/gen"), include("docs/a.md", false));

  it("sorts the rules and the findings by what they mean", () => {
    const summary = accessSummary(draft, preview({ scanFindings: [finding("b", "blocking", false), finding("w", "advisory", true),
      finding("u", "advisory", false)], blockingPaths: [{ entryId: "e", displayName: "bad", reason: "invalid-utf8" }] }));
    expect(summary).toMatchObject({
      ruleCount: 3, includedPaths: [{ path: "src", isDir: true }, { path: "docs/a.md", isDir: false }], excludedPaths: [{ path: "src/gen", isDir: true }],
      fileCount: 3, totalBytesApprox: 120, unprojectable: [{ displayName: "bad" }],
    });
    expect([summary.blockingFindings, summary.waivableFindings, summary.unwaivableAdvisoryFindings].map((l) => l.map((f) => f.subjectDigest)))
      .toEqual([["b"], ["w"], ["u"]]);
    expect(accessSummary(draft, null)).toMatchObject({ fileCount: null, totalBytesApprox: null, sampledPaths: [], ciPaths: [] });
  });

  const GiB = 1024 ** 3;
  it.each<[string, RuleDraft, MeasureState | null, string[]]>([
    ["an empty draft", EMPTY_DRAFT, null, ["empty-scope", "preview-pending"]],
    ["while measuring", draft, { status: "loading", sourceOid: COMMIT, rulesKey: "k" }, ["preview-pending"]],
    ["a failed measurement", draft, { status: "failed", sourceOid: COMMIT, rulesKey: "k", message: "no" }, ["preview-failed"]],
    ["a clean measurement", draft, ready(preview()), []],
    ["4.5 GiB", draft, ready(preview({ totalBytesApprox: 4.5 * GiB })), []],
    ["5 GiB", draft, ready(preview({ totalBytesApprox: 5 * GiB })), []],
    ["5 GiB and one byte", draft, ready(preview({ totalBytesApprox: 5 * GiB + 1 })), ["scope-too-large"]],
    ["no size", draft, ready(preview({ totalBytesApprox: null })), []],
    ["names and findings, in order", draft, ready(preview({ totalBytesApprox: 6 * GiB,
      blockingPaths: [{ entryId: "1", displayName: "a", reason: "invalid-utf8" }, { entryId: "2", displayName: "b", reason: "protected-git-alias" }],
      scanFindings: [finding("x", "blocking", false), finding("y", "advisory", true)] })),
      ["unprojectable-path 2", "blocking-finding 1", "scope-too-large"]],
  ])("%s", (_name, given, state, expected) => {
    expect(contentBlockers(given, state).map((b) => (b.count === undefined ? b.code : `${b.code} ${b.count}`))).toEqual(expected);
  });

  it("the size warning starts above 4 GiB, and an unmeasured size gives none", () => {
    expect([nearSizeLimit(4 * GiB), nearSizeLimit(4 * GiB + 1), nearSizeLimit(4.5 * GiB), nearSizeLimit(null)]).toEqual([false, true, true, false]);
  });

  it("a branch addition uses its own text where it has one", () => {
    expect(blockerTextKey("empty-scope", "branch-add")).toBe("share.branches.blockedEmptyScope");
    expect(blockerTextKey("preview-pending", "branch-add")).toBe("share.review.blockedPreviewPending");
    expect(blockerTextKey("empty-scope", "create")).toBe("share.review.blockedEmptyScope");
    const shown = renderToStaticMarkup(createElement(ShareBlockers, { blockers: [{ code: "unprojectable-path", count: 2 }, { code: "blocking-finding" }], variant: "branch-add" }));
    expect(shown).toContain("This branch cannot be added yet");
    expect(shown).toContain("2 names in this share&#x27;s files cannot exist");
    expect(shown).toContain("0 findings on this branch are blocking.");
    expect(renderToStaticMarkup(createElement(ShareBlockers, { blockers: [], variant: "create" }))).toBe("");
  });
});

describe("the measurement", () => {
  let scripted: ReturnType<typeof scriptedClient<ManifestClient>>;
  let measure: ShareManifestMeasure;
  const target = { orgId: "org", repositoryId: "repo", sourceOid: COMMIT };
  const requests = () => scripted.pending("sharePreviewManifest");
  beforeEach(() => {
    vi.useFakeTimers();
    scripted = scriptedClient<ManifestClient>();
    measure = new ShareManifestMeasure(scripted.client);
  });
  afterEach(() => { vi.useRealTimers(); });

  it("two rule changes within 300 ms send one measurement, and a stale answer is not shown", async () => {
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(200);
    measure.update({ ...target, draft: draftOf(include("a"), include("b")) });
    await vi.advanceTimersByTimeAsync(299);
    expect(requests()).toHaveLength(0);
    expect(measure.snapshot().preview).toBeNull();
    await vi.advanceTimersByTimeAsync(1);
    expect(requests().map((c) => c.args)).toEqual([["org", "repo", { sourceOid: COMMIT, rules: [include("a"), include("b")], sampleLimit: 50 }]]);
    expect(measure.snapshot().preview).toMatchObject({ status: "loading" });
    // The rules change while it runs: its answer is for rules no longer shown.
    measure.update({ ...target, draft: draftOf(include("c")) });
    await requests()[0].answer(preview({ fileCount: 99 }));
    expect(measure.snapshot()).toMatchObject({ rulesKey: "include:d:c", preview: null, previewValue: null });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[1].answer(preview({ fileCount: 7 }));
    expect(measure.snapshot().previewValue?.fileCount).toBe(7);
    expect(measure.snapshot()).toBe(measure.snapshot());
  });

  it("an older generation's answer after a newer one is dropped", async () => {
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(300);
    measure.update({ ...target, draft: draftOf(include("b")) });
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[1].answer(preview({ fileCount: 2 }));
    await requests()[0].answer(preview({ fileCount: 1 }));
    expect(measure.snapshot().previewValue?.fileCount).toBe(2);
  });

  it("a commit that comes back shows nothing until it is measured again", async () => {
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[0].answer(preview({ fileCount: 1 }));
    expect(measure.snapshot().previewValue?.fileCount).toBe(1);
    // The review is spent and done again: no commit for a while, then the same one.
    measure.update({ ...target, sourceOid: null, draft: draftOf(include("a")) });
    measure.update({ ...target, draft: draftOf(include("a")) });
    expect(measure.snapshot().preview).toBeNull();
    await vi.advanceTimersByTimeAsync(300);
    expect(measure.snapshot().preview).toMatchObject({ status: "loading" });
    await requests()[1].answer(preview({ fileCount: 2 }));
    expect(measure.snapshot().previewValue?.fileCount).toBe(2);
  });

  it("an empty draft or no commit asks for nothing", async () => {
    measure.update({ ...target, draft: EMPTY_DRAFT });
    measure.update({ ...target, sourceOid: null, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(1000);
    expect(requests()).toHaveLength(0);
    expect(measure.snapshot().preview).toBeNull();
  });

  it("a failure shows its text, or the fallback", async () => {
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[0].fail({ code: "VNT-SHARE-0005", summary: "The rule set is empty." });
    expect(measure.snapshot().preview).toEqual({ status: "failed", sourceOid: COMMIT, rulesKey: "include:d:a", message: "VNT-SHARE-0005: The rule set is empty." });
    measure.update({ ...target, draft: draftOf(include("b")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[1].fail(new Error(""));
    expect(measure.snapshot().preview).toMatchObject({ status: "failed", message: "What this selection contains could not be measured." });
  });

  it("an acknowledgement holds for its commit, rules and findings only", async () => {
    measure.acknowledge("early");
    expect(measure.snapshot().acknowledged.size).toBe(0);
    measure.update({ ...target, draft: draftOf(include("a")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[0].answer(preview({ findingsDigest: "f1" }));
    measure.acknowledge("w1");
    expect([...measure.snapshot().acknowledged]).toEqual(["w1"]);
    // One rule more: the next measurement's findings digest differs, and the set is empty.
    measure.update({ ...target, draft: draftOf(include("a"), include("b")) });
    await vi.advanceTimersByTimeAsync(300);
    await requests()[1].answer(preview({ findingsDigest: "f2" }));
    expect(measure.snapshot().acknowledged.size).toBe(0);
    measure.acknowledge("w2");
    expect([...measure.snapshot().acknowledged]).toEqual(["w2"]);
  });

  it("leaving drops what is still to come", async () => {
    measure.update({ ...target, draft: draftOf(include("a")) });
    measure.dispose();
    await vi.advanceTimersByTimeAsync(1000);
    expect(requests()).toHaveLength(0);
  });
});

describe("the example paths", () => {
  const render = (paths: string[], truncated = false) => renderToStaticMarkup(createElement(SampledPaths, {
    access: accessSummary(draftOf(include("a")), preview({ sampledPaths: paths, truncated })), preview: preview(), previewFailed: false }));
  const shownPaths = (markup: string) => [...markup.matchAll(/vnt-share-sample"[^>]*>([^<]*)</g)].map((m) => m[1]);

  it("thirty sampled paths show twelve and the button for all thirty", () => {
    const markup = render(Array.from({ length: 30 }, (_, i) => `src/file-${i}.c`), true);
    expect(shownPaths(markup)).toHaveLength(12);
    expect(markup).toContain("Show all 30 sampled paths");
    expect(markup).toContain("This is a sample.");
  });

  it("twelve or fewer show without the button; none, pending and failed say so", () => {
    const markup = render(Array.from({ length: 12 }, (_, i) => `f${i}`));
    expect(shownPaths(markup)).toHaveLength(12);
    expect(markup).not.toContain("Show all");
    expect(render([])).toContain("This selection matches no files on the reviewed commit.");
    const access = accessSummary(EMPTY_DRAFT, null);
    expect(renderToStaticMarkup(createElement(SampledPaths, { access, preview: null, previewFailed: false }))).toContain("Measuring what is in scope");
    expect(renderToStaticMarkup(createElement(SampledPaths, { access, preview: null, previewFailed: true }))).toContain("could not be measured");
  });
});
