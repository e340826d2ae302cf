// History mode: the active repository's loaded history as a graph or a list, narrowed by graph
// mode and search, with overlays, a two-commit comparison, the reflog and a file's history.
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { CommitNode } from "../../bridge/records";
import { appDataStore, healthScanWanted, navigationStore, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { EmptyState } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import type { InspectorPane } from "./ChangedFiles";
import { CommitDetailsPanel } from "./CommitDetailsPanel";
import { CommitGraphList } from "./CommitGraphList";
import { hitsFor, useHistorySearch } from "./commitSearch";
import { CommitListView } from "./CommitListView";
import { CompareBar, type CompareResult } from "./CompareBar";
import { FileInspector } from "./CommitFilePanel";
import { HistorySkeleton } from "./HistorySkeleton";
import { HistoryToolbar } from "./HistoryToolbar";
import {
  countsText, GRAPH_MODES, historyBody, historyBodyKey, historyRows, toggleCompare, type GraphMode,
} from "./historyView";
import { ReflogView } from "./ReflogView";
import { useGraphModel } from "./useGraphModel";
import { INITIAL_OVERLAYS, type Overlay, type Overlays } from "./rowModel";

const NO_COMMITS: CommitNode[] = [];
type FileHistory = { repository: string; path: string; state: "loading" | "ready" | "failed"; commits: CommitNode[] };
type Inspected = { repository: string; oid: string; path: string; oldPath?: string; pane: InspectorPane };

export function HistoryMode() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const id = repository?.id ?? "";
  const status = useAppData((s) => s.statusByRepo[id]);
  const loaded = useAppData((s) => s.commitsByRepo[id]);
  const snapshot = useAppData((s) => s.historySnapshotByRepo[id]);
  const reflog = useAppData((s) => s.reflogByRepo[id]);
  const health = useAppData((s) => s.healthByRepo[id]?.status ?? null);
  const selectedOid = useNavigation((s) => (s.selectedCommitRepoId === id ? s.selectedCommitOid : null));
  const selectedFile = useNavigation((s) => s.selectedFileId);
  const [query, setQuery] = useState("");
  const [mode, setMode] = useState<GraphMode>("all-refs");
  const [overlays, setOverlays] = useState<Overlays>(INITIAL_OVERLAYS);
  const [view, setView] = useState<"graph" | "list">("graph");
  const [compare, setCompare] = useState({ on: false, base: null as string | null, head: null as string | null });
  const [compareResult, setCompareResult] = useState<CompareResult | null>(null);
  const [compareBusy, setCompareBusy] = useState(false);
  const compareGeneration = useRef(0);
  const [fileHistory, setFileHistory] = useState<FileHistory | null>(null);
  const reflogFailure = useAppData((s) => s.reflogReadByRepo[id]?.error ?? null);
  const [statusFailure, setStatusFailure] = useState<string | null>(null);
  const [inspected, setInspected] = useState<Inspected | null>(null);
  const commits = loaded ?? NO_COMMITS;

  // The health overlay reads the report the first time it is shown for a repository.
  useEffect(() => {
    if (overlays.health && id && healthScanWanted(appDataStore.getState(), id)) void appDataStore.getState().loadHealth(client, id);
  }, [overlays.health, id, client]);

  useEffect(() => {
    if (!id) return;
    setStatusFailure(null);
    // Without the status the graph cannot mark HEAD, stashes or incoming commits: say so.
    if (!appDataStore.getState().statusByRepo[id]) {
      appDataStore.getState().reconcileStatus(client, id).catch((error: unknown) => setStatusFailure(errorText(error)));
    }
    // A failed load shows through the snapshot's state.
    appDataStore.getState().loadCommits(client, id).catch(() => undefined);
    compareGeneration.current += 1;
    setCompare((c) => ({ ...c, base: null, head: null }));
    setCompareResult(null);
    setCompareBusy(false);
  }, [client, id]);

  useEffect(() => {
    if (mode !== "reflog" || !id || appDataStore.getState().reflogByRepo[id]) return;
    appDataStore.getState().loadReflog(client, id).catch(() => undefined);
  }, [client, id, mode]);

  useEffect(() => {
    if (mode !== "file-history" || !id || !selectedFile) return;
    const path = selectedFile;
    setFileHistory({ repository: id, path, state: "loading", commits: [] });
    let current = true;
    client.listFileHistory(id, path).then(
      (found) => { if (current) setFileHistory({ repository: id, path, state: "ready", commits: found }); },
      () => { if (current) setFileHistory({ repository: id, path, state: "failed", commits: [] }); });
    return () => { current = false; };
  }, [client, id, mode, selectedFile]);

  const search = useHistorySearch(client, id, query);
  const hits = hitsFor(search, query);
  const { rows, shown, total } = useMemo(() => historyRows(mode, commits, status, query, fileHistory?.commits ?? [], hits),
    [mode, commits, status, query, fileHistory, hits]);
  const select = useCallback((oid: string) => {
    const nav = navigationStore.getState();
    nav.selectCommit(nav.selectedCommitOid === oid && nav.selectedCommitRepoId === id ? null : oid, id);
  }, [id]);
  const showCommit = useCallback((oid: string) => {
    setInspected(null);
    navigationStore.getState().selectCommit(oid, id);
  }, [id]);
  const closeInspector = useCallback(() => setInspected(null), []);
  // The inspector shows a file of the selected commit; another commit or repository closes it.
  const shownInspector = inspected && inspected.repository === id && inspected.oid === selectedOid ? inspected : null;
  const pick = useCallback((oid: string) => {
    compareGeneration.current += 1;
    setCompareBusy(false);
    setCompareResult(null);
    setCompare((c) => ({ on: true, ...toggleCompare(c, oid) }));
  }, []);
  const { headOid, currentBranch, incoming, emphasis, rewritten, act } = useGraphModel(id, commits, status, overlays.pendingRewrite, pick);
  const loadMore = useCallback(() => {
    const state = appDataStore.getState().historySnapshotByRepo[id];
    if (state?.status === "ready" && state.nextOffset !== null && !state.loadingMore) {
      appDataStore.getState().loadMoreCommits(client, id).catch(() => undefined);
    }
  }, [client, id]);

  const closeCompare = () => {
    compareGeneration.current += 1;
    setCompare({ on: false, base: null, head: null });
    setCompareResult(null);
    setCompareBusy(false);
  };
  const runCompare = async () => {
    if (!compare.base || !compare.head || compareBusy) return;
    const generation = ++compareGeneration.current;
    setCompareBusy(true);
    setCompareResult(null);
    try {
      const summary = await client.compareRefs(id, compare.base, compare.head);
      if (generation !== compareGeneration.current) return;
      setCompareResult({ kind: "summary", files: summary.changedFiles.length, additions: summary.additions, deletions: summary.deletions });
    } catch (error) {
      if (generation !== compareGeneration.current) return;
      setCompareResult({ kind: "failed", text: errorText(error, t("review.comparisonFailed")) });
    } finally {
      if (generation === compareGeneration.current) setCompareBusy(false);
    }
  };

  if (!repository) return null;
  const description = GRAPH_MODES.find((m) => m.mode === mode)?.descriptionKey;
  const body = historyBody({ mode, snapshot: snapshot?.status, loaded: loaded !== undefined, fileSelected: !!selectedFile,
    file: fileHistory?.state ?? "loading", rows: rows.length });
  const openWork = () => navigationStore.getState().navigate({ mode: "work", repoId: id });

  return (
    <div className="vnt-history" data-repository={id}>
      <HistoryToolbar query={query} onQuery={setQuery} mode={mode} onMode={setMode} overlays={overlays}
        onToggleOverlay={(o: Overlay) => setOverlays((c) => ({ ...c, [o]: !c[o] }))}
        counts={mode === "reflog" ? null : countsText(shown, total)} view={view} onView={setView}
        compareOn={compare.on} onCompare={() => (compare.on ? closeCompare() : setCompare((c) => ({ ...c, on: true })))} />
      {statusFailure && <p className="vnt-field-error vnt-history-alert" role="alert">{statusFailure}</p>}
      {search.kind === "searching" && mode !== "file-history" && <p className="vnt-muted vnt-history-alert" role="status">{t("history.searchingIndex")}</p>}
      {search.kind === "failed" && mode !== "file-history" && (
        <p className="vnt-field-error vnt-history-alert" role="alert">{t("history.searchFailed", { reason: search.error })}</p>
      )}
      {description && <p className="vnt-history-description">{t(description)}</p>}
      {mode === "file-history" && selectedFile && (
        <div className="vnt-history-banner">
          <span>{t("history.fileHistoryBanner", { path: selectedFile })}</span>
          <Button size="sm" onClick={openWork}>{t("history.openWorkMode")}</Button>
        </div>
      )}
      {compare.on && mode !== "reflog" && (
        <CompareBar base={compare.base} head={compare.head} busy={compareBusy} result={compareResult}
          onRun={() => void runCompare()} onClose={closeCompare} />
      )}
      <div className="vnt-history-main">
        {shownInspector && (
          <div className="vnt-history-body">
            <FileInspector repositoryId={id} oid={shownInspector.oid} file={{ path: shownInspector.path, oldPath: shownInspector.oldPath }}
              initialPane={shownInspector.pane} onBack={closeInspector} onOpenCommit={showCommit} />
          </div>
        )}
        <div className="vnt-history-body" key={historyBodyKey(id, mode, view)} hidden={!!shownInspector}>
          {body === "reflog" && <ReflogView entries={reflog} failure={reflogFailure} />}
          {body === "error" && (
            <EmptyState title={t("history.historyUnavailableTitle")}
              body={t(snapshot?.errorCode === "VNT-HISTORY-0004" ? "history.historyTooLargeBody" : "history.historyUnavailableBody")}
              actions={<Button variant="primary" onClick={() => { appDataStore.getState().loadCommits(client, id, { force: true }).catch(() => undefined); }}>
                {t("history.refreshHistory")}</Button>} />
          )}
          {(body === "loading" || body === "file-loading") && <HistorySkeleton />}
          {body === "pick-file" && (
            <EmptyState title={t("history.pickFileTitle")} body={t("history.pickFileBody")}
              actions={<Button onClick={openWork}>{t("history.openWorkMode")}</Button>} />
          )}
          {body === "file-failed" && <EmptyState title={t("history.fileHistoryUnavailableTitle")} body={t("history.fileHistoryUnavailableBody")} />}
          {body === "no-match" && (
            <EmptyState title={t("history.noMatchTitle")} body={t("history.noMatchBody")}
              actions={<Button onClick={() => { setQuery(""); setMode("all-refs"); }}>{t("history.clearFilters")}</Button>} />
          )}
          {body === "rows" && view === "list" && (
            <CommitListView rows={rows} all={commits} overlays={overlays} headOid={headOid} selectedOid={selectedOid} rewritten={rewritten}
              incoming={incoming.oids} boundary={incoming.boundary} diverged={incoming.diverged} emphasis={emphasis} currentBranch={currentBranch}
              compare={compare} health={health} select={select} act={act} onNearEnd={mode === "file-history" ? undefined : loadMore} />
          )}
          {body === "rows" && view === "graph" && (
            <CommitGraphList rows={rows} all={commits} overlays={overlays} headOid={headOid} selectedOid={selectedOid} rewritten={rewritten}
              incoming={incoming.oids} boundary={incoming.boundary} diverged={incoming.diverged} emphasis={emphasis} currentBranch={currentBranch}
              compare={compare} health={health} select={select} toggleCompare={pick} act={act}
              onToggleOverlay={(o: Overlay) => setOverlays((c) => ({ ...c, [o]: !c[o] }))}
              onNearEnd={mode === "file-history" ? undefined : loadMore} />
          )}
          {snapshot?.loadingMore && <p className="vnt-history-more vnt-muted" role="status">{t("history.loadingMore")}</p>}
        </div>
        {selectedOid && (
          <CommitDetailsPanel repositoryId={id} oid={selectedOid} selectedPath={shownInspector?.path ?? null}
            onOpenFile={(file, pane) => setInspected({ repository: id, oid: selectedOid, path: file.path, oldPath: file.oldPath, pane })}
            onSelectCommit={showCommit} onClose={() => { setInspected(null); navigationStore.getState().selectCommit(null, id); }} />
        )}
      </div>
    </div>
  );
}
