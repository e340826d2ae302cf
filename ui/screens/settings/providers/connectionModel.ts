// What the provider connections group decides about one connection, apart from the page: where
// it is hosted, how it was authorised, its status line and severity at a given time, whether
// re-authorising is offered, its initials and host, and the catalogue of providers with its
// filter. Pure; the clock is always passed in.
import type { ProviderConnection } from "../../../bridge/records";
import type { Translate, Values } from "../../../text";

const PUBLIC_ORIGINS = new Set(["https://github.com", "https://gitlab.com"]);
const DAY_MS = 86_400_000;
// Days left at or below this show the expiry warning.
const EXPIRY_WARNING_DAYS = 14;

const normalOrigin = (origin: string | undefined) => (origin ?? "").trim().replace(/\/+$/, "").toLowerCase();

// On the public GitHub or GitLab service; any other origin is self-hosted.
export const isPublicOrigin = (origin: string | undefined) => PUBLIC_ORIGINS.has(normalOrigin(origin));

// The origin without its scheme, as the card shows it.
export const hostOf = (origin: string | undefined) => (origin ?? "").replace(/^[A-Za-z][A-Za-z0-9+.-]*:\/\//, "").replace(/\/+$/, "");

export type ConnectionMethod = "github-app" | "token-form" | "browser-oauth";

export function connectionMethod(connection: Pick<ProviderConnection, "appInstallation" | "authMethod">): ConnectionMethod {
  if (connection.appInstallation) return "github-app";
  return connection.authMethod === "personal-access-token" ? "token-form" : "browser-oauth";
}

export function methodLabelKey(connection: Pick<ProviderConnection, "appInstallation" | "authMethod">): string {
  switch (connectionMethod(connection)) {
    case "github-app":
      return connection.appInstallation?.repositorySelection === "selected"
        ? "providers.githubAppSelectedRepositories" : "providers.githubAppAllRepositories";
    case "browser-oauth": return "providers.browserAuthorization";
    default: return "providers.personalAccessToken";
  }
}

export type Severity = "ok" | "warn" | "bad";

export interface StatusLine {
  severity: Severity;
  key: string;
  values?: Values;
  // The verified line's "{when}", itself a text of the catalogue.
  when?: { key: string; values?: Values };
}

const STATE_LINES: Readonly<Record<string, Omit<StatusLine, "values">>> = {
  pending: { severity: "warn", key: "providers.statusPending" },
  unreachable: { severity: "warn", key: "providers.statusUnreachable" },
  expired: { severity: "bad", key: "providers.statusExpired" },
  revoked: { severity: "bad", key: "providers.statusRevoked" },
  "insufficient-scope": { severity: "bad", key: "providers.statusInsufficientScope" },
  "sso-required": { severity: "bad", key: "providers.statusSsoRequired" },
};

// How long ago a test ran, as the verified line says it: a time in the future or one that
// cannot be read counts as just now.
export function verifiedWhen(testedAt: string, now: number): { key: string; values?: Values } {
  const at = Date.parse(testedAt);
  const age = now - at;
  if (Number.isNaN(at) || age < 60_000) return { key: "providers.statusJustNow" };
  if (age < 3_600_000) return { key: "providers.statusMinutesAgo", values: { count: Math.floor(age / 60_000) } };
  if (age < 48 * 3_600_000) return { key: "providers.statusHoursAgo", values: { count: Math.floor(age / 3_600_000) } };
  return { key: "providers.statusDaysAgo", values: { count: Math.floor(age / DAY_MS) } };
}

// Whole days left before the expiry that matters for the method; none without a readable one.
export function daysLeft(connection: ProviderConnection, now: number): number | null {
  const expiry = connectionMethod(connection) === "token-form" ? connection.expiresAt : connection.refreshExpiresAt;
  const at = expiry ? Date.parse(expiry) : NaN;
  return Number.isNaN(at) ? null : Math.floor((at - now) / DAY_MS);
}

export function statusLine(connection: ProviderConnection, now: number): StatusLine {
  if (connection.state !== "connected") return STATE_LINES[connection.state] ?? { severity: "bad", key: "providers.statusReconnectRequired" };
  const days = daysLeft(connection, now);
  // An expiry already passed is no longer "connected", whatever the stored state says.
  if (days !== null && days < 0) return STATE_LINES.expired;
  if (days !== null && days <= EXPIRY_WARNING_DAYS) {
    if (connectionMethod(connection) !== "token-form") return { severity: "warn", key: "providers.statusReauthorizeSoon", values: { count: days } };
    return days === 0 ? { severity: "warn", key: "providers.statusExpiringToday" }
      : { severity: "warn", key: "providers.statusExpiring", values: { count: days } };
  }
  if (!connection.lastTestedAt) return { severity: "ok", key: "providers.statusConnected" };
  return { severity: "ok", key: "providers.statusVerified", when: verifiedWhen(connection.lastTestedAt, now) };
}

export function lineText(line: StatusLine, t: Translate): string {
  return line.when ? t(line.key, { when: t(line.when.key, line.when.values) }) : t(line.key, line.values);
}

export const statusText = (connection: ProviderConnection, now: number, t: Translate) => lineText(statusLine(connection, now), t);

// Token connections may always replace their token; others are offered re-authorisation only
// when their status is not ok.
export function reauthorizeOffered(connection: ProviderConnection, now: number): boolean {
  return connectionMethod(connection) === "token-form" || statusLine(connection, now).severity !== "ok";
}

export const reauthorizeLabelKey = (connection: ProviderConnection) =>
  (connectionMethod(connection) === "token-form" ? "providers.replaceToken" : "providers.reauthorize");

// The first letters of the first two words of the display name, else of the login, in capitals.
export function initials(displayName: string | undefined, login: string | undefined): string {
  for (const text of [displayName, login]) {
    const words = (text ?? "").trim().split(/\s+/).filter((word) => word !== "");
    if (words.length > 0) return words.slice(0, 2).map((word) => [...word][0]).join("").toUpperCase();
  }
  return "";
}

export const displayNameOf = (connection: ProviderConnection) => connection.displayName?.trim() || connection.login || connection.id;

export const organisationsLabelKey = (kind: string) => (kind === "gitlab" ? "providers.groupsPrefix" : "providers.organizationsPrefix");

// "{count} account(s) across {providers} provider(s)": the providers are the distinct kinds.
export function accountSummary(connections: readonly ProviderConnection[]): { count: number; providers: number } {
  return { count: connections.length, providers: new Set(connections.map((c) => c.kind)).size };
}

// Connections in state "connected" that may list repositories: the ones a repository can be
// linked through or cloned from.
export const usableConnections = (connections: readonly ProviderConnection[]) =>
  connections.filter((c) => c.state === "connected" && c.capabilities?.repositoryDiscovery === true);

export const providerNameKey = (kind: string) => (kind === "gitlab" ? "providers.gitlab" : "providers.github");

// "Octo · octo" when the display name differs from the login, else the login.
export function connectionIdentity(connection: ProviderConnection): string {
  const login = connection.login ?? "";
  const name = connection.displayName?.trim() ?? "";
  return name !== "" && name !== login ? `${name} · ${login}` : login || name;
}

// A connection as a choice names it: "GitHub · Octo · octo", described by its method and origin.
export function connectionOption(connection: ProviderConnection, t: Translate) {
  return {
    value: connection.id,
    label: t("clone.providerOption", { provider: t(providerNameKey(connection.kind)), identity: connectionIdentity(connection) }),
    description: t("clone.providerOptionDescription", { method: t(methodLabelKey(connection)), origin: connection.origin ?? "" }),
  };
}

// --- The catalogue of providers ---

export type CatalogueId = "github" | "gitlab" | "bitbucket" | "gitea" | "azure";

export interface CatalogueEntry {
  id: CatalogueId;
  offered: boolean;
  browser: boolean;
  app: boolean;
  permissionsKey?: string;
}

export const PROVIDER_CATALOGUE: readonly CatalogueEntry[] = [
  { id: "github", offered: true, browser: true, app: true, permissionsKey: "providers.githubOAuthPermissions" },
  { id: "gitlab", offered: true, browser: true, app: false, permissionsKey: "providers.gitlabOAuthPermissions" },
  { id: "bitbucket", offered: false, browser: false, app: false },
  { id: "gitea", offered: false, browser: false, app: false },
  { id: "azure", offered: false, browser: false, app: false },
];

// Entries whose lower-cased name, hint or id holds the typed text.
export function filterCatalogue(entries: readonly CatalogueEntry[], query: string, t: Translate): CatalogueEntry[] {
  const q = query.trim().toLowerCase();
  if (q === "") return [...entries];
  return entries.filter((entry) => [t(`providers.catalog.${entry.id}.name`), t(`providers.catalog.${entry.id}.hint`), entry.id]
    .some((text) => text.toLowerCase().includes(q)));
}

// --- The token form ---

export type TokenKind = "github" | "gitlab";

export interface TokenForm {
  kind: TokenKind;
  baseUrl: string;
  token: string;
  replacingConnectionId?: string;
  custom: boolean;
}

export const emptyTokenForm = (kind: TokenKind, custom = false): TokenForm => ({ kind, baseUrl: "", token: "", custom });

// The form of a re-authorisation: the public service keeps an empty address.
export function replacementForm(connection: ProviderConnection): TokenForm {
  return {
    kind: connection.kind === "gitlab" ? "gitlab" : "github",
    baseUrl: isPublicOrigin(connection.origin) ? "" : connection.origin ?? "",
    token: "", replacingConnectionId: connection.id, custom: false,
  };
}

export const tokenFormReady = (form: TokenForm) => form.token.trim() !== "";

// A token goes only to the public service (no address) or to an HTTPS address with a host.
export function tokenRequest(form: TokenForm): { refused: string } | { request: { kind: TokenKind; token: string; baseUrl?: string; replacingConnectionId?: string } } {
  const baseUrl = form.baseUrl.trim();
  if (baseUrl !== "" && !/^https:\/\/[^/?#\s]+/i.test(baseUrl)) return { refused: "providers.httpsAddressRequired" };
  return {
    request: {
      kind: form.kind, token: form.token.trim(),
      ...(baseUrl !== "" ? { baseUrl } : {}),
      ...(form.replacingConnectionId ? { replacingConnectionId: form.replacingConnectionId } : {}),
    },
  };
}
