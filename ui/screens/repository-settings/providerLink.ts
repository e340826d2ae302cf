// The provider link panel's decisions: the remotes without a link, the panel's status text,
// the pages of discovered repositories joined without repeats, the one exact match that is
// preselected, a project's description, and the link request. Pure.
import type { ProviderConnection, ProviderLink, ProviderRepository, ProviderRepositoryLinkRequest, RemoteInfo } from "../../bridge/records";
import type { Translate } from "../../text";
import { connectionOption } from "../settings/providers/connectionModel";
import { urlsMatch } from "./urlMatch";

export const DISCOVERY_PAGE = 100;

export const unlinkedRemotes = (remotes: readonly RemoteInfo[], links: readonly ProviderLink[]) =>
  remotes.filter((remote) => !links.some((link) => link.remoteName === remote.name));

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
  const matches: { remote: string; repositoryId: string }[] = [];
  for (const remote of remotes) {
    for (const repository of repositories) {
      if (urlsMatch([remote.urlRedacted, remote.pushUrlRedacted], [repository.httpsUrl, repository.sshUrl])) {
        matches.push({ remote: remote.name, repositoryId: repository.providerRepositoryId });
      }
    }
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
