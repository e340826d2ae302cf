// Linked worktrees: open one as a repository of its own, lock or unlock it, remove it (planned
// on a repository that stays), prune stale records, or create a new one.
import { FolderGit2 } from "lucide-react";
import { useRef, useState } from "react";
import { errorText } from "../../bridge/errors";
import { appDataStore, navigationStore } from "../../stores";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Spinner } from "../../kit/elements/Feedback";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { PanelRow } from "./PanelRow";
import { PanelSection } from "./PanelSection";
import { findByPath, matches, removalHost, worktreeCapabilities, type PanelMenuEntry, type Worktree } from "./panelModel";
import type { SectionProps } from "./sectionProps";

const branchOf = (worktree: Worktree) => worktree.branchRef?.replace(/^refs\/heads\//, "") ?? null;

export function WorktreeSection(props: SectionProps) {
  const { repository, status, filter, preview } = props;
  const t = useText();
  const client = useCoreClient();
  const [opening, setOpening] = useState<string | null>(null);
  const [preparing, setPreparing] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const busy = useRef(false);
  const worktrees = status.worktrees;
  const rows = worktrees.filter((w) => matches(w.path, filter) || matches(w.branchRef ?? "", filter));

  // The catalogue entry of a folder, added when missing; the catalogue is read again either way.
  const catalogued = async (path: string) => {
    const known = findByPath(appDataStore.getState().repositories, path);
    const entry = known ?? await client.addRepositoryByPath(path);
    await appDataStore.getState().reloadCatalogue(client);
    return entry;
  };

  const open = async (worktree: Worktree) => {
    if (busy.current) return;
    busy.current = true;
    setOpening(worktree.path);
    setFailure(null);
    try {
      const entry = await catalogued(worktree.path);
      const nav = navigationStore.getState();
      nav.openRepoTab(entry.id);
      nav.setActiveRepo(entry.id);
      await client.openRepository(entry.id);
      nav.setMode("work");
    } catch (error) {
      setFailure(`${t("worktree.openFailed")} ${errorText(error)}`);
    } finally {
      busy.current = false;
      setOpening(null);
    }
  };

  const remove = async (worktree: Worktree) => {
    if (busy.current) return;
    const host = removalHost(worktree, worktrees, repository.pathAlias);
    setFailure(null);
    if (!host) {
      setFailure(t("worktree.removeHostMissing"));
      return;
    }
    busy.current = true;
    setPreparing(worktree.path);
    try {
      const hostId = host.kind === "active" ? repository.id : (await catalogued(host.path)).id;
      preview({ type: "worktree-remove", intent: t("worktree.removeIntent", { path: worktree.path }),
        parameters: { rawPath: worktree.path, ...((worktree.dirtyFiles ?? 0) > 0 ? { force: "true" } : {}) } }, hostId);
    } catch (error) {
      setFailure(`${t("worktree.removeHostFailed")} ${errorText(error)}`);
    } finally {
      busy.current = false;
      setPreparing(null);
    }
  };

  const menu = (worktree: Worktree): PanelMenuEntry[] | undefined => {
    const caps = worktreeCapabilities(worktree, repository.pathAlias);
    if (caps.needsPruning) {
      return [{ kind: "heading", text: worktree.path }, { kind: "item", text: t("worktree.prune"), disabled: true, action: () => undefined }];
    }
    if (!caps.canOpen && !caps.canChangeLock && !caps.canRemove) return undefined;
    const lockLabel = worktree.locked ? t("worktree.unlock") : t("worktree.lock");
    const entries: PanelMenuEntry[] = [{ kind: "heading", text: worktree.path }];
    if (caps.canOpen) entries.push({ kind: "item", text: t("contextMenu.openWorktree"), disabled: opening !== null, action: () => void open(worktree) });
    if (caps.canOpen && (caps.canChangeLock || caps.canRemove)) entries.push({ kind: "separator" });
    if (caps.canChangeLock) {
      entries.push({ kind: "item", text: lockLabel, action: () => preview({ type: worktree.locked ? "worktree-unlock" : "worktree-lock",
        intent: `${lockLabel} ${worktree.path}`, parameters: { rawPath: worktree.path } }) });
    }
    if (worktree.locked && !worktree.isMain) entries.push({ kind: "item", text: t("worktree.unlockBeforeRemove"), disabled: true, action: () => undefined });
    if (caps.canRemove) {
      entries.push({ kind: "item", text: t("contextMenu.removeWorktree"), danger: true, disabled: preparing !== null, action: () => void remove(worktree) });
    }
    return entries;
  };

  const stale = worktrees.some((w) => !!w.prunableReason);
  return (
    <PanelSection id="worktrees" title={t("nav.worktrees")} count={worktrees.length} open={props.open} onToggle={props.onToggle}
      add={{ label: t("contextMenu.createWorktree"),
        run: () => navigationStore.getState().setCreateWorktreeFor({ repositoryId: repository.id, startPoint: "HEAD" }) }}>
      {rows.length === 0 && <p className="vnt-panel-none">{t("common.none")}</p>}
      {rows.map((worktree) => {
        const caps = worktreeCapabilities(worktree, repository.pathAlias);
        const entries = menu(worktree);
        return (
          <PanelRow key={worktree.path} name={branchOf(worktree) ?? worktree.path} label={branchOf(worktree) ?? worktree.path}
            tooltip={worktree.path} active={caps.isActive} icon={opening === worktree.path ? <Spinner inline /> : <FolderGit2 className="vnt-icon-sm" />}
            trailing={<>
              {preparing === worktree.path && <Spinner inline label={t("worktree.removePreparing")} />}
              {worktree.locked && <span className="vnt-muted">{t("repoContext.panel.locked")}</span>}
              {worktree.prunableReason && <Badge tone="warning">{worktree.prunableReason}</Badge>}
              {(worktree.dirtyFiles ?? 0) > 0 && <span className="vnt-muted">{t("repoContext.panel.dirtyFiles", { count: worktree.dirtyFiles })}</span>}
            </>}
            onDoubleActivate={caps.canOpen ? () => void open(worktree) : undefined}
            menu={entries ? () => entries : undefined} />
        );
      })}
      {stale && (
        <Button size="sm" onClick={() => preview({ type: "worktree-prune", intent: t("worktree.pruneIntent"), parameters: {} })}>
          {t("worktree.prune")}</Button>
      )}
      {failure && <p className="vnt-field-error" role="alert">{failure}</p>}
    </PanelSection>
  );
}
