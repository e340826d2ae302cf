// The wizard's people: the input row (role, expiry, e-mail with member suggestions, Add), the
// listed recipients with their own role, expiry and removal, and where contributions go when
// someone may write.
import { X } from "lucide-react";
import { memo, useId, useRef, useState } from "react";
import type { ShareOrganizationMember, ShareRecipientPushTarget } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Spinner } from "../../kit/elements/Feedback";
import { VirtualList } from "../../kit/lists/VirtualList";
import { RowSelect, SelectItem, TextInput } from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { accessExpiryText } from "./accessExpiry";
import { AccessExpiryField } from "./AccessExpiryField";
import { addRecipient, memberSuggestions, recipientExpiry, type RecipientRole, type WizardRecipient } from "./recipients";

// One line per recipient, virtualised: a draft may list a thousand of them.
const RECIPIENT_ROW_HEIGHT = 40;
const RECIPIENTS_MAX_HEIGHT = 320;

function RoleSelect({ value, onChange, label, disabled }: { value: RecipientRole; onChange(role: RecipientRole): void; label: string; disabled?: boolean }) {
  const t = useText();
  return (
    <RowSelect value={value} valueText={t(value === "write" ? "share.review.roleWrite" : "share.review.roleRead")} label={label}
      className="vnt-share-role-select" disabled={disabled} onValueChange={(next) => onChange(next as RecipientRole)}>
      <SelectItem value="read">{t("share.review.roleRead")}</SelectItem>
      <SelectItem value="write">{t("share.review.roleWrite")}</SelectItem>
    </RowSelect>
  );
}

export interface RecipientInput { email: string; role: RecipientRole; expiry: string }

interface RowEdits {
  change(index: number, patch: Partial<WizardRecipient>): void;
  changeExpiry(index: number, text: string): void;
  remove(index: number): void;
}

const RecipientRow = memo(function RecipientRow({ recipient, index, current, edits }: {
  recipient: WizardRecipient; index: number; current: boolean; edits: RowEdits;
}) {
  const t = useText();
  const who = recipient.displayName ?? recipient.email;
  return (
    <div className="vnt-share-recipient">
      <span className="vnt-share-recipient-name" data-row-focus="" tabIndex={current ? 0 : -1}>
        {who}{recipient.displayName && <span className="vnt-share-note"> {recipient.email}</span>}
      </span>
      {!recipient.userId && <Badge tone="outline">{t("share.review.externalInvite")}</Badge>}
      <RoleSelect value={recipient.role} onChange={(role) => edits.change(index, { role })} label={t("share.recipients.roleFor", { recipient: who })} />
      <AccessExpiryField value={accessExpiryText(recipient.expiresAt)} onChange={(text) => edits.changeExpiry(index, text)}
        accessibleName={t("share.recipients.expiryFor", { recipient: who })} />
      <Button variant="ghost" size="iconSm" aria-label={t("share.wizard.removeRecipient", { recipient: who })}
        onClick={() => edits.remove(index)}><X aria-hidden="true" className="vnt-icon-sm" /></Button>
    </div>
  );
});

export function WizardRecipients({ recipients, onRecipients, input, onInput, members, membersFailed, checking, pushTarget, onPushTarget,
  branch, mode }: {
  recipients: readonly WizardRecipient[]; onRecipients(next: WizardRecipient[]): void;
  input: RecipientInput; onInput(next: RecipientInput): void;
  members: readonly ShareOrganizationMember[]; membersFailed: boolean;
  checking: { failure: string | null; onRetry(): void; retrying: boolean } | null;
  pushTarget: ShareRecipientPushTarget; onPushTarget(target: ShareRecipientPushTarget): void; branch: string; mode: string;
}) {
  const t = useText();
  const listId = useId();
  const [error, setError] = useState<string | null>(null);
  const edit = (change: Partial<RecipientInput>) => {
    setError(null);
    onInput({ ...input, ...change });
  };
  const add = () => {
    const added = addRecipient(recipients, input.email, input.role, input.expiry, members, Date.now());
    if (!added.ok) {
      setError(t(added.refusal));
      return;
    }
    onRecipients([...recipients, added.recipient]);
    onInput({ ...input, email: "" });
  };
  const change = (index: number, patch: Partial<WizardRecipient>) => onRecipients(recipients.map((r, i) => (i === index ? { ...r, ...patch } : r)));
  const changeExpiry = (index: number, text: string) => {
    const expiry = recipientExpiry(text, Date.now());
    if (!expiry.ok) {
      setError(t("accessExpiry.invalid"));
      return;
    }
    setError(null);
    change(index, { expiresAt: expiry.expiresAt });
  };
  // The rows' edits through one stable object, so that a scroll redraws only the rows it brings in.
  const rowEdits: RowEdits = { change, changeExpiry, remove: (index) => onRecipients(recipients.filter((_, i) => i !== index)) };
  const latest = useRef(rowEdits);
  latest.current = rowEdits;
  const [edits] = useState<RowEdits>(() => ({
    change: (index, patch) => latest.current.change(index, patch),
    changeExpiry: (index, text) => latest.current.changeExpiry(index, text),
    remove: (index) => latest.current.remove(index),
  }));
  const suggestions = memberSuggestions(members, recipients, input.email);
  return (
    <section className="vnt-share-section vnt-share-people" aria-labelledby={`${listId}-heading`}>
      <h3 className="vnt-share-section-title" id={`${listId}-heading`}>{t("share.wizard.recipientsHeading")}</h3>
      <p className="vnt-share-note">{t("share.wizard.recipientsHelp")}</p>
      {membersFailed && <p className="vnt-share-note">{t("share.wizard.membersFailed")}</p>}
      <div className="vnt-share-recipient-input">
        <RoleSelect value={input.role} onChange={(role) => edit({ role })} label={t("share.wizard.roleLabel")} />
        <AccessExpiryField value={input.expiry} onChange={(expiry) => edit({ expiry })} accessibleName={t("share.wizard.expiryLabel")} />
        <TextInput type="email" list={`${listId}-members`} aria-label={t("share.wizard.inviteLabel")} placeholder={t("share.wizard.invitePlaceholder")}
          value={input.email} autoComplete="off" spellCheck={false} className="vnt-share-recipient-email"
          onChange={(event) => edit({ email: event.target.value })}
          onKeyDown={(event) => { if (event.key === "Enter") { event.preventDefault(); add(); } }} />
        <datalist id={`${listId}-members`}>
          {suggestions.map((m) => <option key={m.userId} value={m.email}>{m.displayName ?? m.email}</option>)}
        </datalist>
        <Button onClick={add}>{t("share.wizard.addRecipient")}</Button>
      </div>
      {checking && (
        <p className="vnt-share-status" role="status">
          {checking.failure ? <>{checking.failure} <Button size="sm" loading={checking.retrying} onClick={checking.onRetry}>{t("share.wizard.retryChecks")}</Button></>
            : <><Spinner inline label={t("share.wizard.checkingPermissions")} />{t("share.wizard.checkingPermissions")}</>}
        </p>
      )}
      {error && <p className="vnt-field-error" role="alert">{error}</p>}
      <p className="vnt-share-note">{t("share.wizard.externalInviteHelp")}</p>
      {recipients.length === 0 ? <p className="vnt-share-note">{t("share.wizard.recipientsEmpty")}</p> : (
        <VirtualList count={recipients.length} rowHeight={RECIPIENT_ROW_HEIGHT} maxHeight={RECIPIENTS_MAX_HEIGHT}
          ariaLabel={t("share.wizard.recipientsHeading")} className="vnt-share-recipients" itemKey={(i) => recipients[i].email}
          renderRow={(index, current) => <RecipientRow recipient={recipients[index]} index={index} current={current} edits={edits} />} />
      )}
      {mode === "pr-bridge" && (
        <fieldset className="vnt-share-push-target">
          <legend className="vnt-share-section-title">{t("share.wizard.pushTargetHeading")}</legend>
          {(["pull-request", "direct"] as const).map((target) => (
            <label key={target} className="vnt-share-check">
              <input type="radio" name={`${listId}-push`} checked={pushTarget === target} onChange={() => onPushTarget(target)} />
              <span>
                <strong>{t(target === "direct" ? "share.wizard.pushTargetDirect" : "share.wizard.pushTargetPullRequest", { branch })}</strong>
                <br /><span className="vnt-share-note">{t(target === "direct" ? "share.wizard.pushTargetDirectHelp" : "share.wizard.pushTargetPullRequestHelp", { branch })}</span>
              </span>
            </label>
          ))}
        </fieldset>
      )}
    </section>
  );
}
