// One repair recipe's plan: what must hold, what it needs, its steps and how it is undone; and
// the journaled run, ending in an outcome that never claims more than the result says.
import { Check, CircleDashed, CircleX, SkipForward, X } from "lucide-react";
import type { FindingGroup, OperationStepRecord, RepairRecipe } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Spinner } from "../../kit/elements/Feedback";
import { ConfidenceBadge } from "../../kit/primitives/Badges";
import { useText } from "../../kit/TextLookup";
import { appDataStore, useNavigation } from "../../stores";
import { simulationTone } from "./doctorModel";
import { choosesWorktreeFolder, repairOutcome, shownSteps, startBlock, type RepairPhase } from "./repairPlan";

// The folder the user named for a moved worktree (none: the repair looks where Git recorded it).
export interface WorktreeFolderChoice {
  path: string | null;
  error: string | null;
  choose(): void;
  clear(): void;
}

export interface RepairPlanCardProps {
  repositoryId: string;
  recipe: RepairRecipe;
  // The group the run repairs, or null when no open finding matches the recipe any more.
  group: FindingGroup | null;
  phase: RepairPhase;
  folder?: WorktreeFolderChoice;
  onStart(): void;
  onBack(): void;
}

export function RepairPlanCard({ repositoryId, recipe, group, phase, folder, onStart, onBack }: RepairPlanCardProps) {
  const t = useText();
  const block = startBlock(recipe, group, phase);
  const unmet = recipe.preconditions.some((p) => !p.satisfied);
  const verified = phase.kind === "done" && phase.run.result === "verified-healthy";
  return (
    <article className="vnt-doctor-card vnt-doctor-plan" aria-label={recipe.title} data-phase={phase.kind}>
      <header>
        <h3 className="vnt-doctor-card-title">{recipe.title}</h3>
        <p>{recipe.summary}</p>
        <div className="vnt-doctor-badges">
          <Badge tone="outline" className="vnt-mono">{t("doctor.surface.repair.version", { version: recipe.version })}</Badge>
          <ConfidenceBadge value={recipe.requiredConfidence} />
          <Badge tone={simulationTone(recipe.simulationStrategy)}>{t(`doctor.surface.repair.simulationLabel.${recipe.simulationStrategy}`)}</Badge>
        </div>
      </header>

      <section aria-label={t("preview.preconditions")}>
        <h4 className="vnt-doctor-label">{t("preview.preconditions")}</h4>
        <ul className="vnt-doctor-checks">
          {recipe.preconditions.map((p, i) => (
            <li key={i} className={p.satisfied ? undefined : "vnt-doctor-unmet"}>
              {p.satisfied ? <Check role="img" aria-label="satisfied" className="vnt-icon-sm vnt-doctor-check" />
                : <X role="img" aria-label="not satisfied" className="vnt-icon-sm" />} {p.description}
            </li>
          ))}
        </ul>
        {unmet && <Callout tone="warning">{t("doctor.surface.repair.preconditionsUnmet")}</Callout>}
      </section>

      <section>
        <h4 className="vnt-doctor-label">{t("doctor.surface.repair.requiredSources")}</h4>
        <div className="vnt-doctor-badges">
          {recipe.requiredRecoverySources.map((s) => <Badge key={s} tone="info">{t(`doctor.surface.recoverySources.${s}.label`)}</Badge>)}
        </div>
        <p className="vnt-muted">{t("doctor.surface.repair.checkpointNote", { policy: recipe.checkpointPolicy })}</p>
      </section>

      {folder && choosesWorktreeFolder(recipe) && <WorktreeFolderField folder={folder} locked={phase.kind === "running" || phase.kind === "done"} />}

      <StepList steps={shownSteps(recipe, phase)} />
      {phase.kind === "running" && <p className="vnt-doctor-running"><Spinner inline /> {t("doctor.surface.repair.journaled")}</p>}

      {phase.kind === "failed" && (
        <Callout tone="danger" title={t("doctor.repairFailed")}>{phase.message}</Callout>
      )}
      {phase.kind === "done" && <Outcome phase={phase} recipe={recipe} repositoryId={repositoryId} onBack={onBack} />}

      {phase.kind !== "done" && (
        <div className="vnt-doctor-start">
          <Button variant="primary" loading={phase.kind === "running"}
            disabledReason={block === "noGroup" ? t("doctor.surface.repair.noActiveFinding")
              : block === "preconditions" ? t("doctor.surface.repair.preconditionsUnmet") : undefined}
            onClick={onStart}>{t("doctor.startRepair")}</Button>
          {block === "noGroup" && <span className="vnt-doctor-warning-text">{t("doctor.surface.repair.noActiveFinding")}</span>}
          {phase.kind === "running" && <span className="vnt-muted">{t("doctor.repairInProgress")}</span>}
        </div>
      )}

      <footer className="vnt-doctor-plan-footer">
        <section>
          <h4 className="vnt-doctor-label">{t("doctor.postconditions")}</h4>
          <ul className="vnt-doctor-checks">
            {recipe.postconditions.map((p, i) => (
              <li key={i}>{verified ? <Check role="img" aria-label="passed" className="vnt-icon-sm vnt-doctor-check" />
                : <CircleDashed aria-hidden="true" className="vnt-icon-sm vnt-muted" />} {p.description}</li>
            ))}
          </ul>
        </section>
        <section>
          <h4 className="vnt-doctor-label">{t("doctor.rollbackPlan")}</h4>
          <ul className="vnt-doctor-list">{recipe.rollbackSteps.map((s, i) => <li key={i}>{s}</li>)}</ul>
        </section>
        <section>
          <h4 className="vnt-doctor-label">{t("doctor.knownLimitations")}</h4>
          {recipe.knownLimitations.length > 0
            ? <ul className="vnt-doctor-list">{recipe.knownLimitations.map((s, i) => <li key={i}>{s}</li>)}</ul>
            : <p className="vnt-muted">{t("common.none")}</p>}
        </section>
      </footer>
    </article>
  );
}

function WorktreeFolderField({ folder, locked }: { folder: WorktreeFolderChoice; locked: boolean }) {
  const t = useText();
  const k = "doctor.surface.repair.worktreeFolder.";
  return (
    <section aria-label={t(`${k}label`)}>
      <h4 className="vnt-doctor-label">{t(`${k}label`)}</h4>
      <p className={folder.path ? "vnt-mono" : "vnt-muted"}>{folder.path ?? t(`${k}none`)}</p>
      <div className="vnt-doctor-badges">
        <Button size="sm" disabled={locked} onClick={folder.choose}>{t(`${k}choose`)}</Button>
        {folder.path && <Button size="sm" variant="ghost" disabled={locked} onClick={folder.clear}>{t(`${k}clear`)}</Button>}
      </div>
      {folder.error && <Callout tone="danger">{t(`${k}pickFailed`, { reason: folder.error })}</Callout>}
    </section>
  );
}

function StepIcon({ status }: { status: OperationStepRecord["status"] }) {
  if (status === "started") return <Spinner inline />;
  if (status === "completed") return <Check role="img" aria-label="completed" className="vnt-icon-sm vnt-doctor-check" />;
  if (status === "skipped") return <SkipForward role="img" aria-label="skipped" className="vnt-icon-sm vnt-muted" />;
  if (status === "failed") return <CircleX role="img" aria-label="failed" className="vnt-icon-sm vnt-doctor-cross" />;
  return <CircleDashed role="img" aria-label="pending" className="vnt-icon-sm vnt-doctor-faint" />;
}

function StepList({ steps }: { steps: readonly OperationStepRecord[] }) {
  const t = useText();
  const expert = useNavigation((s) => s.expertMode);
  return (
    <section aria-label={t("doctor.surface.repair.steps")}>
      <h4 className="vnt-doctor-label">{t("doctor.surface.repair.steps")}</h4>
      <ol className="vnt-doctor-steps">
        {steps.map((step) => (
          <li key={step.sequence} className={step.status === "started" ? "vnt-doctor-step-current" : undefined} data-status={step.status}>
            <StepIcon status={step.status} /> <span className="vnt-doctor-step-number">{step.sequence}</span>{" "}
            <span className="vnt-mono">{step.stepType}</span>{step.resultSummary ? `, ${step.resultSummary}` : ""}
            {expert && step.redactedCommand && <div className="vnt-mono vnt-muted">{step.redactedCommand}</div>}
          </li>
        ))}
      </ol>
    </section>
  );
}

function Outcome({ phase, recipe, repositoryId, onBack }: {
  phase: Extract<RepairPhase, { kind: "done" }>; recipe: RepairRecipe; repositoryId: string; onBack(): void;
}) {
  const t = useText();
  const report = appDataStore.getState().healthByRepo[repositoryId];
  const outcome = repairOutcome(phase.run, recipe, report, t);
  if (!outcome) return null;
  return (
    <Callout tone={outcome.tone} title={t(outcome.titleKey)} className="vnt-doctor-outcome">
      {outcome.bodyKey && <p>{t(outcome.bodyKey)}</p>}
      {outcome.lines.length > 0 && (
        <ul className="vnt-doctor-checks">
          {outcome.lines.map((line, i) => <li key={i}>{outcome.checked && <Check aria-hidden="true" className="vnt-icon-sm vnt-doctor-check" />} {line}</li>)}
        </ul>
      )}
      <Button size="sm" onClick={onBack}>{t("doctor.surface.repair.backToPlan")}</Button>
    </Callout>
  );
}
