// One recent operation: status, intent, repository, type, age and duration, risk, live progress,
// and the undo its record allows.
import type { OperationRecord } from "../../bridge/records";
import { formatElapsed, formatRelativeTime } from "../../text";
import { navigationStore, useAppData } from "../../stores";
import { RiskBadge, type RiskLevel } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { rememberFocus } from "../../kit/focus";
import { useText } from "../../kit/TextLookup";
import { OperationStatusIcon } from "./OperationStatusIcon";
import { RUNNING_STATUSES, checkedOutBranch, undoDecision } from "./homeModel";

const RISKS: ReadonlySet<string> = new Set(["informational", "safe", "caution", "destructive", "blocked"]);

export function OperationRow({ op, restored, restoring, onRestore }: {
  op: OperationRecord; restored: boolean; restoring: boolean; onRestore(checkpointId: string): void;
}) {
  const t = useText();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === op.repositoryId));
  const status = useAppData((s) => s.statusByRepo[op.repositoryId]);
  const running = RUNNING_STATUSES.has(op.status);
  const duration = RUNNING_STATUSES.has(op.status) ? null : formatElapsed(op.startedAt, op.completedAt, t);
  const undo = undoDecision(op, checkedOutBranch(status));
  const undoLabel = undo.kind === "none" ? "" : t(undo.label === "restore" ? "home.operationsRestore" : "home.operationsUndo");
  const meta = [op.type, op.startedAt ? formatRelativeTime(op.startedAt, t) : null, duration]
    .filter((part): part is string => !!part).join(" · ");
  const openPreview = (target: string) => {
    rememberFocus(document.activeElement);
    navigationStore.getState().openPreview({ repositoryId: op.repositoryId, type: "reset", intent: `Undo: ${op.intent}`,
      parameters: { mode: "hard", target } });
  };
  return (
    <li className="vnt-home-op" aria-label={op.intent} data-operation-id={op.id}>
      <OperationStatusIcon status={op.status} />
      <div className="vnt-home-op-text">
        <p className="vnt-home-op-intent">{op.intent}</p>
        <p className="vnt-home-muted">{repository?.displayName ?? op.repositoryId}</p>
        <p className="vnt-home-muted">{meta}</p>
        {running && (
          <div className="vnt-home-op-progress">
            <progress max={100} value={op.progress?.percent ?? 0} aria-label={op.intent} />
            <span>{t("intake.progressLine", { percent: op.progress?.percent ?? 0, phase: op.progress?.phase ?? "" })}</span>
          </div>
        )}
        {op.status === "failed" && op.redactedError && <p className="vnt-field-error">{op.redactedError}</p>}
      </div>
      {op.riskLevel && RISKS.has(op.riskLevel) && <RiskBadge level={op.riskLevel as RiskLevel} />}
      {op.status === "requires-intervention" && (
        <Button size="sm" onClick={() => navigationStore.getState().navigate({ mode: "work", repoId: op.repositoryId })}>{t("home.operationsResolve")}</Button>
      )}
      {restored ? <p className="vnt-home-op-restored" role="status">{t("home.operationsRestored")}</p>
        : undo.kind === "preview" ? <Button size="sm" onClick={() => openPreview(undo.target)}>{undoLabel}</Button>
        : undo.kind === "restore" ? <Button size="sm" loading={restoring} onClick={() => onRestore(undo.checkpointId)}>{undoLabel}</Button>
        : null}
    </li>
  );
}

