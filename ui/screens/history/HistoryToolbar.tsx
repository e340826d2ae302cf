// History mode's toolbar: search, graph mode, overlays, counts, view and compare toggles.
import { GitCompare, Search, X } from "lucide-react";
import { Button } from "../../kit/elements/Button";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue, ToggleGroup, ToggleItem } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { GRAPH_MODES, type GraphMode } from "./historyView";
import { OverlaysMenu } from "./OverlaysMenu";
import type { Overlay, Overlays } from "./rowModel";

export interface HistoryToolbarProps {
  query: string;
  onQuery(query: string): void;
  mode: GraphMode;
  onMode(mode: GraphMode): void;
  overlays: Overlays;
  onToggleOverlay(overlay: Overlay): void;
  counts: string | null;
  view: "graph" | "list";
  onView(view: "graph" | "list"): void;
  compareOn: boolean;
  onCompare(): void;
}

export function HistoryToolbar({ query, onQuery, mode, onMode, overlays, onToggleOverlay, counts, view, onView, compareOn, onCompare }: HistoryToolbarProps) {
  const t = useText();
  return (
    <div className="vnt-history-toolbar" role="toolbar" aria-label={t("nav.history")}>
      <span className="vnt-history-search">
        <Search aria-hidden="true" className="vnt-icon-sm vnt-muted" />
        <input type="search" className="vnt-input" value={query} placeholder={t("history.searchPlaceholder")}
          aria-label={t("history.searchLabel")} onChange={(event) => onQuery(event.target.value)} />
        {query && <Button size="iconXs" variant="ghost" aria-label={t("history.clearSearch")} onClick={() => onQuery("")}><X aria-hidden="true" className="vnt-icon-xs" /></Button>}
      </span>
      <SelectRoot value={mode} onValueChange={(value) => onMode(value as GraphMode)}>
        <SelectTrigger className="vnt-history-mode" aria-label={t("history.graphMode")}><SelectValue /></SelectTrigger>
        <SelectContent>
          {GRAPH_MODES.map((entry) => <SelectItem key={entry.mode} value={entry.mode}>{t(entry.labelKey)}</SelectItem>)}
        </SelectContent>
      </SelectRoot>
      <OverlaysMenu overlays={overlays} onToggle={onToggleOverlay} />
      {counts && <span className="vnt-history-counts" data-testid="history-counts">{counts}</span>}
      <span className="vnt-history-toolbar-end">
        {mode !== "reflog" && (
          <>
            <ToggleGroup value={view} onValueChange={(next) => onView(next as "graph" | "list")} label={t("history.viewToggle")}>
              <ToggleItem value="graph">{t("history.graphView")}</ToggleItem>
              <ToggleItem value="list">{t("history.listView")}</ToggleItem>
            </ToggleGroup>
            <Button size="sm" variant={compareOn ? "secondary" : "ghost"} aria-pressed={compareOn} onClick={onCompare}>
              <GitCompare aria-hidden="true" className="vnt-icon-sm" />{t("history.compare")}
            </Button>
          </>
        )}
      </span>
    </div>
  );
}
