// The working-file reader: one changed file's unstaged or staged diff in the workspace, with
// whole-file staging, and in the "changes only" layout with the default options, hunk and line
// staging through the preview. The diff is read again whenever the status changes, so a
// selection never outlives the diff it was made on.
import { ArrowLeft, ChevronDown, ChevronUp, Image } from "lucide-react";
import { useEffect, useMemo, useRef, useState } from "react";
import { rawPathsParameter } from "../../bridge/bytePaths";
import { errorText } from "../../bridge/errors";
import type { DiffHunk, FileDiff, RepositoryStatus } from "../../bridge/records";
import { navigationStore, useCommitDrafts } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { EmptyState } from "../../kit/elements/Callout";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { showToast } from "../../kit/elements/toastStore";
import { copyText } from "../../kit/lists/fileLocation";
import { useFileLocation } from "../../kit/lists/useFileLocation";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { useFocusFromOpener } from "../../kit/useFocusFromOpener";
import { escapeClosesInspector } from "../history/detailsView";
import { ChangeOverview } from "../history/diff/ChangeOverview";
import { displayOptions } from "../history/diff/diffPreferences";
import { changeMarkers, DIFF_LAYOUTS, showsFullContextNotice, unifiedRows } from "../history/diff/diffRows";
import { DiffViewer } from "../history/diff/DiffViewer";
import { visibleRowCount } from "../history/diff/overview";
import { useDiffPreferences } from "../history/diff/useDiffPreferences";
import { useElementSize } from "../history/useElementSize";
import { indexLocked } from "./changesModel";
import {
  additionShare, currentHunk, followEntry, hunkText, isConflictedEntry, kindBadgeTone, lineSelections, neighbourHeader, partialOffered,
  partialRequest, readerEntry, readerPatch, sideLabel, stagingLayout, type PartialAction,
} from "./readerModel";
import { HunkButtons, StagingGrid, type HunkActions } from "./StagingGrid";

type Read = { key: string; state: "loading" } | { key: string; state: "ready"; diff: FileDiff } | { key: string; state: "failed"; error: string };
const LAYOUT_KEYS = { "side-by-side": "work.diffSplit", unified: "work.diffUnified", compact: "work.diffCompact" } as const;
const WHITESPACE = [["show", "work.surface.diff.whitespaceShow"], ["ignore-space-change", "work.surface.diff.whitespaceSpaceChange"],
  ["ignore-all", "work.surface.diff.whitespaceAll"]] as const;

export function WorkingFileReader({ repositoryId, fileId, group, status, safeMode, onBack, onOtherSide }: {
  repositoryId: string; fileId: string; group: string; status: RepositoryStatus | undefined; safeMode: boolean;
  onBack(): void; onOtherSide(group: "changes" | "staged"): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const preferences = useDiffPreferences();
  const draft = useCommitDrafts((s) => s.byRepo[repositoryId]);
  const entry = readerEntry(status, fileId, group);
  const location = useFileLocation(repositoryId, entry?.path ?? "");
  // "Back to graph" takes the focus, so that the reader's actions and its diff come next by Tab.
  const back = useRef<HTMLButtonElement>(null);
  useFocusFromOpener(back);
  const staged = group === "staged";
  const [read, setRead] = useState<Read | null>(null);
  const [selected, setSelected] = useState<{ token: string; keys: Set<string> }>({ token: "", keys: new Set() });
  const [first, setFirst] = useState(0);
  const [jump, setJump] = useState<{ index: number; request: number } | null>(null);
  const [box, size] = useElementSize<HTMLDivElement>();

  useEffect(() => { void location.prepare(); }, [location.prepare]); // eslint-disable-line react-hooks/exhaustive-deps

  // Registered as the repository's reader while shown; Escape goes back as in the file inspector.
  useEffect(() => {
    navigationStore.getState().setReaderRepo(repositoryId);
    const key = (event: KeyboardEvent) => {
      const target = event.target instanceof HTMLElement ? event.target : null;
      if (escapeClosesInspector(event.key, { defaultPrevented: event.defaultPrevented, targetTag: target?.tagName ?? null,
        targetEditable: !!target?.isContentEditable,
        dialogOrMenuOpen: !!document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]') })) onBack();
    };
    window.addEventListener("keydown", key);
    return () => window.removeEventListener("keydown", key);
  }, [repositoryId, onBack]);

  // The entry left its group: follow it to the other side, or close.
  const follow = followEntry(status, fileId, group);
  useEffect(() => {
    if (follow === "other-side") onOtherSide(staged ? "changes" : "staged");
    else if (follow === "close") onBack();
  }, [follow, staged, onOtherSide, onBack]);

  const options = displayOptions(preferences);
  const readKey = entry ? [repositoryId, fileId, group, options.whitespace, options.contextLines].join("\u0000") : null;
  useEffect(() => {
    if (!readKey) return;
    let current = true;
    setRead((r) => (r?.key === readKey && r.state === "ready" ? r : { key: readKey, state: "loading" }));
    client.getDiff(repositoryId, fileId, staged, options).then(
      (diff) => { if (current) setRead({ key: readKey, state: "ready", diff: diff as FileDiff }); },
      (error: unknown) => { if (current) setRead({ key: readKey, state: "failed", error: errorText(error, t("error.title")) }); });
    return () => { current = false; };
    // The status is read again after every change, and with it the diff.
  }, [client, readKey, status]); // eslint-disable-line react-hooks/exhaustive-deps

  const diff = read?.key === readKey && read.state === "ready" ? read.diff : null;
  const token = diff?.stateToken ?? "";
  const keys = selected.token === token ? selected.keys : new Set<string>();
  const rows = useMemo(() => (diff ? unifiedRows(diff.hunks) : []), [diff]);
  const offered = partialOffered(diff, entry);
  const locked = indexLocked(status, draft);
  const mutationsOff = safeMode || locked || !diff || !offered;
  const safeReason = safeMode ? t("work.surface.safeMode.disabled") : undefined;

  if (!entry) {
    return <EmptyState title={t("work.surface.diff.emptyTitle")} body={t("work.surface.diff.emptyBody")} />;
  }
  const conflicted = isConflictedEntry(status, entry);
  const kind = conflicted ? "conflicted" : status?.untracked.some((e) => e.id === entry.id) ? "untracked" : entry.kind;
  const wholeFile = staged ? t("work.unstageFile") : t("work.stageFile");
  const additions = entry.additions ?? 0;
  const deletions = entry.deletions ?? 0;

  const partial = (action: PartialAction, hunks: { hunkId: string; lineIndexes: number[] }[], label: string) => {
    if (mutationsOff || !diff || hunks.length === 0) return;
    navigationStore.getState().openPreview({ repositoryId, ...partialRequest(action, entry.path, diff, hunks, label) });
  };
  const hunkActions: HunkActions | null = offered ? {
    label: t(staged ? "work.unstageHunk" : "work.stageHunk"), discard: !staged, disabled: mutationsOff, disabledReason: safeReason,
    run: (hunk: DiffHunk, action) => partial(action === "discard" ? "discard" : staged ? "unstage" : "stage", [{ hunkId: hunk.id, lineIndexes: [] }],
      action === "discard" ? t("work.discardHunk") : t(staged ? "work.unstageHunk" : "work.stageHunk")),
  } : null;
  const selections = diff ? lineSelections(diff.hunks, keys) : [];
  const inStagingView = !!diff && stagingLayout(preferences);
  const shownHunk = inStagingView ? currentHunk(rows, first) : null;
  const copyHunk = () => {
    const hunk = shownHunk !== null ? diff?.hunks[shownHunk] : diff?.hunks[0];
    if (hunk) copyText(hunkText(hunk));
  };
  const copyPatch = () => { if (diff) { try { copyText(readerPatch(entry, diff)); } catch { /* nothing to copy */ } } };
  const openExternal = async () => {
    try {
      await (location.location && (location.location as { editorAvailable?: boolean }).editorAvailable
        ? client.openRepositoryFileInEditor(repositoryId, entry.path) : client.openRepositoryFile(repositoryId, entry.path));
    } catch (error) {
      showToast(errorText(error), { tone: "danger" });
    }
  };

  return (
    <div className="vnt-reader" role="region" aria-label={entry.path}>
      <div className="vnt-reader-head">
        <Button ref={back} size="sm" variant="ghost" onClick={onBack}><ArrowLeft aria-hidden="true" className="vnt-icon-sm" />{t("work.surface.wip.backToGraph")}</Button>
        <Badge tone={kindBadgeTone(kind)}>{kind.charAt(0).toUpperCase()}</Badge>
        <span className="vnt-reader-path">
          {entry.oldPath ? <><s>{entry.oldPath}</s> → {entry.path}</> : entry.path}
        </span>
        <Badge tone="outline">{sideLabel(group, t)}</Badge>
        {!conflicted && (
          <Button size="xs" disabledReason={safeReason ?? (locked ? t("work.surface.wip.sequencerMutationUnavailable") : undefined)}
            onClick={() => navigationStore.getState().openPreview({ repositoryId, type: staged ? "unstage" : "stage", intent: wholeFile,
              parameters: rawPathsParameter([entry.path]) })}>{wholeFile}</Button>
        )}
        {(additions > 0 || deletions > 0) && (
          <span className="vnt-reader-counts">
            <span className="vnt-diff-count-add">+{additions}</span> <span className="vnt-diff-count-del">−{deletions}</span>
            <span className="vnt-reader-bar" aria-hidden="true"><span style={{ width: `${additionShare(additions, deletions)}%` }} /></span>
          </span>
        )}
        <span className="vnt-reader-tools">
          <ToggleGroup value={preferences.view} label={t("shell.layout")} onValueChange={(v) => {
            const layout = DIFF_LAYOUTS.find((l) => l === v);
            if (layout) void preferences.setView(layout);
          }}>
            {DIFF_LAYOUTS.map((layout) => <ToggleItem key={layout} value={layout}>{t(LAYOUT_KEYS[layout])}</ToggleItem>)}
          </ToggleGroup>
          <MenuRoot>
            <MenuTrigger asChild><Button size="xs" variant="ghost">{t("work.whitespace")}</Button></MenuTrigger>
            <MenuContent align="end">
              {WHITESPACE.map(([value, key]) => (
                <MenuItem key={value} aria-checked={preferences.whitespace === value} role="menuitemradio"
                  onSelect={() => void preferences.setWhitespace(value)}>{t(key)}</MenuItem>
              ))}
            </MenuContent>
          </MenuRoot>
          <MenuRoot>
            <MenuTrigger asChild><Button size="xs" variant="ghost">{t("settings.diff.contextLines")}</Button></MenuTrigger>
            <MenuContent align="end">
              {[3, 10, 20].map((n) => (
                <MenuItem key={n} aria-checked={preferences.contextLines === n} role="menuitemradio"
                  onSelect={() => void preferences.setContextLines(n)}>{t(`work.surface.diff.contextLines${n}`)}</MenuItem>
              ))}
            </MenuContent>
          </MenuRoot>
          <MenuRoot>
            <MenuTrigger asChild><Button size="xs" variant="ghost">{t("work.surface.diff.copyMenu")}</Button></MenuTrigger>
            <MenuContent align="end">
              <MenuItem onSelect={() => location.copyName()}>{t("contextMenu.copyFileName")}</MenuItem>
              <MenuItem onSelect={() => location.copyRelativePath()}>{t("contextMenu.copyRelativePath")}</MenuItem>
              <MenuItem disabled={location.loading || !location.location} onSelect={() => location.copyAbsolutePath()}>{t("contextMenu.copyAbsolutePath")}</MenuItem>
              <MenuItem disabled={!diff || diff.hunks.length === 0} onSelect={copyHunk}>{t("work.surface.diff.copyHunk")}</MenuItem>
              <MenuSeparator />
              <MenuItem disabled={!diff || diff.hunks.length === 0} onSelect={copyPatch}>{t("work.surface.diff.copyPatch")}</MenuItem>
            </MenuContent>
          </MenuRoot>
        </span>
      </div>
      <div ref={box} className="vnt-reader-body">
        {(!read || read.key !== readKey || read.state === "loading") && (
          <div className="vnt-inspector-skeleton" role="status" aria-label={t("common.loading")}>
            {[0, 1, 2].map((i) => <PlaceholderBlock key={i} className="vnt-details-skeleton-bar" />)}
          </div>
        )}
        {read?.key === readKey && read.state === "failed" && <EmptyState title={t("error.title")} body={read.error} />}
        {diff && diff.tooLarge && (
          <EmptyState title={t("work.tooLarge")} body={t("work.surface.diff.tooLargeBody", { lines: additions + deletions })}
            actions={<Button onClick={() => void openExternal()}>{t("work.surface.diff.openExternal")}</Button>} />
        )}
        {diff && !diff.tooLarge && diff.isImage && (
          <div className="vnt-reader-images">
            {["work.surface.diff.imageBefore", "work.surface.diff.imageAfter"].map((key) => (
              <figure key={key} className="vnt-reader-image"><Image aria-hidden="true" /><figcaption>{t(key)}</figcaption></figure>
            ))}
          </div>
        )}
        {diff && !diff.tooLarge && !diff.isImage && diff.isBinary && (
          <EmptyState title={t("work.binaryFile")} body={t("work.surface.diff.binaryMeta")} />
        )}
        {diff && !diff.tooLarge && !diff.isImage && !diff.isBinary && (
          <>
            {!offered && <p className="vnt-diff-notice">{t("work.surface.diff.partialWholeFileOnly")}</p>}
            {inStagingView ? (
              <>
                {shownHunk !== null && diff.hunks[shownHunk] && (
                  <div className="vnt-current-hunk" role="group" aria-label={t("work.surface.diff.currentHunk")}>
                    <Button size="iconXs" variant="ghost" aria-label={t("work.surface.diff.previousChange")} tooltip={t("work.surface.diff.previousChange")}
                      disabled={neighbourHeader(rows, first, -1) === null}
                      onClick={() => { const to = neighbourHeader(rows, first, -1); if (to !== null) setJump((j) => ({ index: to, request: (j?.request ?? 0) + 1 })); }}>
                      <ChevronUp aria-hidden="true" className="vnt-icon-sm" />
                    </Button>
                    <Button size="iconXs" variant="ghost" aria-label={t("work.surface.diff.nextChange")} tooltip={t("work.surface.diff.nextChange")}
                      disabled={neighbourHeader(rows, first, 1) === null}
                      onClick={() => { const to = neighbourHeader(rows, first, 1); if (to !== null) setJump((j) => ({ index: to, request: (j?.request ?? 0) + 1 })); }}>
                      <ChevronDown aria-hidden="true" className="vnt-icon-sm" />
                    </Button>
                    <span className="vnt-mono">{diff.hunks[shownHunk].header}</span>
                    {hunkActions && <HunkButtons hunk={diff.hunks[shownHunk]} actions={hunkActions} />}
                  </div>
                )}
                {selections.length > 0 && offered && (
                  <div className="vnt-selection-bar" role="group" aria-label={t("work.surface.diff.linesSelected", { count: keys.size })}>
                    <span>{t("work.surface.diff.linesSelected", { count: keys.size })}</span>
                    <Button size="xs" variant="primary" disabled={mutationsOff && !safeReason} disabledReason={safeReason}
                      onClick={() => partial(staged ? "unstage" : "stage", selections, t(staged ? "work.unstageHunk" : "work.stageHunk"))}>
                      {t(staged ? "work.unstageLines" : "work.stageLines")}
                    </Button>
                    {!staged && (
                      <Button size="xs" variant="danger" disabled={mutationsOff && !safeReason} disabledReason={safeReason}
                        onClick={() => partial("discard", selections, t("work.discardHunk"))}>{t("work.discardLines")}</Button>
                    )}
                    <Button size="xs" variant="ghost" onClick={() => setSelected({ token, keys: new Set() })}>{t("common.cancel")}</Button>
                  </div>
                )}
                <div className="vnt-diff-viewer" data-layout="compact">
                  <div className="vnt-diff-grids">
                    <StagingGrid rows={rows} language={diff.language} height={Math.max(size.height - 64, 19)} selectable={offered && !mutationsOff}
                      selected={keys} onSelect={(next) => setSelected({ token, keys: next })} hunkActions={hunkActions} jump={jump} onFirst={setFirst} />
                  </div>
                  <ChangeOverview rows={rows.length} markers={changeMarkers(rows, null)} firstVisible={first}
                    visibleRows={visibleRowCount(size.height)} onJump={(index) => setJump((j) => ({ index, request: (j?.request ?? 0) + 1 }))} />
                </div>
              </>
            ) : (
              <>
                {preferences.view === "compact" && <p className="vnt-diff-notice">{t("work.surface.diff.filteredCompactReadOnly")}</p>}
                {preferences.view !== "compact" && showsFullContextNotice(diff, preferences.view) && (
                  <p className="vnt-diff-notice">{t("work.surface.diff.fullContextUnavailable")}</p>
                )}
                {preferences.view !== "compact" && offered && <p className="vnt-diff-notice">{t("work.surface.diff.compactActionHint")}</p>}
                <DiffViewer diff={diff} layout={preferences.view} />
              </>
            )}
          </>
        )}
      </div>
    </div>
  );
}
