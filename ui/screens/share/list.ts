// The share mode's decisions without the page: the gates in their order, which organisation is
// chosen, what restarts the list, which shares are shown (retired ones hidden per context on
// this device), the status badge of a share, and the lines of a row.
import type { OpaqueShare, ProviderConnection, ProviderLink, Share, ShareListEntry, ShareOrganizationSummary, ShareSyncStatus }
  from "../../bridge/records";
import type { Translate } from "../../text";
import type { Tone } from "../../kit/elements/Badge";

// --- Status ---

const STATUS: Readonly<Record<string, { key: string; tone: Tone }>> = {
  active: { key: "share.statusActive", tone: "success" },
  creating: { key: "share.statusCreating", tone: "info" },
  paused: { key: "share.statusPaused", tone: "warning" },
  quarantined: { key: "share.statusQuarantined", tone: "warning" },
  failed: { key: "share.statusFailed", tone: "danger" },
  deleting: { key: "share.statusDeleting", tone: "neutral" },
  revoked: { key: "share.statusRevoked", tone: "neutral" },
};
const ATTENTION_FRAGMENTS = ["blocked", "blocking", "unavailable", "failed", "expired", "lost", "unconfigured"];

export const isRetired = (share: Pick<Share, "status" | "statusDetail">) => share.status === "revoked" && share.statusDetail === "retired";
export const isTerminalShare = (share: Pick<Share, "status">) => share.status === "revoked" || share.status === "deleting";

const needsAttention = (status: string, sync: Pick<ShareSyncStatus, "state" | "detail"> | null | undefined) =>
  status === "creating" && !!sync && (sync.state === "error" || ATTENTION_FRAGMENTS.some((part) => (sync.detail ?? "").includes(part)));

export function shareStatusLabel(status: string, statusDetail: string | null | undefined,
  sync: Pick<ShareSyncStatus, "state" | "detail"> | null | undefined, t: Translate): string {
  if (needsAttention(status, sync)) return t("share.statusNeedsAttention");
  if (status === "revoked" && statusDetail === "retired") return t("share.statusRetired");
  return t(Object.prototype.hasOwnProperty.call(STATUS, status) ? STATUS[status].key : "share.statusUnavailable");
}

export function shareStatusTone(status: string, sync: Pick<ShareSyncStatus, "state" | "detail"> | null | undefined): Tone {
  if (needsAttention(status, sync)) return "warning";
  return Object.prototype.hasOwnProperty.call(STATUS, status) ? STATUS[status].tone : "info";
}

export const branchShortName = (ref: string) => ref.replace(/^refs\/heads\//, "");

export function shareRowLine(share: Pick<Share, "sourceBranch" | "counts" | "createdAt">, t: Translate, time: (iso: string) => string): string {
  const grants = share.counts?.grants ?? 0;
  return [branchShortName(share.sourceBranch), grants === 1 ? t("share.recipientOne") : t("share.recipientCount", { count: grants }),
    time(share.createdAt)].join(" · ");
}

export function opaqueEnforcementLine(share: Pick<OpaqueShare, "authorizationPropagation">, t: Translate): string {
  const { state, requiredGeneration: required, nativeGeneration: installed } = share.authorizationPropagation;
  if (state === "failed") return t("share.opaquePropagationFailed", { required, installed });
  if (state === "pending") return t("share.opaquePropagationPending", { required, installed });
  return t("share.opaquePropagationCurrent", { installed });
}

// --- Gates ---

export type Loadable<T> = { status: "loading" } | { status: "ready"; value: T } | { status: "failed"; message: string };

export type ShareGate =
  | { kind: "no-repository" }
  | { kind: "signed-out" }
  | { kind: "organizations-failed"; message: string }
  | { kind: "no-provider-link" }
  | { kind: "loading"; blocks: 2 | 3 }
  | { kind: "no-organization" }
  | { kind: "choose-organization"; organizations: ShareOrganizationSummary[] }
  | { kind: "ready"; orgId: string; organizations: ShareOrganizationSummary[] };

// The stored choice when it is still listed, else the only organisation, else none.
export function selectedOrganization(organizations: readonly ShareOrganizationSummary[], stored: string | undefined): string | null {
  if (stored && organizations.some((org) => org.id === stored)) return stored;
  return organizations.length === 1 ? organizations[0].id : null;
}

export function shareGate(input: {
  repositoryOpen: boolean; signedIn: boolean; organizations: Loadable<ShareOrganizationSummary[]>;
  links: readonly ProviderLink[] | undefined; storedOrgId: string | undefined;
}): ShareGate {
  const { organizations, links } = input;
  if (!input.repositoryOpen) return { kind: "no-repository" };
  if (!input.signedIn) return { kind: "signed-out" };
  if (organizations.status === "failed") return { kind: "organizations-failed", message: organizations.message };
  if (links && links.length === 0) return { kind: "no-provider-link" };
  if (!links) return { kind: "loading", blocks: 2 };
  if (organizations.status === "loading") return { kind: "loading", blocks: 3 };
  if (organizations.value.length === 0) return { kind: "no-organization" };
  const orgId = selectedOrganization(organizations.value, input.storedOrgId);
  if (!orgId) return { kind: "choose-organization", organizations: organizations.value };
  return { kind: "ready", orgId, organizations: organizations.value };
}

// Changes exactly when the links or what is known of their connections change.
export function providerLinkFingerprint(links: readonly ProviderLink[], connections: readonly Pick<ProviderConnection, "id" | "kind" | "origin">[]): string {
  return links.map((link) => {
    const connection = connections.find((c) => c.id === link.connectionId);
    return JSON.stringify([link.remoteName, link.connectionId ?? null, link.providerRepositoryId ?? null,
      connection ? connection.kind : null, connection ? connection.origin ?? null : null]);
  }).sort().join("\u001e");
}

// --- The list ---

export const listContextKey = (accountId: string, orgId: string, repositoryId: string) => JSON.stringify([accountId, orgId, repositoryId]);

export interface ShownShares {
  full: Share[];
  opaque: OpaqueShare[];
  // Retired shares hidden on this device, whether or not they are shown now.
  hiddenCount: number;
}

export function shownShares(entries: readonly ShareListEntry[], hiddenIds: readonly string[], showHidden: boolean): ShownShares {
  const hidden = new Set(hiddenIds);
  const full: Share[] = [];
  const opaque: OpaqueShare[] = [];
  let hiddenCount = 0;
  for (const entry of entries) {
    if (entry.kind === "opaque") {
      opaque.push(entry.share);
      continue;
    }
    const isHidden = isRetired(entry.share) && hidden.has(entry.share.id);
    if (isHidden) hiddenCount += 1;
    if (!isHidden || showHidden) full.push(entry.share);
  }
  return { full, opaque, hiddenCount };
}

// The share last chosen while it is shown, else the first full share.
export const selectedShareId = (full: readonly Share[], chosen: string | null) =>
  (chosen && full.some((share) => share.id === chosen) ? chosen : full[0]?.id ?? null);

export type RowAction = "open" | "quickShare" | "copyCloneUrl" | "revoke" | "toggleHidden" | "remove";

// The items of a full share's menu, in order.
export function rowActions(share: Pick<Share, "status" | "statusDetail">): RowAction[] {
  const actions: RowAction[] = ["open"];
  if (!isTerminalShare(share)) actions.push("quickShare");
  if (share.status === "active") actions.push("copyCloneUrl");
  if (!isTerminalShare(share)) actions.push("revoke");
  if (isRetired(share)) actions.push("toggleHidden", "remove");
  return actions;
}

// Rebinding needs the first link and its connection, on GitHub's public origin or GitLab.
export function rebindAvailable(links: readonly ProviderLink[], connections: readonly Pick<ProviderConnection, "id" | "kind" | "origin">[]): boolean {
  const link = links[0];
  const connection = link && connections.find((c) => c.id === link.connectionId);
  return !!connection && (connection.origin === "https://github.com" || connection.kind === "gitlab");
}
