// The protocol every change to a share follows: the service prepares the exact change (a
// preview), the user confirms that prepared change, and the apply sends the same request again
// with the preview's id. The controller binds one preview to its apply; the rest are the texts
// of what the service answers (operation kinds and states, risks, reason codes).
import type { ShareMutationPreview, ShareOperation } from "../../bridge/records";
import type { Translate } from "../../text";
import type { ShareRequestPrefix } from "./requestIds";

export interface ShareIntent { requestId: string; mutationPreviewId?: never; [key: string]: unknown }

export interface PreparedShareMutation<I extends ShareIntent = ShareIntent> {
  intent: I;
  preview: ShareMutationPreview;
  request: I & { mutationPreviewId: string };
}

export const PREVIEW_WITH_ID = "A share preview must receive an intent without a mutation preview id.";
export const CONFIRM_OTHER = "A share mutation can only confirm its server-prepared request.";

export class ShareMutationController<I extends ShareIntent = ShareIntent> {
  private last: PreparedShareMutation<I> | null = null;

  constructor(
    private readonly buildIntent: (requestId: string) => I,
    private readonly previewCall: (intent: I) => Promise<ShareMutationPreview>,
    private readonly applyCall: (request: I & { mutationPreviewId: string }) => Promise<ShareOperation>,
  ) {}

  async prepare(requestId: string): Promise<PreparedShareMutation<I>> {
    const intent = this.buildIntent(requestId);
    if ((intent as { mutationPreviewId?: unknown }).mutationPreviewId !== undefined) throw new Error(PREVIEW_WITH_ID);
    const preview = await this.previewCall(intent);
    const prepared = { intent, preview, request: { ...intent, mutationPreviewId: preview.id } };
    this.last = prepared;
    return prepared;
  }

  confirm(prepared: PreparedShareMutation<I>): Promise<ShareOperation> {
    if (!this.last || prepared !== this.last) return Promise.reject(new Error(CONFIRM_OTHER));
    return this.applyCall(this.last.request);
  }
}

// One change handed to the confirmation dialog by a screen.
export interface ShareConfirmationRequest {
  title: string;
  summary: string;
  consequences: readonly string[];
  acknowledgement?: string;
  typedConfirmation?: { label: string; expected: string };
  confirmLabel: string;
  // The prefix of the dialog's request id where the web view has no UUIDs.
  requestIdPrefix?: ShareRequestPrefix;
  // The controller's intent type is the screen's business; the dialog only prepares and confirms.
  controller: Pick<ShareMutationController, "prepare" | "confirm">;
  onSubmitted?: (operation: ShareOperation) => void;
}

export type ConfirmPhase = "loading" | "failed" | "ready" | "submitting";

// Confirming needs the prepared change, the exact typed text (trimmed, case kept) and the
// tick where the request asks for them, and no submission running.
export function canConfirm(phase: ConfirmPhase, request: Pick<ShareConfirmationRequest, "acknowledgement" | "typedConfirmation">,
  typed: string, acknowledged: boolean): boolean {
  if (phase !== "ready") return false;
  if (request.typedConfirmation && typed.trim() !== request.typedConfirmation.expected) return false;
  if (request.acknowledgement && !acknowledged) return false;
  return true;
}

// Operation kinds and states.
const KIND_KEYS: Readonly<Record<string, string>> = {
  create: "share.detail.opKindCreate", rules: "share.detail.opKindRules", settings: "share.detail.opKindSettings",
  grant: "share.detail.opKindGrant", revoke: "share.detail.opKindRevoke", rebase: "share.detail.opKindRebase",
  sync: "share.detail.opKindSync", "authorization-retry": "share.detail.opKindAuthorizationRetry",
  "branch-retry": "share.detail.opKindBranchRetry", "invite-resend": "share.detail.opKindInviteResend",
  "finding-acknowledge": "share.detail.opKindFindingAcknowledge", delete: "share.detail.opKindDelete",
  "branch-add": "share.detail.opKindBranchAdd", "branch-remove": "share.detail.opKindBranchRemove",
};
const STATE_KEYS: Readonly<Record<string, string>> = {
  pending: "share.detail.opStatePending", running: "share.detail.opStateRunning", succeeded: "share.detail.opStateSucceeded",
  failed: "share.detail.opStateFailed", compensating: "share.detail.opStateCompensating", compensated: "share.detail.opStateCompensated",
};

const own = (table: Readonly<Record<string, string>>, key: string) => (Object.prototype.hasOwnProperty.call(table, key) ? table[key] : undefined);

// In the confirmation an unknown action is a "Share change"; in a tracked row a "Settings change".
export const actionLabel = (action: string, t: Translate) => t(own(KIND_KEYS, action) ?? "share.confirm.authoritativeActionUnknown");
export const kindLabel = (kind: string, t: Translate) => t(own(KIND_KEYS, kind) ?? "share.detail.opKindSettings");
export const stateLabel = (state: string, t: Translate) => t(own(STATE_KEYS, state) ?? "share.detail.opStatePending");

export const TERMINAL_STATES: ReadonlySet<string> = new Set(["succeeded", "failed", "compensated"]);
export const isTerminal = (operation: Pick<ShareOperation, "state">) => TERMINAL_STATES.has(operation.state);

const RISK_KEYS: Readonly<Record<string, string>> = { safe: "risk.safe", caution: "risk.caution", destructive: "risk.destructive" };
export const riskLabel = (risk: string, t: Translate) => t(own(RISK_KEYS, risk) ?? "risk.caution");

// Reason codes of the service.
const EXACT_CODES = new Set([
  "projection-retry-requested", "projection-blocked", "projection-blocking-findings", "projection-failed",
  "native-projection-placement-unavailable", "projection-source-authority-unavailable", "source-snapshot-unavailable",
  "VNT-SHARE-SOURCE-CHANGED", "VNT-SHARE-SOURCE-AUTHORITY-UNCONFIGURED", "VNT-SHARE-SOURCE-AUTHORITY-PROVIDER-UNAVAILABLE",
  "VNT-SHARE-0409", "branch-removed", "branch-withdrawn", "share-retired",
]);
const PREFIX_CODES: readonly [string, string][] = [
  ["source-coordinator-", "share.codes.source-coordinator"],
  ["projection-oauth-", "share.codes.projection-oauth"],
  ["projection-runner-", "share.codes.projection-runner"],
  ["projection-workflow-", "share.codes.projection-runner"],
  ["native-projection-", "share.codes.native-projection"],
];

export function shareReasonText(code: string | null | undefined, t: Translate): string {
  const trimmed = (code ?? "").trim();
  if (trimmed === "") return t("common.unknown");
  let key: string | undefined;
  if (EXACT_CODES.has(trimmed)) key = `share.codes.${trimmed}`;
  else if (trimmed.endsWith("-not-implemented")) key = "share.codes.not-implemented";
  else key = PREFIX_CODES.find(([prefix]) => trimmed.startsWith(prefix))?.[1];
  return key ? `${t(key)} (${trimmed})` : t("share.codes.unknown", { code: trimmed });
}

const FINALIZING = new Set(["native-projection-awaiting-evidence", "native-cutover-awaiting-evidence"]);
// The publication is done and the serving side is still confirming it.
export const isFinalizingCode = (code: string | null | undefined) => !!code && FINALIZING.has(code);
