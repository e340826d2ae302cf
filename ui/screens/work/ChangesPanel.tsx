// The changes panel: what changed, in two groups (changes and staged), with whole-file staging
// as direct runs, discards through the preview, the notices that lock the index, and the
// clean state's fetch and branch actions.
import { CircleCheck, ChevronRight, GitBranch, Trash2 } from "lucide-react";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import type { RepositoryStatus } from "../../bridge/records";
import { appDataStore, commitDraftStore, navigationStore, useAppData, useCommitDrafts } from "../../stores";
import { afterBackgroundFetch } from "../../stores/backgroundFetch";
import { currentBranch, remoteChoice } from "../../stores/remoteChoice";
import { safeStorage } from "../../stores/storage";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { pathTreeKey, pathTreeViewKey, PATH_TREE_ROW_HEIGHT, folderIndent } from "../../kit/lists/pathTree";
import { PathTreeList, usePathViewChoice } from "../../kit/lists/PathTreeList";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { ResizablePanel, ResizablePanelGroup, ResizeHandle } from "../../kit/primitives/Resizable";
import { promptBranchCreate } from "../prompts/promptBranchCreate";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { stagingSplit, STAGING_PANE } from "../../kit/workSplitLayout";
import {
  changedFileCount, clickSelection, discardAllRequest, discardFileRequest, EMPTY_SELECTION, groupAction, headline, indexLocked,
  kindCounts, kindCountsText, panelGroups, presentKeys, pruneSelection, rowTargets, selectedActionable, selectionKey, sequencerOwnsIndex, operationStopped,
  toggleSelection, withoutFiles,
  actsOn, type PanelFile, type PanelGroup, type PanelGroups, type PreviewRequest, type Selection,
} from "./changesModel";
import { CommitComposer } from "./CommitComposer";
import { FileRow, type FileRowActions, type FileRowHandlers } from "./FileRow";
import { reconcileStaging, runStaging, type StagingDeps } from "./staging";

// Above this many files a group's path view is virtualised; below it every row is drawn.
const PLAIN_LIST_MAX = 200;
const GROUP_HEADER_HEIGHT = 32;

export function ChangesPanel({ repositoryId, status, safeMode, onOpenDiff }: {
  repositoryId: string; status: RepositoryStatus | undefined; safeMode: boolean; onOpenDiff(file: PanelFile): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === repositoryId));
  const draft = useCommitDrafts((s) => s.byRepo[repositoryId]);
  const groups = useMemo(() => panelGroups(status), [status]);
  const [selection, setSelection] = useState<Selection>(EMPTY_SELECTION);
  const [collapsed, setCollapsed] = useState<Record<PanelGroup, boolean>>({ changes: false, staged: false });
  const [view, setView] = usePathViewChoice(pathTreeViewKey("staging", repositoryId));
  useEffect(() => { commitDraftStore.getState().ensureRepo(repositoryId); }, [repositoryId]);

  // The selection keeps only files still in their group.
  // The keys of every present file, made only once a selection needs them.
  const present = useMemo(() => {
    let keys: ReadonlySet<string> | null = null;
    return () => (keys ??= presentKeys(groups));
  }, [groups]);
  const shown = pruneSelection(selection, groups, present);
  const selectedByGroup = useMemo(() => ({ changes: selectedActionable(shown, "changes", groups), staged: selectedActionable(shown, "staged", groups) }),
    [shown, groups]);
  useEffect(() => { if (shown !== selection) setSelection(shown); }, [shown, selection]);

  const locked = indexLocked(status, draft);
  const sequencer = sequencerOwnsIndex(status);
  const stopped = operationStopped(status);
  const lockedText = t("work.surface.wip.sequencerMutationUnavailable");
  const safeReason = safeMode ? t("work.surface.safeMode.disabled") : undefined;
  const count = changedFileCount(groups);
  const branch = currentBranch(status?.head);

  const deps = useMemo<StagingDeps>(() => ({
    execute: (request) => afterBackgroundFetch(repositoryId, () => client.executeDirectOperation(request)),
    reconcileStatus: () => appDataStore.getState().reconcileStatus(client, repositoryId),
    drafts: commitDraftStore.getState(),
  }), [client, repositoryId]);
  const stage = useCallback((files: readonly PanelFile[], toStaged: boolean) => {
    if (safeMode) return;
    const group = toStaged ? "changes" : "staged";
    void runStaging(deps, repositoryId, status, files.filter(actsOn), toStaged,
      (done) => setSelection((s) => withoutFiles(s, group, done.map((f) => f.entry.id))));
  }, [deps, repositoryId, status, safeMode]);
  const preview = useCallback((request: PreviewRequest) => navigationStore.getState().openPreview({ repositoryId, ...request }), [repositoryId]);

  const busy = useMemo(() => {
    const target = draft?.indexMutationInFlight ? draft.indexMutationTarget : null;
    return target ? { group: target.group, ids: new Set(target.fileIds) } : null;
  }, [draft?.indexMutationInFlight, draft?.indexMutationTarget]);
  const targetsOf = (file: PanelFile) => rowTargets(file, shown, selectedByGroup[file.group]);
  const rowActions = (file: PanelFile): FileRowActions => {
    const allowed = !locked && (file.group === "changes" ? actsOn(file) : true);
    const count = targetsOf(file).length;
    const word = file.group === "changes" ? "stage" : "unstage";
    return {
      button: allowed ? (count > 1 ? t(`work.${word}Count`, { count }) : t(`work.${word}`)) : null,
      buttonReason: safeReason,
      canStage: file.group === "changes" && allowed,
      canUnstage: file.group === "staged" && allowed,
      menuReason: safeReason ?? (sequencer ? lockedText : undefined),
      discardReason: stopped ? lockedText : undefined,
    };
  };
  // One stable set of handlers for every row, reading the panel's latest state.
  const latest = useRef({ shown, groups, targetsOf, stage, preview, safeMode, stopped, onOpenDiff });
  latest.current = { shown, groups, targetsOf, stage, preview, safeMode, stopped, onOpenDiff };
  const handlers = useMemo<FileRowHandlers>(() => ({
    onClick: (file, event) => {
      const now = latest.current;
      const outcome = clickSelection(now.shown, { group: file.group, id: file.entry.id, toggle: event.ctrlKey || event.metaKey, range: event.shiftKey },
        now.groups);
      setSelection(outcome.selection);
      if (outcome.open) now.onOpenDiff(file);
    },
    onToggle: (file) => setSelection((s) => toggleSelection(s, file.group, file.entry.id, latest.current.groups)),
    onOpen: (file) => latest.current.onOpenDiff(file),
    onAct: (file) => latest.current.stage(latest.current.targetsOf(file), file.group === "changes"),
    onStageKey: (file, toStaged) => latest.current.stage(latest.current.targetsOf(file), toStaged),
    onDiscard: (file) => { if (!latest.current.safeMode && !latest.current.stopped) latest.current.preview(discardFileRequest(file, t)); },
    onClearSelection: () => setSelection(EMPTY_SELECTION),
  }), [t]);
  const renderRow = (file: PanelFile, tabIndex: number, nameOnly?: string, indent?: number) => (
    <FileRow key={selectionKey(file.group, file.entry.id)} repositoryId={repositoryId} file={file}
      selected={shown.keys.has(selectionKey(file.group, file.entry.id))}
      busy={!!busy && busy.group === file.group && busy.ids.has(file.entry.id)} tabIndex={tabIndex}
      nameOnly={nameOnly} indent={indent} {...rowActions(file)} handlers={handlers} />
  );

  const remotes = repository?.remotes.map((r) => r.name) ?? [];
  const fetchChoice = remoteChoice({ remotes, branch, upstreamRef: status?.upstream?.ref });
  const counts = kindCounts(groups);

  return (
    <section className="vnt-changes-panel" aria-label={t("work.surface.wip.title")}>
      <header className="vnt-changes-head">
        {count > 0 && (
          <Button size="iconSm" variant="danger" aria-label={t("work.surface.wip.menuDiscardAll")} tooltip={t("work.surface.wip.menuDiscardAll")}
            disabledReason={safeReason ?? (locked || stopped ? lockedText : undefined)}
            onClick={() => preview(discardAllRequest(groups, t))}>
            <Trash2 aria-hidden="true" className="vnt-icon-sm" />
          </Button>
        )}
        <h2 className="vnt-changes-title" title={count > 0 ? kindCountsText(counts) : undefined}>
          {headline(count, t)}
          {count > 0 && <span className="vnt-branch-chip"><GitBranch aria-hidden="true" className="vnt-icon-xs" />{branch ?? "HEAD"}</span>}
        </h2>
        {count > 0 && (
          <ToggleGroup className="vnt-changes-view" value={view} label={t("history.fileListView")} onValueChange={(v) => setView(v === "tree" ? "tree" : "path")}>
            <ToggleItem value="path">{t("history.pathView")}</ToggleItem>
            <ToggleItem value="tree">{t("history.treeView")}</ToggleItem>
          </ToggleGroup>
        )}
      </header>
      <Notices status={status} draft={draft} onRefresh={() => void reconcileStaging(deps, repositoryId)} />
      {count === 0 ? (
        <div className="vnt-changes-clean">
          <CircleCheck aria-hidden="true" className="vnt-icon-lg vnt-success-text" />
          <p className="vnt-changes-clean-title">{t("work.surface.wip.clean")}</p>
          <p className="vnt-muted">{t("work.surface.wip.cleanBody")}</p>
          <div className="vnt-changes-clean-actions">
            <Button disabledReason={safeReason ?? (fetchChoice.fetchParameters ? undefined : t("toolbar.fetchNoRemote"))}
              onClick={() => {
                if (!fetchChoice.fetchParameters || !fetchChoice.defaultRemote) return;
                preview({ type: "fetch", intent: t("toolbar.fetchIntent", { remote: fetchChoice.defaultRemote }), parameters: fetchChoice.fetchParameters });
              }}>
              {t("toolbar.fetch")}{fetchChoice.defaultRemote ? ` ${fetchChoice.defaultRemote}` : ""}
            </Button>
            <Button disabledReason={safeReason} onClick={() => promptBranchCreate(repositoryId, null, branch ?? "HEAD")}>
              {t("branchCreate.action")}{branch ? ` ${branch}` : ""}
            </Button>
          </div>
        </div>
      ) : (
        <Groups groups={groups} collapsed={collapsed}
          render={(group, height) => (
            <GroupList group={group} files={groups[group]} view={view} repositoryId={repositoryId} height={height} renderRow={renderRow}
              onActivate={onOpenDiff} />
          )}
          header={(group) => (
            <GroupHeader group={group} groups={groups} selection={shown} collapsed={collapsed[group]} safeMode={safeMode} locked={locked}
              onToggle={() => setCollapsed((c) => ({ ...c, [group]: !c[group] }))}
              onAction={(files, toStaged) => stage(files, toStaged)} />
          )} />
      )}
      <CommitComposer repositoryId={repositoryId} status={status} safeMode={safeMode} />
    </section>
  );
}

function Notices({ status, draft, onRefresh }: {
  status: RepositoryStatus | undefined; draft: ReturnType<typeof commitDraftStore.getState>["byRepo"][string] | undefined; onRefresh(): void;
}) {
  const t = useText();
  const error = draft?.indexError ?? (draft?.indexNeedsReview ? t("work.surface.wip.indexOutcomeUnknown") : null);
  return (
    <>
      {status?.diffstatOmitted && <p className="vnt-changes-notice vnt-muted">{t("work.surface.wip.countsOmitted")}</p>}
      {error && (
        <div className="vnt-changes-alert" role="alert">
          <span>{error}</span>
          {draft?.indexNeedsReview && (
            <Button size="xs" disabled={draft.indexMutationInFlight} onClick={onRefresh}>{t("common.refresh")}</Button>
          )}
        </div>
      )}
      {sequencerOwnsIndex(status) && <p className="vnt-changes-notice">{t("work.surface.wip.sequencerMutationUnavailable")}</p>}
    </>
  );
}

function GroupHeader({ group, groups, selection, collapsed, safeMode, locked, onToggle, onAction }: {
  group: PanelGroup; groups: PanelGroups; selection: Selection; collapsed: boolean; safeMode: boolean; locked: boolean;
  onToggle(): void; onAction(files: PanelFile[], stage: boolean): void;
}) {
  const t = useText();
  // Each is a walk over the group: over 100,000 files, done once per change of its inputs.
  const action = useMemo(() => groupAction(group, groups, selection), [group, groups, selection]);
  const conflicted = useMemo(() => (group === "changes" ? groups.changes.filter((f) => f.list === "conflicted").length : 0), [group, groups]);
  const label = t(group === "changes" ? "work.surface.wip.groupChanges" : "work.surface.wip.groupStaged");
  return (
    <div className="vnt-changes-group-head" style={{ height: GROUP_HEADER_HEIGHT }}>
      <button type="button" className="vnt-changes-group-toggle" aria-expanded={!collapsed} onClick={onToggle}>
        <ChevronRight aria-hidden="true" className={collapsed ? "vnt-chevron" : "vnt-chevron vnt-chevron-open"} />
        <span>{label}</span>
      </button>
      <Badge tone={group === "staged" ? "success" : "neutral"}>{groups[group].length}</Badge>
      {conflicted > 0 && <Badge tone="danger">{conflicted}</Badge>}
      {action && !safeMode && (
        <Button size="xs" variant="ghost" className="vnt-changes-group-action" disabled={locked}
          onClick={() => onAction(action.files, action.stage)}>{t(action.labelKey, { count: action.count ?? 0 })}</Button>
      )}
    </div>
  );
}

// Both groups expanded share a remembered vertical split; with one folded they stack.
function Groups({ groups, collapsed, header, render }: {
  groups: PanelGroups; collapsed: Record<PanelGroup, boolean>;
  header(group: PanelGroup): React.ReactNode; render(group: PanelGroup, height: number): React.ReactNode;
}) {
  const t = useText();
  const storage = useMemo(() => safeStorage(), []);
  const initial = useMemo(() => stagingSplit.read(storage), [storage]);
  const sizes = useRef<number[]>(initial);
  const box = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(400);
  useEffect(() => {
    const element = box.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => setHeight(Math.round(entry.contentRect.height)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);
  const [split, setSplit] = useState<number[]>(initial);
  const block = (group: PanelGroup, share: number) => (
    <div className="vnt-changes-group" data-group={group}>
      {header(group)}
      {!collapsed[group] && (groups[group].length === 0
        ? <p className="vnt-changes-empty vnt-muted">{t(group === "changes" ? "work.surface.wip.allStaged" : "work.surface.wip.nothingStaged")}</p>
        : render(group, Math.max(PATH_TREE_ROW_HEIGHT, height * share - GROUP_HEADER_HEIGHT - 4)))}
    </div>
  );
  const both = !collapsed.changes && !collapsed.staged;
  return (
    <div ref={box} className="vnt-changes-groups">
      {both ? (
        <ResizablePanelGroup orientation="vertical" className="vnt-changes-split"
          defaultLayout={{ changes: initial[0], staged: initial[1] }}
          onLayoutChanged={(layout, meta) => {
            sizes.current = [layout.changes, layout.staged];
            setSplit(sizes.current);
            if (meta.isUserInteraction) stagingSplit.write(storage, sizes.current);
          }}>
          <ResizablePanel id="changes" minSize={`${STAGING_PANE.min}%`}>{block("changes", (split[0] ?? 60) / 100)}</ResizablePanel>
          <ResizeHandle aria-label={t("work.surface.wip.resizeLists")} onBlur={() => stagingSplit.write(storage, sizes.current)} />
          <ResizablePanel id="staged" minSize={`${STAGING_PANE.min}%`}>{block("staged", (split[1] ?? 40) / 100)}</ResizablePanel>
        </ResizablePanelGroup>
      ) : (
        <>
          {block("changes", collapsed.changes ? 0 : 1)}
          {block("staged", collapsed.staged ? 0 : 1)}
        </>
      )}
    </div>
  );
}

function GroupList({ group, files, view, repositoryId, height, renderRow, onActivate }: {
  group: PanelGroup; files: PanelFile[]; view: "path" | "tree"; repositoryId: string; height: number;
  renderRow(file: PanelFile, tabIndex: number, nameOnly?: string, indent?: number): React.ReactNode; onActivate(file: PanelFile): void;
}) {
  const t = useText();
  const label = t(group === "changes" ? "work.surface.wip.groupChanges" : "work.surface.wip.groupStaged");
  const treeFiles = useMemo(() => (view === "tree" ? files.map((f) => ({ ...f, path: f.entry.path })) : []), [files, view]);
  if (view === "tree") {
    return (
      <PathTreeList files={treeFiles} storageKey={pathTreeKey(`staging.${group}`, repositoryId)} label={label} maxHeight={height}
        onActivateFile={(f) => onActivate(f)} renderFile={(r, tabIndex) => renderRow(r.file, tabIndex, r.name, folderIndent(r.depth))} />
    );
  }
  // Small groups draw every row; large ones only what the virtualiser places.
  return (
    <VirtualList count={files.length} rowHeight={PATH_TREE_ROW_HEIGHT} maxHeight={height} ariaLabel={label}
      overscan={files.length <= PLAIN_LIST_MAX ? files.length : undefined} className={cx("vnt-changes-list")}
      onActivate={(i) => onActivate(files[i])} renderRow={(i, current) => renderRow(files[i], current ? 0 : -1)} />
  );
}
