// The folder pickers of one dialog: one open at a time, and a newer pick (or a tab switch, or
// closing) supersedes the answer of an older one.
import { useCallback, useRef, useState } from "react";
import type { FolderPick } from "../../bridge/records";

export function useFolderPicker<Owner extends string>(pickDirectory: (title: string) => Promise<FolderPick>) {
  const sequence = useRef(0);
  const [picking, setPicking] = useState<Owner | null>(null);
  const supersede = useCallback(() => {
    sequence.current += 1;
    setPicking(null);
  }, []);
  // Null when a newer pick started meanwhile.
  const pick = useCallback(async (owner: Owner, title: string): Promise<FolderPick | null> => {
    const mine = (sequence.current += 1);
    setPicking(owner);
    const answer = await pickDirectory(title);
    if (mine !== sequence.current) return null;
    setPicking(null);
    return answer;
  }, [pickDirectory]);
  return { picking, pick, supersede };
}

// One "Browse…" press: a picked folder goes to `onPath`, a failed picker's reason to `onFailed`;
// a cancelled or superseded pick changes nothing.
export async function browseFolder<Owner extends string>(
  pick: (owner: Owner, title: string) => Promise<FolderPick | null>, owner: Owner, title: string,
  onPath: (path: string) => void, onFailed: (reason: string) => void,
): Promise<void> {
  const answer = await pick(owner, title);
  if (!answer || answer.kind === "cancelled") return;
  if (answer.kind === "failed") onFailed(answer.reason);
  else onPath(answer.path);
}
