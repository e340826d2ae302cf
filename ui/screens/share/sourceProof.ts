// The source proof controller of one host (the wizard, the branch-add dialog): it obtains
// source authority for the current binding (link, connection, mode), follows a waiting attempt,
// reviews the chosen branch (fetch, local snapshot, the service's receipt) once authority is
// granted, and keeps each result only while it still belongs to what the host shows.
import { createStore, type StoreApi } from "zustand/vanilla";
import { describeError } from "../../bridge/errors";
import type { ShareCreateMode, ShareSourceAuthorityAttempt, ShareSourceAuthorityRequest, ShareSourceReviewReceipt,
  ShareSourceReviewRequest, ShareSourceReviewSnapshot } from "../../bridge/records";
import type { Translate } from "../../text";
import { authorityBinding, authoritySupported, fetchShareSource, linkEvidenceDigest, UnprovableLinkError,
  type ProofConnection, type SourceFetchClient } from "./proof";
import { newShareRequestId } from "./requestIds";

export const AUTHORITY_STATUS_MS = 2000;

export interface SourceProofClient extends SourceFetchClient {
  getCloudStatus(): Promise<unknown>;
  startShareSourceAuthority(request: ShareSourceAuthorityRequest): Promise<ShareSourceAuthorityAttempt>;
  getShareSourceAuthorityStatus(orgId: string, attemptId: string): Promise<ShareSourceAuthorityAttempt>;
  cancelShareSourceAuthority(orgId: string, attemptId: string, requestId: string): Promise<unknown>;
  getShareSourceReviewSnapshot(orgId: string, repoId: string, remoteName: string, sourceBranch: string): Promise<ShareSourceReviewSnapshot>;
  reviewShareSource(orgId: string, request: ShareSourceReviewRequest): Promise<ShareSourceReviewReceipt>;
}

export interface ProofLink { remoteName: string; providerRepositoryId: string }

export interface SourceProofInputs {
  accountId: string;
  orgId: string;
  repositoryId: string;
  signedIn: boolean;
  link: ProofLink | null;
  connection: ProofConnection | null;
  branch: string | null;
  mode: ShareCreateMode;
  spentReceiptId: string | null;
}

export interface SourceProofHooks {
  openSignIn(): void;
  reloadRefs(repositoryId: string): Promise<unknown>;
  onReviewStart?(branch: string): void;
  onSourceMoved?(): void;
  // A sign-in dialog that is open holds the automatic steps back.
  signInOpen?(): boolean;
}

// What a "repository-changed" event of the repository says; `operationId` is absent for a
// change found outside the program.
export interface RepositoryChange { reason: string | null; operationId?: string | null }

type Authority =
  | { kind: "idle" }
  | { kind: "starting"; binding: string }
  | { kind: "waiting"; attemptId: string; binding: string }
  | { kind: "granted"; attemptId: string; binding: string; expiresAt: string }
  | { kind: "failed"; message: string };

type Review =
  | { kind: "unreviewed" }
  | { kind: "resolving" }
  | { kind: "reviewed"; snapshot: ShareSourceReviewSnapshot; receipt: ShareSourceReviewReceipt; branch: string; changeCount: number; attemptId: string }
  | { kind: "failed"; message: string }
  | { kind: "moved" };

interface ProofState {
  authority: Authority;
  review: Review;
  lastReview: { snapshot: ShareSourceReviewSnapshot; branch: string; mode: ShareCreateMode } | null;
  changeCount: number;
  // A sign-in the review asked for holds the automatic review until the user acts.
  reviewHeld: boolean;
  inputs: SourceProofInputs;
}

export interface ShareSourceProofResult {
  authoritySupported: boolean;
  authoritySignInRequired: boolean;
  authorityWaiting: boolean;
  authorityEvidenceId: string | null;
  authorityExpiresAt: string | null;
  authorityFailure: string | null;
  resolving: boolean;
  sourceFailure: string | null;
  moved: boolean;
  snapshot: ShareSourceReviewSnapshot | null;
  recheckingSnapshot: ShareSourceReviewSnapshot | null;
  receipt: ShareSourceReviewReceipt | null;
  startAuthority(): void;
  cancelPendingAuthority(): void;
  reviewAgain(): void;
  markMoved(): void;
}

export function currentBinding(inputs: SourceProofInputs): string | null {
  const { link, connection, mode } = inputs;
  if (!link || !connection || !link.remoteName) return null;
  return authorityBinding(link.providerRepositoryId, connection.id, connection.origin ?? "", link.remoteName, mode);
}

// What the host reads, derived from the state alone.
export function proofView(state: ProofState): Omit<ShareSourceProofResult, "startAuthority" | "cancelPendingAuthority" | "reviewAgain" | "markMoved"> {
  const { authority, review, inputs } = state;
  const binding = currentBinding(inputs);
  const granted = authority.kind === "granted" && authority.binding === binding ? authority : null;
  const evidence = granted?.attemptId ?? null;
  const current = review.kind === "reviewed" && review.branch === inputs.branch && review.changeCount === state.changeCount
    && review.attemptId === evidence && review.receipt.id !== inputs.spentReceiptId ? review : null;
  const last = state.lastReview;
  const rechecking = !current && last && last.branch === inputs.branch && last.mode === inputs.mode && review.kind !== "failed"
    && review.kind !== "moved" && authority.kind !== "failed" && inputs.signedIn ? last.snapshot : null;
  return {
    authoritySupported: authoritySupported(inputs.connection),
    authoritySignInRequired: !inputs.signedIn,
    authorityWaiting: authority.kind === "starting" || (authority.kind === "waiting" && authority.binding === binding),
    authorityEvidenceId: evidence,
    authorityExpiresAt: granted?.expiresAt ?? null,
    authorityFailure: authority.kind === "failed" ? authority.message : null,
    resolving: review.kind === "resolving",
    sourceFailure: review.kind === "failed" ? review.message : null,
    moved: review.kind === "moved",
    snapshot: current?.snapshot ?? null,
    recheckingSnapshot: rechecking,
    receipt: current?.receipt ?? null,
  };
}

export class ShareSourceProof {
  readonly store: StoreApi<ProofState>;
  private readonly draftNonce = newShareRequestId();
  private readonly autoStarted = new Set<string>();
  private authorityRun = 0;
  private reviewRun = 0;
  private statusTimer: ReturnType<typeof setTimeout> | null = null;
  private statusFor: string | null = null;
  private scheduled = false;
  // The fetches this controller ran: their events announce what the review already read.
  private readonly ownFetches = new Set<string>();
  // The operations announced while a fetch runs, before its answer names the fetch's own.
  private announcedDuringFetch: string[] | null = null;
  private ended = false;
  private reviewing = false;

  constructor(private readonly client: SourceProofClient, inputs: SourceProofInputs, private readonly hooks: SourceProofHooks,
    private readonly t: Translate) {
    this.store = createStore<ProofState>()(() => ({
      authority: { kind: "idle" }, review: { kind: "unreviewed" }, lastReview: null, changeCount: 0, reviewHeld: false, inputs,
    }));
    this.evaluate();
  }

  private get state() { return this.store.getState(); }
  private set(partial: Partial<ProofState>) { if (!this.ended) this.store.setState(partial); }

  setInputs(inputs: SourceProofInputs) {
    const before = this.state.inputs;
    if (JSON.stringify(before) === JSON.stringify(inputs)) return;
    this.set({ inputs, ...(before.signedIn !== inputs.signedIn || before.accountId !== inputs.accountId ? { reviewHeld: false } : {}) });
    this.evaluate();
  }

  // A "repository-changed" event for this repository. The event of the review's own fetch
  // may come before the fetch's answer or after the review: an operation announced while a
  // fetch runs is decided once the answer names the fetch.
  noteRepositoryChanged(change: RepositoryChange) {
    const operation = change.operationId ?? null;
    if (operation !== null && this.ownFetches.has(operation)) return;
    if (operation !== null && this.announcedDuringFetch) {
      this.announcedDuringFetch.push(operation);
      return;
    }
    this.changed(1);
  }

  private changed(count: number) {
    if (count === 0) return;
    this.set({ changeCount: this.state.changeCount + count });
    this.evaluate();
  }

  // Runs the fetch and keeps what was announced while it ran: its own event is dropped, any
  // other operation's counts as a change, also when the fetch failed.
  private async fetchOwnSource(repositoryId: string, remoteName: string) {
    const announced: string[] = [];
    this.announcedDuringFetch = announced;
    let own: string | null = null;
    try {
      const fetched = await fetchShareSource(this.client, repositoryId, remoteName, this.t("share.wizard.refreshSourceIntent"),
        this.t("share.wizard.fetchFailed"), () => this.hooks.reloadRefs(repositoryId));
      own = fetched.id;
      this.ownFetches.add(own);
      return fetched;
    } finally {
      if (this.announcedDuringFetch === announced) this.announcedDuringFetch = null;
      this.changed(announced.filter((operation) => operation !== own).length);
    }
  }

  // Read with the host's inputs of this render, which reach the store only after it: a render
  // must not show a receipt its own inputs call spent.
  view(inputs: SourceProofInputs = this.state.inputs): ShareSourceProofResult {
    return {
      ...proofView({ ...this.state, inputs }),
      startAuthority: () => this.startAuthority(),
      cancelPendingAuthority: () => this.cancelPendingAuthority(),
      reviewAgain: () => { this.reviewRun += 1; this.set({ review: { kind: "unreviewed" }, reviewHeld: false }); this.evaluate(); },
      markMoved: () => { this.reviewRun += 1; this.set({ review: { kind: "moved" } }); this.evaluate(); },
    };
  }

  // Runs the automatic steps again (the host's sign-in dialog closed).
  poke() { this.evaluate(); }

  end() {
    this.cancelPendingAuthority();
    this.clearStatusTimer();
    this.ended = true;
  }

  startAuthority() {
    const { inputs } = this.state;
    if (!inputs.signedIn) {
      this.hooks.openSignIn();
      return;
    }
    const binding = currentBinding(inputs);
    const { link, connection } = inputs;
    if (!binding || !link || !connection) return;
    const stale = this.state.authority;
    if (stale.kind === "waiting" && stale.binding !== binding) this.cancelAttempt(stale.attemptId);
    const run = ++this.authorityRun;
    this.set({ authority: { kind: "starting", binding }, reviewHeld: false });
    const mine = () => run === this.authorityRun && !this.ended;
    void (async () => {
      try {
        await this.client.getCloudStatus();
        const origin = connection.origin ?? "";
        const digest = await linkEvidenceDigest(connection.id, origin, link.providerRepositoryId, inputs.repositoryId, link.remoteName);
        const attempt = await this.client.startShareSourceAuthority({
          accountId: inputs.accountId, orgId: inputs.orgId, repositoryId: inputs.repositoryId, providerConnectionId: connection.id,
          providerRepositoryId: link.providerRepositoryId, instanceOrigin: origin, repositoryLinkEvidenceDigest: digest,
          mode: inputs.mode, requestId: newShareRequestId(),
        });
        if (!mine()) return;
        this.set({ authority: attempt.usable ? { kind: "granted", attemptId: attempt.attemptId, binding, expiresAt: attempt.expiresAt }
          : { kind: "waiting", attemptId: attempt.attemptId, binding } });
      } catch (error) {
        if (!mine()) return;
        this.set({ authority: { kind: "failed", message: this.authorityFailure(error) } });
      }
      this.evaluate();
    })();
  }

  private authorityFailure(error: unknown): string {
    if (error instanceof UnprovableLinkError) return this.t("share.wizard.authorityLinkUnproven");
    const described = describeError(error, this.t("share.wizard.authorityFailed"));
    if (described.code === "VNT-CLOUD-0401") {
      this.hooks.openSignIn();
      return this.t("share.wizard.authoritySessionRetry");
    }
    return described.display;
  }

  cancelPendingAuthority() {
    const authority = this.state.authority;
    if (authority.kind !== "waiting") return;
    this.authorityRun += 1;
    this.cancelAttempt(authority.attemptId);
    this.set({ authority: { kind: "idle" } });
    this.evaluate();
  }

  private cancelAttempt(attemptId: string) {
    this.client.cancelShareSourceAuthority(this.state.inputs.orgId, attemptId, newShareRequestId()).catch(() => undefined);
  }

  private clearStatusTimer() {
    if (this.statusTimer !== null) clearTimeout(this.statusTimer);
    this.statusTimer = null;
    this.statusFor = null;
  }

  // The status of a waiting attempt, read every two seconds while it waits for this binding.
  private followWaiting() {
    const { authority, inputs } = this.state;
    const waiting = authority.kind === "waiting" && authority.binding === currentBinding(inputs) ? authority : null;
    if (!waiting) {
      this.clearStatusTimer();
      return;
    }
    if (this.statusFor === waiting.attemptId) return;
    this.clearStatusTimer();
    this.statusFor = waiting.attemptId;
    const run = this.authorityRun;
    const read = async () => {
      this.statusTimer = null;
      let next: Authority;
      try {
        const attempt = await this.client.getShareSourceAuthorityStatus(inputs.orgId, waiting.attemptId);
        if (attempt.usable) next = { kind: "granted", attemptId: attempt.attemptId, binding: waiting.binding, expiresAt: attempt.expiresAt };
        else if (attempt.state === "pending") next = waiting;
        else next = { kind: "failed", message: this.t("share.wizard.authorityNotGranted") };
      } catch (error) {
        next = { kind: "failed", message: describeError(error, this.t("share.wizard.authorityFailed")).display };
      }
      if (run !== this.authorityRun || this.ended || this.statusFor !== waiting.attemptId) return;
      if (next === waiting) {
        this.statusTimer = setTimeout(() => void read(), AUTHORITY_STATUS_MS);
        return;
      }
      this.statusFor = null;
      this.set({ authority: next });
      this.evaluate();
    };
    this.statusTimer = setTimeout(() => void read(), AUTHORITY_STATUS_MS);
  }

  // The automatic steps, on the next turn of the event loop.
  private evaluate() {
    if (this.ended) return;
    this.followWaiting();
    if (this.scheduled) return;
    this.scheduled = true;
    setTimeout(() => {
      this.scheduled = false;
      if (this.ended || this.hooks.signInOpen?.()) return;
      this.autoStart();
      this.autoReview();
    }, 0);
  }

  private autoStart() {
    const { inputs } = this.state;
    const view = proofView(this.state);
    const binding = currentBinding(inputs);
    if (!binding || !view.authoritySupported || !inputs.signedIn || view.authorityWaiting || this.autoStarted.has(binding)) return;
    this.autoStarted.add(binding);
    this.startAuthority();
  }

  private autoReview() {
    const state = this.state;
    const { review, inputs } = state;
    if (this.reviewing || state.reviewHeld || review.kind === "resolving" || review.kind === "failed" || review.kind === "moved") return;
    const view = proofView(state);
    if (review.kind === "reviewed" && view.snapshot) return;
    const { link, connection, branch } = inputs;
    if (!view.authorityEvidenceId || !branch || !link || !connection || !link.remoteName) return;
    void this.runReview(view.authorityEvidenceId, branch, link, connection);
  }

  private async runReview(attemptId: string, branch: string, link: ProofLink, connection: ProofConnection) {
    const { inputs } = this.state;
    const run = ++this.reviewRun;
    const mine = () => run === this.reviewRun && !this.ended;
    this.hooks.onReviewStart?.(branch);
    this.set({ review: { kind: "resolving" } });
    this.reviewing = true;
    try {
      const fetched = await this.fetchOwnSource(inputs.repositoryId, link.remoteName);
      const snapshot = await this.client.getShareSourceReviewSnapshot(inputs.orgId, inputs.repositoryId, link.remoteName, `refs/heads/${branch}`);
      const receipt = await this.client.reviewShareSource(inputs.orgId, {
        remoteName: snapshot.remoteName, sourceBranch: snapshot.sourceBranch, sourceOid: snapshot.sourceOid, treeOid: snapshot.treeOid,
        fetchedAt: snapshot.fetchedAt, requestId: newShareRequestId(), sourceAuthorityEvidenceId: attemptId,
        providerRepositoryId: link.providerRepositoryId, instanceOrigin: connection.origin ?? "", mode: inputs.mode,
        draftNonce: this.draftNonce, localFetchOperationId: fetched.id, fetchStartedAt: fetched.startedAt, fetchCompletedAt: fetched.completedAt,
      });
      if (!mine()) return;
      this.set({
        review: { kind: "reviewed", snapshot, receipt, branch, changeCount: this.state.changeCount, attemptId },
        lastReview: { snapshot, branch, mode: inputs.mode },
      });
    } catch (error) {
      if (!mine()) return;
      const described = describeError(error, this.t("share.wizard.sourceFailed"));
      if (described.code === "VNT-SHARE-SOURCE-CHANGED") {
        this.set({ review: { kind: "moved" } });
        this.hooks.onSourceMoved?.();
      } else if (described.code === "VNT-CLOUD-0401") {
        this.set({ review: { kind: "unreviewed" }, reviewHeld: true });
        this.hooks.openSignIn();
      } else if (described.code === "VNT-GIT-RUNTIME-0003") {
        this.set({ review: { kind: "failed", message: this.t("share.wizard.sourceGitAccessFailed", { remote: link.remoteName }) } });
      } else {
        this.set({ review: { kind: "failed", message: described.display } });
      }
    } finally {
      this.reviewing = false;
      this.evaluate();
    }
  }
}
