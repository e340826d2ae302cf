// The newest operations of every repository, with live progress and a one-click undo where the
// undo can really put something back.
import { useState } from "react";
import { errorText } from "../../bridge/errors";
import type { OperationRecord } from "../../bridge/records";
import { navigationStore } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { showToast } from "../../kit/elements/toastStore";
import { rememberFocus } from "../../kit/focus";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { OperationRow } from "./OperationRow";
import { useRecentOperations } from "./useRecentOperations";

export function RecentOperations() {
  const t = useText();
  const client = useCoreClient();
  const { operations, failure, reload } = useRecentOperations(client);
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
      {operations === null && failure ? (
        <div role="alert"><p className="vnt-field-error">{failure}</p><Button size="sm" onClick={() => void reload()}>{t("common.retry")}</Button></div>
      ) : operations === null ? (
        <div aria-busy="true"><span className="vnt-home-placeholder-row vnt-pulse" /><span className="vnt-home-placeholder-row vnt-pulse" /></div>
      ) : operations.length === 0 ? (
        <div><p>{t("home.operationsEmpty")}</p><p className="vnt-home-muted">{t("home.operationsEmptyHint")}</p></div>
      ) : (
        <ul className="vnt-home-ops">
          {operations.map((op) => (
            <OperationRow key={op.id} op={op} restored={restored.has(op.id)} restoring={restoring === op.id}
              onRestore={(checkpointId) => void restore(op, checkpointId)} />
          ))}
        </ul>
      )}
    </section>
  );
}
