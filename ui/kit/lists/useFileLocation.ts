// The file helper for a component: one (repository, path) pair at a time over the page's client.
import { useEffect, useMemo, useState } from "react";
import { useCoreClient } from "../StartGate";
import { createFileLocationHelper, type FileLocationState } from "./fileLocation";

export function useFileLocation(repoId: string, path: string) {
  const client = useCoreClient();
  const [state, setState] = useState<FileLocationState>({ location: null, loading: false });
  const helper = useMemo(() => createFileLocationHelper(client, setState), [client]);
  useEffect(() => { helper.select(repoId, path); }, [helper, repoId, path]);
  return { ...state, prepare: helper.prepare, copyName: helper.copyName, copyRelativePath: helper.copyRelativePath,
    copyAbsolutePath: helper.copyAbsolutePath, openFile: helper.openFile, openInEditor: helper.openInEditor, reveal: helper.reveal };
}
