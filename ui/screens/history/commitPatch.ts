// "Copy patch": the whole commit as a patch text that `git apply` accepts on its parent, built
// file by file from the diffs the back end reads with its default options.
import type { ChangedFile, DiffHunk, DiffLine, FileDiff } from "../../bridge/records";

export const MAX_PATCH_FILES = 30;

export class PatchUnavailableError extends Error {
  constructor(path: string) {
    super(`no faithful patch text is available for ${path}`);
    this.name = "PatchUnavailableError";
  }
}

const MARKERS: Readonly<Record<DiffLine["kind"], string>> = { context: " ", add: "+", del: "-", meta: "\\", "hunk-header": "" };

const emptySide = (hunks: readonly DiffHunk[], side: "old" | "new") =>
  hunks.length > 0 && hunks.every((h) => (side === "old" ? h.oldStart === 0 && h.oldLines === 0 : h.newStart === 0 && h.newLines === 0));
const isAdded = (diff: FileDiff) => diff.kind === "added" || (diff.kind === undefined && emptySide(diff.hunks, "old"));
const isDeleted = (diff: FileDiff) => diff.kind === "deleted" || (diff.kind === undefined && emptySide(diff.hunks, "new"));

// One file's part of the patch, without its final line feed.
export function filePatch(file: Pick<ChangedFile, "path" | "oldPath">, diff: FileDiff): string {
  const old = file.oldPath ?? file.path;
  const added = isAdded(diff);
  const deleted = isDeleted(diff);
  const out = [`diff --git a/${old} b/${file.path}`];
  // The record carries no mode; without this line `git apply` looks for "dev/null".
  if (added) out.push("new file mode 100644");
  if (file.oldPath) out.push(`rename from ${file.oldPath}`, `rename to ${file.path}`);
  if (diff.tooLarge) throw new PatchUnavailableError(file.path);
  if (diff.isBinary || diff.isImage) {
    out.push(`Binary files ${added ? "/dev/null" : `a/${old}`} and ${deleted ? "/dev/null" : `b/${file.path}`} differ`);
    return out.join("\n");
  }
  if (diff.hunks.length === 0) {
    if (file.oldPath) return out.join("\n");
    throw new PatchUnavailableError(file.path);
  }
  out.push(added ? "--- /dev/null" : `--- a/${old}`, deleted ? "+++ /dev/null" : `+++ b/${file.path}`);
  for (const hunk of diff.hunks) {
    out.push(hunk.header);
    for (const line of hunk.lines) out.push(MARKERS[line.kind] + line.content);
  }
  return out.join("\n");
}

export type ReadFileDiff = (file: ChangedFile) => Promise<FileDiff>;

// Reads the files one after another in the listed order; the first failure fails the patch.
export async function buildCommitPatch(files: readonly ChangedFile[], read: ReadFileDiff): Promise<string> {
  const parts: string[] = [];
  for (const file of files) parts.push(filePatch(file, await read(file)));
  return parts.length === 0 ? "" : `${parts.join("\n")}\n`;
}

export type PatchCopyOutcome =
  | { kind: "too-large" }
  | { kind: "busy" }
  | { kind: "copied"; count: number }
  | { kind: "failed"; reason: unknown };

export interface PatchClipboard {
  write?(items: ClipboardItem[]): Promise<void>;
  writeText?(text: string): Promise<void>;
}
export type MakeClipboardItem = (parts: Record<string, Promise<Blob>>) => ClipboardItem;

export class ClipboardRefusedError extends Error {
  constructor() {
    super("the clipboard refused the patch");
    this.name = "ClipboardRefusedError";
  }
}

// The clipboard write starts at once, inside the user's gesture: with clipboard items the
// content is the patch still being built; else the finished text is written.
export function createPatchCopier(clipboard: PatchClipboard | undefined, makeItem: MakeClipboardItem | undefined) {
  let running = false;
  return async function copyPatch(files: readonly ChangedFile[], read: ReadFileDiff): Promise<PatchCopyOutcome> {
    if (files.length > MAX_PATCH_FILES) return { kind: "too-large" };
    if (running) return { kind: "busy" };
    running = true;
    try {
      const patch = buildCommitPatch(files, read);
      patch.catch(() => undefined);
      if (clipboard?.write && makeItem) {
        const blob = patch.then((text) => new Blob([text], { type: "text/plain" }));
        blob.catch(() => undefined);
        const written = clipboard.write([makeItem({ "text/plain": blob })]).then(() => true, () => false);
        // The built patch's own failure wins over the clipboard's.
        await patch;
        if (!(await written)) throw new ClipboardRefusedError();
      } else {
        const text = await patch;
        if (!clipboard?.writeText) throw new ClipboardRefusedError();
        await clipboard.writeText(text).catch(() => { throw new ClipboardRefusedError(); });
      }
      return { kind: "copied", count: files.length };
    } catch (reason) {
      return { kind: "failed", reason };
    } finally {
      running = false;
    }
  };
}
