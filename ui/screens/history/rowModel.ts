// What a commit row shows beside its graph: reference badges (folded and capped), the subject's
// conventional-commit prefix, the row's accessible name, tooltips and the file kind table.
import type { CommitNode, CommitRef } from "../../bridge/records";
import type { Translate } from "../../text";

export type Overlay = "remote" | "tags" | "authors" | "signatures" | "health" | "pendingRewrite";
export type Overlays = Readonly<Record<Overlay, boolean>>;
export const OVERLAYS: readonly Overlay[] = ["remote", "tags", "authors", "signatures", "health", "pendingRewrite"];
export const INITIAL_OVERLAYS: Overlays = { remote: true, tags: true, authors: true, signatures: true, health: false, pendingRewrite: true };

export const MAX_BADGES = 2;

export type BadgeKind = "current" | "local" | "remote" | "tag" | "agent";
export interface RefBadge {
  ref: CommitRef;
  kind: BadgeKind;
  folded: CommitRef[];
}
export interface RowBadges { badges: RefBadge[]; more: number }

const afterFirstSlash = (name: string) => name.slice(name.indexOf("/") + 1);

// The badges of a row: local branches always, remote branches and tags as the overlays say; a
// remote branch of the same name as a shown local branch joins that badge.
export function referenceBadges(refs: readonly CommitRef[], overlays: Overlays, currentBranch: string | null, limit = MAX_BADGES): RowBadges {
  const locals = refs.filter((r) => r.type === "local-branch");
  const remotes = overlays.remote ? refs.filter((r) => r.type === "remote-branch") : [];
  const tags = overlays.tags ? refs.filter((r) => r.type === "tag") : [];
  const all: RefBadge[] = [];
  const foldedInto = new Map<string, RefBadge>();
  for (const ref of locals) {
    const kind: BadgeKind = ref.shortName === currentBranch ? "current" : ref.shortName.startsWith("agent/") ? "agent" : "local";
    const badge = { ref, kind, folded: [] };
    foldedInto.set(ref.shortName, badge);
    all.push(badge);
  }
  for (const ref of remotes) {
    const local = foldedInto.get(afterFirstSlash(ref.shortName));
    if (local) local.folded.push(ref);
    else all.push({ ref, kind: "remote", folded: [] });
  }
  for (const ref of tags) all.push({ ref, kind: "tag", folded: [] });
  return { badges: all.slice(0, limit), more: Math.max(0, all.length - limit) };
}

export function badgeTooltip(badge: RefBadge, t: Translate): string {
  let text = badge.ref.name;
  if (badge.folded.length > 0) text += ` · ${badge.folded.map((r) => r.shortName).join(" · ")}`;
  if (badge.kind === "current") text += ` · ${t("history.checkedOut")}`;
  const counts = badge.ref.aheadBehind;
  if (counts) text += ` (↑${counts.ahead} ↓${counts.behind})`;
  return text;
}

const CONVENTIONAL = /^([A-Za-z]+)(\([^()\n]{1,64}\))?(!?):(\s|$)/;
const TYPED = new Set(["feat", "fix", "chore", "docs", "refactor", "perf", "test", "release"]);

export type Subject =
  | { kind: "plain"; text: string }
  | { kind: "conventional"; type: string; written: string; scope: string; bang: string; rest: string };

export function parseSubject(subject: string): Subject {
  const match = CONVENTIONAL.exec(subject);
  if (!match || !TYPED.has(match[1].toLowerCase())) return { kind: "plain", text: subject };
  return { kind: "conventional", type: match[1].toLowerCase(), written: match[1], scope: match[2] ?? "", bang: match[3],
    rest: subject.slice(match[0].length).trimStart() };
}

export const foldWhitespace = (text: string | undefined) => (text ?? "").replace(/\s+/g, " ").trim();

export function rowLabel(commit: CommitNode, isHead: boolean): string {
  return `${commit.subject}, ${commit.author?.name ?? ""}${isHead ? ", HEAD" : ""}`;
}

export function incomingTooltip(n: number): string {
  return `Fetched but not pulled: ${n} commit${n === 1 ? "" : "s"} above the line are not on your branch yet.`;
}

export const SIGNATURES = {
  "signed-valid": { key: "history.signedValid", icon: "check" },
  "signed-invalid": { key: "history.signedInvalid", icon: "cross" },
  unknown: { key: "history.signatureUnknown", icon: "question" },
} as const;

// One file kind table for every file list; `order` sorts per-kind summaries.
export type FileKind = "added" | "modified" | "deleted" | "renamed" | "copied" | "typechange" | "untracked" | "ignored" | "submodule" | "conflicted";
export type FileTone = "success" | "warning" | "danger" | "info" | "neutral" | "conflict";
export const FILE_KINDS: Readonly<Record<FileKind, { letter: string; tone: FileTone; label: string; order: number }>> = {
  added: { letter: "A", tone: "success", label: "Added", order: 0 },
  modified: { letter: "M", tone: "warning", label: "Modified", order: 1 },
  deleted: { letter: "D", tone: "danger", label: "Deleted", order: 2 },
  renamed: { letter: "R", tone: "info", label: "Renamed", order: 3 },
  copied: { letter: "C", tone: "info", label: "Copied", order: 4 },
  typechange: { letter: "T", tone: "warning", label: "Type changed", order: 5 },
  untracked: { letter: "N", tone: "success", label: "New file (untracked)", order: 6 },
  ignored: { letter: "I", tone: "neutral", label: "Ignored", order: 7 },
  submodule: { letter: "S", tone: "info", label: "Submodule", order: 8 },
  conflicted: { letter: "!", tone: "conflict", label: "Conflicted", order: -1 },
};

// Relative commit times, formatted once per time and minute: a scrolled list formats the same
// few dates again and again, and each date format is costly to build.
const timeTexts = new Map<string, string>();
let timeMinute = -1;
export function cachedRelativeTime(time: string, format: (time: string) => string, now: number = Date.now()): string {
  const minute = Math.floor(now / 60000);
  if (minute !== timeMinute) {
    timeTexts.clear();
    timeMinute = minute;
  }
  let text = timeTexts.get(time);
  if (text === undefined) {
    text = format(time);
    timeTexts.set(time, text);
  }
  return text;
}
