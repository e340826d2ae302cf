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
