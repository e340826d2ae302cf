// What the repository settings dialog decides: its sections, the host of a remote's URL and its
// icon, the primary remote, the navigation's warning dots, the identity form's rules, the
// preview requests of the remote manager and the authentication cards. Pure; the sections only
// draw the answers.
import type {
  GitAuthorIdentities, GitAuthorIdentity, GitAuthorScope, RemoteAccessCheck, RemoteAuthDiagnostics, RemoteInfo,
} from "../../bridge/records";
import type { SafeModeState } from "../../stores/appData";
import type { OperationRequest } from "../../stores/navigation";
import type { Translate } from "../../text";

export const SECTIONS = ["overview", "identity", "remotes", "authentication", "state"] as const;
export type Section = (typeof SECTIONS)[number];

export const shownSection = (section: string | undefined): Section =>
  (SECTIONS as readonly string[]).includes(section ?? "") ? (section as Section) : "overview";

// The host a URL names, as the header chip and the authentication rows show it: the text
// without a leading scheme and a leading "git@", up to the first "/" or ":" (a bracketed IPv6
// address is kept whole). A local path (absolute, relative, "~", a drive, file://) names no
// host: "" (never ".." for "../origin.git").
export function urlHost(url: string | undefined | null): string {
  const text = url ?? "";
  if (/^(\/|\.{1,2}(\/|$)|~|file:\/\/|[A-Za-z]:[\\/])/.test(text)) return "";
  const rest = text.replace(/^[A-Za-z+]+:\/\//, "").replace(/^git@/, "");
  if (rest.startsWith("[")) {
    const end = rest.indexOf("]");
    if (end > 0) return rest.slice(0, end + 1);
  }
  const cut = rest.search(/[/:]/);
  return cut < 0 ? rest : rest.slice(0, cut);
}

export type HostIcon = "gitlab" | "github" | "remote";

// GitLab wins over GitHub when a host names both.
export function hostIcon(host: string): HostIcon {
  const lower = host.toLowerCase();
  if (lower.includes("gitlab")) return "gitlab";
  if (lower.includes("github")) return "github";
  return "remote";
}

export const primaryRemote = (remotes: readonly RemoteInfo[]): RemoteInfo | undefined =>
  remotes.find((r) => r.name === "origin") ?? remotes[0];

// The author identity as the dialog holds it: a failed read is unknown, never "not set".
export type IdentityRead = { state: "reading" } | { state: "read"; value: GitAuthorIdentities } | { state: "failed"; error: unknown };

export const identityKnown = (read: IdentityRead): GitAuthorIdentities | undefined => (read.state === "read" ? read.value : undefined);

const present = (text: string | null | undefined) => !!text && text.trim() !== "";

export interface WarningDots { identity: boolean; authentication: boolean }

// The effective author lacks a name or an e-mail (commits would be refused).
export const incompleteAuthor = (identities: GitAuthorIdentities) =>
  !(present(identities.effective.name) && present(identities.effective.email));

export function warningDots(remotes: readonly RemoteInfo[], read: IdentityRead): WarningDots {
  const known = identityKnown(read);
  return { authentication: remotes.some((r) => r.authState !== "ok"), identity: !!known && incompleteAuthor(known) };
}

// A name and an e-mail joined by " · ", or the part that exists; null when neither does.
export function authorText(who: GitAuthorIdentity | null | undefined): string | null {
  const parts = [who?.name, who?.email].filter(present) as string[];
  return parts.length > 0 ? parts.join(" · ") : null;
}

export const hasOverride = (identities: GitAuthorIdentities) =>
  present(identities.repository.name) || present(identities.repository.email);

// The overview's authentication row: remotes whose last real Git contact succeeded.
export function verifiedRemotes(remotes: readonly RemoteInfo[]): { verified: number; total: number } {
  return { verified: remotes.filter((r) => r.authState === "ok").length, total: remotes.length };
}

export const withoutPrefix = (ref: string | null | undefined, prefix: string) =>
  ref && ref.startsWith(prefix) ? ref.slice(prefix.length) : ref ?? "";

// The identity form: its fields are filled from the chosen scope.
export interface IdentityForm { scope: GitAuthorScope; name: string; email: string }

export function formFrom(identities: GitAuthorIdentities | undefined, scope: GitAuthorScope): IdentityForm {
  const who = identities?.[scope];
  return { scope, name: who?.name ?? "", email: who?.email ?? "" };
}

// Why a change to the repository is not offered, as a text key: Safe Mode, or a health report
// not read yet (a write waits until Safe Mode is known to be off); null when it is offered.
export function repositoryWriteLockKey(safety: SafeModeState): string | null {
  if (safety === "on") return "work.surface.safeMode.disabled";
  if (safety === "unknown") return "work.surface.safeMode.unknown";
  return null;
}

// Why saving is not offered now, as a text key; null when it is. The global default is no
// write to the repository, so Safe Mode leaves it.
export function saveBlockedKey(form: IdentityForm, safety: SafeModeState): string | null {
  if (form.scope === "repository") {
    if (safety === "on") return "repoSettings.safeModeBlocksRepositoryWrite";
    if (safety === "unknown") return "work.surface.safeMode.unknown";
  }
  if (form.name === "" || form.email === "") return "repoSettings.identityFieldsHint";
  return null;
}

// What a press of "Save" does: refuse with a text key, or send the fields as typed.
export function saveCheck(form: IdentityForm): { refused: string } | { update: { scope: GitAuthorScope; name: string; email: string } } {
  if (form.name.trim() === "" || form.email.trim() === "") return { refused: "repoSettings.identityFieldsRequired" };
  return { update: { scope: form.scope, name: form.name, email: form.email } };
}

// The remote manager's changes, each a request for the operation preview.
export type RemoteRequest = Omit<OperationRequest, "repositoryId" | "planRequestId">;

export function addRemoteRequest(name: string, url: string, t: Translate): RemoteRequest | null {
  const n = name.trim();
  const u = url.trim();
  if (!n || !u) return null;
  return { type: "remote-add", intent: t("remoteManager.addIntent", { name: n }), parameters: { name: n, url: u } };
}

export function renameRemoteRequest(oldName: string, typed: string, t: Translate): RemoteRequest | null {
  const newName = typed.trim();
  if (!newName || newName === oldName) return null;
  return { type: "remote-rename", intent: t("remoteManager.renameIntent", { oldName, newName }), parameters: { oldName, newName } };
}

export function setUrlRequest(name: string, typed: string, push: boolean, t: Translate): RemoteRequest | null {
  const url = typed.trim();
  if (!url) return null;
  if (push) return { type: "remote-set-url", intent: t("remoteManager.setPushUrlIntent", { name }), parameters: { name, url, push: "true" } };
  return { type: "remote-set-url", intent: t("remoteManager.setFetchUrlIntent", { name }), parameters: { name, url } };
}

export const pruneRequest = (name: string, t: Translate): RemoteRequest =>
  ({ type: "remote-prune", intent: t("remoteManager.pruneIntent", { name }), parameters: { name } });

export const pushTagsRequest = (name: string, t: Translate): RemoteRequest =>
  ({ type: "push", intent: t("remoteManager.pushTagsIntent", { name }), parameters: { remote: name, pushTags: "true" } });

export const removeRemoteRequest = (name: string, t: Translate): RemoteRequest =>
  ({ type: "remote-remove", intent: t("remoteManager.removeIntent", { name }), parameters: { name } });

// An authentication card: the section's own test answer, else the catalogue's last check.
export type AuthCardStatus = "ready" | "unavailable" | "untested";

export function lastCheck(own: RemoteAccessCheck | undefined, remote: RemoteInfo | undefined) {
  return own ?? remote?.lastAccess ?? undefined;
}

export function authCardStatus(check: { status: string } | null | undefined): AuthCardStatus {
  if (!check) return "untested";
  return check.status === "ok" ? "ready" : "unavailable";
}

// What Git uses to authenticate to a remote, as a text: a helper Git could not be asked about
// is not known, never "none".
export function gitWillUse(remote: RemoteAuthDiagnostics, t: Translate): string {
  if (remote.protocol === "ssh") return t("repoSettings.mechanismSsh");
  // The repository names a helper of its own, which is never run.
  if (remote.helperStatus === "blocked") return t("repoSettings.mechanismBlocked");
  if (remote.effectiveHelper) return t("repoSettings.mechanismHelper", { helper: remote.effectiveHelper });
  if (remote.helperStatus === "unknown") return t("repoSettings.mechanismUnknown");
  return t("repoSettings.mechanismNoHelper");
}
