// The file inspector in place of the graph: one file of a commit with its diff, its history (each
// entry showing its own diff) and its blame at the current commit; Escape goes back to the commit.
import { ArrowLeft } from "lucide-react";
import { useEffect, useId, useMemo, useRef, useState, type ReactNode } from "react";
import type { BlameLine, CommitNode, FileDiff } from "../../bridge/records";
import { navigationStore } from "../../stores";
import { isAvailable, NOT_AVAILABLE_KEY } from "../../kit/availability";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { useFocusFromOpener } from "../../kit/useFocusFromOpener";
import { EmptyState } from "../../kit/elements/Callout";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { Tooltip } from "../../kit/primitives/Tooltip";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import type { InspectorPane } from "./ChangedFiles";
import { blameAttribution, cacheKey, createBoundedCache, escapeClosesInspector, fileLabel } from "./detailsView";
import { displayOptions } from "./diff/diffPreferences";
import { showsFullContextNotice, type DiffLayout } from "./diff/diffRows";
import { DiffViewer } from "./diff/DiffViewer";
import { useDiffPreferences } from "./diff/useDiffPreferences";
import { useCachedRead, type ReadState } from "./useCachedRead";
import { useElementSize } from "./useElementSize";

const short = (oid: string) => oid.slice(0, 7);
const HISTORY_ROW_HEIGHT = 44;
const BLAME_ROW_HEIGHT = 20;

export interface FileInspectorProps {
  repositoryId: string;
  oid: string;
  file: { path: string; oldPath?: string };
  initialPane?: InspectorPane;
  onBack(): void;
  onOpenCommit(oid: string): void;
}

function Skeleton({ bars }: { bars: number }) {
  const t = useText();
  return <div className="vnt-inspector-skeleton" role="status" aria-label={t("common.loading")}>
    {Array.from({ length: bars }, (_, i) => <PlaceholderBlock key={i} className="vnt-details-skeleton-bar" />)}</div>;
}

function DiffPane({ read, layout }: { read: ReadState<FileDiff>; layout: DiffLayout }) {
  const t = useText();
  if (read.state === "loading") return <Skeleton bars={3} />;
  if (read.state === "unavailable") return <EmptyState title={t("history.commitDiffUnavailableTitle")} body={t("history.commitDiffUnavailableBody")} />;
  const diff = read.value;
  if (diff.isImage || diff.isBinary) return <EmptyState title={t("history.binaryDiffTitle")} body={t("history.binaryDiffBody")} />;
  if (diff.tooLarge) return <EmptyState title={t("history.diffTooLargeTitle")} body={t("history.diffTooLargeBody")} />;
  if (diff.hunks.length === 0) return <EmptyState title={t("history.noTextDiffTitle")} body={t("history.noTextDiffBody")} />;
  return (
    <>
      {showsFullContextNotice(diff, layout) && <p className="vnt-diff-notice">{t("work.surface.diff.fullContextUnavailable")}</p>}
      <DiffViewer diff={diff} layout={layout} />
    </>
  );
}

export function FileInspector(props: FileInspectorProps) {
  const { repositoryId, oid, file, initialPane = "diff" } = props;
  // A new (repository, commit, file, pane) starts the inspector afresh.
  return <InspectorBody key={cacheKey(repositoryId, oid, file.path, initialPane)} {...props} initialPane={initialPane} />;
}

function InspectorBody({ repositoryId, oid, file, initialPane, onBack, onOpenCommit }: FileInspectorProps & { initialPane: InspectorPane }) {
  const t = useText();
  const client = useCoreClient();
  const preferences = useDiffPreferences();
  const blameOffered = isAvailable("blame");
  const [pane, setPane] = useState<InspectorPane>(initialPane === "blame" && !blameOffered ? "diff" : initialPane);
  const [commit, setCommit] = useState(oid);
  const caches = useMemo(() => ({
    diffs: createBoundedCache<FileDiff>(), histories: createBoundedCache<CommitNode[]>(), blames: createBoundedCache<BlameLine[]>(),
  }), []);
  const reasonId = useId();

  // "Back to commit" takes the focus, so that the panes and the diff come next by Tab.
  const back = useRef<HTMLButtonElement>(null);
  useFocusFromOpener(back);

  const options = displayOptions(preferences);
  const diffRead = useCachedRead(caches.diffs, pane === "blame" ? null : cacheKey(repositoryId, commit, file.path, options.whitespace, options.contextLines),
    () => client.getCommitFileDiff(repositoryId, commit, file.path, options));
  const historyRead = useCachedRead(caches.histories, pane === "history" ? cacheKey(repositoryId, file.path) : null,
    () => client.listFileHistory(repositoryId, file.path));
  const blameRead = useCachedRead(caches.blames, pane === "blame" ? cacheKey(repositoryId, commit, file.path) : null,
    () => client.getFileBlame(repositoryId, file.path, { revision: commit }));

  const readsDiff = pane !== "blame";
  useEffect(() => {
    if (!readsDiff) return;
    navigationStore.getState().setReaderRepo(repositoryId);
    const key = (event: KeyboardEvent) => {
      const target = event.target instanceof HTMLElement ? event.target : null;
      const close = escapeClosesInspector(event.key, {
        defaultPrevented: event.defaultPrevented, targetTag: target?.tagName ?? null, targetEditable: !!target?.isContentEditable,
        dialogOrMenuOpen: !!document.querySelector('[role="dialog"], [role="alertdialog"], [role="menu"]'),
      });
      if (close) onBack();
    };
    window.addEventListener("keydown", key);
    return () => {
      window.removeEventListener("keydown", key);
      navigationStore.getState().setReaderRepo(null);
    };
  }, [readsDiff, repositoryId, onBack]);

  const blameReason = blameOffered ? undefined : t(NOT_AVAILABLE_KEY);
  const blameItem = (
    <ToggleItem value="blame" aria-disabled={blameReason ? true : undefined} aria-describedby={blameReason ? reasonId : undefined}
      aria-label={t("history.fileInspectorBlame")}>
      <span className="vnt-inspector-pane-text">{t("history.fileInspectorBlame")}</span>
    </ToggleItem>
  );
  return (
    <div className="vnt-file-inspector" aria-label={t("history.fileInspectorLabel")} role="region">
      <div className="vnt-inspector-header">
        <Button ref={back} size="sm" variant="ghost" onClick={onBack}><ArrowLeft aria-hidden="true" className="vnt-icon-sm" />{t("history.fileInspectorBack")}</Button>
        <span className="vnt-inspector-path" title={fileLabel(file)}>{fileLabel(file)}</span>
        <Badge tone="outline" className="vnt-mono vnt-inspector-commit">{short(commit)}</Badge>
        <ToggleGroup className="vnt-inspector-panes" value={pane} label={t("history.fileInspectorLabel")}
          onValueChange={(next) => { if (next === "diff" || next === "history" || (next === "blame" && blameOffered)) setPane(next); }}>
          <ToggleItem value="diff" aria-label={t("history.fileInspectorDiff")}><span className="vnt-inspector-pane-text">{t("history.fileInspectorDiff")}</span></ToggleItem>
          <ToggleItem value="history" aria-label={t("history.fileInspectorHistory")}><span className="vnt-inspector-pane-text">{t("history.fileInspectorHistory")}</span></ToggleItem>
          {blameReason ? <Tooltip content={blameReason}>{blameItem}</Tooltip> : blameItem}
        </ToggleGroup>
        {blameReason && <span id={reasonId} className="vnt-visually-hidden">{blameReason}</span>}
      </div>
      {pane !== "blame" && (
        <div className="vnt-inspector-subheader">
          <span>{t("history.fileInspectorChangedIn", { commit: short(commit) })}</span>
          <ToggleGroup value={preferences.view} label={t("history.diffLayout")}
            onValueChange={(v) => { if (v === "side-by-side" || v === "unified" || v === "compact") void preferences.setView(v); }}>
            <ToggleItem value="side-by-side">{t("work.diffSplit")}</ToggleItem>
            <ToggleItem value="unified">{t("history.fileInspectorInline")}</ToggleItem>
            <ToggleItem value="compact">{t("work.diffCompact")}</ToggleItem>
          </ToggleGroup>
        </div>
      )}
      <div className="vnt-inspector-body">
        {pane === "diff" && <DiffPane read={diffRead} layout={preferences.view} />}
        {pane === "history" && <HistoryPane read={historyRead} path={file.path} commit={commit} onPick={setCommit}
          diff={<DiffPane read={diffRead} layout={preferences.view} />} />}
        {pane === "blame" && <BlamePane read={blameRead} path={file.path} commit={commit} onOpenCommit={onOpenCommit} />}
      </div>
    </div>
  );
}

function HistoryPane({ read, path, commit, onPick, diff }: {
  read: ReadState<CommitNode[]>; path: string; commit: string; onPick(oid: string): void; diff: ReactNode;
}) {
  const t = useText();
  if (read.state === "loading") return <Skeleton bars={3} />;
  if (read.state === "unavailable") {
    return <EmptyState title={t("history.fileInspectorHistoryUnavailableTitle")} body={t("history.fileInspectorHistoryUnavailableBody")} />;
  }
  if (read.value.length === 0) {
    return <EmptyState title={t("history.fileInspectorHistoryEmptyTitle")} body={t("history.fileInspectorHistoryEmptyBody")} />;
  }
  return <HistoryList commits={read.value} path={path} commit={commit} onPick={onPick} diff={diff} />;
}

function HistoryList({ commits, path, commit, onPick, diff }: {
  commits: CommitNode[]; path: string; commit: string; onPick(oid: string): void; diff: ReactNode;
}) {
  const t = useText();
  const [box, size] = useElementSize<HTMLDivElement>();
  return (
    <div className="vnt-inspector-history">
      <div className="vnt-inspector-history-column">
        <div className="vnt-inspector-history-head">
          <h3 className="vnt-details-heading">{t("history.fileInspectorHistory")}</h3>
          <span className="vnt-muted vnt-inspector-history-path" title={path}>{path}</span>
        </div>
        <div ref={box} className="vnt-inspector-history-list">
        <VirtualList count={commits.length} rowHeight={HISTORY_ROW_HEIGHT} maxHeight={Math.max(size.height, HISTORY_ROW_HEIGHT)} ariaLabel={t("history.fileInspectorHistoryList", { path })}
          onActivate={(i) => onPick(commits[i].oid)}
          renderRow={(i, current) => {
            const c = commits[i];
            return (
              <button type="button" data-row-focus="" tabIndex={current ? 0 : -1} aria-current={c.oid === commit || undefined}
                className={cx("vnt-inspector-history-row", c.oid === commit && "vnt-inspector-history-row-current")} onClick={() => onPick(c.oid)}>
                <span className="vnt-inspector-history-subject">{c.subject}</span>
                <span className="vnt-muted vnt-inspector-history-meta">
                  <span className="vnt-mono">{c.shortOid || short(c.oid)}</span> · {c.author?.name ?? ""}
                  {c.authoredAt ? ` · ${formatRelativeTime(c.authoredAt, t)}` : ""}
                </span>
              </button>
            );
          }} />
        </div>
      </div>
      <div className="vnt-inspector-history-diff">{diff}</div>
    </div>
  );
}

function BlamePane({ read, path, commit, onOpenCommit }: {
  read: ReadState<BlameLine[]>; path: string; commit: string; onOpenCommit(oid: string): void;
}) {
  const t = useText();
  if (read.state === "loading") return <Skeleton bars={3} />;
  if (read.state === "unavailable") {
    return <EmptyState title={t("history.fileInspectorBlameUnavailableTitle")} body={t("history.fileInspectorBlameUnavailableBody")} />;
  }
  if (read.value.length === 0) {
    return <EmptyState title={t("history.fileInspectorBlameEmptyTitle")} body={t("history.fileInspectorBlameEmptyBody")} />;
  }
  return <BlameTable lines={read.value} path={path} commit={commit} onOpenCommit={onOpenCommit} />;
}

function BlameTable({ lines, path, commit, onOpenCommit }: {
  lines: BlameLine[]; path: string; commit: string; onOpenCommit(oid: string): void;
}) {
  const t = useText();
  const [box, size] = useElementSize<HTMLDivElement>();
  return (
    <div className="vnt-blame">
      <div className="vnt-blame-head"><span className="vnt-mono">{path}</span> <span className="vnt-muted">{t("history.fileInspectorBlameAt", { commit: short(commit) })}</span></div>
      <div ref={box} className="vnt-blame-list">
      <VirtualList count={lines.length} rowHeight={BLAME_ROW_HEIGHT} maxHeight={Math.max(size.height, BLAME_ROW_HEIGHT)} ariaLabel={t("history.blameLabel")} role="table" itemRole="row"
        horizontal className="vnt-blame-table"
        renderRow={(i, current) => {
          const line = lines[i];
          const who = blameAttribution(line, t);
          return (
            <>
              <span role="cell" className="vnt-blame-no">{line.lineNo}</span>
              <span role="cell" className="vnt-blame-who">
                {who.kind === "commit" ? (
                  <button type="button" data-row-focus="" tabIndex={current ? 0 : -1} title={who.title} onClick={() => onOpenCommit(who.oid)}>
                    <span className="vnt-mono">{who.shortOid}</span> {who.author}
                  </button>
                ) : <span data-row-focus="" tabIndex={current ? 0 : -1}><span className="vnt-mono">{who.shortOid}</span> {who.author}</span>}
              </span>
              <span role="cell" className="vnt-blame-summary" title={line.summary ?? ""}>{line.summary ?? ""}</span>
              <span role="cell" className="vnt-blame-content">{line.content}</span>
            </>
          );
        }} />
      </div>
    </div>
  );
}
