// What a commit graph list needs beside its rows, shared by history and work mode: the HEAD
// commit, the incoming commits and their boundary, the emphasised chain, the commits a rebase in
// progress rewrites, and the actions of the commit menu.
import { useCallback, useMemo } from "react";
import type { CommitNode, RepositoryStatus } from "../../bridge/records";
import { navigationStore, useNavigation } from "../../stores";
import { actionBarStore, showActionBar } from "../../kit/elements/actionBarStore";
import { copyText } from "../../kit/lists/fileLocation";
import { useText } from "../../kit/TextLookup";
import { firstParentChain, headCommit, incomingCommits, indexCommits } from "./commitGraph";
import { mainlinePreview, mainlinePrompt, type MenuAction, type PreviewAction } from "./commitMenu";
import { currentBranchName, rewriteSet } from "./historyView";

export function useGraphModel(repositoryId: string, commits: readonly CommitNode[], status: RepositoryStatus | undefined,
  pendingRewrite: boolean, onCompare?: (oid: string) => void) {
  const t = useText();
  const hoveredBranch = useNavigation((s) => s.hoveredBranch);
  const index = useMemo(() => indexCommits(commits), [commits]);
  const head = useMemo(() => headCommit(commits, status?.head), [commits, status?.head]);
  const headOid = head?.oid ?? null;
  const currentBranch = currentBranchName(status);
  const incoming = useMemo(() => {
    const upstream = status?.upstream?.ref;
    const tip = upstream ? commits.find((c) => c.refs.some((r) => r.name === upstream || r.shortName === upstream)) : undefined;
    return incomingCommits(commits, index, headOid, tip?.oid);
  }, [commits, index, headOid, status?.upstream?.ref]);
  const emphasis = useMemo(() => {
    const tip = hoveredBranch ? commits.find((c) => c.refs.some((r) => r.shortName === hoveredBranch)) : undefined;
    return firstParentChain(index, tip?.oid ?? headOid);
  }, [commits, index, hoveredBranch, headOid]);
  const rewritten = useMemo(() => (pendingRewrite ? rewriteSet(commits, headOid, status?.inProgress?.ontoRef) : new Set<string>()),
    [pendingRewrite, commits, headOid, status?.inProgress?.ontoRef]);

  const act = useCallback((row: CommitNode, action: MenuAction) => {
    const openPreview = ({ type, intent, parameters }: PreviewAction) =>
      navigationStore.getState().openPreview({ repositoryId, type, intent, parameters });
    if (action.kind === "copy") copyText(action.text);
    else if (action.kind === "compare") onCompare?.(row.oid);
    else if (action.kind === "preview") openPreview(action);
    else if (action.kind === "dialog") action.open();
    else if (action.kind === "mainline") {
      const { type } = action;
      showActionBar({ kind: "prompt", tone: "caution", ...mainlinePrompt(row, type, t),
        onConfirm: (values) => {
          // The prompt gives way before the preview plans, so the preview's own bar can open.
          actionBarStore.getState().close();
          openPreview(mainlinePreview(row, type, String(values.mainline ?? "1"), t));
        } });
    }
  }, [onCompare, repositoryId, t]);

  return { index, headOid, currentBranch, incoming, emphasis, rewritten, act };
}
