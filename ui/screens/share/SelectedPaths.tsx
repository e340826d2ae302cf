// The selected-paths view of the scope tree: the draft's rules, filtered by the filter text.
import { useMemo } from "react";
import type { ShareRule } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { VirtualList } from "../../kit/lists/VirtualList";
import { useText } from "../../kit/TextLookup";
import { SCOPE_ROW_HEIGHT } from "./ScopeTreeRow";

export function SelectedPaths({ rules, filter, maxHeight }: { rules: readonly ShareRule[]; filter: string; maxHeight: number }) {
  const t = useText();
  const needle = filter.trim().toLowerCase();
  const shown = useMemo(() => (needle === "" ? rules : rules.filter((r) => r.path.toLowerCase().includes(needle))), [rules, needle]);
  return (
    <div className="vnt-scope-selected">
      <p className="vnt-scope-note">{t("share.scopeTree.selectedHelp")}</p>
      {rules.length === 0 ? <p className="vnt-scope-note vnt-muted">{t("share.scopeTree.selectionEmpty")}</p> : shown.length > 0 && (
        <VirtualList count={shown.length} rowHeight={SCOPE_ROW_HEIGHT} maxHeight={maxHeight} ariaLabel={t("share.scopeTree.selectedPaths", { count: rules.length })}
          renderRow={(i, current) => {
            const rule = shown[i];
            return (
              <div className="vnt-scope-line vnt-scope-rule" data-row-focus="" tabIndex={current ? 0 : -1}>
                {rule.kind === "include"
                  ? <Badge tone="accent">{t("share.scopeTree.selectedInclude")}</Badge>
                  : <Badge tone="outline">{t("share.scopeTree.selectedExclude")}</Badge>}
                <span className="vnt-scope-name vnt-mono" title={rule.path}>{rule.path}{rule.isDir ? "/" : ""}</span>
              </div>
            );
          }} />
      )}
    </div>
  );
}
