// What the commit details panel and the file inspector show, as plain decisions: a changed
// file's kind and shortened path, the files chip, the signature badge, bounded read caches, the
// inspector's Escape rule and a blame line's attribution.
import type { BlameLine, ChangedFile, CommitDetail } from "../../bridge/records";
import type { Translate } from "../../text";
import { FILE_KINDS, type FileKind } from "./rowModel";

export const PATH_SHORT_LIMIT = 46;
const PATH_KEEP = 22;

const REPORTED_KINDS: Record<NonNullable<ChangedFile["changeKind"]>, FileKind> = {
  added: "added", modified: "modified", deleted: "deleted", renamed: "renamed", copied: "copied", "type-change": "typechange",
};

// The kind Git reported; only an answer without one is read from the line counts.
export function changedFileKind(file: ChangedFile, countsOmitted: boolean): FileKind {
  const reported = file.changeKind && REPORTED_KINDS[file.changeKind];
  if (reported) return reported;
  if (file.oldPath) return "renamed";
  if (countsOmitted) return "modified";
  if (file.deletions === 0 && file.additions > 0) return "added";
  if (file.additions === 0 && file.deletions > 0) return "deleted";
  return "modified";
}

export function shortPath(text: string): string {
  if (text.length <= PATH_SHORT_LIMIT) return text;
  return `${text.slice(0, PATH_KEEP)}…${text.slice(-PATH_KEEP)}`;
}

export const fileLabel = (file: Pick<ChangedFile, "path" | "oldPath">) => (file.oldPath ? `${file.oldPath} → ${file.path}` : file.path);

const CHIP_KEYS: Partial<Record<FileKind, string>> = {
  added: "history.filesAdded", modified: "history.filesModified", deleted: "history.filesDeleted", renamed: "history.filesRenamed",
  copied: "history.filesCopied", typechange: "history.filesTypeChanged",
};

// Each kind counted under its own name, in the kind table's order.
export function filesChip(detail: Pick<CommitDetail, "changedFiles" | "diffstatOmitted">, t: Translate): string {
  const counts = new Map<FileKind, number>();
  for (const file of detail.changedFiles) {
    const kind = changedFileKind(file, !!detail.diffstatOmitted);
    counts.set(kind, (counts.get(kind) ?? 0) + 1);
  }
  const parts = [...counts].sort(([a], [b]) => FILE_KINDS[a].order - FILE_KINDS[b].order)
    .map(([kind, count]) => t(CHIP_KEYS[kind] ?? "history.filesModified", { count }));
  if (detail.diffstatOmitted) parts.push(t("history.lineCountsOmitted"));
  return parts.join(" · ");
}

export type SignatureLook = { key: string; tone: "success" | "danger" | "neutral" | "outline" };
export function signatureLook(signature: CommitDetail["signature"]): SignatureLook {
  switch (signature) {
    case "signed-valid": return { key: "history.signatureVerified", tone: "success" };
    case "signed-invalid": return { key: "history.signatureInvalid", tone: "danger" };
    case "unknown": return { key: "history.signatureUndetermined", tone: "neutral" };
    default: return { key: "history.unsigned", tone: "outline" };
  }
}

// A read cache of at most `limit` entries, the least recently written dropped first; a failed
// read is kept as "unavailable" so that it is not read again while the inspector is open.
export type CacheEntry<V> = { state: "ready"; value: V } | { state: "unavailable"; error: string };
export function createBoundedCache<V>(limit = 32) {
  const entries = new Map<string, CacheEntry<V>>();
  return {
    get: (key: string) => entries.get(key),
    set(key: string, entry: CacheEntry<V>) {
      entries.delete(key);
      entries.set(key, entry);
      while (entries.size > limit) entries.delete(entries.keys().next().value as string);
    },
    size: () => entries.size,
  };
}

export const cacheKey = (...parts: (string | number)[]) => parts.map(String).join("\u0000");

export interface EscapeContext {
  defaultPrevented: boolean;
  targetTag: string | null;
  targetEditable: boolean;
  dialogOrMenuOpen: boolean;
}
// Escape leaves the inspector unless something else took the key or the user is typing.
export function escapeClosesInspector(key: string, context: EscapeContext): boolean {
  if (key !== "Escape" || context.defaultPrevented || context.dialogOrMenuOpen || context.targetEditable) return false;
  const tag = context.targetTag?.toLowerCase() ?? "";
  return tag !== "input" && tag !== "textarea" && tag !== "select";
}

export type BlameAttribution =
  | { kind: "commit"; oid: string; shortOid: string; author: string; title: string }
  | { kind: "plain"; shortOid: string; author: string };
export function blameAttribution(line: BlameLine, t: Translate): BlameAttribution {
  const author = line.author ?? "";
  if (!line.uncommitted && line.oid) {
    return { kind: "commit", oid: line.oid, shortOid: line.shortOid ?? line.oid.slice(0, 7), author,
      title: `${author} · ${line.summary ?? ""}` };
  }
  return { kind: "plain", shortOid: line.shortOid || t("history.notApplicable"),
    author: line.uncommitted ? t("history.fileInspectorUncommitted") : author };
}
