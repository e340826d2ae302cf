// The newest operations of every repository, with live progress and a one-click undo where the
// undo can really put something back.
import { CircleAlert, CircleCheck, CircleX, Loader2, RotateCcw, TriangleAlert } from "lucide-react";
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import type { OperationRecord } from "../../bridge/records";
import { formatDuration, formatRelativeTime } from "../../text";
import { navigationStore, useAppData } from "../../stores";
import { RiskBadge, type RiskLevel } from "../elements/Badge";
import { Button } from "../elements/Button";
import { showToast } from "../elements/toastStore";
import { rememberFocus } from "../focus";
import { useCoreClient } from "../StartGate";
import { useText } from "../TextLookup";
import { RUNNING_STATUSES, checkedOutBranch, operationDurationMs, undoDecision } from "./homeModel";
import { useRecentOperations } from "./useRecentOperations";

const RISKS: ReadonlySet<string> = new Set(["informational", "safe", "caution", "destructive", "blocked"]);

function StatusIcon({ status }: { status: OperationRecord["status"] }) {
  if (RUNNING_STATUSES.has(status)) return <Loader2 aria-hidden="true" className="vnt-icon-sm vnt-op-spin" />;
  if (status === "succeeded") return <CircleCheck aria-hidden="true" className="vnt-icon-sm vnt-op-pass" />;
  if (status === "partially-succeeded" || status === "requires-intervention") return <TriangleAlert aria-hidden="true" className="vnt-icon-sm vnt-op-warn" />;
  if (status === "failed") return <CircleX aria-hidden="true" className="vnt-icon-sm vnt-op-fail" />;
  if (status === "rolled-back" || status === "compensated") return <RotateCcw aria-hidden="true" className="vnt-icon-sm" />;
  return <CircleAlert aria-hidden="true" className="vnt-icon-sm" />;
}

function Row({ op, restored, restoring, onRestore }: {
  op: OperationRecord; restored: boolean; restoring: boolean; onRestore(checkpointId: string): void;
}) {
  const t = useText();
  const repository = useAppData((s) => s.repositories.find((r) => r.id === op.repositoryId));
  const status = useAppData((s) => s.statusByRepo[op.repositoryId]);
  const running = RUNNING_STATUSES.has(op.status);
  const duration = operationDurationMs(op);
  const undo = undoDecision(op, checkedOutBranch(status));
  const undoLabel = undo.kind === "none" ? "" : t(undo.label === "restore" ? "home.operationsRestore" : "home.operationsUndo");
  const meta = [op.type, op.startedAt ? formatRelativeTime(op.startedAt, t) : null, duration === null ? null : formatDuration(duration)]
    .filter((part): part is string => !!part).join(" · ");
  const openPreview = (target: string) => {
    rememberFocus(document.activeElement);
    navigationStore.getState().openPreview({ repositoryId: op.repositoryId, type: "reset", intent: `Undo: ${op.intent}`,
      parameters: { mode: "hard", target } });
  };
  return (
    <li className="vnt-home-op" aria-label={op.intent} data-operation-id={op.id}>
      <StatusIcon status={op.status} />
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

export function RecentOperations() {
  const t = useText();
  const client = useCoreClient();
  const { operations, reload } = useRecentOperations(client);
  const [restored, setRestored] = useState<ReadonlySet<string>>(new Set());
  const [restoring, setRestoring] = useState<string | null>(null);

  const restore = async (op: OperationRecord, checkpointId: string) => {
    if (restoring) return;
    setRestoring(op.id);
    try {
      const result = await client.restore({ repositoryId: op.repositoryId, checkpointId, domains: ["refs"] });
      if (result.status === "failed") throw new Error(result.redactedError ?? t("intake.undoFailed"));
      setRestored((s) => new Set(s).add(op.id));
      void reload();
    } catch (error) {
      showToast(t("intake.undoFailed"), { tone: "danger", detail: errorText(error) });
    } finally {
      setRestoring(null);
    }
  };

  return (
    <section className="vnt-home-section" aria-labelledby="vnt-home-operations">
      <div className="vnt-home-section-head">
        <h2 id="vnt-home-operations" className="vnt-home-section-title">
          {t("home.recentOperations")} {operations && <span className="vnt-home-count">{operations.length}</span>}
        </h2>
        <Button size="sm" variant="ghost" onClick={() => {
          rememberFocus(document.activeElement);
          navigationStore.getState().setActivityOpen(true);
        }}>{t("home.operationsViewAll")}</Button>
      </div>
      {operations === null ? (
        <div aria-busy="true"><span className="vnt-home-placeholder-row vnt-pulse" /><span className="vnt-home-placeholder-row vnt-pulse" /></div>
      ) : operations.length === 0 ? (
        <div><p>{t("home.operationsEmpty")}</p><p className="vnt-home-muted">{t("home.operationsEmptyHint")}</p></div>
      ) : (
        <ul className="vnt-home-ops">
          {operations.map((op) => (
            <Row key={op.id} op={op} restored={restored.has(op.id)} restoring={restoring === op.id}
              onRestore={(checkpointId) => void restore(op, checkpointId)} />
          ))}
        </ul>
      )}
    </section>
  );
}
