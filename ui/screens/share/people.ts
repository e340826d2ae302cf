// The people of a share as the People tab and quick share read them: what each grant's role
// select, expiry field and actions allow, which kind of expiry change an edit is, the token
// count, the checks of quick share, and the texts and request of every change they confirm.
import type { Share, ShareGrant, ShareGrantToken } from "../../bridge/records";
import type { Translate } from "../../text";
import { accessExpiryText, parseAccessExpiry } from "./accessExpiry";
import { isEmailAddress } from "./recipients";

export type GrantRole = "read" | "write";

const CHANGEABLE: ReadonlySet<string> = new Set(["invited", "active", "paused"]);
export const grantCanChange = (grant: Pick<ShareGrant, "status">) => CHANGEABLE.has(grant.status);

// Badges; any status the service may add later reads as an invitation.
const STATUS_BADGES: Readonly<Record<string, { key: string; tone: "neutral" | "success" | "warning" | "danger" }>> = {
  invited: { key: "share.recipients.statusInvited", tone: "neutral" },
  active: { key: "share.recipients.statusActive", tone: "success" },
  paused: { key: "share.recipients.statusPaused", tone: "warning" },
  revoked: { key: "share.recipients.statusRevoked", tone: "danger" },
  expired: { key: "share.recipients.statusExpired", tone: "neutral" },
};
export const grantStatusBadge = (status: string) =>
  (Object.prototype.hasOwnProperty.call(STATUS_BADGES, status) ? STATUS_BADGES[status] : STATUS_BADGES.invited);

export const recipientName = (grant: Pick<ShareGrant, "recipient">) => grant.recipient.displayName || grant.recipient.email;

// Only a share that accepts pushes has roles to choose from; elsewhere everyone reads.
export function roleSelect(mode: string, grant: Pick<ShareGrant, "role" | "status">, terminal: boolean) {
  const bridge = mode === "pr-bridge";
  return {
    value: (bridge ? grant.role : "read") as GrantRole,
    writeSelectable: bridge,
    disabled: terminal || !bridge || !grantCanChange(grant),
  };
}

export type ExpiryEdit =
  | { kind: "unchanged" }
  | { kind: "unreadable" }
  | { kind: "removed"; expiresAt: null }
  | { kind: "earlier" | "later"; expiresAt: string };

// What an edited expiry would change. Setting one where there was none shortens access.
export function expiryEdit(current: string | null, text: string): ExpiryEdit {
  if (text.trim() === accessExpiryText(current)) return { kind: "unchanged" };
  if (text.trim() === "") return current ? { kind: "removed", expiresAt: null } : { kind: "unchanged" };
  const expiresAt = parseAccessExpiry(text);
  if (!expiresAt) return { kind: "unreadable" };
  const before = current ? Date.parse(current) : Number.NaN;
  return { kind: Number.isNaN(before) || Date.parse(expiresAt) < before ? "earlier" : "later", expiresAt };
}

export interface GrantActions {
  resend: { disabled: boolean } | null;
  pauseOrResume: { action: "pause" | "resume"; disabled: boolean } | null;
  revoke: boolean;
}

// Revoking stays possible on a terminal share, for anyone not revoked yet.
export function grantActions(grant: Pick<ShareGrant, "status">, terminal: boolean): GrantActions {
  return {
    resend: grant.status === "invited" ? { disabled: terminal } : null,
    pauseOrResume: grantCanChange(grant) ? { action: grant.status === "paused" ? "resume" : "pause", disabled: terminal } : null,
    revoke: grant.status !== "revoked",
  };
}

export function tokenCount(tokens: readonly Pick<ShareGrantToken, "revokedAt">[]) {
  return { live: tokens.filter((token) => !token.revokedAt).length, total: tokens.length };
}

// The rows of the grants table: each grant, and under a grant whose tokens are open its token
// heading, one row per token and the revocation note.
export type GrantLine =
  | { kind: "grant"; grant: ShareGrant }
  | { kind: "tokens-head" | "tokens-note"; grant: ShareGrant }
  | { kind: "token"; grant: ShareGrant; token: ShareGrantToken };

export function grantLines(grants: readonly ShareGrant[], openTokens: ReadonlySet<string>): GrantLine[] {
  const lines: GrantLine[] = [];
  for (const grant of grants) {
    lines.push({ kind: "grant", grant });
    const tokens = grant.tokens ?? [];
    if (!openTokens.has(grant.id) || tokens.length === 0) continue;
    lines.push({ kind: "tokens-head", grant });
    for (const token of tokens) lines.push({ kind: "token", grant, token });
    lines.push({ kind: "tokens-note", grant });
  }
  return lines;
}

export const grantLineKey = (line: GrantLine) => (line.kind === "token" ? `${line.grant.id} token ${line.token.id}` : `${line.grant.id} ${line.kind}`);

// --- Quick share ---

export type QuickShareCheck =
  | { ok: true; email: string; expiresAt: string | null }
  | { ok: false; refusal: "share.recipients.addMissing" | "share.recipients.addDuplicate" | "share.wizard.recipientExpiryInvalid" };

// The address is sent in lower case, as the wizard sends it, so that one person cannot hold two
// grants that differ only in letter case. A grant that has ended does not stand in the way.
export function checkQuickShare(grants: readonly Pick<ShareGrant, "status" | "recipient">[], typed: string, expiryText: string,
  now: number): QuickShareCheck {
  const email = typed.trim().toLowerCase();
  if (!isEmailAddress(email)) return { ok: false, refusal: "share.recipients.addMissing" };
  if (grants.some((grant) => grantCanChange(grant) && grant.recipient.email.trim().toLowerCase() === email)) {
    return { ok: false, refusal: "share.recipients.addDuplicate" };
  }
  if (expiryText.trim() === "") return { ok: true, email, expiresAt: null };
  const expiresAt = parseAccessExpiry(expiryText);
  if (!expiresAt || Date.parse(expiresAt) <= now) return { ok: false, refusal: "share.wizard.recipientExpiryInvalid" };
  return { ok: true, email, expiresAt };
}

// --- The changes the tab and quick share confirm ---

export interface GrantChangeTexts {
  title: string;
  summary: string;
  consequences: string[];
  acknowledgement?: string;
  confirmLabel: string;
}

export type GrantUpdate =
  | { kind: "role"; role: GrantRole }
  | { kind: "expiry"; edit: Extract<ExpiryEdit, { expiresAt: string | null }> }
  | { kind: "pause" | "resume" | "revoke" };

const WRITE_EFFECTS = ["share.recipients.addWriteBranches", "share.recipients.addWriteCi", "share.recipients.addWriteNoRollback"];
const BOUND = (name: string) => `share.recipients.bound${name}`;


// The request body of a grant update, without its request id.
export function grantUpdateBody(grantId: string, update: GrantUpdate): Record<string, unknown> {
  switch (update.kind) {
    case "role": return { grantId, role: update.role };
    case "expiry": return { grantId, expiresAt: update.edit.expiresAt };
    default: return { grantId, action: update.kind };
  }
}

export function grantUpdateTexts(update: GrantUpdate, email: string, t: Translate, formatDate: (time: string) => string): GrantChangeTexts {
  const keys = (list: string[]) => list.map((key) => t(key));
  const recipient = email;
  switch (update.kind) {
    case "role":
      return update.role === "write" ? {
        title: t("share.recipients.roleUpTitle"), summary: t("share.recipients.roleSummary", { recipient }),
        consequences: keys([...WRITE_EFFECTS, "share.recipients.addNoRecall"]), acknowledgement: t("share.recipients.addWriteAcknowledge"),
        confirmLabel: t("share.recipients.applyRole"),
      } : {
        title: t("share.recipients.roleDownTitle"), summary: t("share.recipients.roleSummary", { recipient }),
        consequences: keys(["share.recipients.roleDownEffect", "share.detail.boundNewPushes", BOUND("InFlightPush"), "share.recipients.addNoRecall"]),
        confirmLabel: t("share.recipients.applyRole"),
      };
    case "expiry": {
      const { edit } = update;
      if (edit.kind === "removed") return {
        title: t("share.recipients.expiryClearTitle"), summary: t("share.recipients.expiryClearSummary", { recipient }),
        consequences: keys(["share.recipients.expiryClearEffect", "share.recipients.addNoRecall"]), confirmLabel: t("share.recipients.applyExpiry"),
      };
      const summary = t("share.recipients.expirySummary", { recipient, expiry: formatDate(edit.expiresAt) });
      return edit.kind === "earlier" ? {
        title: t("share.recipients.expiryShortenTitle"), summary,
        consequences: keys(["share.recipients.expiryShortenEffect", BOUND("StartWindow"), BOUND("InFlightRead"), "share.recipients.addNoRecall"]),
        confirmLabel: t("share.recipients.applyExpiry"),
      } : {
        title: t("share.recipients.expiryExtendTitle"), summary,
        consequences: keys(["share.recipients.expiryExtendEffect", "share.recipients.addNoRecall"]), confirmLabel: t("share.recipients.applyExpiry"),
      };
    }
    case "pause":
      return {
        title: t("share.recipients.pauseTitle"), summary: t("share.recipients.pauseSummary", { recipient }),
        consequences: keys([BOUND("NewOperations"), BOUND("StartWindow"), BOUND("InFlightRead"), "share.recipients.pauseReversible"]),
        confirmLabel: t("share.recipients.pause"),
      };
    case "resume":
      return {
        title: t("share.recipients.resumeTitle"), summary: t("share.recipients.pauseSummary", { recipient }),
        consequences: keys(["share.recipients.resumeEffect", "share.recipients.resumePropagation"]), confirmLabel: t("share.recipients.resume"),
      };
    case "revoke":
      return {
        title: t("share.recipients.revokeTitle"), summary: t("share.recipients.revokeSummary", { recipient }),
        consequences: keys([BOUND("NewOperations"), BOUND("StartWindow"), BOUND("InFlightRead"), BOUND("InFlightPush"), BOUND("Tokens"),
          BOUND("Branches"), "share.recipients.addNoRecall"]),
        confirmLabel: t("share.recipients.revoke"),
      };
  }
}

export function resendTexts(email: string, t: Translate): GrantChangeTexts {
  return {
    title: t("share.recipients.resendInviteTitle"), summary: t("share.recipients.resendInviteSummary", { recipient: email }),
    consequences: [t("share.recipients.resendInviteInvalidates"), t("share.recipients.resendInviteAccount")],
    confirmLabel: t("share.recipients.resendInvite"),
  };
}

export function addGrantTexts(share: Pick<Share, "name" | "counts">, email: string, role: GrantRole, expiresAt: string | null, t: Translate,
  formatDate: (time: string) => string): GrantChangeTexts {
  const write = role === "write";
  return {
    title: t(write ? "share.recipients.addWriteTitle" : "share.recipients.addReadTitle"),
    summary: t("share.recipients.addSummary", { recipient: email, share: share.name }),
    consequences: [
      t("share.recipients.addScope", { count: share.counts.rules }),
      t("share.recipients.addExpiry", { expiry: expiresAt ? formatDate(expiresAt) : t("share.recipients.noExpiry") }),
      ...["addExternal", "addServerSide", "addScanLimits", "addRevocationTiming", "addNoRecall"].map((key) => t(`share.recipients.${key}`)),
      ...(write ? WRITE_EFFECTS.map((key) => t(key)) : []),
    ],
    ...(write ? { acknowledgement: t("share.recipients.addWriteAcknowledge") } : {}),
    confirmLabel: t("share.recipients.add"),
  };
}
