// Creating a capsule by hand: one of the two creatable types, its fixed capture set, a label.
// A failure stays inside the dialog, which stays open.
import { useEffect, useState } from "react";
import type { Capsule } from "../../bridge/records";
import { errorText } from "../../bridge/errors";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { restoreFocus } from "../../kit/focus";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue, TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { CAPTURE_SETS, CREATABLE_TYPES, domainShortKey, type CreatableType } from "./recovery";

export function CapsuleCreateDialog({ open, repositoryId, onClose, onCreated }: {
  open: boolean; repositoryId: string; onClose(): void; onCreated(capsule: Capsule): void;
}) {
  const t = useText();
  const client = useCoreClient();
  const [type, setType] = useState<CreatableType>("standard");
  const [label, setLabel] = useState("");
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  useEffect(() => {
    if (!open) return;
    setType("standard");
    setLabel("");
    setError(null);
  }, [open]);

  const create = async () => {
    setBusy(true);
    setError(null);
    try {
      const made = await client.createCapsule(repositoryId, type, label.trim() || t("doctor.surface.capsules.defaultLabel"));
      onCreated(made);
    } catch (failure) {
      setError(errorText(failure));
    } finally {
      setBusy(false);
    }
  };
  const typeLabel = (value: CreatableType) => t(`doctor.surface.capsules.types.${value}.label`);
  const typeDescription = (value: CreatableType) => t(`doctor.surface.capsules.types.${value}.description`);
  return (
    <DialogFrame onCloseAutoFocus={restoreFocus} open={open} onOpenChange={(next) => { if (!next) onClose(); }} busy={busy}
      title={t("doctor.capsuleCreate")} description={t("doctor.surface.capsules.neverSecrets")}
      footer={<>
        <Button onClick={onClose} disabled={busy}>{t("common.cancel")}</Button>
        <Button variant="primary" loading={busy} onClick={() => void create()}>{t("common.create")}</Button>
      </>}>
      <Field label={t("doctor.capsuleType")} hint={typeDescription(type)}>
        {(id, described) => (
          <SelectRoot value={type} onValueChange={(v) => setType(v as CreatableType)}>
            <SelectTrigger id={id} aria-describedby={described} autoFocus className="vnt-doctor-wide"><SelectValue /></SelectTrigger>
            <SelectContent>
              {CREATABLE_TYPES.map((value) => (
                <SelectItem key={value} value={value} description={typeDescription(value)}>{typeLabel(value)}</SelectItem>
              ))}
            </SelectContent>
          </SelectRoot>
        )}
      </Field>
      <div className="vnt-field">
        <span className="vnt-field-label">{t("doctor.capsuleDomains")}</span>
        <div className="vnt-doctor-badges" aria-label={t("doctor.capsuleDomains")} role="group">
          {CAPTURE_SETS[type].map((d) => <Badge key={d} tone="outline" className="vnt-mono">{t(domainShortKey(d))}</Badge>)}
        </div>
        <p className="vnt-field-hint">{t("doctor.surface.capsules.captureSetFixed")}</p>
      </div>
      <TextInput value={label} onChange={(e) => setLabel(e.target.value)} placeholder={t("doctor.surface.capsules.labelPlaceholder")}
        aria-label={t("doctor.surface.capsules.labelPlaceholder")} disabled={busy}
        onKeyDown={(e) => { if (e.key === "Enter" && !busy) void create(); }} />
      {error && <Callout tone="danger">{error}</Callout>}
    </DialogFrame>
  );
}
