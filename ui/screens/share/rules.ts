// The rules of a share as the page checks them, synchronously and without the back end: the
// path check, the normalisation of a rule list (only its result is ever sent), the order of
// rules, and how one path fares under a list (shared, inherited, excluded, partial).
import type { ShareRule, ShareRuleKind } from "../../bridge/records";

export const shareRuleLimits = Object.freeze({
  maxPathBytes: 768,
  maxPathUtf16: 768,
  maxComponents: 64,
  maxComponentBytes: 200,
  maxComponentUtf16: 200,
  maxRules: 2000,
  maxRuleSetBytes: 262144,
});

// The whole part of 90 % of the maximum.
export const NEAR_RULE_LIMIT = Math.floor((shareRuleLimits.maxRules * 9) / 10);

export type SharePathReason =
  | "empty" | "lone-surrogate" | "absolute" | "backslash" | "too-many-components" | "empty-component"
  | "dot-component" | "dotdot-component" | "nul" | "control-character" | "windows-forbidden-character"
  | "windows-trailing-space-or-dot" | "windows-reserved-device-name" | "protected-git-alias"
  | "component-too-long-bytes" | "component-too-long-utf16" | "path-too-long-bytes" | "path-too-long-utf16";

export type SharePathCheck = { ok: true; path: string } | { ok: false; reason: SharePathReason };

export type DropReason = "duplicate" | "redundant-descendant" | "exclude-without-including-ancestor";
export interface DroppedRule extends ShareRule { because: DropReason }

export interface RuleDraft {
  readonly rules: readonly ShareRule[];
  readonly dropped: readonly DroppedRule[];
}

export const EMPTY_DRAFT: RuleDraft = Object.freeze({ rules: Object.freeze([]), dropped: Object.freeze([]) });

export type RuleSetErrorCode = "empty-rule-set" | "too-many-rules" | "invalid-path" | "conflicting-rule" | "rule-set-too-large";
export interface RuleSetError { code: RuleSetErrorCode; path?: string; reason?: SharePathReason }

export type NormalizedRules = { ok: true; rules: ShareRule[]; dropped: DroppedRule[] } | { ok: false; error: RuleSetError };
export type DraftResult = { ok: true; draft: RuleDraft } | { ok: false; error: RuleSetError };

export type SharePathState = "not-shared" | "shared-explicit" | "shared-inherited" | "excluded" | "partial";

export interface RuleBudget { used: number; max: number; remaining: number; nearLimit: boolean }

// UTF-8 bytes of text without lone surrogates (the path check refuses those first).
export function utf8Length(text: string): number {
  let bytes = 0;
  for (const char of text) {
    const code = char.codePointAt(0)!;
    bytes += code < 0x80 ? 1 : code < 0x800 ? 2 : code < 0x10000 ? 3 : 4;
  }
  return bytes;
}

function hasLoneSurrogate(text: string): boolean {
  for (let i = 0; i < text.length; i += 1) {
    const unit = text.charCodeAt(i);
    if (unit >= 0xd800 && unit <= 0xdbff) {
      const next = i + 1 < text.length ? text.charCodeAt(i + 1) : 0;
      if (next < 0xdc00 || next > 0xdfff) return true;
      i += 1;
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      return true;
    }
  }
  return false;
}

const FORBIDDEN = new Set(["<", ">", ":", "\"", "|", "?", "*"]);
const DEVICE_NAMES = new Set(["CON", "PRN", "AUX", "NUL",
  ...[1, 2, 3, 4, 5, 6, 7, 8, 9].flatMap((n) => [`COM${n}`, `LPT${n}`])]);

// Only ASCII letters change case, as on the file systems the names are checked for.
const asciiUpper = (text: string) => text.replace(/[a-z]/g, (c) => c.toUpperCase());
const asciiLower = (text: string) => text.replace(/[A-Z]/g, (c) => c.toLowerCase());

function componentProblem(name: string): SharePathReason | null {
  if (name === "") return "empty-component";
  if (name === ".") return "dot-component";
  if (name === "..") return "dotdot-component";
  for (const char of name) {
    const code = char.codePointAt(0)!;
    if (code === 0) return "nul";
    if (code < 32 || code === 127) return "control-character";
    if (FORBIDDEN.has(char)) return "windows-forbidden-character";
  }
  if (name.endsWith(" ") || name.endsWith(".")) return "windows-trailing-space-or-dot";
  const stem = name.includes(".") ? name.slice(0, name.indexOf(".")) : name;
  if (DEVICE_NAMES.has(asciiUpper(stem))) return "windows-reserved-device-name";
  if (/^\.git[. ]*$/.test(asciiLower(name)) || /^git~[0-9]+$/.test(asciiLower(name))) return "protected-git-alias";
  if (utf8Length(name) > shareRuleLimits.maxComponentBytes) return "component-too-long-bytes";
  if (name.length > shareRuleLimits.maxComponentUtf16) return "component-too-long-utf16";
  return null;
}

export function checkSharePath(value: unknown): SharePathCheck {
  const refuse = (reason: SharePathReason): SharePathCheck => ({ ok: false, reason });
  if (typeof value !== "string" || value === "") return refuse("empty");
  if (hasLoneSurrogate(value)) return refuse("lone-surrogate");
  const path = value.replace(/\/+$/, "");
  if (path === "") return refuse("empty");
  if (path.startsWith("/")) return refuse("absolute");
  if (path.includes("\\")) return refuse("backslash");
  const components = path.split("/");
  if (components.length > shareRuleLimits.maxComponents) return refuse("too-many-components");
  for (const component of components) {
    const problem = componentProblem(component);
    if (problem) return refuse(problem);
  }
  if (utf8Length(path) > shareRuleLimits.maxPathBytes) return refuse("path-too-long-bytes");
  if (path.length > shareRuleLimits.maxPathUtf16) return refuse("path-too-long-utf16");
  return { ok: true, path };
}

export const isStrictAncestor = (a: string, b: string): boolean => a !== b && b.startsWith(`${a}/`);

export function pathDepth(path: string): number {
  let slashes = 0;
  for (let i = 0; i < path.length; i += 1) if (path.charCodeAt(i) === 47) slashes += 1;
  return slashes + 1;
}

// Code point order is the order of the UTF-8 bytes; a prefix sorts first.
function compareUtf8(a: string, b: string): number {
  const left = a[Symbol.iterator]();
  const right = b[Symbol.iterator]();
  for (;;) {
    const x = left.next();
    const y = right.next();
    if (x.done || y.done) return x.done && y.done ? 0 : x.done ? -1 : 1;
    const difference = x.value.codePointAt(0)! - y.value.codePointAt(0)!;
    if (difference !== 0) return difference;
  }
}

export function compareShareRules(a: ShareRule, b: ShareRule): number {
  const depth = pathDepth(a.path) - pathDepth(b.path);
  if (depth !== 0) return depth;
  const bytes = compareUtf8(a.path, b.path);
  if (bytes !== 0) return bytes;
  if (a.kind !== b.kind) return a.kind === "include" ? -1 : 1;
  if (a.isDir !== b.isDir) return a.isDir ? 1 : -1;
  return 0;
}

// The folders above a path, nearest first.
function* ancestorsOf(path: string): Generator<string> {
  for (let end = path.lastIndexOf("/"); end > 0; end = path.lastIndexOf("/", end - 1)) yield path.slice(0, end);
}

const serialisedBytes = (rules: readonly ShareRule[]) =>
  utf8Length(JSON.stringify(rules.map(({ path, kind, isDir }) => ({ path, kind, isDir }))));

export function normalizeShareRules(rules: unknown): NormalizedRules {
  const fail = (error: RuleSetError): NormalizedRules => ({ ok: false, error });
  if (!Array.isArray(rules) || rules.length === 0) return fail({ code: "empty-rule-set" });
  if (rules.length > shareRuleLimits.maxRules) return fail({ code: "too-many-rules" });

  const checked: ShareRule[] = [];
  for (const given of rules as unknown[]) {
    const record = (typeof given === "object" && given !== null ? given : {}) as Record<string, unknown>;
    const check = checkSharePath(record.path);
    if (!check.ok) {
      return fail({ code: "invalid-path", path: typeof record.path === "string" ? record.path : undefined, reason: check.reason });
    }
    if (record.kind !== "include" && record.kind !== "exclude") return fail({ code: "invalid-path", path: check.path });
    checked.push({ path: check.path, kind: record.kind as ShareRuleKind, isDir: Boolean(record.isDir) });
  }

  const dropped: DroppedRule[] = [];
  const byPath = new Map<string, ShareRule>();
  const unique: ShareRule[] = [];
  for (const rule of checked) {
    const first = byPath.get(rule.path);
    if (!first) {
      byPath.set(rule.path, rule);
      unique.push(rule);
    } else if (first.kind !== rule.kind || first.isDir !== rule.isDir) {
      return fail({ code: "conflicting-rule", path: rule.path });
    } else {
      dropped.push({ ...rule, because: "duplicate" });
    }
  }

  // A rule is redundant when the nearest folder rule above it has its kind: a folder rule of the
  // other kind nearer to it would lie between any such rule and it.
  const kept: ShareRule[] = [];
  for (const rule of unique) {
    let redundant = false;
    for (const folder of ancestorsOf(rule.path)) {
      const above = byPath.get(folder);
      if (!above?.isDir) continue;
      redundant = above.kind === rule.kind;
      break;
    }
    if (redundant) dropped.push({ ...rule, because: "redundant-descendant" });
    else kept.push(rule);
  }

  const includedFolders = new Set(kept.filter((r) => r.kind === "include" && r.isDir).map((r) => r.path));
  const left: ShareRule[] = [];
  for (const rule of kept) {
    if (rule.kind === "exclude" && ![...ancestorsOf(rule.path)].some((folder) => includedFolders.has(folder))) {
      dropped.push({ ...rule, because: "exclude-without-including-ancestor" });
    } else {
      left.push(rule);
    }
  }

  left.sort(compareShareRules);
  if (serialisedBytes(left) > shareRuleLimits.maxRuleSetBytes) return fail({ code: "rule-set-too-large" });
  return { ok: true, rules: left, dropped };
}

// An empty list is the empty draft, valid while editing; the normalisation refuses it.
export function ruleDraftFrom(rules: unknown): DraftResult {
  if (Array.isArray(rules) && rules.length === 0) return { ok: true, draft: EMPTY_DRAFT };
  const normalized = normalizeShareRules(rules);
  if (!normalized.ok) return normalized;
  return { ok: true, draft: { rules: normalized.rules, dropped: normalized.dropped } };
}

export function governingRule(rules: readonly ShareRule[], path: string): ShareRule | null {
  let best: ShareRule | null = null;
  let bestDepth = 0;
  for (const rule of rules) {
    if (rule.path !== path && !(rule.isDir && isStrictAncestor(rule.path, path))) continue;
    const depth = pathDepth(rule.path);
    if (!best || depth > bestDepth) {
      best = rule;
      bestDepth = depth;
    }
  }
  return best;
}

export function classifySharePath(rules: readonly ShareRule[], path: string, isFolder: boolean): SharePathState {
  const rule = governingRule(rules, path);
  let state: SharePathState = "not-shared";
  if (rule?.kind === "include") state = rule.path === path ? "shared-explicit" : "shared-inherited";
  else if (rule?.kind === "exclude" && rule.path === path) state = "excluded";
  if (!isFolder) return state;
  const shared = state === "shared-explicit" || state === "shared-inherited";
  const inside = shared ? "exclude" : "include";
  if (rules.some((r) => r.kind === inside && isStrictAncestor(path, r.path))) return "partial";
  return state;
}

export function ruleBudget(draft: RuleDraft): RuleBudget {
  const used = draft.rules.length;
  const max = shareRuleLimits.maxRules;
  return { used, max, remaining: Math.max(0, max - used), nearLimit: used >= NEAR_RULE_LIMIT };
}
