// The wizard's source section: where the share is read from (the linked repository, the branch,
// the mode, the reviewed commit), the name and first commit message, the address under the
// advanced options, and every alert about the link, the connection, the authority and the
// review, each with the action that resolves it.
import { useId, type ReactNode } from "react";
import type { ShareCreateMode } from "../../bridge/records";
import { Badge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { Field } from "../../kit/elements/Dialog";
import { Spinner } from "../../kit/elements/Feedback";
import {
  AccordionContent, AccordionItem, AccordionRoot, AccordionTrigger, SelectContent, SelectItem, SelectRoot, SelectTrigger, SelectValue, TextInput,
} from "../../kit/primitives/Kit";
import { useText } from "../../kit/TextLookup";
import { FirstCommitMessageField } from "./FirstCommitMessage";
import type { ShareSourceProofResult } from "./sourceProof";
import { ADDRESS_PATTERN } from "./wizardDraft";

export interface WizardSourceProps {
  sourceLabel: string;
  branch: string | null;
  candidates: readonly string[];
  onBranch(branch: string): void;
  mode: ShareCreateMode;
  proof: ShareSourceProofResult;
  reviewed: boolean;
  name: string;
  onName(name: string): void;
  slug: string;
  typedSlug: string | null;
  onSlug(slug: string): void;
  commitMessage: { value: string; loading: boolean; onChange(text: string): void } | null;
  linkCount: number;
  linksLoaded: boolean;
  connectionMissing: boolean;
  organizationFailed: boolean;
  remoteKnown: boolean;
  signedIn: boolean;
  onOpenRemotes(): void;
  onSignIn(): void;
}

export function WizardSource(props: WizardSourceProps) {
  const t = useText();
  const id = useId();
  const { proof, reviewed } = props;
  const slugValid = ADDRESS_PATTERN.test(props.slug);
  const reviewButton = (
    <Button size="sm" disabled={!props.branch || !props.remoteKnown || !proof.authorityEvidenceId || proof.resolving}
      onClick={() => { proof.reviewAgain(); proof.startAuthority(); }}>{t("share.wizard.refreshReview")}</Button>
  );
  const snapshot = proof.snapshot ?? proof.recheckingSnapshot;
  return (
    <section className="vnt-share-wizard-source" aria-label={t("share.wizard.sourceScrollRegion")}>
      <div className="vnt-share-wizard-source-row">
        <span className="vnt-share-wizard-source-label">{props.sourceLabel}</span>
        <SelectRoot value={props.branch ?? undefined} onValueChange={props.onBranch}>
          <SelectTrigger aria-label={t("share.wizard.branchLabel")} className="vnt-share-branch-select">
            <SelectValue placeholder={t("share.wizard.branchPlaceholder")} />
          </SelectTrigger>
          <SelectContent>
            {props.candidates.map((name) => <SelectItem key={name} value={name}>{name}</SelectItem>)}
          </SelectContent>
        </SelectRoot>
        <Badge tone="outline">{t(props.mode === "pr-bridge" ? "share.wizard.modePrBridge" : "share.wizard.modeReadOnly")}</Badge>
        {reviewed && snapshot && <Badge tone="success">{t("share.wizard.reviewed")} {snapshot.sourceOid.slice(0, 12)}</Badge>}
      </div>
      <p className="vnt-share-note">{t("share.wizard.sourceSummaryHelp")}</p>
      <Field label={t("share.wizard.nameLabel")}>
        {(fieldId, describedBy) => (
          <TextInput id={fieldId} aria-describedby={describedBy} value={props.name} placeholder={t("share.wizard.namePlaceholder")}
            maxLength={200} onChange={(event) => props.onName(event.target.value)} />
        )}
      </Field>
      {props.commitMessage && (
        <FirstCommitMessageField id={`${id}-message`} value={props.commitMessage.value} loading={props.commitMessage.loading}
          onChange={props.commitMessage.onChange} />
      )}
      <AccordionRoot type="single" collapsible className="vnt-share-wizard-options">
        <AccordionItem value="source">
          <AccordionTrigger>{t("share.wizard.sourceOptions")}</AccordionTrigger>
          <AccordionContent>
            <div className="vnt-field">
              <label htmlFor={`${id}-slug`} className="vnt-field-label">{t("share.wizard.slugLabel")}</label>
              <TextInput id={`${id}-slug`} className="vnt-mono" value={props.typedSlug ?? props.slug} aria-invalid={!slugValid || undefined}
                aria-describedby={`${id}-slug-note`} spellCheck={false} autoComplete="off" onChange={(event) => props.onSlug(event.target.value)} />
              <p id={`${id}-slug-note`} className={slugValid ? "vnt-field-hint" : "vnt-field-error"}>
                {t(slugValid ? "share.wizard.slugHelp" : "share.wizard.slugInvalid")}
              </p>
            </div>
            <p className="vnt-share-note">{t("share.wizard.eligibility")}</p>
            {reviewed && reviewButton}
          </AccordionContent>
        </AccordionItem>
      </AccordionRoot>
      <SourceAlerts {...props} reviewButton={reviewButton} />
    </section>
  );
}

function SourceAlerts({ proof, linkCount, linksLoaded, connectionMissing, organizationFailed, signedIn, onOpenRemotes, onSignIn,
  reviewButton }: WizardSourceProps & { reviewButton: ReactNode }) {
  const t = useText();
  const remotes = <Button size="sm" onClick={onOpenRemotes}>{t("share.wizard.openRemotes")}</Button>;
  const status = proof.authorityWaiting ? t("share.wizard.authorityWaiting") : proof.resolving ? t("share.wizard.reviewPinning") : null;
  const authorityProblem = !signedIn ? t("share.wizard.authoritySignInHelp") : proof.authorityFailure;
  return (
    <>
      {linkCount > 1 && <Callout tone="warning">{t("share.wizard.ambiguousSource")} {remotes}</Callout>}
      {linksLoaded && linkCount === 0 && <Callout tone="warning">{t("share.noProviderLinkHelp")} {remotes}</Callout>}
      {connectionMissing && <Callout tone="warning">{t("share.wizard.noConnectionHelp")}</Callout>}
      {!proof.authoritySupported && <Callout tone="warning">{t("share.wizard.authorityProviderUnavailable")}</Callout>}
      {organizationFailed && <Callout tone="info">{t("share.wizard.organizationFailed")}</Callout>}
      {status && <p className="vnt-share-status" role="status"><Spinner inline label={status} />{status}</p>}
      {authorityProblem && (
        <Callout tone="danger">
          {authorityProblem}{" "}
          {!signedIn ? <Button size="sm" variant="primary" onClick={onSignIn}>{t("share.wizard.authoritySignIn")}</Button>
            : <Button size="sm" disabled={proof.authorityWaiting} onClick={proof.startAuthority}>{t("share.wizard.retryChecks")}</Button>}
        </Callout>
      )}
      {proof.moved && (
        <Callout tone="warning" title={t("share.wizard.sourceMovedTitle")}>
          <p className="vnt-share-note">{t("share.wizard.sourceMovedAction")}</p>
          {reviewButton}
        </Callout>
      )}
      {!proof.moved && proof.sourceFailure && <Callout tone="danger">{proof.sourceFailure} {reviewButton}</Callout>}
    </>
  );
}
