// The provider link panel's decisions: the remotes without a link, the panel's status text,
// the pages of discovered repositories joined without repeats, the one exact match that is
// preselected, a project's description, and the link request. Pure.
import type { ProviderConnection, ProviderLink, ProviderRepository, ProviderRepositoryLinkRequest, RemoteInfo } from "../../bridge/records";
import type { Translate } from "../../text";
import { connectionOption } from "../settings/providers/connectionModel";
import { matchKey } from "./urlMatch";

export const DISCOVERY_PAGE = 100;

export function unlinkedRemotes(remotes: readonly RemoteInfo[], links: readonly ProviderLink[]): RemoteInfo[] {
  const linked = new Set(links.map((link) => link.remoteName));
  return remotes.filter((remote) => !linked.has(remote.name));
}

export function panelStatusKey(links: readonly ProviderLink[], usable: readonly ProviderConnection[]): string {
  if (links.length > 0) return "repoSettings.providerLinkActive";
  if (usable.length === 0) return "repoSettings.noProviderConnections";
  return "repoSettings.providerLinkIdle";
}

// A page appended to those already listed, leaving out repositories listed before.
export function appendPage(listed: readonly ProviderRepository[], page: readonly ProviderRepository[]): ProviderRepository[] {
  const seen = new Set(listed.map((r) => r.providerRepositoryId));
  const out = [...listed];
  for (const repository of page) {
    if (seen.has(repository.providerRepositoryId)) continue;
    seen.add(repository.providerRepositoryId);
    out.push(repository);
  }
  return out;
}

// The clone address a repository prefers: its HTTPS address, else its SSH address.
export const cloneAddress = (repository: Pick<ProviderRepository, "httpsUrl" | "sshUrl">) =>
  repository.httpsUrl?.trim() || repository.sshUrl?.trim() || "";

// "Private · HTTPS transport" and the like.
export function projectDescription(repository: ProviderRepository, t: Translate): string {
  const privacy = t(repository.isPrivate ? "clone.privateRepository" : "clone.publicRepository");
  const transport = t(cloneAddress(repository).startsWith("http") ? "clone.httpsTransport" : "clone.sshTransport");
  return `${privacy} · ${transport}`;
}

export interface Preselection {
  remote: string | null;
  repositoryId: string | null;
  suggested: boolean;
}

// Exactly one (remote, repository) pair whose URLs match is preselected and said; otherwise
// the first unlinked remote and no repository.
export function preselect(remotes: readonly RemoteInfo[], repositories: readonly ProviderRepository[]): Preselection {
  // Each repository's addresses once, by their normal form.
  const byAddress = new Map<string, string[]>();
  for (const repository of repositories) {
    for (const key of new Set([repository.httpsUrl, repository.sshUrl].map(matchKey).filter((k): k is string => k !== null))) {
      byAddress.set(key, [...(byAddress.get(key) ?? []), repository.providerRepositoryId]);
    }
  }
  const matches: { remote: string; repositoryId: string }[] = [];
  for (const remote of remotes) {
    const found = new Set([remote.urlRedacted, remote.pushUrlRedacted].map(matchKey).flatMap((key) => (key ? byAddress.get(key) ?? [] : [])));
    for (const repositoryId of found) matches.push({ remote: remote.name, repositoryId });
  }
  if (matches.length === 1) return { ...matches[0], suggested: true };
  return { remote: remotes[0]?.name ?? null, repositoryId: null, suggested: false };
}

// The link of the chosen remote to the chosen project, or none when either is missing.
export function linkRequest(repositoryId: string, connectionId: string, remote: string | null, remotes: readonly RemoteInfo[],
  chosen: string | null, repositories: readonly ProviderRepository[]): ProviderRepositoryLinkRequest | null {
  const project = repositories.find((r) => r.providerRepositoryId === chosen);
  if (!remote || !remotes.some((r) => r.name === remote) || !project) return null;
  return { repositoryId, remoteName: remote, connectionId, providerRepositoryId: project.providerRepositoryId,
    namespace: project.namespace, name: project.name, webUrl: project.webUrl };
}

// A connection in the menu of "Link provider repository": the provider, the identity, the
// method and the origin.
export function connectionChoiceText(connection: ProviderConnection, t: Translate): string {
  const option = connectionOption(connection, t);
  return `${option.label} · ${option.description}`;
}
