// The people a new share is created for: the e-mail rule, adding one with its role and expiry
// (members of the organisation are named by their user id, anyone else is an invitation), and
// the mode their roles ask for.
import type { ShareCreateMode, ShareOrganizationMember } from "../../bridge/records";
import { parseAccessExpiry } from "./accessExpiry";

export type RecipientRole = "read" | "write";

export interface WizardRecipient {
  email: string;
  role: RecipientRole;
  expiresAt: string | null;
  userId: string | null;
  displayName: string | null;
}

// No white space, one at-sign with text before it, and a dot with text on both sides after it.
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;
export const isEmailAddress = (text: string) => EMAIL.test(text) && !/\s/.test(text);

export const shareModeOf = (recipients: readonly Pick<WizardRecipient, "role">[]): ShareCreateMode =>
  (recipients.some((r) => r.role === "write") ? "pr-bridge" : "read-only");

export type RecipientRefusal = "share.wizard.recipientInvalid" | "share.wizard.recipientDuplicate" | "share.wizard.recipientExpiryInvalid"
  | "accessExpiry.invalid";

export type AddedRecipient = { ok: true; recipient: WizardRecipient } | { ok: false; refusal: RecipientRefusal };

// An expiry text: none, a future end of day, or a refusal.
export function recipientExpiry(text: string, now: number): { ok: true; expiresAt: string | null } | { ok: false; refusal: RecipientRefusal } {
  if (text.trim() === "") return { ok: true, expiresAt: null };
  const expiresAt = parseAccessExpiry(text);
  if (!expiresAt) return { ok: false, refusal: "share.wizard.recipientExpiryInvalid" };
  if (Date.parse(expiresAt) <= now) return { ok: false, refusal: "accessExpiry.invalid" };
  return { ok: true, expiresAt };
}

export function addRecipient(listed: readonly WizardRecipient[], typed: string, role: RecipientRole, expiryText: string,
  members: readonly ShareOrganizationMember[], now: number): AddedRecipient {
  const email = typed.trim().toLowerCase();
  if (!isEmailAddress(email)) return { ok: false, refusal: "share.wizard.recipientInvalid" };
  if (listed.some((r) => r.email === email)) return { ok: false, refusal: "share.wizard.recipientDuplicate" };
  const expiry = recipientExpiry(expiryText, now);
  if (!expiry.ok) return expiry;
  const member = members.find((m) => m.email.toLowerCase() === email);
  return { ok: true, recipient: { email, role, expiresAt: expiry.expiresAt, userId: member?.userId ?? null, displayName: member?.displayName ?? null } };
}

// Members not listed yet whose address or name holds what was typed.
export function memberSuggestions(members: readonly ShareOrganizationMember[], listed: readonly WizardRecipient[], typed: string, limit = 8) {
  const query = typed.trim().toLowerCase();
  const taken = new Set(listed.map((r) => r.email));
  return members.filter((m) => !taken.has(m.email.toLowerCase()) && (query === "" || m.email.toLowerCase().includes(query)
    || (m.displayName ?? "").toLowerCase().includes(query))).slice(0, limit);
}
