// The Settings tab's decisions without the page: the share's provider link and whether its
// source authority can be proven from here, what each section's note says, which controls a
// share's state leaves enabled (a revoked share keeps only retirement), the push authority a
// confirmation may spend, the people a change of mode reaches, and the changes it hands over.
import type { ProviderConnection, ProviderLink, ShareDetail, ShareGrant, ShareMutationPreview, ShareOperation } from "../../bridge/records";
import type { Translate } from "../../text";
import { branchShortName, isRetired, isTerminalShare } from "./list";
import { GITHUB_WEB_ORIGIN } from "./proof";
import { ShareMutationController, type ShareConfirmationRequest } from "./protocol";
import { newShareRequestId } from "./requestIds";

type SettingsShare = Pick<ShareDetail, "id" | "name" | "status" | "statusDetail" | "mode" | "recipientPushTarget" | "sourceBranch"
  | "providerRepositoryId" | "authorizationPropagation" | "sync" | "grants">;

// --- The provider link ---

export interface ShareSourceLink { link: ProviderLink; connection: ProviderConnection | null }

// The repository's link to the share's provider repository, with its connection when known.
export function shareSourceLink(links: readonly ProviderLink[], connections: readonly ProviderConnection[],
  providerRepositoryId: string): ShareSourceLink | null {
  const link = links.find((l) => !!l.providerRepositoryId && l.providerRepositoryId === providerRepositoryId);
  if (!link) return null;
  return { link, connection: connections.find((c) => c.id === link.connectionId) ?? null };
}

const GATEWAY_LOCATIONS: ReadonlySet<string> = new Set(["gateway", "local-keychain-with-gateway"]);

// Unlike a new share's draft, a share's authority cannot be proven through a connection this
// computer does not know.
export const settingsAuthoritySupported = (source: ShareSourceLink | null) => {
  const connection = source?.connection;
  return !!connection && (connection.origin === GITHUB_WEB_ORIGIN || GATEWAY_LOCATIONS.has(connection.credentialLocation ?? ""));
};

// --- Notes ---

const STATUS_NOTES: Readonly<Record<string, string>> = {
  active: "share.detail.settingsActiveNote", creating: "share.detail.settingsCreatingNote", paused: "share.detail.settingsPausedNote",
  quarantined: "share.detail.settingsQuarantinedNote", failed: "share.detail.settingsFailedNote", deleting: "share.detail.settingsDeleting",
  revoked: "share.detail.settingsRevokedNote",
};

export function availabilityNote(share: Pick<SettingsShare, "status" | "statusDetail" | "authorizationPropagation">, t: Translate): string {
  const enforcement = share.authorizationPropagation.state;
  if (share.status === "active" && enforcement !== "current") {
    return t(enforcement === "failed" ? "share.detail.settingsUnavailableNote" : "share.detail.settingsUpdatingNote");
  }
  if (isRetired(share)) return t("share.detail.settingsRetiredNote");
  const key = Object.prototype.hasOwnProperty.call(STATUS_NOTES, share.status) ? STATUS_NOTES[share.status] : "share.detail.settingsUnavailableNote";
  return t(key);
}

export function modeNote(share: Pick<SettingsShare, "status" | "mode">, t: Translate): string {
  if (isTerminalShare(share)) return t("share.detail.settingsModeTerminal");
  if (share.mode === "read-only") return t("share.detail.settingsModeReadOnly");
  if (share.mode === "pr-bridge") return t("share.detail.settingsModePrBridge");
  return t("share.detail.settingsModeReserved");
}

export interface AuthorityContext { creating: boolean; source: ShareSourceLink | null; supported: boolean; signedIn: boolean }

// The help line of allowing pushes.
export function allowPushesHelp({ creating, source, supported, signedIn }: AuthorityContext, t: Translate): string {
  if (creating) return t("share.detail.settingsModeCreating");
  if (!source) return t("share.detail.settingsModeNoLink");
  if (!supported) return t("share.wizard.authorityProviderUnavailable");
  return t(signedIn ? "share.detail.settingsModeApplyHelp" : "share.detail.settingsModeAuthoritySignIn");
}

export function sourceHelp({ creating, source, supported }: AuthorityContext, sourceBranch: string, t: Translate): string {
  if (creating) return t("share.detail.settingsSourceCreating");
  if (!source) return t("share.detail.settingsModeNoLink");
  if (!supported) return t("share.wizard.authorityProviderUnavailable");
  return t("share.detail.settingsSourceHelp", { branch: branchShortName(sourceBranch) });
}

// --- Push authority ---

export type PushAuthority =
  | { status: "idle" }
  | { status: "starting" }
  | { status: "granted"; attemptId: string; binding: string }
  | { status: "failed"; message: string };

// What a granted attempt was proven for: the provider repository, the connection's origin and
// the mode it allows.
export const pushAuthorityBinding = (providerRepositoryId: string, origin: string) => JSON.stringify([providerRepositoryId, origin, "pr-bridge"]);

// The attempt a confirmation may spend: granted for the binding that holds now.
export const grantedAttempt = (authority: PushAuthority, binding: string | null) =>
  authority.status === "granted" && binding !== null && authority.binding === binding ? authority.attemptId : null;

// --- Which controls are enabled ---

export interface SettingsControls {
  rename: boolean;
  pause: boolean;
  authorityStart: boolean;
  allowPushes: boolean;
  pushTarget: boolean;
  makeReadOnly: boolean;
  reconnect: boolean;
  revoke: boolean;
  retire: boolean;
}

export interface ControlContext { source: ShareSourceLink | null; supported: boolean; authorityStarting: boolean; pushAttempt: string | null;
  reconnectStarting: boolean; nameDraft: string }

// Terminal shares change nothing but may still be retired (unless already retiring or retired);
// a share being created cannot change its mode or source yet.
export function settingsControls(share: Pick<SettingsShare, "name" | "status" | "statusDetail">, context: ControlContext): SettingsControls {
  const terminal = isTerminalShare(share);
  const creating = share.status === "creating";
  const name = context.nameDraft.trim();
  const provable = !!context.source && context.supported;
  return {
    rename: !terminal && name !== "" && name !== share.name,
    pause: !terminal,
    authorityStart: !terminal && !creating && provable && !context.authorityStarting,
    allowPushes: !terminal && !creating && context.pushAttempt !== null,
    pushTarget: !terminal && !creating,
    makeReadOnly: !terminal && !creating,
    reconnect: !terminal && !creating && provable && !context.reconnectStarting,
    revoke: !terminal,
    retire: share.status !== "deleting" && !isRetired(share),
  };
}

// The people whose grants let them push once pushes are allowed.
export function affectedPeople(grants: readonly Pick<ShareGrant, "role" | "status" | "recipient">[], t: Translate): string {
  const emails = grants.filter((grant) => grant.role === "write" && grant.status !== "revoked" && grant.status !== "expired")
    .map((grant) => grant.recipient.email);
  return emails.length > 0 ? emails.join(", ") : t("share.detail.settingsModeNobody");
}

// --- The changes the tab hands over ---

export interface SettingsClient {
  previewShareSettings(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  updateShareSettings(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
  previewRevokeShare(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  revokeShare(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
  previewDeleteShare(orgId: string, shareId: string, request: unknown): Promise<ShareMutationPreview>;
  deleteShare(orgId: string, shareId: string, request: unknown): Promise<ShareOperation>;
}

type Texts = Pick<ShareConfirmationRequest, "title" | "summary" | "consequences" | "confirmLabel" | "acknowledgement" | "typedConfirmation">;

function settingsChange(client: SettingsClient, orgId: string, shareId: string, change: Record<string, unknown>,
  texts: Texts): ShareConfirmationRequest {
  return {
    ...texts,
    controller: new ShareMutationController((requestId) => ({ requestId, ...change }),
      (intent) => client.previewShareSettings(orgId, shareId, intent), (request) => client.updateShareSettings(orgId, shareId, request)),
  };
}

export function renameConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id">, draft: string,
  t: Translate): ShareConfirmationRequest {
  const name = draft.trim();
  return settingsChange(client, orgId, share.id, { name }, {
    title: t("share.detail.settingsRenameTitle"), summary: t("share.detail.settingsRenameSummary", { name }),
    consequences: [t("share.detail.settingsRenameEffect")], confirmLabel: t("common.rename"),
  });
}

export function availabilityConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id" | "status">,
  t: Translate): ShareConfirmationRequest {
  if (share.status === "paused") {
    return settingsChange(client, orgId, share.id, { action: "resume" }, {
      title: t("share.detail.settingsResumeTitle"), summary: t("share.detail.settingsResumeSummary"),
      consequences: [t("share.detail.settingsResumeEffect"), t("share.detail.settingsResumePropagation")],
      confirmLabel: t("share.detail.settingsResume"),
    });
  }
  return settingsChange(client, orgId, share.id, { action: "pause" }, {
    title: t("share.detail.settingsPauseTitle"), summary: t("share.detail.settingsPauseSummary"),
    consequences: [t("share.detail.settingsPauseEffect"), t("share.detail.settingsPauseKeepsState"), t("share.detail.boundNoRecall")],
    confirmLabel: t("share.detail.settingsPause"),
  });
}

// The CI consent id is made as the confirmation is handed over, once per confirmation.
export function allowPushesConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id" | "grants">,
  attemptId: string, t: Translate, ciConsentId: string = newShareRequestId("share-ci-consent")): ShareConfirmationRequest {
  return settingsChange(client, orgId, share.id, { mode: "pr-bridge", sourceAuthorityEvidenceId: attemptId, ciConsentId }, {
    title: t("share.detail.settingsModeTitle"), summary: t("share.detail.settingsModeSummary"),
    consequences: [t("share.detail.settingsModeAffected", { people: affectedPeople(share.grants, t) }), t("share.detail.settingsModeBranches"),
      t("share.detail.settingsModeCi"), t("share.detail.settingsModeRejection"), t("share.detail.settingsModeNoRollback"),
      t("share.detail.boundNoRecall")],
    acknowledgement: t("share.detail.settingsModeAcknowledge"),
    confirmLabel: t("share.detail.settingsModeApply"),
  });
}

export function pushTargetConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id" | "recipientPushTarget" | "sourceBranch">,
  t: Translate): ShareConfirmationRequest {
  const branch = branchShortName(share.sourceBranch);
  if (share.recipientPushTarget === "direct") {
    return settingsChange(client, orgId, share.id, { recipientPushTarget: "pull-request" }, {
      title: t("share.detail.settingsPushTargetPullRequestTitle"), summary: t("share.detail.settingsPushTargetPullRequestSummary", { branch }),
      consequences: [t("share.detail.settingsPushTargetPullRequestEffect", { branch })],
      confirmLabel: t("share.detail.settingsPushTargetUsePullRequests"),
    });
  }
  return settingsChange(client, orgId, share.id, { recipientPushTarget: "direct" }, {
    title: t("share.detail.settingsPushTargetDirectTitle", { branch }), summary: t("share.detail.settingsPushTargetDirectSummary", { branch }),
    consequences: [t("share.detail.settingsPushTargetDirectFallback", { branch }), t("share.detail.settingsPushTargetDirectHistory")],
    confirmLabel: t("share.detail.settingsPushTargetUseDirect", { branch }),
  });
}

export function readOnlyConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id">, t: Translate): ShareConfirmationRequest {
  return settingsChange(client, orgId, share.id, { mode: "read-only" }, {
    title: t("share.detail.settingsModeDowngradeTitle"), summary: t("share.detail.settingsModeDowngradeSummary"),
    consequences: [t("share.detail.settingsModeDowngradeEffect"), t("share.detail.boundNewPushes"), t("share.detail.boundInFlightPush"),
      t("share.detail.boundNoRecall")],
    confirmLabel: t("share.detail.settingsModeDowngrade"),
  });
}

export function rebindConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id">, attemptId: string,
  t: Translate): ShareConfirmationRequest {
  return settingsChange(client, orgId, share.id, { action: "rebind-authority", sourceAuthorityEvidenceId: attemptId }, {
    title: t("share.opaqueRebindTitle"), summary: t("share.opaqueRebindSummary"),
    consequences: [t("share.opaqueRebindEffectTransport"), t("share.opaqueRebindEffectScope"), t("share.opaqueRebindEffectAudit")],
    confirmLabel: t("share.opaqueRebindConfirm"),
  });
}

const REVOKE_BOUNDS = ["boundNewOperations", "boundStartWindow", "boundInFlightRead", "boundInFlightPush", "boundTokens", "boundRetention",
  "boundNoRecall"];
const RETIRE_BOUNDS = ["boundNewOperations", "boundStartWindow", "boundInFlightRead", "boundTokens", "boundRetention", "boundRetire",
  "boundNoRecall"];

// Ending a share asks for its name, typed exactly (surrounding spaces aside).
export function revokeConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id" | "name">,
  t: Translate): ShareConfirmationRequest {
  return {
    title: t("share.detail.settingsRevokeTitle"), summary: t("share.detail.settingsRevokeSummary", { name: share.name }),
    consequences: REVOKE_BOUNDS.map((key) => t(`share.detail.${key}`)),
    typedConfirmation: { label: t("share.detail.settingsRevokeTypedLabel", { name: share.name }), expected: share.name },
    confirmLabel: t("share.detail.settingsRevoke"),
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewRevokeShare(orgId, share.id, intent), (request) => client.revokeShare(orgId, share.id, request)),
  };
}

export function retireConfirmation(client: SettingsClient, orgId: string, share: Pick<SettingsShare, "id" | "name">,
  t: Translate): ShareConfirmationRequest {
  return {
    title: t("share.detail.settingsDeleteTitle"), summary: t("share.detail.settingsDeleteSummary", { name: share.name }),
    consequences: RETIRE_BOUNDS.map((key) => t(`share.detail.${key}`)),
    typedConfirmation: { label: t("share.detail.settingsDeleteTypedLabel", { name: share.name }), expected: share.name },
    confirmLabel: t("share.detail.settingsDelete"),
    controller: new ShareMutationController((requestId) => ({ requestId }),
      (intent) => client.previewDeleteShare(orgId, share.id, intent), (request) => client.deleteShare(orgId, share.id, request)),
  };
}
