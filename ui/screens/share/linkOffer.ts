// Finding the provider repository a clone belongs to among the connected accounts: every
// connected connection listed page by page (at most 20 pages of 100), and the one match of a
// remote's fetch or push URL against a listed repository's HTTPS or SSH clone URL that the
// offer may propose. A listing that failed, repeated a cursor or did not finish proves
// nothing, so it leaves the choice to the person.
import type { ProviderConnection, ProviderRepository, ProviderRepositoryPage, RemoteInfo } from "../../bridge/records";
import { matchKey } from "../repository-settings/urlMatch";

export const OFFER_PAGE_SIZE = 100;
export const OFFER_MAX_PAGES = 20;

export interface DiscoveryClient {
  discoverProviderRepositories(connectionId: string, cursor?: string | null, limit?: number | null): Promise<ProviderRepositoryPage>;
}

export interface ConnectionListing { connection: ProviderConnection; complete: boolean; repositories: ProviderRepository[] }

export async function listConnection(client: DiscoveryClient, connection: ProviderConnection): Promise<ConnectionListing> {
  const repositories: ProviderRepository[] = [];
  const seen = new Set<string>();
  let cursor: string | null = null;
  try {
    for (let page = 0; page < OFFER_MAX_PAGES; page += 1) {
      const answer: ProviderRepositoryPage = await client.discoverProviderRepositories(connection.id, cursor, OFFER_PAGE_SIZE);
      repositories.push(...answer.repositories);
      const next = answer.nextCursor ?? null;
      if (next === null || next === "") return { connection, complete: true, repositories };
      if (seen.has(next)) break;
      seen.add(next);
      cursor = next;
    }
  } catch {
    // A listing that failed proves nothing.
  }
  return { connection, complete: false, repositories };
}

export const candidateConnections = (connections: readonly ProviderConnection[]) => connections.filter((c) => c.state === "connected");

export interface LinkOffer { connection: ProviderConnection; remote: RemoteInfo; repository: ProviderRepository }

// What the match reads of a repository's remotes: their names and URLs. Their access state,
// which every fetch rewrites, changes no offer.
export function offerRemotesKey(remotes: readonly RemoteInfo[]): string {
  return JSON.stringify(remotes.map((remote) => [remote.name, remote.urlRedacted ?? null, remote.pushUrlRedacted ?? null]));
}

// Exactly one (connection, remote, repository) match, with every listing complete.
export function linkOfferMatch(remotes: readonly RemoteInfo[], listings: readonly ConnectionListing[]): LinkOffer | null {
  if (listings.length === 0 || listings.some((listing) => !listing.complete)) return null;
  const matches = new Map<string, LinkOffer>();
  for (const listing of listings) {
    for (const repository of listing.repositories) {
      const keys = new Set([repository.httpsUrl, repository.sshUrl].map(matchKey).filter((key): key is string => key !== null));
      for (const remote of remotes) {
        if (![remote.urlRedacted, remote.pushUrlRedacted].some((url) => { const key = matchKey(url); return key !== null && keys.has(key); })) continue;
        matches.set(JSON.stringify([listing.connection.id, remote.name, repository.providerRepositoryId]),
          { connection: listing.connection, remote, repository });
      }
    }
  }
  return matches.size === 1 ? [...matches.values()][0] : null;
}
