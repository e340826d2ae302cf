// Quick share: one more person for an existing share, with the organisation's members as
// suggestions, a role and an optional expiry, checked here and then confirmed like every other
// change. The host keeps it mounted (and its fields) while the confirmation covers it.
import { useEffect, useId, useState } from "react";
import type { ShareOrganizationMember } from "../../bridge/records";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame, Field } from "../../kit/elements/Dialog";
import { showToast } from "../../kit/elements/toastStore";
import { SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue, TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { formatDate } from "../../text";
import { AccessExpiryField } from "./AccessExpiryField";
import { isTerminalShare } from "./list";
import { addGrantTexts, checkQuickShare, grantCanChange, type GrantRole } from "./people";
import type { ShareDetailDialogProps } from "./detailTabProps";
import { ShareMutationController } from "./protocol";

// `open` is false while the confirmation covers the dialog, which keeps its fields.
export type QuickShareDialogProps = Pick<ShareDetailDialogProps, "open" | "orgId" | "detail" | "confirm" | "onClose">;

export function QuickShareDialog({ open, orgId, detail, confirm, onClose }: QuickShareDialogProps) {
  const t = useText();
  const client = useCoreClient();
  const formId = useId();
  const [members, setMembers] = useState<readonly ShareOrganizationMember[]>([]);
  const [email, setEmail] = useState("");
  const [role, setRole] = useState<GrantRole>("read");
  const [expiry, setExpiry] = useState("");
  const [error, setError] = useState<string | null>(null);
  const terminal = isTerminalShare(detail);
  const bridge = detail.mode === "pr-bridge";

  // The members once, as the dialog is first shown; without them there are no suggestions.
  useEffect(() => {
    let current = true;
    client.getShareOrganization(orgId).then((org) => { if (current) setMembers(org.members ?? []); }, () => undefined);
    return () => { current = false; };
  }, [client, orgId]);

  const taken = new Set(detail.grants.filter(grantCanChange).map((g) => g.recipient.email.toLowerCase()));
  const suggestions = members.filter((m) => !taken.has(m.email.toLowerCase()));

  const submit = () => {
    if (terminal) return;
    const checked = checkQuickShare(detail.grants, email, expiry, Date.now());
    if (!checked.ok) {
      setError(t(checked.refusal));
      return;
    }
    setError(null);
    const chosenRole: GrantRole = bridge ? role : "read";
    const body = { email: checked.email, role: chosenRole, expiresAt: checked.expiresAt };
    confirm({
      ...addGrantTexts(detail, checked.email, chosenRole, checked.expiresAt, t, (time) => formatDate(time)),
      controller: new ShareMutationController((requestId) => ({ requestId, ...body }),
        (intent) => client.previewShareGrantAdd(orgId, detail.id, intent), (request) => client.addShareGrant(orgId, detail.id, request)),
      onSubmitted: () => showToast(t("share.recipients.addedToast", { recipient: checked.email, share: detail.name }), { tone: "success" }),
    });
  };

  return (
    <DialogFrame open={open} onOpenChange={(next) => { if (!next) onClose(); }} size="md"
      title={t("share.quickShareTitle", { name: detail.name })} description={t("share.quickShareHelp")}
      footer={<>
        <Button onClick={onClose}>{t("common.cancel")}</Button>
        <Button variant="primary" type="submit" form={formId} disabled={terminal}>{t("share.quickShareReview")}</Button>
      </>}>
      <form id={formId} className="vnt-share-quick" noValidate onSubmit={(event) => { event.preventDefault(); submit(); }}>
        {detail.mode === "read-only" && <Callout tone="info">{t("share.quickShareReadOnly")}</Callout>}
        <Field label={t("share.recipients.addRecipientLabel")}>
          {(id, describedBy) => (
            <>
              <TextInput id={id} type="email" list={`${formId}-members`} value={email} autoComplete="off" spellCheck={false} autoFocus
                placeholder={t("share.recipients.addRecipientPlaceholder")} disabled={terminal} aria-describedby={describedBy}
                aria-invalid={error ? true : undefined} onChange={(event) => { setEmail(event.target.value); setError(null); }} />
              <datalist id={`${formId}-members`}>
                {suggestions.map((m) => <option key={m.userId} value={m.email}>{m.displayName || m.email}</option>)}
              </datalist>
            </>
          )}
        </Field>
        <Field label={t("share.recipients.addRoleLabel")}>
          {(id) => (
            <SelectRoot value={bridge ? role : "read"} onValueChange={(next) => setRole(next as GrantRole)} disabled={terminal}>
              <SelectTrigger id={id} className="vnt-share-role-select"><SelectValue /></SelectTrigger>
              <SelectContent>
                <SelectItem value="read">{t("share.recipients.roleRead")}</SelectItem>
                <SelectItem value="write" disabled={!bridge}>{t("share.recipients.roleWrite")}</SelectItem>
              </SelectContent>
            </SelectRoot>
          )}
        </Field>
        <Field label={t("share.recipients.addExpiryLabel")}>
          {(id) => <AccessExpiryField id={id} value={expiry} onChange={(text) => { setExpiry(text); setError(null); }} disabled={terminal}
            accessibleName={t("share.recipients.addExpiryLabel")} />}
        </Field>
        {error && <p className="vnt-field-error" role="alert">{error}</p>}
        <p className="vnt-share-note">{t("share.recipients.externalNote")}</p>
      </form>
    </DialogFrame>
  );
}
