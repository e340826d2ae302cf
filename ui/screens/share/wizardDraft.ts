// What the share wizard keeps of what was typed, per account, organisation and repository, and
// the values it derives: the name, the address and the branch.
import type { Reference, RepositoryStatus, ShareRecipientPushTarget, ShareRule } from "../../bridge/records";
import type { KeyValueStorage } from "../../stores/storage";
import type { Translate } from "../../text";
import { isEmailAddress, type RecipientRole, type WizardRecipient } from "./recipients";
import { ruleDraftFrom } from "./rules";

export const SHARE_DRAFT_PREFIX = "vantorel.share-draft.v1:";
export const DRAFT_MAX_TEXT = 500_000;
export const NAME_MAX = 200;
export const RECIPIENTS_MAX = 1000;

export interface WizardDraft {
  name: string;
  slug: string | null;
  branch: string | null;
  rules: ShareRule[];
  recipients: { email: string; role: RecipientRole; expiresAt: string | null }[];
  pushTarget: ShareRecipientPushTarget;
}

export const draftStorageKey = (accountId: string, orgId: string, repositoryId: string) =>
  `${SHARE_DRAFT_PREFIX}${JSON.stringify([accountId, orgId, repositoryId])}`;

const isRecord = (value: unknown): value is Record<string, unknown> => typeof value === "object" && value !== null && !Array.isArray(value);
const textOrNull = (value: unknown) => value === null || typeof value === "string";

// A stored draft only when every part of it still reads; any fault discards all of it.
export function readShareDraft(text: string | null): WizardDraft | null {
  if (!text || text.length > DRAFT_MAX_TEXT) return null;
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    return null;
  }
  if (!isRecord(value)) return null;
  const { name, slug, branch, rules, recipients, pushTarget } = value;
  if (typeof name !== "string" || name.length > NAME_MAX || !textOrNull(slug) || !textOrNull(branch)) return null;
  if (!Array.isArray(rules) || !rules.every((r) => isRecord(r) && typeof r.path === "string" && (r.kind === "include" || r.kind === "exclude")
    && typeof r.isDir === "boolean")) return null;
  if (!Array.isArray(recipients) || recipients.length > RECIPIENTS_MAX) return null;
  const normal = ruleDraftFrom(rules);
  if (!normal.ok) return null;
  const restored: WizardDraft["recipients"] = [];
  for (const r of recipients) {
    if (!isRecord(r) || typeof r.email !== "string" || !isEmailAddress(r.email) || (r.role !== "read" && r.role !== "write")) return null;
    if (r.expiresAt !== null && (typeof r.expiresAt !== "string" || Number.isNaN(Date.parse(r.expiresAt)))) return null;
    restored.push({ email: r.email, role: r.role, expiresAt: r.expiresAt });
  }
  return { name, slug: slug as string | null, branch: branch as string | null, rules: [...normal.draft.rules], recipients: restored,
    pushTarget: pushTarget === "direct" ? "direct" : "pull-request" };
}

export function loadShareDraft(storage: KeyValueStorage, key: string): WizardDraft | null {
  return readShareDraft(storage.getItem(key));
}

export function saveShareDraft(storage: KeyValueStorage, key: string, draft: WizardDraft): void {
  storage.setItem(key, JSON.stringify(draft));
}

export const restoredRecipients = (draft: WizardDraft | null): WizardRecipient[] =>
  (draft?.recipients ?? []).map((r) => ({ ...r, userId: null, displayName: null }));

// --- Effective values ---

export const ADDRESS_PATTERN = /^[a-z0-9][a-z0-9-]{1,62}$/;

export const slugFor = (name: string) => name.toLowerCase().replace(/[^a-z0-9]+/g, "-").replace(/^-+|-+$/g, "").slice(0, 63);

export function effectiveName(typed: string, rules: readonly ShareRule[], repositoryName: string, t: Translate): string {
  if (typed.trim() !== "") return typed;
  const includes = rules.filter((r) => r.kind === "include");
  if (includes.length === 1 && includes[0].isDir) return includes[0].path.split("/").at(-1) ?? includes[0].path;
  return t("share.wizard.defaultName", { repository: repositoryName });
}

export const effectiveSlug = (typed: string | null, name: string) => (typed !== null && typed !== "" ? typed : slugFor(name.trim()));

// The link's remote's branches, without the remote's prefix, once each, in locale order.
export function branchCandidates(refs: readonly Reference[], remote: string): string[] {
  const prefix = `${remote}/`;
  const names = new Set<string>();
  for (const ref of refs) {
    if (ref.type !== "remote-branch" || !ref.shortName.startsWith(prefix)) continue;
    const name = ref.shortName.slice(prefix.length);
    if (name !== "" && name !== "HEAD") names.add(name);
  }
  return [...names].sort((a, b) => a.localeCompare(b));
}

export function effectiveBranch(chosen: string | null, candidates: readonly string[], remote: string,
  status: Pick<RepositoryStatus, "head" | "upstream"> | null | undefined, defaultBranch: string | null | undefined): string | null {
  if (chosen) return chosen;
  const known = new Set(candidates);
  const upstream = status?.upstream?.ref?.startsWith(`refs/remotes/${remote}/`) ? status.upstream.ref.slice(`refs/remotes/${remote}/`.length) : null;
  const current = status?.head.kind === "branch" && status.head.ref ? status.head.ref.replace(/^refs\/heads\//, "") : null;
  const remoteDefault = defaultBranch ? defaultBranch.replace(new RegExp(`^refs/remotes/${remote.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}/`), "")
    .replace(/^refs\/heads\//, "") : null;
  for (const name of [upstream, current, remoteDefault, "main", "master", ...candidates]) if (name && known.has(name)) return name;
  return null;
}
