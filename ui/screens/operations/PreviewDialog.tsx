// The operation preview, mounted once by the shell: it follows the navigation store's request
// through its controller and draws the review dialog or the error view when the plan needs them.
import { TriangleAlert } from "lucide-react";
import { useEffect, useMemo } from "react";
import { useStore } from "zustand";
import { actionBarStore } from "../../kit/elements/actionBarStore";
import { RiskBadge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { DialogFrame } from "../../kit/elements/Dialog";
import { PlaceholderBlock } from "../../kit/elements/Feedback";
import { showToast } from "../../kit/elements/toastStore";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useNavigation } from "../../stores";
import { confirmBlocked, confirmLabelKey, riskLevelOf } from "./decision";
import { PreviewError } from "./PreviewError";
import { PreviewReview } from "./PreviewReview";
import { createPreviewController, type PreviewController } from "./previewController";

export function PreviewDialog() {
  const client = useCoreClient();
  const t = useText();
  const controller = useMemo(() => createPreviewController({
    client, navigation: navigationStore, actionBar: actionBarStore, t,
    toast: (message, options) => { showToast(message, options); },
    reconcileStatus: (id) => appDataStore.getState().reconcileStatus(client, id),
    reloadLfs: (id) => appDataStore.getState().loadLfs(client, id, { force: true }),
    stoppedOnConflicts: (id) => {
      const status = appDataStore.getState().statusByRepo[id];
      return !!status && (!!status.inProgress || status.conflicted.length > 0);
    },
  }), [client, t]);
  useEffect(() => controller.attach(), [controller]);
  const s = useStore(controller.store);
  if (!s.request || controller.presentation() !== "review") return null;
  return <ReviewFrame controller={controller} />;
}

function ReviewFrame({ controller }: { controller: PreviewController }) {
  const t = useText();
  const s = useStore(controller.store);
  const expertMode = useNavigation((n) => n.expertMode);
  const request = s.request;
  if (!request) return null;
  const busy = s.state === "executing" || s.state === "cancelling" || s.state === "refreshing";
  const plan = s.plan;
  const risk = plan ? riskLevelOf(plan.riskLevel) : null;
  const blocked = !plan || confirmBlocked(plan);
  const confirmEnabled = s.state === "ready" && !!s.operationId && !blocked;
  const showPlan = plan && (s.state === "ready" || s.state === "simulating" || s.state === "executing");
  const close = () => { void controller.close(); };

  let footer = null;
  if (s.state === "error") {
    footer = <PreviewError.Footer controller={controller} />;
  } else if (showPlan && plan) {
    footer = <>
      <Button variant="ghost" onClick={close} disabled={s.state !== "ready"}>{t("preview.cancelAction")}</Button>
      <Button variant={risk === "destructive" ? "dangerSolid" : "primary"} loading={s.state === "executing"}
        disabled={!confirmEnabled && !blocked} disabledReason={blocked ? t("preview.blockedReason") : undefined}
        onClick={() => { if (confirmEnabled) void controller.execute(); }}>
        {t(confirmLabelKey(plan.operationType))}
      </Button>
    </>;
  }

  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} size="lg" busy={busy}
      title={t("preview.title")} icon={<TriangleAlert className="vnt-icon-sm" />}
      trailing={risk ? <RiskBadge level={risk} /> : undefined} footer={footer}>
      {s.state === "error" && <PreviewError controller={controller} />}
      {s.state !== "error" && showPlan && plan && (
        <PreviewReview controller={controller} plan={plan} expertMode={expertMode} />
      )}
      {s.state !== "error" && !showPlan && (
        <div role="status" aria-label={t("preview.planning")} className="vnt-op-skeleton">
          <PlaceholderBlock /><PlaceholderBlock /><PlaceholderBlock />
        </div>
      )}
    </DialogFrame>
  );
}
