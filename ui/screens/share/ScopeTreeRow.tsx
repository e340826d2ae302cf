// One line of the scope tree: an entry with its disclosure arrow, check box, icon, name and
// badges, or a folder's status line (loading, failed with "Try again", more, empty).
import { Check, ChevronRight, File, Folder, FolderGit2, FolderOpen, Link, Minus, TriangleAlert } from "lucide-react";
import type { SharePathProblem, ShareRule } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Spinner } from "../../kit/elements/Feedback";
import { cx } from "../../kit/primitives/classes";
import { useText } from "../../kit/TextLookup";
import type { Translate } from "../../text";
import { partialCount, scopeRowState, type FolderState, type ScopeRow } from "./scopeRows";

export const SCOPE_ROW_HEIGHT = 25;

export const REASON_TEXTS: Readonly<Record<SharePathProblem, string>> = {
  "invalid-utf8": "share.scopeTree.reasonInvalidUtf8",
  "control-character": "share.scopeTree.reasonControlCharacter",
  "portable-name-collision": "share.scopeTree.reasonNameCollision",
  "windows-incompatible-name": "share.scopeTree.reasonWindowsName",
  "protected-git-alias": "share.scopeTree.reasonProtectedGitAlias",
};

export const reasonText = (t: Translate, reason: SharePathProblem | null) =>
  t(reason ? REASON_TEXTS[reason] : "share.scopeTree.unshareableName");

export const entryIndent = (depth: number) => 6 + 12 * depth;

type EntryRow = Extract<ScopeRow, { kind: "entry" }>;

export function RuleBadge({ badge, governingPath }: { badge: "shared" | "inherited" | "partial" | "excluded"; governingPath?: string | null }) {
  const t = useText();
  switch (badge) {
    case "shared":
      return <Badge tone="accent" title={t("share.scopeTree.badgeSharedLabel")} aria-description={t("share.scopeTree.badgeSharedLabel")}>{t("share.scopeTree.badgeShared")}</Badge>;
    case "inherited": {
      const title = governingPath ? t("share.scopeTree.viaFolder", { path: governingPath }) : t("share.scopeTree.badgeInheritedLabel");
      const spoken = governingPath ? t("share.scopeTree.badgeInheritedFrom", { path: governingPath }) : t("share.scopeTree.badgeInheritedLabel");
      return <Badge tone="neutral" title={title} aria-description={spoken}>{t("share.scopeTree.badgeInherited")}</Badge>;
    }
    case "partial":
      return <Badge tone="warning" title={t("share.scopeTree.badgePartialLabel")} aria-description={t("share.scopeTree.badgePartialLabel")}>{t("share.scopeTree.badgePartial")}</Badge>;
    case "excluded":
      return <Badge tone="outline" title={t("share.scopeTree.badgeExcludedLabel")} aria-description={t("share.scopeTree.badgeExcludedLabel")}>{t("share.scopeTree.badgeExcluded")}</Badge>;
  }
}

function EntryIcon({ row }: { row: EntryRow }) {
  const className = "vnt-icon-sm vnt-scope-icon";
  switch (row.entry.kind) {
    case "dir": return row.expanded ? <FolderOpen aria-hidden="true" className={className} /> : <Folder aria-hidden="true" className={className} />;
    case "symlink": return <Link aria-hidden="true" className={className} />;
    case "gitlink": return <FolderGit2 aria-hidden="true" className={className} />;
    default: return <File aria-hidden="true" className={className} />;
  }
}

function EntryName({ row, filtering }: { row: EntryRow; filtering: boolean }) {
  const t = useText();
  const { entry } = row;
  const title = entry.kind === "symlink" ? t("share.scopeTree.symlinkHint") : entry.path ?? entry.displayName;
  if (entry.path === null) return <span className="vnt-scope-name vnt-mono vnt-muted" title={title}>{entry.displayName}</span>;
  const slash = filtering ? entry.path.lastIndexOf("/") : -1;
  if (slash < 0) return <span className="vnt-scope-name" title={title}>{filtering ? entry.path : entry.displayName}</span>;
  return (
    <span className="vnt-scope-name vnt-scope-name-path" title={title}>
      <span className="vnt-scope-name-dir vnt-muted"><bdi>{entry.path.slice(0, slash + 1)}</bdi></span>
      <span className="vnt-scope-name-leaf">{entry.path.slice(slash + 1)}</span>
    </span>
  );
}

export interface EntryLineProps {
  row: EntryRow;
  rules: readonly ShareRule[];
  folder: FolderState | undefined;
  filtering: boolean;
  readOnly: boolean;
  onToggleExpanded(): void;
}

export function EntryLine({ row, rules, folder, filtering, readOnly, onToggleExpanded }: EntryLineProps) {
  const t = useText();
  const { entry } = row;
  const state = scopeRowState(entry, rules);
  const listed = folder && !folder.loading && folder.error === null && folder.nextCursor === null && folder.entries.length > 0;
  const count = state.badge === "partial" && entry.kind === "dir" && listed ? partialCount(folder.entries, rules) : null;
  const faded = !state.selectable || readOnly;
  return (
    <div className="vnt-scope-line" style={{ paddingInlineStart: entryIndent(row.depth) }}>
      {state.expandable && !filtering ? (
        <span className="vnt-scope-disclosure" aria-hidden="true" data-disclosure=""
          onClick={(event) => { event.stopPropagation(); onToggleExpanded(); }}>
          <ChevronRight className={row.expanded ? "vnt-chevron vnt-chevron-open" : "vnt-chevron"} />
        </span>
      ) : <span className="vnt-scope-disclosure" aria-hidden="true" />}
      <span className={cx("vnt-checkbox vnt-scope-check", faded && "vnt-scope-check-faded")} aria-hidden="true"
        data-state={state.checkbox}>
        {state.checkbox === "checked" && <span className="vnt-checkbox-mark"><Check /></span>}
        {state.checkbox === "indeterminate" && <span className="vnt-checkbox-mark"><Minus /></span>}
      </span>
      <EntryIcon row={row} />
      <EntryName row={row} filtering={filtering} />
      <span className="vnt-scope-badges">
        {count && <span className="vnt-scope-count">{t("share.scopeTree.partialItems", count)}</span>}
        {entry.kind === "gitlink" && (
          <Badge tone="neutral" title={t("share.scopeTree.notProjectableLabel")} aria-description={t("share.scopeTree.notProjectableLabel")}>
            {t("share.scopeTree.notProjectable")}
          </Badge>
        )}
        {entry.pathEncoding === "unprojectable" && (
          <Badge tone="warning" icon={<TriangleAlert aria-hidden="true" className="vnt-icon-xs" />}
            title={reasonText(t, entry.selectionDisabledReason)} aria-description={reasonText(t, entry.selectionDisabledReason)}>
            {t("share.scopeTree.unshareableName")}
          </Badge>
        )}
        {state.badge && <RuleBadge badge={state.badge} governingPath={state.governingPath} />}
      </span>
    </div>
  );
}

type StatusRow = Exclude<ScopeRow, EntryRow>;

export function StatusLine({ row, onRetry }: { row: StatusRow; onRetry(): void }) {
  const t = useText();
  const message = row.kind === "error" ? row.message : t(row.message);
  return (
    <div className={cx("vnt-scope-line vnt-scope-status", `vnt-scope-status-${row.kind}`)} style={{ paddingInlineStart: entryIndent(row.depth) + 20 }}>
      {row.kind === "loading" && <Spinner inline />}
      {row.kind === "error" && <TriangleAlert aria-hidden="true" className="vnt-icon-sm vnt-scope-warning" />}
      <span className="vnt-scope-status-text" title={message}>{message}</span>
      {row.kind === "error" && row.retryable && (
        <button type="button" tabIndex={-1} className="vnt-button vnt-button-ghost vnt-button-xs"
          onClick={(event) => { event.stopPropagation(); onRetry(); }}>{t("share.scopeTree.retry")}</button>
      )}
    </div>
  );
}
