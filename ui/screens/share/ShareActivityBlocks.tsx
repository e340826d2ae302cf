// What the share detail prepares for its Activity tab: the submitted changes of this share
// with their rows, and, while the servers that admit Git have not taken the latest generation,
// the access update details.
import type { ShareDetail } from "../../bridge/records";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import type { ShareDetailTabId } from "./detailTabProps";
import { isRetired } from "./list";
import { isTerminalDetail } from "./detail";
import { pollContextNow } from "./poller";
import { pageTrackerDependencies } from "./ShareOperationPoller";
import { TrackedShareOperationRow } from "./TrackedShareOperationRow";
import { shareOperationTracker, type TrackedShareOperation } from "./tracker";

export function ShareActivityBlocks({ detail, tracked, context, openTab }: {
  detail: ShareDetail; tracked: readonly TrackedShareOperation[]; context: string; openTab(tab: ShareDetailTabId): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const propagation = detail.authorizationPropagation;
  const enforcementCurrent = !propagation || propagation.state === "current";
  if (tracked.length === 0 && enforcementCurrent) return null;
  const refreshNow = () => { void pollContextNow(client, context, pageTrackerDependencies); };
  return (
    <>
      {tracked.length > 0 && (
        <section className="vnt-share-section" aria-label={t("share.detail.operationsTitle")}>
          <h3 className="vnt-share-section-title">{t("share.detail.operationsTitle")}</h3>
          <p className="vnt-share-note">{t(isRetired(detail) ? "share.detail.retiredHistory" : "share.detail.operationsBody")}</p>
          <ul className="vnt-share-operations">
            {tracked.map((entry) => (
              <TrackedShareOperationRow key={entry.operation.id} tracked={entry}
                onDismiss={() => shareOperationTracker.getState().forget(context, entry.operation.id)}
                onOpenRecipients={() => openTab("recipients")} onOpenScope={() => openTab("scope")}
                onOpenBranches={() => openTab("branches")} onRefreshNow={refreshNow} />
            ))}
          </ul>
        </section>
      )}
      {!enforcementCurrent && (
        <details className="vnt-share-details">
          <summary>{t("share.detail.enforcementDetails")}</summary>
          <p className="vnt-share-note">
            {propagation.state === "failed"
              ? t("share.detail.enforcementFailedBody", { code: propagation.errorCode?.trim() || t("common.unknown") })
              : t("share.detail.enforcementPendingBody", { required: propagation.requiredGeneration, installed: propagation.nativeGeneration })}
          </p>
          {!isTerminalDetail(detail) && <p className="vnt-share-note">{t("share.detail.enforcementNoRetry")}</p>}
        </details>
      )}
    </>
  );
}
