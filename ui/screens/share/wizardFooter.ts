// What the share wizard's footer says and offers: the one status line (the first of its cases
// that applies) and the step's main button, decided from the wizard's state alone.
import type { Translate } from "../../text";
import type { Refusal } from "./creation";
import type { Prepared, SubmitState } from "./useShareCreation";

export const refusalText = (refusal: Refusal, t: Translate) => ("error" in refusal ? refusal.error : t(refusal.key));

export type WizardStep = "scope" | "share";
export const WIZARD_STEPS: readonly { id: WizardStep; labelKey: string }[] = [
  { id: "scope", labelKey: "share.wizard.stepScope" },
  { id: "share", labelKey: "share.wizard.stepShare" },
];

export interface FooterInput {
  step: WizardStep;
  submit: SubmitState;
  // A current review, or the last one shown while a new one runs.
  anyReview: boolean;
  rechecking: boolean;
  authorityFailure: string | null;
  sourceFailure: string | null;
  prepared: Prepared | null;
  // The first refusal of the first step.
  refusal: Refusal | null;
  blocked: boolean;
  pendingEmail: string;
  consented: boolean;
}

// A failed or unknown creation's message: shown whole above the steps, never squeezed into the
// footer's status line beside "Back".
export const submitFailure = (submit: SubmitState): string | null =>
  submit.kind === "failed" || submit.kind === "unknown" ? submit.message : null;

export function footerStatus(input: FooterInput, t: Translate): string | null {
  const { step, submit, prepared } = input;
  if (submitFailure(submit) !== null) return null;
  if (submit.kind === "reconciling") return t("share.wizard.outcomeChecking");
  if (step === "share" && !input.anyReview) return input.authorityFailure ?? input.sourceFailure ?? t("share.wizard.recheckingSource");
  if (step === "share" && input.rechecking) return t("share.wizard.recheckingSource");
  if (prepared?.state === "failed") return prepared.message;
  if (prepared?.state === "preparing") return t("share.wizard.preparingCreation");
  if (prepared?.state === "ready") return t("share.wizard.confirmationReady");
  if (step === "scope") return input.refusal ? refusalText(input.refusal, t) : null;
  if (input.blocked) return t("share.review.blockedHeading");
  if (input.pendingEmail.trim() !== "") return t("share.wizard.refusalPendingRecipient", { email: input.pendingEmail.trim() });
  if (!input.consented) return t("share.wizard.refusalNoTransportConsent");
  return null;
}

// The main button of the share step: none while blocked; "Create share" (or "Check again" while
// the outcome is unknown) once prepared; before that "Create share", or "Retry checks" after a
// failed preparation, which is the only state that enables it.
export type ShareStepButton =
  | { kind: "none" }
  | { kind: "create"; labelKey: string; enabled: boolean; busy: boolean }
  | { kind: "retry"; labelKey: string; enabled: boolean; busy: boolean };

export function shareStepButton(input: { blocked: boolean; prepared: Prepared | null; submit: SubmitState; stored: boolean;
  rechecking: boolean }): ShareStepButton {
  const { prepared, submit } = input;
  if (input.blocked) return { kind: "none" };
  const running = submit.kind === "submitting" || submit.kind === "reconciling";
  if (prepared?.state === "ready") {
    // A stored submission is asked about from its own notice ("Check again" there): a second,
    // disabled "Check again" would only contradict it.
    if (input.stored) return { kind: "none" };
    const unknown = submit.kind === "unknown";
    return { kind: "create", labelKey: unknown ? "share.wizard.retryCreate" : "share.wizard.create", enabled: !running, busy: running };
  }
  const failed = prepared?.state === "failed";
  return { kind: failed ? "retry" : "create", labelKey: failed ? "share.wizard.retryChecks" : "share.wizard.create", enabled: failed && !running,
    busy: prepared?.state === "preparing" || input.rechecking };
}

// Ticking agrees for the current mode; the agreement counts only while the mode is unchanged.
export interface Consent { mode: string; transportId: string; ciId: string | null }
export const consentFor = (consent: Consent | null, mode: string) => (consent && consent.mode === mode ? consent : null);
