// What the SSH & credentials and Signing groups say about the machine's Git configuration:
// each value the diagnostics and the identity snapshot answer, put in words.
import type { GitAuthenticationDiagnostics, IdentitySnapshot } from "../../bridge/records";
import type { BadgeTone } from "../../kit/elements/Badge";
import type { Translate } from "../../text";

const wordOf = (table: Readonly<Record<string, string>>, value: string, otherwise: string) =>
  Object.prototype.hasOwnProperty.call(table, value) ? table[value] : otherwise;

export function agentBadge(availability: string): { tone: BadgeTone; key: string } {
  if (availability === "available") return { tone: "success", key: "identity.sshAgentAvailable" };
  if (availability === "unavailable") return { tone: "danger", key: "identity.sshAgentUnavailable" };
  return { tone: "neutral", key: "identity.unknown" };
}

export const identitiesText = (identities: GitAuthenticationDiagnostics["ssh"]["identities"], t: Translate) =>
  identities === "unknown" ? t("identity.identitiesUnknown") : String(identities);

const SSH_COMMAND: Readonly<Record<string, string>> = {
  "git-default": "identity.gitDefault", "configured-global": "identity.configuredGlobal",
  "configured-system": "identity.configuredSystem", "configured-repository-blocked": "identity.repositoryCommandBlocked",
};
const SSH_VARIANT: Readonly<Record<string, string>> = {
  ssh: "identity.sshVariantOpenSsh", plink: "identity.sshVariantPlink", tortoiseplink: "identity.sshVariantTortoisePlink",
  simple: "identity.sshVariantSimple", custom: "identity.sshVariantCustom",
};
const USE_HTTP_PATH: Readonly<Record<string, string>> = {
  enabled: "identity.useHttpPathEnabled", disabled: "identity.useHttpPathDisabled",
};
const SCOPE: Readonly<Record<string, string>> = {
  system: "identity.configScope.system", global: "identity.configScope.global", local: "identity.configScope.local",
  worktree: "identity.configScope.worktree", command: "identity.configScope.command",
};

export function sshRows(ssh: GitAuthenticationDiagnostics["ssh"], t: Translate): [string, string][] {
  return [
    [t("identity.identities"), identitiesText(ssh.identities, t)],
    [t("identity.sshCommand"), t(wordOf(SSH_COMMAND, ssh.sshCommand, "identity.unknown"))],
    [t("identity.sshVariant"), t(wordOf(SSH_VARIANT, ssh.sshVariant, "identity.unknown"))],
    [t("identity.sshConfig"), t(ssh.sshConfig === "custom-config-present" ? "identity.customSshConfig" : "identity.defaultSshConfig")],
    [t("identity.sshEnvironment"), t(ssh.gitSshEnvironment === "filtered" ? "identity.filteredSshEnvironment" : "identity.noSshEnvironment")],
  ];
}

export const useHttpPathText = (value: string, t: Translate) => t(wordOf(USE_HTTP_PATH, value, "identity.useHttpPathUnknown"));

// "Configured at global, global · Configured 2 times": every scope as sent, the repeat only when
// the helper occurs more than once.
export function helperLine(helper: GitAuthenticationDiagnostics["https"]["helpers"][number], t: Translate): string {
  const scopes = helper.scopes.map((scope) => t(wordOf(SCOPE, scope, "identity.configScope.unknown"))).join(", ");
  const line = t("identity.helperSource", { scopes });
  return helper.occurrences > 1 ? `${line} · ${t("identity.helperRepeated", { count: helper.occurrences })}` : line;
}

const SIGNING_TONES: Readonly<Record<string, BadgeTone>> = {
  connected: "success", available: "success", usable: "success", "signed-in": "success", ok: "success",
  expired: "warning", pending: "warning", unverified: "warning", "grace-period": "warning",
  revoked: "danger", missing: "danger", "missing-key": "danger", locked: "danger",
};
export const signingTone = (state: string): BadgeTone => SIGNING_TONES[state] ?? "neutral";

export type SigningIdentity = IdentitySnapshot["signing"][number];

// The warning card shows once the list is read and none of it can sign.
export const noUsableSigningKey = (signing: readonly SigningIdentity[]) => !signing.some((identity) => identity.state === "usable");
