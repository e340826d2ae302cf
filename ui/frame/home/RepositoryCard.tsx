// One repository on the home screen: its name and path, chips, branch line, changes, worktrees
// and last activity, "Resume", and a context menu.
import { formatRelativeTime } from "../../text";
import type { Repository } from "../../bridge/records";
import { navigationStore, useAppData } from "../../stores";
import { Badge, HealthBadge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { ContextMenuContent, ContextMenuItem, ContextMenuRoot, ContextMenuTrigger } from "../../kit/primitives/Kit";
import { promptRemoveFromCatalogue } from "../../screens/prompts/removeFromCatalogue";
import { showToast } from "../../kit/elements/toastStore";
import { errorText } from "../../bridge/errors";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { branchLine, changeBadges, inWorkspace } from "./homeModel";

const BADGE_KEYS = { staged: "home.staged", modified: "home.modified", untracked: "home.untracked", conflicted: "home.conflicted" } as const;

export function RepositoryCard({ repository, statusGivenUp }: { repository: Repository; statusGivenUp: boolean }) {
  const t = useText();
  const client = useCoreClient();
  const id = repository.id;
  const bare = repository.type === "bare";
  const status = useAppData((s) => s.statusByRepo[id]);
  const statusError = useAppData((s) => s.statusReadByRepo[id]?.error ?? null);
  const health = useAppData((s) => s.healthByRepo[id]);
  const healthLoaded = useAppData((s) => !!s.healthLoadedByRepo[id]);
  const workspace = useAppData((s) => s.workspaces.find((w) => inWorkspace(w, repository)));
  const resume = () => navigationStore.getState().navigate({ mode: "work", repoId: id });
  const reveal = () => {
    client.revealRepository(id).catch((error: unknown) => showToast(errorText(error), { tone: "danger" }));
  };

  let healthSlot;
  if (bare) healthSlot = <Badge tone="outline">{t("intake.bareReadOnly")}</Badge>;
  else if (health) healthSlot = <HealthBadge report={health} />;
  else if (healthLoaded) healthSlot = <Badge tone="neutral">{t("intake.notYetScanned")}</Badge>;
  else healthSlot = <span className="vnt-home-health-slot" aria-hidden="true" />;

  let branch;
  let changes;
  if (bare) {
    branch = <span>{t("intake.noWorkingTree")}</span>;
    changes = <span className="vnt-home-muted">{t("intake.bareNoWorkflows")}</span>;
  } else if (status) {
    const line = branchLine(status);
    branch = (
      <span className="vnt-mono">
        {line.name}{line.detached && ` (${t("home.detached")})`}
        {line.ahead > 0 && ` ${t("home.ahead", { ahead: line.ahead })}`}
        {line.behind > 0 && t("home.behind", { behind: line.behind })}
        {line.diverged && ` (${t("home.diverged")})`}
      </span>
    );
    const badges = changeBadges(status);
    changes = badges.length === 0 ? <Badge tone="success">{t("home.clean")}</Badge>
      : badges.map((b) => <Badge key={b.key} tone={b.key === "conflicted" ? "danger" : "neutral"}>{t(BADGE_KEYS[b.key], { count: b.count })}</Badge>);
    // The last good answer stays, with the newest read's failure beside it.
    if (statusError) changes = <>{changes}<span className="vnt-field-error" role="status" title={statusError}>{t("intake.statusUnreadable")}</span></>;
  } else if (statusGivenUp) {
    branch = <span className="vnt-field-error" role="status">{t("intake.statusUnreadable")}</span>;
  } else {
    branch = <span className="vnt-home-placeholder vnt-pulse" aria-hidden="true" />;
  }

  const worktrees = status?.worktrees.length ?? 0;
  const resumeLabel = bare ? t("intake.viewDiagnostic") : t("home.resume");
  return (
    <ContextMenuRoot>
      <ContextMenuTrigger asChild>
        <article className="vnt-home-card" aria-label={repository.displayName} tabIndex={0}>
          <div className="vnt-home-card-top">
            <div className="vnt-home-card-name">
              <h3 className="vnt-home-card-title">{repository.displayName}</h3>
              <p className="vnt-home-card-path vnt-mono">{repository.pathAlias}</p>
            </div>
            {healthSlot}
          </div>
          <div className="vnt-home-chips">
            {workspace && <Badge tone="outline"><span className="vnt-home-swatch" style={{ background: workspace.color }} aria-hidden="true" />{workspace.name}</Badge>}
            {health?.safeMode && <Badge tone="warning">{t("intake.safeMode")}</Badge>}
            {status?.inProgress && <Badge tone="warning">{t("home.operationInProgress", { kind: status.inProgress.kind })}</Badge>}
          </div>
          <div className="vnt-home-card-branch">{branch}</div>
          <div className="vnt-home-card-changes">{changes}</div>
          {worktrees > 1 && <p className="vnt-home-muted">{t("home.activeWorktrees", { count: worktrees })}</p>}
          <footer className="vnt-home-card-footer">
            <span className="vnt-home-muted">{repository.lastActivityAt ? t("home.lastActivity", { time: formatRelativeTime(repository.lastActivityAt, t) }) : ""}</span>
            <Button size="sm" variant="primary" onClick={resume} aria-label={`${resumeLabel}: ${repository.displayName}`}>{resumeLabel}</Button>
          </footer>
        </article>
      </ContextMenuTrigger>
      <ContextMenuContent>
        <ContextMenuItem onSelect={resume}>{bare ? t("intake.viewDiagnostic") : t("home.openInWork")}</ContextMenuItem>
        <ContextMenuItem onSelect={reveal}>{t("contextMenu.revealInFileManager")}</ContextMenuItem>
        <ContextMenuItem danger onSelect={() => promptRemoveFromCatalogue(repository, client)}>{t("home.removeFromCatalogue")}</ContextMenuItem>
      </ContextMenuContent>
    </ContextMenuRoot>
  );
}
