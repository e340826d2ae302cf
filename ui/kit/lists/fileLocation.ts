// One file's location in its repository, read once per (repository, path) and shared by the
// file menus: copying its name and paths, opening and revealing it.
import type { CoreClient } from "../../bridge/client";

export type FileClient = Pick<CoreClient, "getRepositoryFileLocation" | "openRepositoryFile" | "openRepositoryFileInEditor" | "revealRepositoryFile">;
export interface FileLocation { name: string; absolutePath: string }

// Writes to the clipboard when there is one; resolves to whether it took the text, and never
// rejects, so that callers that do not care may ignore it.
export function copyText(text: string, clipboard: Pick<Clipboard, "writeText"> | undefined =
  typeof navigator === "undefined" ? undefined : navigator.clipboard): Promise<boolean> {
  if (!clipboard) return Promise.resolve(false);
  try {
    return clipboard.writeText(text).then(() => true, () => false);
  } catch {
    // A clipboard that refuses synchronously is as good as none.
    return Promise.resolve(false);
  }
}

export const lastSegment = (path: string) => path.split("/").filter(Boolean).at(-1) ?? path;

export interface FileLocationState {
  location: FileLocation | null;
  loading: boolean;
}

// The page's hook wraps this; it holds the reads and says who is current.
export function createFileLocationHelper(client: FileClient, onChange: (state: FileLocationState) => void,
  copy: (text: string) => void = copyText) {
  const read = new Set<string>();
  const found = new Map<string, FileLocation>();
  let current = { repoId: "", path: "" };
  let sequence = 0;
  let loading = false;
  const pair = () => `${current.repoId}\u0000${current.path}`;
  const notify = () => onChange({ location: found.get(pair()) ?? null, loading });
  return {
    select(repoId: string, path: string) {
      current = { repoId, path };
      loading = false;
      notify();
    },
    async prepare(force = false) {
      const key = pair();
      if (read.has(key) && !force) return;
      read.add(key);
      const mine = ++sequence;
      loading = true;
      notify();
      try {
        const location = await client.getRepositoryFileLocation(current.repoId, current.path);
        if (mine !== sequence) return;
        found.set(key, location);
      } catch {
        if (mine === sequence) read.delete(key);
      }
      if (mine !== sequence) return;
      loading = false;
      notify();
    },
    location: () => found.get(pair()) ?? null,
    copyName() {
      copy(found.get(pair())?.name || lastSegment(current.path) || current.path);
    },
    copyRelativePath() {
      copy(current.path);
    },
    copyAbsolutePath() {
      const location = found.get(pair());
      if (location) copy(location.absolutePath);
    },
    openFile: () => client.openRepositoryFile(current.repoId, current.path).catch(() => undefined),
    openInEditor: () => client.openRepositoryFileInEditor(current.repoId, current.path).catch(() => undefined),
    reveal: () => client.revealRepositoryFile(current.repoId, current.path).catch(() => undefined),
  };
}
