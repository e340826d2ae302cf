// Rewords the checked-out latest commit through the preview; older commits are refused here.
import { useEffect, useState } from "react";
import { appDataStore, navigationStore, useAppData, useNavigation } from "../../stores";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { TextArea } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";

export function EditCommitMessageDialog() {
  const request = useNavigation((s) => s.editCommitMessageFor);
  if (!request) return null;
  return <EditCommitMessage key={`${request.repositoryId}:${request.oid}`} {...request} />;
}

function EditCommitMessage({ repositoryId, oid, message }: { repositoryId: string; oid: string; message: string }) {
  const t = useText();
  const client = useCoreClient();
  const k = "repoPrompts.editMessage.";
  const [text, setText] = useState(message);
  const headOid = useAppData((s) => s.statusByRepo[repositoryId]?.headOid ?? s.statusByRepo[repositoryId]?.head.oid ?? null);
  useEffect(() => { void appDataStore.getState().loadStatus(client, repositoryId); }, [client, repositoryId]);
  const close = () => navigationStore.getState().setEditCommitMessageFor(null);
  const editable = headOid === oid;
  const empty = text.trim() === "";
  const save = () => {
    close();
    navigationStore.getState().openPreview({ repositoryId, type: "amend", intent: t(`${k}intent`),
      parameters: { message: text, messageOnly: "true", expectedHeadOid: oid, sign: "false" } });
  };
  return (
    <DialogFrame open onOpenChange={(open) => { if (!open) close(); }} title={t(`${k}title`)} description={t(`${k}description`)}
      footer={<>
        <Button variant="ghost" onClick={close}>{t("common.cancel")}</Button>
        <Button variant="primary" disabled={!editable || empty} onClick={save}>{t(`${k}save`)}</Button>
      </>}>
      {!editable && <Callout tone="warning">{t(`${k}headOnly`)}</Callout>}
      <Field label={t(`${k}label`)} error={editable && empty ? t(`${k}empty`) : null}>
        {(id, describedBy) => (
          <TextArea id={id} aria-describedby={describedBy} rows={7} autoFocus value={text} disabled={!editable}
            onChange={(event) => setText(event.target.value)} />
        )}
      </Field>
    </DialogFrame>
  );
}
