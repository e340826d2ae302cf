// The clone dialog's provider source apart from the page: the repositories a clone may be made
// from (those with a clone address), the listed repository the URL names (without one "Next"
// waits), and the link of the new repository's "origin" to the repository it came from, made
// once per repository id.
import type { ProviderLink, ProviderRepository, ProviderRepositoryLinkRequest } from "../../bridge/records";
import { cloneAddress } from "../repository-settings/providerLink";

export const CLONE_DISCOVERY_LIMIT = 100;

export const cloneableRepositories = (repositories: readonly ProviderRepository[]) =>
  repositories.filter((repository) => cloneAddress(repository) !== "");

// The listed repository whose HTTPS or SSH address the URL field holds.
export function listedRepositoryOf(url: string, repositories: readonly ProviderRepository[]): ProviderRepository | undefined {
  const text = url.trim();
  if (text === "") return undefined;
  return repositories.find((r) => r.httpsUrl?.trim() === text || r.sshUrl?.trim() === text);
}

export interface CloneLinkClient {
  linkRepositoryProvider(request: ProviderRepositoryLinkRequest): Promise<unknown>;
  loadProviderLinks(repositoryId: string): Promise<ProviderLink[]>;
}

// Links the cloned repository's "origin" to where it came from, once for each repository id
// (`linked` remembers them); then its links are read again. Failures are left unsaid: the
// clone itself succeeded, and the link can be made in the repository settings.
export async function linkClonedRepository(client: CloneLinkClient, linked: Set<string>, repositoryId: string,
  connectionId: string, source: ProviderRepository): Promise<void> {
  if (linked.has(repositoryId)) return;
  linked.add(repositoryId);
  try {
    await client.linkRepositoryProvider({ repositoryId, remoteName: "origin", connectionId, providerRepositoryId: source.providerRepositoryId,
      namespace: source.namespace, name: source.name, webUrl: source.webUrl });
  } catch {
    // Left for the repository settings.
  }
  await client.loadProviderLinks(repositoryId).catch(() => undefined);
}
