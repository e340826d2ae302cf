// Performance and maintenance: the tasks the last scan recommends, run one at a time and only on
// a healthy repository, each with the outcome of its last run under it.
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import type { HealthReport, MaintenanceTask, OperationRecord } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { useCoreClient } from "../../kit/StartGate";
import { CodeSpans } from "../../kit/elements/CodeSpans";
import { useText } from "../../kit/TextLookup";
import { appDataStore } from "../../stores";
import { formatBytes, formatDuration } from "../../text";
import { Paged } from "./Paged";
import { SurfaceFailed } from "./SurfaceFailed";
import { SurfaceFrame, SurfaceSkeleton, useHeldData, useSurface } from "./Surface";
import { hasSavings, maintenanceBlock, maintenanceOutcome, maintenanceReasonKey, withRanTasks } from "./upkeep";

export function MaintenanceTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const tasks = useSurface((id: string) => client.listMaintenanceFindings(id), repositoryId);
  const listed = useHeldData(tasks);
  const [running, setRunning] = useState<string | null>(null);
  // The last run of each task, kept with the task: a task that no longer needs running leaves the
  // reloaded list, and its outcome stays shown.
  const [runs, setRuns] = useState<Readonly<Record<string, { task: MaintenanceTask; record: OperationRecord }>>>({});
  const [errors, setErrors] = useState<Readonly<Record<string, string>>>({});

  const run = async (task: MaintenanceTask) => {
    setRunning(task.id);
    setErrors(({ [task.id]: _dropped, ...rest }) => rest);
    try {
      const record = await client.runMaintenance(repositoryId, task.id);
      setRuns((r) => ({ ...r, [task.id]: { task, record } }));
      tasks.reload();
      const data = appDataStore.getState();
      await data.loadHealth(client, repositoryId, { fresh: true });
      await data.reconcileStatus(client, repositoryId).catch(() => undefined);
    } catch (error) {
      setErrors((e) => ({ ...e, [task.id]: errorText(error, t("doctor.surface.performance.failed")) }));
    } finally {
      setRunning(null);
    }
  };

  let body;
  if (tasks.error) body = <SurfaceFailed text={tasks.error} onRetry={tasks.reload} />;
  else if (!listed) body = <SurfaceSkeleton rows={3} />;
  else if (listed.length === 0 && Object.keys(runs).length === 0) {
    body = <EmptyState title={t("doctor.surface.performance.emptyTitle")} body={t("doctor.surface.performance.emptyBody")} />;
  } else {
    body = (
      <Paged as="ul" className="vnt-doctor-cards" label={t("doctor.performance")} items={withRanTasks(listed, runs)} render={(task) => {
          const record = runs[task.id]?.record;
          const block = maintenanceBlock(report, running, record);
          const reason = maintenanceReasonKey(block);
          const outcome = record ? maintenanceOutcome(record, t) : null;
          return (
            <li key={task.id} className="vnt-doctor-card" aria-label={task.title}>
              <div className="vnt-doctor-card-head">
                <h3 className="vnt-doctor-card-title vnt-doctor-grow">{task.title}</h3>
                <div className="vnt-doctor-badges">
                  {task.requiresHealthyRepo && <Badge tone="outline">{t("doctor.surface.performance.requiresHealthy")}</Badge>}
                  {task.requiresCheckpoint && <Badge tone="accent">{t("doctor.surface.performance.checkpointRequired")}</Badge>}
                  {task.destructivePotential && <Badge tone="warning">{t("doctor.surface.performance.destructive")}</Badge>}
                </div>
              </div>
              <p><CodeSpans text={task.description} /></p>
              <p className="vnt-muted">
                {[hasSavings(task) ? t("doctor.surface.performance.savings", { size: formatBytes(task.estimatedSavingBytes ?? 0) }) : null,
                  typeof task.estimatedDurationSec === "number"
                    ? t("doctor.surface.performance.duration", { duration: formatDuration(task.estimatedDurationSec * 1000) }) : null]
                  .filter(Boolean).join(" · ")}
              </p>
              <div>
                <Button size="sm" variant="primary" loading={running === task.id} disabled={block === "running" || block === "done"}
                  disabledReason={reason ? t(reason) : undefined} onClick={() => void run(task)}>{t("doctor.maintenanceRun")}</Button>
              </div>
              {outcome && <Callout tone={outcome.tone}>{t(outcome.key, outcome.values)}</Callout>}
              {errors[task.id] && <Callout tone="danger">{errors[task.id]}</Callout>}
            </li>
          );
        }} />
    );
  }
  return (
    <SurfaceFrame label={t("doctor.performance")}>
      <Callout tone="info" title={t("doctor.surface.performance.introTitle")}>{t("doctor.surface.performance.introBody")}</Callout>
      {body}
    </SurfaceFrame>
  );
}
