// A comparison's result: the summary card, the changed files (a click or Enter selects one,
// the context menu opens its diff or its file actions), the commits of the range, and the
// selected file's range diff beside them on extra-wide windows, else below.
import { FileText } from "lucide-react";
import { ContextMenu as CM } from "radix-ui";
import { useState, type KeyboardEvent } from "react";
import type { ChangedFile, CompareSummary } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { EmptyState, SectionHeader } from "../../kit/elements/Callout";
import { useFileLocation } from "../../kit/lists/useFileLocation";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { ContextMenuContent, ContextMenuItem } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { formatRelativeTime } from "../../text";
import { opensMenu } from "../history/CommitRow";
import { fileLabel } from "../history/detailsView";
import { FileActionsMenu } from "../history/FileActionsMenu";
import { RangeDiff } from "./RangeDiff";

const FILE_ROW_HEIGHT = 32;
const COMMIT_ROW_HEIGHT = 32;
const FILES_MAX_HEIGHT = 360;
const COMMITS_MAX_HEIGHT = 260;
const MERGE_BASE_CHARS = 12;

export interface ComparisonResultProps {
  repositoryId: string;
  result: CompareSummary;
  base: string;
  head: string;
  baseLabel: string;
  headLabel: string;
}

export function ComparisonResult({ repositoryId, result, base, head, baseLabel, headLabel }: ComparisonResultProps) {
  const t = useText();
  const [selected, setSelected] = useState<string | null>(null);
  const files = result.changedFiles;
  return (
    <div className="vnt-review-result">
      <div className="vnt-review-result-main">
        <section className="vnt-review-card" aria-label={`${baseLabel} → ${headLabel}`}>
          <h2 className="vnt-review-card-title">{baseLabel} → {headLabel}</h2>
          <div className="vnt-review-tiles">
            <Tile label={t("review.commits")} value={String(result.commitCount)} />
            <Tile label={t("review.filesChanged")} value={String(files.length)} />
            <Tile label={t("review.additions")} value={`+${result.additions}`} tone="success" />
            <Tile label={t("review.deletions")} value={`−${result.deletions}`} tone="danger" />
          </div>
          <p className="vnt-review-merge-base">
            {t("review.mergeBase")}: <span className="vnt-mono">{result.mergeBaseOid ? result.mergeBaseOid.slice(0, MERGE_BASE_CHARS) : t("review.notAvailable")}</span>
          </p>
          {result.commitsTruncated && <p className="vnt-review-truncated">{t("review.commitsTruncated")}</p>}
        </section>
        <section className="vnt-review-section" aria-label={t("review.changedFiles")}>
          <SectionHeader title={t("review.changedFiles")} count={files.length} />
          {files.length === 0 ? <p className="vnt-muted">{t("review.noChangedFiles")}</p> : (
            <VirtualList count={files.length} rowHeight={FILE_ROW_HEIGHT} maxHeight={FILES_MAX_HEIGHT} ariaLabel={t("review.changedFiles")}
              onActivate={(i) => setSelected(files[i].path)}
              renderRow={(i, current) => (
                <FileRow repositoryId={repositoryId} file={files[i]} selected={files[i].path === selected} tabIndex={current ? 0 : -1}
                  onSelect={setSelected} />
              )} />
          )}
        </section>
        <section className="vnt-review-section" aria-label={t("review.commits")}>
          <SectionHeader title={t("review.commits")} count={result.commitCount} />
          {result.commits.length === 0 ? <p className="vnt-muted">{t("review.noRangeCommits")}</p> : (
            <VirtualList count={result.commits.length} rowHeight={COMMIT_ROW_HEIGHT} maxHeight={COMMITS_MAX_HEIGHT} ariaLabel={t("review.commits")}
              renderRow={(i, current) => {
                const commit = result.commits[i];
                return (
                  <div className="vnt-review-commit" data-row-focus="" tabIndex={current ? 0 : -1}>
                    <span className="vnt-review-commit-subject">{commit.subject}</span>
                    <span className="vnt-mono vnt-muted">{commit.shortOid || commit.oid.slice(0, 7)}</span>
                    <span className="vnt-muted vnt-review-time">{commit.authoredAt ? formatRelativeTime(commit.authoredAt, t) : ""}</span>
                  </div>
                );
              }} />
          )}
        </section>
      </div>
      <div className="vnt-review-result-side">
        {selected === null
          ? <EmptyState title={t("review.selectChangedFileTitle")} body={t("review.selectChangedFileBody")} />
          : <RangeDiff repositoryId={repositoryId} base={base} head={head} path={selected} />}
      </div>
    </div>
  );
}

function Tile({ label, value, tone }: { label: string; value: string; tone?: "success" | "danger" }) {
  return (
    <div className="vnt-review-tile">
      <span className="vnt-review-tile-label">{label}</span>
      <span className={cx("vnt-review-tile-value", tone && `vnt-review-tile-${tone}`)}>{value}</span>
    </div>
  );
}

// The web view's keyboard menu keys open the row's own menu, at the row.
function openMenuFromKeyboard(event: KeyboardEvent<HTMLButtonElement>) {
  if (!opensMenu(event)) return;
  event.preventDefault();
  const box = event.currentTarget.getBoundingClientRect();
  event.currentTarget.dispatchEvent(new MouseEvent("contextmenu", { bubbles: true, cancelable: true,
    clientX: box.left + 24, clientY: box.top + box.height / 2 }));
}

function FileRow({ repositoryId, file, selected, tabIndex, onSelect }: {
  repositoryId: string; file: ChangedFile; selected: boolean; tabIndex: number; onSelect(path: string): void;
}) {
  const t = useText();
  const actions = useFileLocation(repositoryId, file.path);
  const label = fileLabel(file);
  const counts = file.isBinary ? t("review.binary") : `+${file.additions} −${file.deletions}`;
  return (
    <CM.Root onOpenChange={(open) => { if (open) void actions.prepare(); }}>
      <CM.Trigger asChild>
        <button type="button" data-row-focus="" tabIndex={tabIndex} aria-current={selected || undefined}
          className={cx("vnt-review-file", selected && "vnt-review-file-selected")} title={label}
          aria-label={t("review.fileRow", { label, counts })} onClick={() => onSelect(file.path)} onKeyDown={openMenuFromKeyboard}>
          <FileText aria-hidden="true" className="vnt-icon-sm vnt-muted" />
          <span className="vnt-review-file-path">{label}</span>
          {file.isBinary ? <Badge tone="outline">{counts}</Badge> : (
            <span className="vnt-review-file-counts">
              <span className="vnt-diff-count-add">+{file.additions}</span> <span className="vnt-diff-count-del">−{file.deletions}</span>
            </span>
          )}
        </button>
      </CM.Trigger>
      <ContextMenuContent>
        <ContextMenuItem onSelect={() => onSelect(file.path)}>{t("contextMenu.openDiff")}</ContextMenuItem>
        <CM.Separator className="vnt-menu-separator" />
        <FileActionsMenu actions={actions} kind="context" />
      </ContextMenuContent>
    </CM.Root>
  );
}
