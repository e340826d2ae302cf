// The clone dialog's decisions: the derived folder name, the destination rule, the request, the
// exact command shown before anything runs, and the phase list.
import type { CloneJobRequest } from "../../bridge/records";

export type CloneMode = "full" | "shallow" | "partial" | "sparse";
export type LfsCapability = "checking" | "available" | "unavailable" | "unknown";

export interface CloneChoices {
  url: string;
  destination: string;
  folderName: string;
  mode: CloneMode;
  lfs: boolean;
  lfsCapability: LfsCapability;
  submodules: boolean;
  depth: string;
  sparsePaths: string;
}

// The last part of the URL, after its last "/" or ":", without a final ".git".
export function derivedFolderName(url: string): string {
  const trimmed = url.trim().replace(/\/+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf(":"));
  return trimmed.slice(cut + 1).replace(/\.git$/, "");
}

export function isValidDestination(destination: string): boolean {
  const text = destination.trim();
  if (text.length <= 1 || text.endsWith(".git")) return false;
  return text.startsWith("~") || text.startsWith("/") || /^[A-Za-z]:[\\/]/.test(text);
}

export function splitSparsePaths(text: string): string[] {
  return text.split(/[\n,]/).map((p) => p.trim()).filter((p) => p !== "");
}

export function cloneRequest(c: CloneChoices): CloneJobRequest {
  const name = c.folderName.trim() || derivedFolderName(c.url);
  const request: CloneJobRequest = {
    url: c.url.trim(), parentDirectory: c.destination.trim(),
    partial: c.mode === "partial", sparse: c.mode === "sparse", submodules: c.submodules,
    lfs: c.lfs && c.lfsCapability === "available",
  };
  if (name !== "") request.directoryName = name;
  if (c.mode === "shallow" && c.depth.trim() !== "") request.depth = Number(c.depth.trim());
  if (c.mode === "sparse") request.sparsePaths = splitSparsePaths(c.sparsePaths);
  return request;
}

const PLAIN = /^[A-Za-z0-9_./:@%+=,-]+$/;

// A word as a POSIX shell reads it back unchanged.
export function q(text: string): string {
  if (PLAIN.test(text)) return text;
  return `'${text.replace(/'/g, `'"'"'`)}'`;
}

// A leading "~" is left for the shell to expand; quoting it would name a folder called "~".
export function qPath(path: string): string {
  const home = /^~(?=\/|$)\/?/.exec(path);
  if (!home) return q(path);
  const rest = path.slice(home[0].length);
  return rest === "" ? home[0] : home[0] + q(rest);
}

// The URL as the back end shows it: user name and password dropped.
export function withoutUserInfo(url: string): string {
  return url.replace(/^([A-Za-z][A-Za-z0-9+.-]*:\/\/)[^/@]*@/, "$1");
}

export function exactCloneCommand(request: CloneJobRequest): string {
  const url = request.url === "" ? "<url>" : withoutUserInfo(request.url);
  const folder = request.directoryName ?? "<folder>";
  const clone = ["git clone",
    ...(request.depth !== undefined ? [`--depth ${request.depth}`] : []),
    ...(request.partial ? ["--filter=blob:none"] : []),
    ...(request.sparse ? ["--sparse"] : []),
    ...(request.submodules ? ["--recurse-submodules"] : []),
    q(url), q(folder)].join(" ");
  const prefix = request.parentDirectory === "" ? "" : `cd ${qPath(request.parentDirectory)} && `;
  const main = request.lfs ? prefix + clone : `${prefix}GIT_LFS_SKIP_SMUDGE=1 ${clone}`;
  const followUps = [
    ...((request.sparsePaths ?? []).length > 0 ? [`git sparse-checkout set -- ${(request.sparsePaths ?? []).map(q).join(" ")}`] : []),
    ...(request.lfs ? ["git lfs pull", "git lfs fsck --objects"] : []),
  ];
  return followUps.length === 0 ? main : `${main} && cd ${q(folder)} && ${followUps.join(" && ")}`;
}

// "Will be created at": the destination without trailing slashes, then the folder.
export function clonePreviewPath(c: Pick<CloneChoices, "destination" | "folderName" | "url">): string {
  const folder = c.folderName.trim() || derivedFolderName(c.url) || "<folder>";
  return `${c.destination.trim().replace(/\/+$/, "")}/${folder}`;
}

export type TransportHint = "https" | "ssh" | "unknown";
export function transportHint(url: string): TransportHint {
  const text = url.trim();
  if (text.startsWith("https://")) return "https";
  if (text.includes("@") || text.startsWith("ssh://")) return "ssh";
  return "unknown";
}

export const CLONE_PHASES: readonly { key: string; label: string; skipped?: (c: Pick<CloneChoices, "mode" | "lfs">) => boolean }[] = [
  { key: "Starting", label: "Starting" },
  { key: "Counting objects", label: "Counting objects" },
  { key: "Compressing objects", label: "Compressing objects" },
  { key: "Receiving objects", label: "Receiving objects" },
  { key: "Resolving deltas", label: "Resolving deltas" },
  { key: "Checking out files", label: "Checking out files" },
  { key: "Applying sparse paths", label: "Applying sparse paths", skipped: (c) => c.mode !== "sparse" },
  { key: "Fetching large files", label: "Fetching LFS objects", skipped: (c) => !c.lfs },
  { key: "Verifying large files", label: "Verifying LFS objects", skipped: (c) => !c.lfs },
  { key: "Verifying", label: "Verifying" },
];

export type PhaseState = "done" | "active" | "pending" | "skipped";

// Phases before the current one in the unskipped order are done.
export function phaseStates(current: string | null, c: Pick<CloneChoices, "mode" | "lfs">, finished = false): { key: string; label: string; state: PhaseState }[] {
  const shown = CLONE_PHASES.map((p) => ({ ...p, skip: !!p.skipped?.(c) }));
  const order = shown.filter((p) => !p.skip).map((p) => p.key);
  const at = current === null ? -1 : order.indexOf(current);
  return shown.map((p) => {
    if (p.skip) return { key: p.key, label: p.label, state: "skipped" as const };
    const index = order.indexOf(p.key);
    const state: PhaseState = finished || index < at ? "done" : index === at ? "active" : "pending";
    return { key: p.key, label: p.label, state };
  });
}

export const LOG_LIMIT = 200;

// The log after one running event: a new phase is appended unless it repeats the last line; a
// message without a phase is appended, keeping the last 200 earlier lines.
export function appendLog(log: readonly string[], event: { phase?: string | null; message?: string | null }): string[] {
  if (event.phase) return log.at(-1) === event.phase ? [...log] : [...log, event.phase];
  if (event.message) return [...log.slice(-LOG_LIMIT), event.message];
  return [...log];
}
