// The editor of a share's rules: the files of one pinned commit, folder by folder or filtered by
// name, where each click proposes the next rule draft to the host (checked and normalised
// first; a refusal is shown and changes nothing). It reads only the local tree commands.
import { Search } from "lucide-react";
import { useEffect, useMemo, useState, type HTMLAttributes, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { VirtualList } from "../../kit/lists/VirtualList";
import { cx } from "../../kit/primitives/classes";
import { ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { ruleBudget, type RuleDraft } from "./rules";
import { ARIA_CHECKED, REFUSAL_TEXTS, applyScopeClick, scopeRowState, canExpand, treeKeyMove, type ScopeRow } from "./scopeRows";
import { isFiltering, rowsOf, ScopeTreeModel, type ScopeTreeClient, type ScopeTreeView } from "./scopeTreeModel";
import { EntryLine, RuleBadge, SCOPE_ROW_HEIGHT, StatusLine } from "./ScopeTreeRow";
import { SelectedPaths } from "./SelectedPaths";

export interface ShareScopeTreeProps {
  orgId: string;
  repositoryId: string;
  sourceOid: string;
  draft: RuleDraft;
  onDraftChange(draft: RuleDraft): void;
  storageKey?: string;
  maxHeight?: number;
  initiallySelectedOnly?: boolean;
  readOnly?: boolean;
  className?: string;
}

const DEFAULT_MAX_HEIGHT = 420;

export function ShareScopeTree({ orgId, repositoryId, sourceOid, draft, onDraftChange, storageKey, maxHeight = DEFAULT_MAX_HEIGHT,
  initiallySelectedOnly = false, readOnly = false, className }: ShareScopeTreeProps) {
  const t = useText();
  const client: ScopeTreeClient = useCoreClient();
  const [model] = useState(() => new ScopeTreeModel(client, { view: initiallySelectedOnly ? "selected" : "files" }));
  const state = useStore(model.store);
  const [rejection, setRejection] = useState<string | null>(null);
  model.setRules(draft.rules);
  useEffect(() => { model.setStorageKey(storageKey); }, [model, storageKey]);
  useEffect(() => { model.setTarget({ orgId, repositoryId, sourceOid }); }, [model, orgId, repositoryId, sourceOid]);
  useEffect(() => () => model.dispose(), [model]);

  const rows = useMemo(() => rowsOf(state), [state]);
  const filtering = isFiltering(state);
  const budget = ruleBudget(draft);
  const search = state.search?.treeKey === state.treeKey ? state.search : null;

  const activate = (row: ScopeRow | undefined) => {
    if (!row) return;
    if (row.kind === "more") model.loadMore(row.folderKey);
    else if (row.kind === "error" && row.retryable) model.retry(row.folderKey);
    else if (row.kind === "entry" && !readOnly) {
      const result = applyScopeClick(row.entry, draft);
      if (!result.ok) {
        setRejection(REFUSAL_TEXTS[result.cause]);
        return;
      }
      setRejection(null);
      onDraftChange(result.draft);
    }
  };

  const rowKey = (event: KeyboardEvent<HTMLDivElement>, index: number, focusIndex: (i: number) => void) => {
    const move = treeKeyMove(rows, index, event.key, filtering);
    if (!move) return false;
    event.preventDefault();
    if (move.kind === "expand") model.expand(move.entry);
    else if (move.kind === "collapse") model.collapse(move.entry);
    else if (move.kind === "focus") focusIndex(move.index);
    return true;
  };

  const view = (
    state.view === "selected" ? <SelectedPaths rules={draft.rules} filter={state.filter} maxHeight={maxHeight} />
      : rows.length === 0 ? (
        filtering
          ? <EmptyState title={t("share.scopeTree.searchEmpty")} body={t("share.scopeTree.searchEmptyHelp")} />
          : <EmptyState title={t("share.scopeTree.emptyRepository")} body={t("share.scopeTree.emptyRepositoryHelp")} />
      ) : (
        <VirtualList count={rows.length} rowHeight={SCOPE_ROW_HEIGHT} maxHeight={maxHeight} ariaLabel={t("share.scopeTree.label")}
          role="tree" itemRole="treeitem" className="vnt-scope-list" itemKey={(i) => rows[i].key}
          onActivate={(i) => activate(rows[i])} onRowKeyDown={rowKey}
          getRowProps={(i, current) => {
            const row = rows[i];
            const entry = row.kind === "entry" ? scopeRowState(row.entry, draft.rules) : null;
            return {
              tabIndex: current ? 0 : -1, "data-row-focus": "", "aria-level": row.level, "aria-posinset": row.posinset, "aria-setsize": row.setsize,
              "aria-expanded": row.kind === "entry" && canExpand(row, filtering) ? row.expanded : undefined,
              "aria-checked": entry ? ARIA_CHECKED[entry.checkbox] : undefined,
              "aria-disabled": entry && (!entry.selectable || readOnly) ? true : undefined,
              "aria-busy": row.kind === "loading" ? true : undefined,
              className: cx("vnt-scope-row", row.kind !== "entry" && "vnt-scope-row-status"),
              onClick: () => activate(row),
            } as HTMLAttributes<HTMLDivElement>;
          }}
          renderRow={(i) => {
            const row = rows[i];
            if (row.kind !== "entry") return <StatusLine row={row} onRetry={() => model.retry(row.folderKey)} />;
            return <EntryLine row={row} rules={draft.rules} folder={state.folders[row.entry.entryId]} filtering={filtering}
              readOnly={readOnly} onToggleExpanded={() => model.toggleExpanded(row.entry)} />;
          }} />
      )
  );

  return (
    <div className={cx("vnt-scope-tree", className)}>
      <div className="vnt-scope-toolbar">
        <ToggleGroup value={state.view} onValueChange={(next) => model.setView(next as ScopeTreeView)} label={t("share.scopeTree.modeLabel")}>
          <ToggleItem value="files">{t("share.scopeTree.allFiles")}</ToggleItem>
          <ToggleItem value="selected">{t("share.scopeTree.selectedPaths", { count: draft.rules.length })}</ToggleItem>
        </ToggleGroup>
        <span className="vnt-scope-filter">
          <Search aria-hidden="true" className="vnt-icon-sm vnt-muted" />
          <input type="search" className="vnt-input" value={state.filter} placeholder={t("share.scopeTree.filterPlaceholder")}
            aria-label={t("share.scopeTree.filterLabel")} onChange={(event) => model.setFilter(event.target.value)} />
        </span>
        {state.view === "files" && (
          <span className="vnt-scope-legend" role="group" aria-label={t("share.scopeTree.legend")}>
            <RuleBadge badge="shared" />
            <RuleBadge badge="inherited" />
            <RuleBadge badge="partial" />
            <RuleBadge badge="excluded" />
          </span>
        )}
      </div>
      {budget.nearLimit && <Callout tone="warning">{t("share.scopeTree.ruleBudgetNear", { max: budget.max })}</Callout>}
      {rejection && <Callout tone="danger">{t(rejection)}</Callout>}
      {state.view === "files" && filtering && search?.truncated && (
        <p className="vnt-scope-note">{t("share.scopeTree.searchTruncated", { shown: search.entries.length })}</p>
      )}
      {view}
    </div>
  );
}
