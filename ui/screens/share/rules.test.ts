import { describe, expect, it } from "vitest";
import type { ShareRule } from "../../bridge/records";
import {
  EMPTY_DRAFT, checkSharePath, classifySharePath, compareShareRules, governingRule, isStrictAncestor, normalizeShareRules,
  pathDepth, ruleBudget, ruleDraftFrom, shareRuleLimits, type RuleDraft,
} from "./rules";

const include = (path: string, isDir = true): ShareRule => ({ path, kind: "include", isDir });
const exclude = (path: string, isDir = true): ShareRule => ({ path, kind: "exclude", isDir });

describe("checkSharePath", () => {
  it.each<[string, unknown, string]>([
    ["a trailing slash is dropped", "docs/", "ok:docs"],
    ["a plain nested path", "src/main.c", "ok:src/main.c"],
    ["a lone slash", "/", "empty"],
    ["only slashes", "///", "empty"],
    ["empty text", "", "empty"],
    ["not text", 42, "empty"],
    ["null", null, "empty"],
    ["a lone high surrogate", "a\uD800b", "lone-surrogate"],
    ["a lone low surrogate", "a\uDC00", "lone-surrogate"],
    ["a surrogate pair", "a\uD83D\uDE00", "ok:a\uD83D\uDE00"],
    ["absolute", "/docs", "absolute"],
    ["a backslash before any component", "src\\main/./x", "backslash"],
    ["65 components", Array.from({ length: 65 }, () => "a").join("/"), "too-many-components"],
    ["64 components", Array.from({ length: 64 }, () => "a").join("/"), "ok"],
    ["an empty component", "docs//api", "empty-component"],
    ["a dot component", "a/./b", "dot-component"],
    ["a dot-dot component", "a/../b", "dotdot-component"],
    ["code point 0", "a\u0000b", "nul"],
    ["a tab", "a\tb", "control-character"],
    ["delete", "a\u007fb", "control-character"],
    ["a colon", "a:b", "windows-forbidden-character"],
    ["a question mark", "what?", "windows-forbidden-character"],
    ["a trailing space", "name ", "windows-trailing-space-or-dot"],
    ["a trailing dot", "name.", "windows-trailing-space-or-dot"],
    [".git. with its trailing dot", ".git.", "windows-trailing-space-or-dot"],
    ["con", "con", "windows-reserved-device-name"],
    ["CON.txt", "CON.txt", "windows-reserved-device-name"],
    ["aux.c inside a path", "src/aux.c/x", "windows-reserved-device-name"],
    ["lpt9", "lpt9", "windows-reserved-device-name"],
    ["COM10", "COM10", "ok"],
    ["COM0", "COM0", "ok"],
    ["console", "console", "ok"],
    [".git", ".git", "protected-git-alias"],
    [".GIT inside a path", "a/.GIT/config", "protected-git-alias"],
    ["GIT~1", "GIT~1", "protected-git-alias"],
    ["git~ without digits", "git~", "ok"],
    [".gitignore", ".gitignore", "ok"],
    [".github", ".github/workflows", "ok"],
    ["201 ASCII letters", "a".repeat(201), "component-too-long-bytes"],
    ["200 ASCII letters", "a".repeat(200), "ok"],
    ["150 three-byte characters", "\u20ac".repeat(150), "component-too-long-bytes"],
    ["a path over 768 bytes", Array.from({ length: 4 }, () => "b".repeat(199)).join("/"), "path-too-long-bytes"],
    ["a path of 768 bytes", `${Array.from({ length: 3 }, () => "b".repeat(199)).join("/")}/${"c".repeat(168)}`, "ok"],
  ])("%s", (_name, value, expected) => {
    const result = checkSharePath(value);
    const shown = result.ok ? (expected.startsWith("ok:") ? `ok:${result.path}` : "ok") : result.reason;
    expect(shown).toBe(expected);
  });

  it("a path past 768 UTF-16 units is refused by its bytes first, which are never fewer", () => {
    const path = Array.from({ length: 8 }, () => "\u00e9".repeat(97)).join("/");
    expect(path.length).toBeGreaterThan(shareRuleLimits.maxPathUtf16);
    expect(checkSharePath(path)).toEqual({ ok: false, reason: "path-too-long-bytes" });
  });
});

describe("the order and the shape of paths", () => {
  const label = (r: ShareRule) => `${r.kind} ${r.path}${r.isDir ? "/" : ""}`;
  it.each<[string, ShareRule[], string[]]>([
    ["depth first", [include("a/b"), include("b")], ["include b/", "include a/b/"]],
    ["upper-case letters before lower-case", [include("a"), include("B")], ["include B/", "include a/"]],
    ["a prefix first", [include("ab"), include("a")], ["include a/", "include ab/"]],
    ["code points, not UTF-16 units", [include("\uD83D\uDE00"), include("\uFFFD")], ["include \uFFFD/", "include \uD83D\uDE00/"]],
    ["include before exclude", [exclude("a"), include("a")], ["include a/", "exclude a/"]],
    ["file before folder", [include("a", true), include("a", false)], ["include a", "include a/"]],
  ])("%s", (_name, rules, expected) => {
    expect([...rules].sort(compareShareRules).map(label)).toEqual(expected);
  });

  it.each<[string, string, boolean]>([
    ["src", "src/a", true], ["src", "src", false], ["src", "srcs/a", false], ["a/b", "a/b/c/d", true], ["a/b/c", "a/b", false],
  ])("isStrictAncestor(%s, %s)", (a, b, expected) => {
    expect(isStrictAncestor(a, b)).toBe(expected);
  });

  it("pathDepth counts the slashes plus one", () => {
    expect([pathDepth("a"), pathDepth("a/b"), pathDepth("a/b/c")]).toEqual([1, 2, 3]);
  });
});

describe("normalizeShareRules", () => {
  const ok = (rules: unknown) => {
    const result = normalizeShareRules(rules);
    if (!result.ok) throw new Error(`refused: ${JSON.stringify(result.error)}`);
    return result;
  };
  const paths = (rules: readonly ShareRule[]) => rules.map((r) => `${r.kind === "include" ? "+" : "-"}${r.path}${r.isDir ? "/" : ""}`);

  it.each<[string, ShareRule[], string[], string[]]>([
    ["a file below an included folder is redundant", [include("src"), include("src/app.c", false)],
      ["+src/"], ["redundant-descendant +src/app.c"]],
    ["an exclude between keeps the include below it", [include("src"), exclude("src/gen"), include("src/gen/keep.c", false)],
      ["+src/", "-src/gen/", "+src/gen/keep.c"], []],
    ["an exclude without an including folder above", [exclude("tests"), include("docs")],
      ["+docs/"], ["exclude-without-including-ancestor -tests/"]],
    ["an exclude under an included folder stays", [include("src"), exclude("src/secret.txt", false)],
      ["+src/", "-src/secret.txt"], []],
    ["a file rule above is not a folder", [include("a", false), exclude("a/b", false)],
      ["+a"], ["exclude-without-including-ancestor -a/b"]],
    ["redundancy judged over every unique rule, redundant ones too", [include("a"), include("a/b"), exclude("a/b/c"), include("a/b/c/d")],
      ["+a/", "-a/b/c/", "+a/b/c/d/"], ["redundant-descendant +a/b/"]],
    ["an exclude below an exclude is redundant", [include("a"), exclude("a/b"), exclude("a/b/c", false)],
      ["+a/", "-a/b/"], ["redundant-descendant -a/b/c"]],
    ["the same rule twice", [include("docs"), include("docs/")],
      ["+docs/"], ["duplicate +docs/"]],
    ["the dropped rules in the order of their steps", [exclude("x"), include("a"), include("a/b"), include("a")],
      ["+a/"], ["duplicate +a/", "redundant-descendant +a/b/", "exclude-without-including-ancestor -x/"]],
    ["the output is sorted", [include("z"), include("b/c", false), include("B")],
      ["+B/", "+z/", "+b/c"], []],
  ])("%s", (_name, rules, expected, dropped) => {
    const result = ok(rules);
    expect(paths(result.rules)).toEqual(expected);
    expect(result.dropped.map((d) => `${d.because} ${paths([d])[0]}`)).toEqual(dropped);
  });

  it.each<[string, unknown, object]>([
    ["an empty list", [], { code: "empty-rule-set" }],
    ["not a list", { path: "a" }, { code: "empty-rule-set" }],
    ["2001 rules", Array.from({ length: 2001 }, (_, i) => include(`f${i}`)), { code: "too-many-rules" }],
    ["a refused path keeps its text and reason", [include("ok"), include("a/../b")],
      { code: "invalid-path", path: "a/../b", reason: "dotdot-component" }],
    ["an unknown kind names the normalised path", [{ path: "docs/", kind: "share", isDir: true }], { code: "invalid-path", path: "docs" }],
    ["a file and a folder rule for one path", [include("a", false), include("a", true)], { code: "conflicting-rule", path: "a" }],
    ["an include and an exclude for one path", [include("a"), exclude("a/")], { code: "conflicting-rule", path: "a" }],
  ])("%s is refused", (_name, rules, error) => {
    expect(normalizeShareRules(rules)).toEqual({ ok: false, error });
  });

  it("isDir is coerced and the rules carry only their three keys", () => {
    const result = ok([{ path: "a", kind: "include", isDir: 1, extra: true }]);
    expect(result.rules).toEqual([{ path: "a", kind: "include", isDir: true }]);
    expect(Object.keys(result.rules[0])).toEqual(["path", "kind", "isDir"]);
  });

  it("the serialised rule set is held to 262,144 bytes", () => {
    // Each rule serialises to 46 + path bytes plus a comma; paths of 190 bytes.
    const rule = (i: number) => include(`${String(i).padStart(4, "0")}${"p".repeat(186)}`, false);
    const perRule = JSON.stringify([rule(0)]).length - 1;
    const fits = Math.floor((shareRuleLimits.maxRuleSetBytes - 1) / perRule);
    expect(ok(Array.from({ length: fits }, (_, i) => rule(i))).rules).toHaveLength(fits);
    expect(fits).toBeLessThan(shareRuleLimits.maxRules);
    expect(normalizeShareRules(Array.from({ length: fits + 1 }, (_, i) => rule(i)))).toEqual({ ok: false, error: { code: "rule-set-too-large" } });
  });
});

describe("ruleDraftFrom and ruleBudget", () => {
  it("an empty list gives the one empty draft, valid while editing", () => {
    const result = ruleDraftFrom([]);
    expect(result).toEqual({ ok: true, draft: EMPTY_DRAFT });
    expect(result.ok && result.draft).toBe(EMPTY_DRAFT);
    expect(Object.isFrozen(EMPTY_DRAFT) && Object.isFrozen(EMPTY_DRAFT.rules)).toBe(true);
  });

  it("any other list is normalised, or refused with its error", () => {
    expect(ruleDraftFrom([include("a"), include("a/b")])).toEqual({
      ok: true, draft: { rules: [include("a")], dropped: [{ ...include("a/b"), because: "redundant-descendant" }] } });
    expect(ruleDraftFrom([include("a/./b")])).toEqual({ ok: false, error: { code: "invalid-path", path: "a/./b", reason: "dot-component" } });
    expect(ruleDraftFrom(null)).toEqual({ ok: false, error: { code: "empty-rule-set" } });
  });

  it.each([[0, false, 2000], [1799, false, 201], [1800, true, 200], [2000, true, 0]])("%i rules", (used, nearLimit, remaining) => {
    const draft: RuleDraft = { rules: Array.from({ length: used }, (_, i) => include(`f${i}`)), dropped: [] };
    expect(ruleBudget(draft)).toEqual({ used, max: 2000, remaining, nearLimit });
  });
});

describe("classifySharePath", () => {
  const carved = [include("src"), exclude("src/secret")];
  it.each<[string, ShareRule[], string, boolean, string]>([
    ["a folder with an exclude inside", carved, "src", true, "partial"],
    ["the excluded folder", carved, "src/secret", true, "excluded"],
    ["a file inside the excluded folder", carved, "src/secret/x", false, "not-shared"],
    ["a file of the included folder", carved, "src/main.c", false, "shared-inherited"],
    ["the included path as a file", carved, "src", false, "shared-explicit"],
    ["outside every rule", carved, "docs", true, "not-shared"],
    ["no rules", [], "anything", true, "not-shared"],
    ["a folder holding an included file", [include("docs/readme.md", false)], "docs", true, "partial"],
    ["the included file", [include("docs/readme.md", false)], "docs/readme.md", false, "shared-explicit"],
    ["a file rule does not cover what is below its path", [include("a", false)], "a/b", false, "not-shared"],
    ["an excluded folder with an include inside", [include("a"), exclude("a/b"), include("a/b/c", false)], "a/b", true, "partial"],
    ["a sibling prefix is not inside", [include("src")], "srcs/x", false, "not-shared"],
  ])("%s", (_name, rules, path, isFolder, expected) => {
    expect(classifySharePath(rules, path, isFolder)).toBe(expected);
  });

  it("the deepest candidate governs, the earlier one on equal depth", () => {
    expect(governingRule(carved, "src/secret/x")).toEqual(exclude("src/secret"));
    expect(governingRule([include("a", false), exclude("a", false)], "a")).toEqual(include("a", false));
    expect(governingRule(carved, "docs")).toBeNull();
  });
});
