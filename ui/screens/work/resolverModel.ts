// The conflict resolver's rules: the side labels, the conflict blocks of the working copy, the
// result a set of choices derives, whether and how the result may be written, and the
// whole-file choices with the ones that delete and need a second press.
import type { InProgressOperation, RepositoryStatus } from "../../bridge/records";
import { currentBranch } from "../../stores/remoteChoice";
import type { Translate } from "../../text";

export interface ConflictSide { oid?: string | null; content?: string | null }
export interface ConflictFile {
  path: string;
  stateToken: string;
  isBinary: boolean;
  tooLarge: boolean;
  ours: ConflictSide;
  theirs: ConflictSide;
  base: { content?: string };
  // The back end writes {"oid": "missing"} with no content for a file gone from the working folder.
  worktree?: { oid?: string | null; content?: string | null } | null;
}
export type ConflictResolution = { kind: "delete" } | { kind: "use-ours" } | { kind: "use-theirs" } | { kind: "write"; content: string };
// The file by its byte form, as the page holds it (bytePaths.ts).
export interface ConflictResolutionRequest { rawPath: string; expectedStateToken: string; resolution: ConflictResolution }

export const MAX_RESULT_CHARS = 1_048_576;

export function operationName(kind: string, t: Translate): string {
  return t(`work.surface.operation.${kind}`);
}

const ontoName = (inProgress: InProgressOperation | null | undefined) => {
  const onto = inProgress?.ontoRef;
  if (!onto) return "HEAD";
  return onto.startsWith("refs/heads/") ? onto.slice("refs/heads/".length) : onto;
};

// Rebase swaps the sides: "ours" is what is being replayed onto, "theirs" the user's commit.
export function sideLabels(status: RepositoryStatus, t: Translate): { ours: string; theirs: string; onto: string; rebase: boolean } {
  const onto = ontoName(status.inProgress);
  const branch = currentBranch(status.head) ?? "HEAD";
  if (status.inProgress?.kind === "rebase") return { ours: onto, theirs: branch, onto, rebase: true };
  return { ours: branch, theirs: t("work.surface.conflict.theirsIncoming"), onto, rebase: false };
}

export interface ConflictBlock { start: number; end: number; ours: string; base?: string; theirs: string }

const BLOCK = /^<<<<<<<[^\n]*(?:\n|$)([\s\S]*?)^(?:\|\|\|\|\|\|\|[^\n]*(?:\n|$)([\s\S]*?))?^=======[^\n]*(?:\n|$)([\s\S]*?)^>>>>>>>[^\n]*(?:\n|$)/gm;

export function conflictBlocks(text: string): ConflictBlock[] {
  const blocks: ConflictBlock[] = [];
  for (const match of text.matchAll(BLOCK)) {
    const start = match.index ?? 0;
    blocks.push({ start, end: start + match[0].length, ours: match[1], ...(match[2] !== undefined ? { base: match[2] } : {}), theirs: match[3] });
  }
  return blocks;
}

export type BlockChoice = "ours" | "theirs";

// The working copy with each chosen block replaced by its side; unchosen blocks stay as written.
export function derivedResult(text: string, blocks: readonly ConflictBlock[], choices: ReadonlyMap<number, BlockChoice>): string {
  let out = "";
  let at = 0;
  blocks.forEach((block, i) => {
    out += text.slice(at, block.start);
    const choice = choices.get(i);
    out += choice === "ours" ? block.ours : choice === "theirs" ? block.theirs : text.slice(block.start, block.end);
    at = block.end;
  });
  return out + text.slice(at);
}

// A side is there only with a real object id; "missing" is how the back end says it is not.
const hasVersion = (side: { oid?: string | null } | null | undefined) => !!side?.oid && side.oid !== "missing";

export type Presence = "both" | "ours-only" | "theirs-only" | "neither";
export function stagePresence(file: ConflictFile): Presence {
  const ours = hasVersion(file.ours);
  const theirs = hasVersion(file.theirs);
  if (ours && theirs) return "both";
  if (ours) return "ours-only";
  return theirs ? "theirs-only" : "neither";
}

export type WorkingCopy = "present" | "unknown" | "absent";
export function workingCopy(file: ConflictFile): WorkingCopy {
  if (file.isBinary || file.tooLarge) return "unknown";
  return workingText(file) !== null ? "present" : "absent";
}

// The working copy's text; null where the file is gone or has no content to show.
export function workingText(file: ConflictFile): string | null {
  const worktree = file.worktree;
  if (!worktree || worktree.oid === "missing" || typeof worktree.content !== "string") return null;
  return worktree.content;
}

export type BlockReason = "no-conflict" | "no-text" | "both-sides-deleted" | "worktree-gone" | "side-deleted" | "too-long";
export type WriteDecision = { kind: "blocked"; reason: BlockReason } | { kind: "confirm" } | { kind: "write" };

const MARKER_LINE = /^(?:<{7}|\|{7}|={7}|>{7})/m;

export function writeDecision(file: ConflictFile | null, draft: string, writeAnyway: boolean): WriteDecision {
  if (!file) return { kind: "blocked", reason: "no-conflict" };
  // Deleted on both sides: the one resolution is staging the deletion, whatever the working
  // folder holds; writing a result would add the file back.
  if (stagePresence(file) === "neither") return { kind: "blocked", reason: "both-sides-deleted" };
  if (file.isBinary || file.tooLarge) return { kind: "blocked", reason: "no-text" };
  if (workingText(file) === null) {
    const presence = stagePresence(file);
    return { kind: "blocked", reason: presence === "neither" ? "both-sides-deleted" : presence === "both" ? "worktree-gone" : "side-deleted" };
  }
  if (draft.length > MAX_RESULT_CHARS) return { kind: "blocked", reason: "too-long" };
  if (MARKER_LINE.test(draft) && !writeAnyway) return { kind: "confirm" };
  return { kind: "write" };
}

// The write button: the primary action only for a result ready to write; while marker lines
// remain it stays a plain button, so no key or glance writes them by default.
// Not offered at all for a file deleted on both sides.
export function writeButton(decision: WriteDecision, writeAnyway: boolean): { labelKey: string; primary: boolean; enabled: boolean; shown: boolean } {
  const markers = decision.kind === "confirm" || writeAnyway;
  return {
    labelKey: markers ? "work.surface.conflict.writeAnyway" : "work.surface.conflict.markResolvedStage",
    primary: decision.kind === "write" && !markers,
    enabled: decision.kind !== "blocked",
    shown: !(decision.kind === "blocked" && decision.reason === "both-sides-deleted"),
  };
}

const REASON_KEYS: Partial<Record<BlockReason, string>> = {
  "both-sides-deleted": "work.surface.conflict.bothSidesDeleted", "side-deleted": "work.surface.conflict.sideDeleted",
  "worktree-gone": "work.surface.conflict.worktreeGone", "too-long": "work.surface.conflict.tooLong",
};

export function decisionText(decision: WriteDecision, writeAnyway: boolean, t: Translate): string | null {
  if (decision.kind === "blocked") return REASON_KEYS[decision.reason] ? t(REASON_KEYS[decision.reason] as string) : null;
  if (decision.kind === "confirm" || writeAnyway) return t("work.surface.conflict.markerLinesRemain");
  return null;
}

export interface WholeFileChoice { id: string; labelKey: string; resolution: ConflictResolution; destructive: boolean }

export function wholeFileChoices(file: ConflictFile): WholeFileChoice[] {
  const presence = stagePresence(file);
  const copy = workingCopy(file);
  const deletion = (labelKey: string): WholeFileChoice => ({ id: "delete", labelKey, resolution: { kind: "delete" }, destructive: copy !== "absent" });
  if (presence === "neither") return [deletion("work.surface.conflict.stageDeletion")];
  const side = (which: "ours" | "theirs"): WholeFileChoice => ({
    id: which, labelKey: which === "ours" ? "work.surface.conflict.useOursStage" : "work.surface.conflict.useTheirsStage",
    resolution: hasVersion(file[which]) ? { kind: which === "ours" ? "use-ours" : "use-theirs" } : { kind: "delete" }, destructive: false,
  });
  const firstSide = presence === "theirs-only" ? "theirs" : "ours";
  if (presence === "both") return [side("ours"), side("theirs")];
  return [side(firstSide), deletion("work.surface.conflict.takeDeletionStage")];
}

// The active path: the chosen one while still conflicted, else the first conflicted path.
export function activePath(chosen: string | null, status: RepositoryStatus): string | null {
  const paths = status.conflicted.map((e) => e.path);
  return chosen && paths.includes(chosen) ? chosen : paths[0] ?? null;
}

export function operationControls(inProgress: InProgressOperation, conflictedLeft: number, safeMode: boolean, t: Translate) {
  const name = operationName(inProgress.kind, t).toLowerCase();
  const controls: { id: string; label: string; enabled: boolean; danger: boolean; type: string; intent: string }[] = [];
  if (inProgress.canContinue) {
    controls.push({ id: "continue", label: t("work.continueOperation", { operation: name }), enabled: !safeMode && conflictedLeft === 0, danger: false,
      type: "operation-continue", intent: `Continue ${name} using the staged conflict resolutions` });
  }
  if (inProgress.canSkip) {
    controls.push({ id: "skip", label: t("work.skipCommit"), enabled: !safeMode, danger: false, type: "operation-skip", intent: "Skip the current rebase commit" });
  }
  if (inProgress.canAbort) {
    controls.push({ id: "abort", label: t("work.abortOperation", { operation: name }), enabled: !safeMode, danger: true,
      type: "operation-abort", intent: `Abort ${name} and discard its in-progress conflict edits` });
  }
  return controls;
}
