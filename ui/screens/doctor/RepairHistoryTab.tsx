// Repair history: every journaled repair run of the repository with its recipe's title, result,
// times and the findings a partial run left open.
import type { RepairRecipe, RepairRun } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { EmptyState } from "../../kit/elements/Callout";
import { Spinner } from "../../kit/elements/Feedback";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatDateTime, formatElapsed } from "../../text";
import { Paged } from "./Paged";
import { SurfaceFailed } from "./SurfaceFailed";
import { SurfaceFrame, SurfaceSkeleton, useSurface } from "./Surface";
import { distinctRecipeIds, REPAIR_RESULT_TONES, runTimes } from "./upkeep";

interface History { runs: RepairRun[]; recipes: ReadonlyMap<string, RepairRecipe> }

export function RepairHistoryTab({ repositoryId }: { repositoryId: string }) {
  const t = useText();
  const client = useCoreClient();
  // The runs, then the recipes of their distinct ids together; a recipe that cannot be read
  // leaves its runs titled by the recipe id.
  const history = useSurface(async (id: string): Promise<History> => {
    const runs = await client.listRepairRuns(id);
    const read = await Promise.allSettled(distinctRecipeIds(runs).map((recipeId) => client.getRepairRecipe(recipeId)));
    const recipes = new Map<string, RepairRecipe>();
    for (const answer of read) if (answer.status === "fulfilled") recipes.set(answer.value.id, answer.value);
    return { runs, recipes };
  }, repositoryId);

  let body;
  if (history.error) body = <SurfaceFailed text={history.error} onRetry={history.reload} />;
  else if (!history.data) body = <SurfaceSkeleton rows={3} />;
  else if (history.data.runs.length === 0) {
    body = <EmptyState title={t("doctor.surface.repairHistory.emptyTitle")} body={t("doctor.surface.repairHistory.emptyBody")} />;
  } else {
    const { runs, recipes } = history.data;
    body = (
      <Paged as="ul" className="vnt-doctor-cards" label={t("doctor.repairHistory")} items={runs}
        render={(run) => <RunCard key={run.id} run={run} title={recipes.get(run.recipeId)?.title ?? run.recipeId} />} />
    );
  }
  return <SurfaceFrame label={t("doctor.repairHistory")}>{body}</SurfaceFrame>;
}

function RunCard({ run, title }: { run: RepairRun; title: string }) {
  const t = useText();
  const times = runTimes(run);
  const elapsed = formatElapsed(times.started, times.completed, t);
  return (
    <li className="vnt-doctor-card" aria-label={title} data-run-id={run.id}>
      <div className="vnt-doctor-card-head">
        <h3 className="vnt-doctor-card-title vnt-doctor-grow">{title}</h3>
        <Badge tone={REPAIR_RESULT_TONES[run.result] ?? "neutral"} icon={run.result === "in-progress" ? <Spinner inline /> : undefined}>
          {t(`doctor.surface.repairHistory.result.${run.result}`)}</Badge>
        {run.undone && <Badge tone="neutral">{t("doctor.surface.repairHistory.undone")}</Badge>}
      </div>
      <p className="vnt-muted">
        <span className="vnt-mono">{run.recipeId}</span>
        {run.recipeVersion && <> · {t("doctor.surface.repair.version", { version: run.recipeVersion })}</>}
        {times.started && <> · {formatDateTime(times.started)}</>}
        {times.completed && <> → {formatDateTime(times.completed)}</>}
        {elapsed && <> · {elapsed}</>}
      </p>
      {run.undone && (
        <p className="vnt-muted">
          {t(run.undone.withConflicts ? "doctor.surface.repairHistory.undoneWithConflicts" : "doctor.surface.repairHistory.undoneAt",
            { time: formatDateTime(run.undone.at), checkpoint: run.undone.checkpointId })}
        </p>
      )}
      {run.result === "partial" && run.remainingFindingIds.length > 0 && (
        <p className="vnt-doctor-warning-text">
          {t("doctor.surface.repairHistory.remaining", { count: run.remainingFindingIds.length })}:{" "}
          <span className="vnt-mono">{run.remainingFindingIds.join(", ")}</span>
        </p>
      )}
    </li>
  );
}
