// Recovery capsules: the list with its pin toggles, the last action's outcome, and the create and
// restore dialogs.
import { useState } from "react";
import type { Capsule, HealthReport } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout, EmptyState } from "../../kit/elements/Callout";
import { rememberFocus } from "../../kit/focus";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore } from "../../stores";
import { CapsuleCard } from "./CapsuleCard";
import { createdOutcome, failedOutcome, setCapsuleOutcome, useCapsuleOutcome, type CapsuleOutcome } from "./capsuleOutcome";
import { CapsuleCreateDialog } from "./CapsuleCreateDialog";
import { CapsuleRestoreDialog } from "./CapsuleRestoreDialog";
import { Paged } from "./Paged";
import { SurfaceFailed } from "./SurfaceFailed";
import { SurfaceFrame, SurfaceSkeleton, useHeldData, useSurface } from "./Surface";

export function CapsulesTab({ repositoryId, report }: { repositoryId: string; report: HealthReport }) {
  const t = useText();
  const client = useCoreClient();
  const capsules = useSurface((id: string) => client.listCapsules(id), repositoryId);
  const listed = useHeldData(capsules);
  const outcome = useCapsuleOutcome(repositoryId);
  const setOutcome = (next: CapsuleOutcome) => setCapsuleOutcome(repositoryId, next);
  const [creating, setCreating] = useState(false);
  const [restoring, setRestoring] = useState<Capsule | null>(null);
  const [pinning, setPinning] = useState<ReadonlySet<string>>(new Set());

  const pin = async (capsule: Capsule) => {
    setPinning((s) => new Set(s).add(capsule.id));
    setOutcome(null);
    try {
      await client.setCapsulePinned(repositoryId, capsule.id, !capsule.pinned);
      capsules.reload();
    } catch (error) {
      setOutcome(failedOutcome(error));
    } finally {
      setPinning((s) => { const next = new Set(s); next.delete(capsule.id); return next; });
    }
  };

  const createButton = <Button variant="primary" size="sm" onClick={() => { rememberFocus(document.activeElement); setCreating(true); }}>{t("doctor.capsuleCreate")}</Button>;
  let body;
  if (capsules.error) body = <SurfaceFailed text={capsules.error} onRetry={capsules.reload} />;
  else if (!listed) body = <SurfaceSkeleton rows={2} />;
  else if (listed.length === 0) {
    body = <EmptyState title={t("doctor.surface.capsules.emptyTitle")} body={t("doctor.surface.capsules.emptyBody")} actions={createButton} />;
  } else {
    body = (
      <Paged as="ul" className="vnt-doctor-grid" label={t("doctor.surface.capsules.list")} items={listed} render={(capsule) => (
        <CapsuleCard key={capsule.id} capsule={capsule} pinning={pinning.has(capsule.id)}
          onPin={() => void pin(capsule)} onRestore={() => { rememberFocus(document.activeElement); setRestoring(capsule); }}
          restoreBlocked={report.safeMode ? t("work.surface.safeMode.disabled") : undefined} />
      )} />
    );
  }
  return (
    <SurfaceFrame label={t("doctor.capsules")}>
      <div className="vnt-doctor-headline">
        <p className="vnt-muted">{t("doctor.surface.capsules.neverSecrets")}</p>
        {createButton}
      </div>
      {outcome && <Callout tone={outcome.tone}>{outcome.text}</Callout>}
      {body}
      <CapsuleCreateDialog open={creating} repositoryId={repositoryId} onClose={() => setCreating(false)}
        onCreated={(made) => {
          setCreating(false);
          setOutcome(createdOutcome(made, t));
          capsules.reload();
          // The overview's figures, the tab's count and the status bar count the capsule list.
          void appDataStore.getState().loadCapsules(client, repositoryId);
          void appDataStore.getState().loadHealth(client, repositoryId, { fresh: true });
        }} />
      {restoring && (
        <CapsuleRestoreDialog capsule={restoring} repositoryId={repositoryId} onClose={() => setRestoring(null)}
          onRestored={(domains) => {
            const label = restoring.label;
            setRestoring(null);
            setOutcome({ tone: "success", text: t("doctor.surface.capsules.restored", {
              domains: domains.map((d) => t(`doctor.surface.domainsShort.${d}`)).join(", "), label }) });
            capsules.reload();
          }} />
      )}
    </SurfaceFrame>
  );
}
