// The profile dialog: the cloud display name, checked as the service checks it, saved in its
// trimmed NFC form. It cannot be closed while the save runs.
import { useEffect, useState, type FormEvent } from "react";
import { describeError } from "../../bridge/errors";
import type { ProductAccount } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, useAppData } from "../../stores";
import { canSaveProfile, isSignedIn, normalisedName, profileNameError } from "./account";
import { accountScreenStore, useAccountScreen } from "./store";

const FORM_ID = "vnt-profile-form";

export function ProfileDialog() {
  const t = useText();
  const client = useCoreClient();
  const open = useAccountScreen((s) => s.profileOpen);
  const account = useAppData((s) => s.account);
  const [name, setName] = useState("");
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    if (!open) return;
    setName(appDataStore.getState().account?.displayName ?? "");
    setError(null);
  }, [open]);

  const close = () => { if (!saving) accountScreenStore.getState().setProfileOpen(false); };
  const savable = isSignedIn(account) && canSaveProfile(name, account.displayName);
  const save = (event?: FormEvent) => {
    event?.preventDefault();
    if (!savable || saving) return;
    setSaving(true);
    setError(null);
    client.updateProductAccountProfile({ displayName: normalisedName(name) }).then((answer) => {
      const updated = answer as ProductAccount | null;
      if (updated) appDataStore.getState().setAccount(client, updated);
      setSaving(false);
      accountScreenStore.getState().setProfileOpen(false);
    }, (failure: unknown) => {
      setSaving(false);
      setError(describeError(failure, t("cloudAccount.profileSaveFailed")).display);
    });
  };

  return (
    <DialogFrame open={open && isSignedIn(account)} onOpenChange={(next) => { if (!next) close(); }} busy={saving} size="sm"
      title={t("cloudAccount.profileTitle")} description={t("cloudAccount.profileDescription")}
      footer={<>
        <Button onClick={close} disabled={saving}>{t("common.cancel")}</Button>
        <Button variant="primary" type="submit" form={FORM_ID} loading={saving} disabled={!savable}>{t("cloudAccount.saveProfile")}</Button>
      </>}>
      <form id={FORM_ID} className="vnt-profile-form" onSubmit={save}>
        <Field label={t("cloudAccount.displayName")} hint={t("cloudAccount.displayNameHint")}
          error={profileNameError(name) ? t("cloudAccount.profileInvalid") : null}>
          {(id, describedBy) => (
            <TextInput id={id} aria-describedby={describedBy} value={name} autoComplete="name" readOnly={saving}
              aria-invalid={profileNameError(name) || undefined} onChange={(event) => setName(event.target.value)} />
          )}
        </Field>
        <Field label={t("cloudAccount.email")}>
          {(id) => <TextInput id={id} value={account?.email ?? ""} readOnly className="vnt-mono" />}
        </Field>
        {error && <Callout tone="danger">{error}</Callout>}
      </form>
    </DialogFrame>
  );
}
