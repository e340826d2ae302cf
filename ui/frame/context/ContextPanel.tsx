// The repository context panel: the active repository's branches, remotes, worktrees, stashes,
// tags, submodules, clone settings and Git LFS, each a collapsible section under one filter.
// Every change is handed to the operation preview; only opening and revealing happen here.
import { MoreHorizontal } from "lucide-react";
import { useEffect, useMemo, useState } from "react";
import { errorText } from "../../bridge/errors";
import { appDataStore, navigationStore, useActiveRepository, useAppData, useNavigation } from "../../stores";
import { safeStorage } from "../../stores/storage";
import { HealthBadge } from "../../kit/elements/Badge";
import { showToast } from "../../kit/elements/toastStore";
import { MenuContent, MenuItem, MenuRoot, MenuSeparator, MenuTrigger } from "../../kit/primitives/Menu";
import { TextInput } from "../../kit/primitives/Kit";
import { promptRemoveFromCatalogue } from "../../screens/prompts/removeFromCatalogue";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { ConfigurationSection } from "./ConfigurationSection";
import { LfsSection } from "./LfsSection";
import { LocalBranchSection } from "./LocalBranchSection";
import { collapseKey, normalisedFilter, readCollapsed, type Collapsed, type PanelRequest, type SectionKey } from "./panelModel";
import { revealKey } from "../../kit/platform";
import { RemoteSection } from "./RemoteSection";
import type { SectionProps } from "./sectionProps";
import { StashSection } from "./StashSection";
import { SubmoduleSection } from "./SubmoduleSection";
import { TagSection } from "./TagSection";
import { WorktreeSection } from "./WorktreeSection";

const storage = safeStorage();
const NO_REFS: never[] = [];

export function ContextPanel() {
  const t = useText();
  const client = useCoreClient();
  const repository = useActiveRepository();
  const id = repository?.id ?? "";
  const mode = useNavigation((s) => s.mode);
  const status = useAppData((s) => s.statusByRepo[id]);
  const refs = useAppData((s) => s.refsByRepo[id]) ?? NO_REFS;
  const commits = useAppData((s) => s.commitsByRepo[id]);
  const health = useAppData((s) => s.healthByRepo[id]);
  const lfs = useAppData((s) => s.lfsByRepo[id]);
  const lfsError = useAppData((s) => s.lfsReadByRepo[id]?.error ?? null);
  // The branches, remotes and tags come from one read: its failure is not "none of them".
  const refsError = useAppData((s) => s.refsReadByRepo[id]?.error ?? null);
  const [filterText, setFilterText] = useState("");
  const [collapsed, setCollapsed] = useState<Collapsed>(() => readCollapsed(storage, id, mode));
  const filter = normalisedFilter(filterText);

  useEffect(() => { setCollapsed(readCollapsed(storage, id, mode)); }, [id, mode]);
  useEffect(() => {
    if (!id || appDataStore.getState().lfsByRepo[id]) return;
    appDataStore.getState().loadLfs(client, id).catch(() => undefined);
  }, [client, id]);
  const platformReveal = useMemo(() => revealKey(navigator.platform ?? "", navigator.userAgent ?? ""), []);

  if (!repository || !status) return null;
  const toggle = (key: SectionKey) => {
    const next = { ...collapsed, [key]: !collapsed[key] };
    setCollapsed(next);
    storage.setItem(collapseKey(id, mode), JSON.stringify(next));
  };
  const preview = (request: PanelRequest, repositoryId = id) => navigationStore.getState().openPreview({ repositoryId, ...request });
  const section = (key: SectionKey): SectionProps => ({ repository, status, refs, commits, filter, preview,
    open: filter !== "" || !collapsed[key], onToggle: () => toggle(key) });
  const reveal = () => client.revealRepository(id).catch((error: unknown) => showToast(errorText(error), { tone: "danger" }));
  const actionsLabel = t("panel.itemActions", { item: repository.displayName });

  return (
    <aside className="vnt-context-panel vantorel-context-panel" aria-label={t("repoContext.panel.label")}>
      <header className="vnt-panel-header">
        <div className="vnt-panel-heading">
          <p className="vnt-panel-name">{repository.displayName}</p>
          <p className="vnt-panel-path vnt-mono vnt-muted" title={repository.pathAlias}>{repository.pathAlias}</p>
        </div>
        {health && <HealthBadge report={health} />}
        <MenuRoot modal>
          <MenuTrigger asChild>
            <button type="button" className="vnt-row-menu-button vnt-panel-header-menu" aria-label={actionsLabel}>
              <MoreHorizontal aria-hidden="true" className="vnt-icon-sm" />
            </button>
          </MenuTrigger>
          <MenuContent align="end" aria-label={actionsLabel}>
            <div className="vnt-menu-label">{repository.displayName}</div>
            <MenuItem onSelect={() => void reveal()}>{t(platformReveal)}</MenuItem>
            <MenuSeparator />
            <MenuItem className="vnt-menu-item-danger" onSelect={() => promptRemoveFromCatalogue(repository, client)}>{t("repoContext.panel.removeFromCatalogue")}</MenuItem>
          </MenuContent>
        </MenuRoot>
      </header>
      <TextInput className="vnt-panel-filter" type="search" aria-label={t("panel.filterHint")} placeholder={t("panel.filterHint")}
        value={filterText} onChange={(event) => setFilterText(event.target.value)} />
      {refsError && <p className="vnt-field-error vnt-panel-read-error" role="alert">{refsError}</p>}
      <div className="vnt-panel-sections">
        <LocalBranchSection {...section("local")} />
        <RemoteSection {...section("remote")} />
        <WorktreeSection {...section("worktrees")} />
        <StashSection {...section("stashes")} />
        <TagSection {...section("tags")} />
        <SubmoduleSection {...section("submodules")} />
        <ConfigurationSection {...section("configuration")} />
        <LfsSection {...section("lfs")} lfs={lfs}
          failure={lfsError ? t("repoContext.panel.lfsFailed", { reason: lfsError }) : null} />
      </div>
    </aside>
  );
}
