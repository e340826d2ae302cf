// Restoring from a capsule, domain by domain: configuration is never offered, "Complete state"
// stands alone. A failure (a corrupt capsule among them) stays inside the dialog.
import { useState } from "react";
import type { Capsule } from "../../bridge/records";
import { errorText } from "../../bridge/errors";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { restoreFocus } from "../../kit/focus";
import { Checkbox } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { DOMAINS, domainLabelKey, initialSelection, isShownChecked, restoreFailure, selectableDomains, toggleDomain, type Domain } from "./recovery";

export function CapsuleRestoreDialog({ capsule, repositoryId, onClose, onRestored }: {
  capsule: Capsule; repositoryId: string; onClose(): void; onRestored(domains: Domain[]): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const held = capsule.domains ?? [];
  const selectable = selectableDomains(held);
  const [selection, setSelection] = useState<Domain[]>(() => initialSelection(held));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);

  const restore = async () => {
    setBusy(true);
    setError(null);
    try {
      const result = await client.restore({ repositoryId, capsuleId: capsule.id, domains: selection });
      const failed = restoreFailure(result, t);
      if (failed) {
        setError(failed);
        return;
      }
      onRestored(selection);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  let first = true;
  return (
    <DialogFrame onCloseAutoFocus={restoreFocus} open onOpenChange={(next) => { if (!next) onClose(); }} busy={busy}
      title={t("doctor.surface.capsules.restoreTitle", { label: capsule.label })} description={t("doctor.capsuleRestoreSelect")}
      footer={<>
        <Button onClick={onClose} disabled={busy}>{t("common.cancel")}</Button>
        <Button variant="primary" loading={busy} disabled={selection.length === 0} onClick={() => void restore()}>{t("common.continue")}</Button>
      </>}>
      <ul className="vnt-doctor-domains">
        {DOMAINS.map((domain) => {
          const enabled = selectable.has(domain);
          const focusHere = enabled && first;
          if (focusHere) first = false;
          const id = `restore-domain-${domain}`;
          return (
            <li key={domain} className={enabled ? undefined : "vnt-doctor-dimmed"}>
              <Checkbox id={id} checked={isShownChecked(selection, domain)} disabled={!enabled || busy} autoFocus={focusHere}
                onCheckedChange={() => setSelection((s) => toggleDomain(s, domain))} />
              <label htmlFor={id}>{t(domainLabelKey(domain))}</label>
              {!enabled && <span className="vnt-muted"> · {t("doctor.surface.capsules.notCaptured")}</span>}
            </li>
          );
        })}
      </ul>
      <Callout tone="info">{t("doctor.surface.capsules.integrityNote")} {t("doctor.surface.capsules.restoreRules")}</Callout>
      {error && <Callout tone="danger">{error}</Callout>}
    </DialogFrame>
  );
}
