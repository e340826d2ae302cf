// The wizard's creation protocol as a machine of its own: the request the service is asked to
// prepare (a new request id whenever anything else in it changes), the preparation that runs
// by itself once everything is ready, the creation sent with the prepared preview and kept in
// the submission store until its outcome is known, the reconciliation that resends a stored
// request unchanged, and the expiry watch that renews what is about to lapse.
import { createStore, type StoreApi } from "zustand/vanilla";
import { describeError } from "../../bridge/errors";
import type { ShareMutationPreview, ShareOperation, ShareSourceReviewReceipt } from "../../bridge/records";
import type { Translate } from "../../text";
import { draftText, isUnknownOutcome, submissionKey, type ShareCreateDraft, type ShareCreateRequest, type ShareSubmissions } from "./creation";
import { shareExpiryDue } from "./proof";
import { shareContextKey, type ShareOperationTracker } from "./tracker";

export type Prepared = { text: string; state: "preparing" } | { text: string; state: "ready"; preview: ShareMutationPreview }
  | { text: string; state: "failed"; message: string };
export type SubmitState = { kind: "idle" } | { kind: "submitting" } | { kind: "reconciling" } | { kind: "unknown"; message: string }
  | { kind: "failed"; message: string };

export interface CreationClient {
  previewShareCreation(request: ShareCreateRequest): Promise<ShareMutationPreview>;
  createShare(request: ShareCreateRequest): Promise<ShareOperation>;
}

// What the flow asks of its host: the source proof's actions and the page's stores.
export interface CreationHooks {
  reviewAgain(): void;
  startAuthority(): void;
  markMoved(): void;
  onSourceMoved(): void;
  openSignIn(): void;
  signedInAccount(): string | null;
  // After a creation that produced a share id, for the wizard's own account.
  completed(shareId: string): void;
  // An answer without a share id: the wizard closes and the submission stays.
  closeWizard(): void;
}

export interface CreationInputs {
  draft: ShareCreateDraft | null;
  // Everything else the preparation needs: no refusal, blocker or pending e-mail, the consent.
  ready: boolean;
  authorityExpiresAt: string | null;
  receipt: Pick<ShareSourceReviewReceipt, "id" | "expiresAt"> | null;
}

export interface CreationState {
  prepared: Prepared | null;
  submit: SubmitState;
  // The request of the current inputs, with its request id; null while incomplete.
  request: ShareCreateRequest | null;
}

const shareIdOf = (operation: ShareOperation | null | undefined) =>
  (operation && typeof operation.shareId === "string" && operation.shareId !== "" ? operation.shareId : null);

export class ShareCreationFlow {
  readonly store: StoreApi<CreationState> = createStore<CreationState>(() => ({ prepared: null, submit: { kind: "idle" }, request: null }));
  private inputs: CreationInputs = { draft: null, ready: false, authorityExpiresAt: null, receipt: null };
  private requestIds: { text: string; requestId: string } | null = null;
  private lastPreparation: { receiptId: string; text: string } | null = null;
  private ended = false;

  constructor(
    private readonly client: CreationClient,
    private readonly context: { accountId: string; orgId: string; repositoryId: string },
    private readonly submissions: ShareSubmissions,
    private readonly tracker: ShareOperationTracker,
    private readonly hooks: CreationHooks,
    private readonly t: Translate,
    private readonly newRequestId: () => string,
  ) {}

  get key() { return submissionKey(this.context.accountId, this.context.orgId, this.context.repositoryId); }
  stored(): ShareCreateRequest | undefined { return this.submissions.getState().requests[this.key]; }

  // The inputs of the latest render; preparing starts by itself once they are ready.
  setInputs(inputs: CreationInputs): void {
    this.inputs = inputs;
    const text = inputs.draft ? draftText(inputs.draft) : null;
    if (text !== null && this.requestIds?.text !== text) this.requestIds = { text, requestId: this.newRequestId() };
    const request = inputs.draft && text !== null && this.requestIds ? { ...inputs.draft, requestId: this.requestIds.requestId } : null;
    if (JSON.stringify(request) !== JSON.stringify(this.store.getState().request)) this.store.setState({ request });
    if (this.current() === null && this.canPrepare()) void this.prepare();
  }

  private text(): string | null { return this.inputs.draft ? draftText(this.inputs.draft) : null; }
  // The prepared creation counts only while the request text is unchanged.
  current(): Prepared | null {
    const prepared = this.store.getState().prepared;
    return prepared && prepared.text === this.text() ? prepared : null;
  }
  private running() {
    const { submit } = this.store.getState();
    return submit.kind === "submitting" || submit.kind === "reconciling";
  }
  private canPrepare() {
    return this.inputs.ready && !!this.store.getState().request && !this.stored() && !this.running()
      && this.store.getState().prepared?.state !== "preparing";
  }

  async prepare(): Promise<void> {
    const request = this.store.getState().request;
    const text = this.text();
    if (!this.canPrepare() || !request || text === null) return;
    const failed = this.current()?.state === "failed";
    const last = this.lastPreparation;
    // A failed or reused preparation asks for a fresh review first; that leads here again.
    if (failed || (last && last.receiptId === request.sourceReviewReceiptId && last.text !== text)) {
      this.lastPreparation = null;
      this.store.setState({ prepared: null, submit: { kind: "idle" } });
      this.hooks.reviewAgain();
      if (failed) this.hooks.startAuthority();
      return;
    }
    this.lastPreparation = { receiptId: request.sourceReviewReceiptId, text };
    this.store.setState({ prepared: { text, state: "preparing" } });
    try {
      const preview = await this.client.previewShareCreation(request);
      if (!this.ended && this.store.getState().prepared?.text === text) this.store.setState({ prepared: { text, state: "ready", preview } });
    } catch (error) {
      if (this.ended) return;
      const described = describeError(error, this.t("share.wizard.previewCreationFailed"));
      if (described.code === "VNT-SHARE-SOURCE-CHANGED") {
        this.store.setState({ prepared: null });
        this.moved();
        return;
      }
      if (described.code === "VNT-CLOUD-0401") this.hooks.openSignIn();
      this.store.setState({ prepared: { text, state: "failed", message: described.display } });
    }
  }

  async create(): Promise<void> {
    const request = this.store.getState().request;
    const prepared = this.current();
    if (!request || prepared?.state !== "ready" || this.running()) return;
    let sent: ShareCreateRequest;
    try {
      sent = this.submissions.getState().remember({ ...request, mutationPreviewId: prepared.preview.id });
    } catch {
      this.store.setState({ submit: { kind: "failed", message: this.t("share.wizard.submissionStorageFailed") } });
      return;
    }
    this.store.setState({ submit: { kind: "submitting" } });
    try {
      const operation = await this.client.createShare(sent);
      const shareId = shareIdOf(operation);
      if (shareId) this.complete(shareId, operation, sent.requestId);
      else {
        this.store.setState({ submit: { kind: "idle" } });
        this.hooks.closeWizard();
      }
    } catch (error) {
      if (this.ended) return;
      const described = describeError(error, this.t("share.wizard.createFailed"));
      if (isUnknownOutcome(error)) {
        await this.resend(described.display);
        return;
      }
      this.submissions.getState().settle(this.key, sent.requestId);
      if (described.code === "VNT-SHARE-SOURCE-CHANGED") {
        this.store.setState({ prepared: null });
        this.moved();
      } else if (described.code === "VNT-CLOUD-0401") {
        this.hooks.openSignIn();
      } else {
        this.store.setState({ prepared: { text: prepared.text, state: "failed", message: described.display } });
      }
      this.store.setState({ submit: { kind: "idle" } });
    }
  }

  // Resends the stored request exactly as it was sent; the service answers a resent request as
  // the first, so this cannot make a second share.
  async reconcile(leadIn: string = this.t("share.wizard.outcomeUnknown")): Promise<void> {
    if (!this.running()) await this.resend(leadIn);
  }

  private async resend(leadIn: string): Promise<void> {
    const sent = this.stored();
    const outcomeUnknown = this.t("share.wizard.outcomeUnknown");
    const unknown = (tail: string) => (leadIn === tail ? tail : `${leadIn} ${tail}`);
    if (!sent) {
      this.store.setState({ submit: { kind: "unknown", message: unknown(outcomeUnknown) } });
      return;
    }
    this.store.setState({ submit: { kind: "reconciling" } });
    try {
      const operation = await this.client.createShare(sent);
      const shareId = shareIdOf(operation);
      if (shareId) this.complete(shareId, operation, sent.requestId);
      else if (!this.ended) this.store.setState({ submit: { kind: "unknown", message: unknown(outcomeUnknown) } });
    } catch (error) {
      if (this.ended) return;
      const described = describeError(error, this.t("share.wizard.createFailed"));
      const signIn = described.code === "VNT-CLOUD-0401";
      if (isUnknownOutcome(error) || signIn) {
        if (signIn) this.hooks.openSignIn();
        this.store.setState({ submit: { kind: "unknown", message: unknown(this.t("share.wizard.outcomeUnknownFailed")) } });
        return;
      }
      // The service refused the resend for good: nothing is pending any more, and keeping the
      // request would block this repository's shares for ever.
      this.submissions.getState().settle(this.key, sent.requestId);
      this.store.setState({ submit: { kind: "failed", message: described.display } });
    }
  }

  // One turn of the 20-second watch.
  watch(now: number): void {
    const { submit, prepared } = this.store.getState();
    if (this.stored() || this.running() || submit.kind === "unknown" || prepared?.state === "failed" || prepared?.state === "preparing") return;
    if (this.hooks.signedInAccount() === null) return;
    const current = this.current();
    const confirmation = current?.state === "ready" ? current.preview.expiresAt : null;
    const due = shareExpiryDue(now, this.inputs.authorityExpiresAt, confirmation, this.inputs.receipt, this.lastPreparation?.receiptId ?? null);
    if (due === "authority") this.hooks.startAuthority();
    else if (due === "confirmation") {
      this.store.setState({ prepared: null });
      this.lastPreparation = null;
      this.hooks.reviewAgain();
    } else if (due === "review") {
      this.lastPreparation = null;
      this.hooks.reviewAgain();
    }
  }

  end(): void { this.ended = true; }

  private moved() {
    this.hooks.markMoved();
    this.hooks.onSourceMoved();
  }

  private complete(shareId: string, operation: ShareOperation, requestId: string) {
    const { accountId, orgId } = this.context;
    this.submissions.getState().settle(this.key, requestId);
    this.tracker.getState().record(shareContextKey({ accountId, orgId, shareId }), operation);
    if (!this.ended) this.store.setState({ submit: { kind: "idle" } });
    if (this.hooks.signedInAccount() === accountId) this.hooks.completed(shareId);
  }
}
