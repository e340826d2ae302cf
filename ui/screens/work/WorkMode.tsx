// Work mode: the graph headed by the uncommitted changes, or the file being read, or the
// operation in progress, in the workspace; the changes panel with the composer, or the selected
// commit's details, at the side.
import { useCallback, useEffect, useMemo, useState } from "react";
import type { CommitNode } from "../../bridge/records";
import { appDataStore, healthScanWanted, navigationStore, safeModeState, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { EmptyState } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { WorkSplit } from "../../kit/WorkSplit";
import type { InspectorPane } from "../history/ChangedFiles";
import { CommitDetailsPanel } from "../history/CommitDetailsPanel";
import { FileInspector } from "../history/CommitFilePanel";
import { CommitGraphList } from "../history/CommitGraphList";
import { HistorySkeleton } from "../history/HistorySkeleton";
import { historyBody, historyRows } from "../history/historyView";
import { INITIAL_OVERLAYS } from "../history/rowModel";
import { useGraphModel } from "../history/useGraphModel";
import { changedFileCount, panelGroups, workspaceKey, workspaceOf, type PanelFile } from "./changesModel";
import { ChangesPanel } from "./ChangesPanel";
import { ConflictResolver } from "./ConflictResolver";
import { UncommittedRow } from "./UncommittedRow";
import { WorkingFileReader } from "./WorkingFileReader";

const NO_COMMITS: CommitNode[] = [];
type CommitFile = { repository: string; oid: string; path: string; oldPath?: string; pane: InspectorPane };

export function WorkMode() {
  const repository = useActiveRepository();
  // A repository switch starts the screen afresh: its selection and open files are its own.
  return repository ? <WorkScreen key={repository.id} repositoryId={repository.id} /> : null;
}

function WorkScreen({ repositoryId: id }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  const status = useAppData((s) => s.statusByRepo[id]);
  const statusError = useAppData((s) => s.statusReadByRepo[id]?.error ?? null);
  // Unknown counts as on: the back end treats an unreadable flag the same way.
  const safety = useAppData((s) => safeModeState(s, id));
  const safeMode = safety !== "off";
  const loaded = useAppData((s) => s.commitsByRepo[id]);
  const snapshot = useAppData((s) => s.historySnapshotByRepo[id]);
  const selectedOid = useNavigation((s) => (s.selectedCommitRepoId === id ? s.selectedCommitOid : null));
  const readerOpen = useNavigation((s) => s.readerRepoId === id);
  const fileId = useNavigation((s) => (s.selectedFileRepoId === id ? s.selectedFileId : null));
  const fileGroup = useNavigation((s) => (s.selectedFileRepoId === id ? s.selectedFileGroup : null));
  const [commitFile, setCommitFile] = useState<CommitFile | null>(null);
  const commits = loaded ?? NO_COMMITS;

  useEffect(() => {
    const data = appDataStore.getState();
    if (!data.statusByRepo[id]) void data.loadStatus(client, id);
    if (healthScanWanted(data, id)) void data.loadHealth(client, id);
    data.loadCommits(client, id).catch(() => undefined);
  }, [client, id]);

  const groups = useMemo(() => panelGroups(status), [status]);
  const { rows } = useMemo(() => historyRows("all-refs", commits, status, ""), [commits, status]);
  const graph = useGraphModel(id, commits, status, INITIAL_OVERLAYS.pendingRewrite);
  const shownCommitFile = commitFile && commitFile.oid === selectedOid ? commitFile : null;
  const workspace = workspaceOf({ readerOpen, fileId, group: fileGroup, commitFile: shownCommitFile,
    inProgress: status?.inProgress?.kind ?? null });

  const selectCommit = useCallback((oid: string) => {
    const nav = navigationStore.getState();
    nav.setReaderRepo(null);
    nav.selectFile(null, id);
    setCommitFile(null);
    nav.selectCommit(oid, id);
  }, [id]);
  const selectUncommitted = useCallback(() => {
    const nav = navigationStore.getState();
    nav.selectCommit(null, id);
    nav.setReaderRepo(null);
    nav.selectFile(null, id);
    setCommitFile(null);
  }, [id]);
  const openWorkingFile = useCallback((file: PanelFile) => {
    const nav = navigationStore.getState();
    nav.selectCommit(null, id);
    nav.selectFile(file.entry.id, id, file.group);
    nav.setReaderRepo(id);
  }, [id]);
  const closeReader = useCallback(() => navigationStore.getState().setReaderRepo(null), []);

  const body = historyBody({ mode: "all-refs", snapshot: snapshot?.status, loaded: loaded !== undefined, fileSelected: false,
    file: "loading", rows: rows.length });
  let content;
  if (workspace.kind === "reader") {
    content = (
      <WorkingFileReader repositoryId={id} fileId={workspace.fileId} group={workspace.group} status={status} safeMode={safeMode}
        onBack={closeReader} onOtherSide={(group: "changes" | "staged") => navigationStore.getState().selectFile(workspace.fileId, id, group)} />
    );
  } else if (workspace.kind === "commit-file" && shownCommitFile) {
    content = (
      <FileInspector repositoryId={id} oid={shownCommitFile.oid} file={{ path: shownCommitFile.path, oldPath: shownCommitFile.oldPath }}
        initialPane={shownCommitFile.pane} onBack={() => setCommitFile(null)} onOpenCommit={selectCommit} />
    );
  } else if (workspace.kind === "conflict" && status?.inProgress) {
    content = <ConflictResolver repositoryId={id} status={status} safeMode={safeMode} />;
  } else if (body === "error") {
    content = (
      <EmptyState title={t("history.historyUnavailableTitle")}
        body={t(snapshot?.errorCode === "VNT-HISTORY-0004" ? "history.historyTooLargeBody" : "history.historyUnavailableBody")}
        actions={<Button variant="primary" onClick={() => { appDataStore.getState().loadCommits(client, id, { force: true }).catch(() => undefined); }}>
          {t("history.refreshHistory")}</Button>} />
    );
  } else if (body === "loading") {
    content = <HistorySkeleton />;
  } else {
    content = (
      <CommitGraphList rows={rows} all={commits} overlays={INITIAL_OVERLAYS} headOid={graph.headOid} selectedOid={selectedOid}
        rewritten={graph.rewritten} incoming={graph.incoming.oids} boundary={graph.incoming.boundary} diverged={graph.incoming.diverged}
        emphasis={graph.emphasis} currentBranch={graph.currentBranch} compare={{ on: false, base: null, head: null }}
        select={selectCommit} act={graph.act}
        topRow={(geometry) => (
          <UncommittedRow geometry={geometry} groups={groups} selected={!selectedOid} onSelect={selectUncommitted}
            onAction={(action) => { if (action.kind === "preview") navigationStore.getState().openPreview({ repositoryId: id, ...action }); }} />
        )} />
    );
  }

  const context = selectedOid ? (
    <CommitDetailsPanel repositoryId={id} oid={selectedOid} selectedPath={shownCommitFile?.path ?? null}
      workingTree={{ count: changedFileCount(groups), view: selectUncommitted }}
      onOpenFile={(file, pane) => setCommitFile({ repository: id, oid: selectedOid, path: file.path, oldPath: file.oldPath, pane })}
      onSelectCommit={selectCommit} onClose={selectUncommitted} />
  ) : (
    <ChangesPanel repositoryId={id} status={status} safeMode={safeMode} onOpenDiff={openWorkingFile} />
  );

  return (
    <WorkSplit
      workspace={(
        <div className="vnt-work-workspace" key={workspaceKey(id, workspace)} data-workspace={workspace.kind}>
          {statusError && (
            <p className="vnt-field-error" role="alert">{t("intake.statusUnreadable")} {statusError}</p>
          )}
          {safety === "unknown" && <p className="vnt-muted" role="status">{t("work.surface.safeMode.unknown")}</p>}
          {content}
        </div>
      )}
      context={context} />
  );
}
