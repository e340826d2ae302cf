// Creating a share: the request the service is asked to prepare (a new request id whenever
// anything else in it changes), the refusals and blockers that hold it back, the store of a
// submitted creation whose outcome is not known yet, and which failures leave it unknown.
import { createStore, type StoreApi } from "zustand/vanilla";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { describeError, readErrorEnvelope } from "../../bridge/errors";
import type { ShareCreateMode, ShareRecipientPushTarget, ShareRule, ShareSourceReviewReceipt, ShareSourceReviewSnapshot } from "../../bridge/records";
import { isRecord, safeStorage, type KeyValueStorage } from "../../stores/storage";
import type { Blocker } from "./manifest";
import type { WizardRecipient } from "./recipients";
import { ADDRESS_PATTERN } from "./wizardDraft";

export interface ShareCreateRecipient { userId?: string; email?: string; role: "read" | "write"; expiresAt: string | null }

export interface ShareCreateRequest {
  accountId: string;
  orgId: string;
  repositoryId: string;
  requestId: string;
  name: string;
  slug: string;
  sourceAuthorityEvidenceId: string;
  sourceReviewReceiptId: string;
  mutationPreviewId?: string;
  providerRepositoryId: string;
  instanceOrigin: string;
  sourceBranch: string;
  observedSourceOid: string;
  reviewedTreeOid: string;
  reviewManifestDigest: string;
  rules: ShareRule[];
  reviewedFindingsDigest: string;
  acknowledgedFindingDigests: string[];
  recipients: ShareCreateRecipient[];
  mode: ShareCreateMode;
  rootPath: null;
  transportConsentId: string;
  ciConsentId: string | null;
  recipientPushTarget?: ShareRecipientPushTarget;
  snapshotMessage?: string;
}
export type ShareCreateDraft = Omit<ShareCreateRequest, "requestId" | "mutationPreviewId">;

export interface CreationInputs {
  accountId: string;
  orgId: string;
  repositoryId: string;
  name: string;
  slug: string;
  evidenceId: string | null;
  snapshot: ShareSourceReviewSnapshot | null;
  receipt: Pick<ShareSourceReviewReceipt, "id"> | null;
  link: { providerRepositoryId: string } | null;
  connectionOrigin: string | null;
  preview: { canonicalDigest: string; findingsDigest: string } | null;
  rules: readonly ShareRule[];
  acknowledged: ReadonlySet<string>;
  recipients: readonly WizardRecipient[];
  mode: ShareCreateMode;
  consent: { transportId: string; ciId: string | null } | null;
  pushTarget: ShareRecipientPushTarget;
  snapshotMessage: string | null;
}

// Only with a current review, a ready measurement, the link and its connection, the authority
// and the transport consent; null otherwise.
export function creationDraft(input: CreationInputs): ShareCreateDraft | null {
  const { snapshot, receipt, link, preview, consent, evidenceId } = input;
  if (!snapshot || !receipt || !link || !input.connectionOrigin || !preview || !consent || !evidenceId) return null;
  const prBridge = input.mode === "pr-bridge";
  if (prBridge && !consent.ciId) return null;
  const draft: ShareCreateDraft = {
    accountId: input.accountId, orgId: input.orgId, repositoryId: input.repositoryId, name: input.name.trim(), slug: input.slug,
    sourceAuthorityEvidenceId: evidenceId, sourceReviewReceiptId: receipt.id, providerRepositoryId: link.providerRepositoryId,
    instanceOrigin: input.connectionOrigin, sourceBranch: snapshot.sourceBranch, observedSourceOid: snapshot.sourceOid,
    reviewedTreeOid: snapshot.treeOid, reviewManifestDigest: preview.canonicalDigest,
    rules: input.rules.map(({ path, kind, isDir }) => ({ path, kind, isDir })), reviewedFindingsDigest: preview.findingsDigest,
    acknowledgedFindingDigests: [...input.acknowledged].sort(),
    recipients: input.recipients.map((r) => ({ ...(r.userId ? { userId: r.userId } : { email: r.email }), role: r.role, expiresAt: r.expiresAt })),
    mode: input.mode, rootPath: null, transportConsentId: consent.transportId, ciConsentId: prBridge ? consent.ciId : null,
  };
  if (prBridge) draft.recipientPushTarget = input.pushTarget;
  if (input.snapshotMessage !== null) draft.snapshotMessage = input.snapshotMessage;
  return draft;
}

export const draftText = (draft: ShareCreateDraft) => JSON.stringify(draft);

// The first message sent only when edited, not blank, and not the commit's own (both trimmed).
export const snapshotMessageToSend = (typed: string | null, commitMessage: string) =>
  typed !== null && typed.trim() !== "" && typed.trim() !== commitMessage.trim() ? typed : null;

// --- Refusals and blockers ---

export interface ScopeStepInput {
  repositoryOpen: boolean;
  // The newest read of the links, the connections or the references failed: its error line.
  readError: string | null;
  linksLoaded: boolean;
  linkCount: number;
  // The connections were answered: until then a link without one is not "not connected".
  connectionsRead: boolean;
  connectionKnown: boolean;
  name: string;
  slug: string;
  branch: string | null;
  // Whether the linked remote has any branch here to choose: none before it was ever fetched.
  branchesListed: boolean;
  reviewed: boolean;
  ruleCount: number;
}

// The first reason the first step cannot be left: a text key, or a failed read's own error.
export type Refusal = { key: string } | { error: string };

export function scopeRefusal(input: ScopeStepInput): Refusal | null {
  if (!input.repositoryOpen) return { key: "share.wizard.refusalNoRepository" };
  if (input.readError !== null) return { error: input.readError };
  const key = scopeRefusalKey(input);
  return key === null ? null : { key };
}

function scopeRefusalKey(input: ScopeStepInput): string | null {
  if (input.linkCount > 1) return "share.wizard.ambiguousSource";
  if (input.linksLoaded && input.linkCount === 0) return "share.wizard.refusalNoLink";
  if (input.linkCount === 1 && input.connectionsRead && !input.connectionKnown) return "share.wizard.refusalNoConnection";
  if (input.name.trim() === "") return "share.wizard.refusalNoName";
  if (!ADDRESS_PATTERN.test(input.slug)) return "share.wizard.refusalSlug";
  if (!input.branch) return input.branchesListed ? "share.wizard.refusalNoBranch" : "share.wizard.refusalNoFetchedBranches";
  if (!input.reviewed) return "share.wizard.refusalNoReview";
  if (input.ruleCount === 0) return "share.wizard.refusalEmptyScope";
  return null;
}

export function shareStepBlockers(content: readonly Blocker[], input: {
  authorityEvidence: boolean; recheckingWhileAuthorityWaits: boolean; moved: boolean; recipients: readonly Pick<WizardRecipient, "expiresAt">[]; clock: number;
}): Blocker[] {
  const blockers = [...content];
  if (!input.authorityEvidence && !input.recheckingWhileAuthorityWaits) blockers.push({ code: "source-authority" });
  if (input.moved) blockers.push({ code: "source-moved" });
  if (input.recipients.some((r) => r.expiresAt !== null && Date.parse(r.expiresAt) <= input.clock)) blockers.push({ code: "recipient-expired" });
  return blockers;
}

// The service did not say whether it created the share: a cloud error of the 5xx family, or an
// answer lost on its way back (a failure carrying no envelope at all).
export function isUnknownOutcome(error: unknown): boolean {
  const code = describeError(error).code;
  if (code && /^VNT-CLOUD-05\d\d$/.test(code)) return true;
  return typeof error !== "string" && readErrorEnvelope(error) === undefined;
}

// --- The submission store ---

export const SHARE_SUBMISSIONS_KEY = "vantorel.share-submissions.v1";
export const submissionKey = (accountId: string, orgId: string, repositoryId: string) => JSON.stringify([accountId, orgId, repositoryId]);
export const UNRESOLVED = "share submission remains unresolved";
export const NOT_PERSISTED = "share submission was not persisted";

// The request as it is kept: exactly its keys, in this order.
export function submissionCopy(request: ShareCreateRequest): ShareCreateRequest {
  const copy: ShareCreateRequest = {
    accountId: request.accountId, orgId: request.orgId, repositoryId: request.repositoryId, requestId: request.requestId, name: request.name,
    slug: request.slug, sourceAuthorityEvidenceId: request.sourceAuthorityEvidenceId, sourceReviewReceiptId: request.sourceReviewReceiptId,
    mutationPreviewId: request.mutationPreviewId, providerRepositoryId: request.providerRepositoryId, instanceOrigin: request.instanceOrigin,
    sourceBranch: request.sourceBranch, observedSourceOid: request.observedSourceOid, reviewedTreeOid: request.reviewedTreeOid,
    reviewManifestDigest: request.reviewManifestDigest, rules: request.rules.map(({ path, kind, isDir }) => ({ path, kind, isDir })),
    reviewedFindingsDigest: request.reviewedFindingsDigest, acknowledgedFindingDigests: [...request.acknowledgedFindingDigests],
    recipients: request.recipients.map((r) => ({ ...(r.userId !== undefined ? { userId: r.userId } : {}), ...(r.email !== undefined ? { email: r.email } : {}),
      role: r.role, expiresAt: r.expiresAt })),
    mode: request.mode, rootPath: null, transportConsentId: request.transportConsentId, ciConsentId: request.ciConsentId,
  };
  if (request.recipientPushTarget !== undefined) copy.recipientPushTarget = request.recipientPushTarget;
  if (request.snapshotMessage !== undefined) copy.snapshotMessage = request.snapshotMessage;
  return copy;
}

export interface ShareSubmissionsState {
  requests: Record<string, ShareCreateRequest>;
  remember(request: ShareCreateRequest): ShareCreateRequest;
  settle(key: string, requestId: string): void;
}
export type ShareSubmissions = StoreApi<ShareSubmissionsState>;

export function createShareSubmissions(options: { storage?: KeyValueStorage } = {}): ShareSubmissions {
  const storage = safeStorage(options.storage);
  const jsonStorage = createJSONStorage<{ requests: Record<string, ShareCreateRequest> }>(() => ({
    getItem: (name) => storage.getItem(name),
    setItem: (name, value) => storage.setItem(name, value),
    removeItem: (name) => storage.removeItem(name),
  } satisfies StateStorage));
  // What local storage holds now for the key, as JSON text.
  const persistedText = (key: string) => {
    try {
      const stored = JSON.parse(storage.getItem(SHARE_SUBMISSIONS_KEY) ?? "null") as { state?: { requests?: Record<string, unknown> } } | null;
      const entry = stored?.state?.requests?.[key];
      return entry === undefined ? null : JSON.stringify(entry);
    } catch {
      return null;
    }
  };
  return createStore<ShareSubmissionsState>()(persist((set, get) => ({
    requests: {},
    remember: (request) => {
      const key = submissionKey(request.accountId, request.orgId, request.repositoryId);
      const copy = submissionCopy(request);
      const stored = get().requests[key];
      if (stored && JSON.stringify(submissionCopy(stored)) !== JSON.stringify(copy)) throw new Error(UNRESOLVED);
      if (!stored) set((s) => ({ requests: { ...s.requests, [key]: copy } }));
      if (persistedText(key) !== JSON.stringify(copy)) throw new Error(NOT_PERSISTED);
      return copy;
    },
    settle: (key, requestId) => {
      if (get().requests[key]?.requestId !== requestId) return;
      set((s) => {
        const requests = { ...s.requests };
        delete requests[key];
        return { requests };
      });
    },
  }), {
    name: SHARE_SUBMISSIONS_KEY,
    version: 1,
    storage: jsonStorage,
    partialize: (state) => ({ requests: state.requests }),
    migrate: (persisted) => persisted as { requests: Record<string, ShareCreateRequest> },
    merge: (persisted, current) => ({ ...current, requests: readSubmissions(persisted) }),
  }));
}

function readSubmissions(persisted: unknown): Record<string, ShareCreateRequest> {
  const requests = isRecord(persisted) && isRecord(persisted.requests) ? persisted.requests : {};
  const out: Record<string, ShareCreateRequest> = {};
  for (const [key, value] of Object.entries(requests)) {
    if (isRecord(value) && typeof value.requestId === "string" && typeof value.accountId === "string") out[key] = value as unknown as ShareCreateRequest;
  }
  return out;
}

export const shareSubmissions = createShareSubmissions();
