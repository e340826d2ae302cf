// What the share screens read of a repository's source: its provider links, the provider
// connections and its references, each with its read state. A read that failed is its error,
// never "not linked", "not connected" or an empty branch list; one not read yet is neither.
import { useEffect } from "react";
import type { CoreClient } from "../../bridge/client";
import type { ProviderConnection, ProviderLink, Reference } from "../../bridge/records";
import { appDataStore, useAppData, type AppDataFields, type ReadSlot } from "../../stores";

export interface SourceReads {
  links: ProviderLink[] | undefined;
  connections: ProviderConnection[];
  // The connections were answered (an empty list then means none).
  connectionsRead: boolean;
  refs: Reference[] | undefined;
  // The first failure among the newest reads of the three, as its error line.
  error: string | null;
}

type Slots = Pick<AppDataFields, "providerLinksReadByRepo" | "providerConnectionsRead" | "refsReadByRepo">;

const wanted = (slot: ReadSlot<unknown> | undefined) => !slot || slot.readAt === null || !!slot.error;

export function sourceReadError(data: Slots, repositoryId: string): string | null {
  return data.providerLinksReadByRepo[repositoryId]?.error ?? data.providerConnectionsRead.error
    ?? data.refsReadByRepo[repositoryId]?.error ?? null;
}

// Reads what is missing or failed when a screen opens; the store keeps each answer.
export function useSourceReads(client: CoreClient, repositoryId: string, { refs: withRefs = true } = {}): SourceReads {
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]);
  const connections = useAppData((s) => s.providerConnections);
  const connectionsRead = useAppData((s) => s.providerConnectionsRead.readAt !== null);
  const refs = useAppData((s) => s.refsByRepo[repositoryId]);
  const error = useAppData((s) => sourceReadError(withRefs ? s : { ...s, refsReadByRepo: {} }, repositoryId));
  useEffect(() => {
    const data = appDataStore.getState();
    if (wanted(data.providerLinksReadByRepo[repositoryId])) void data.loadProviderLinks(client, repositoryId).catch(() => undefined);
    if (wanted(data.providerConnectionsRead)) void data.reloadProviderConnections(client).catch(() => undefined);
    if (withRefs && wanted(data.refsReadByRepo[repositoryId])) void data.loadRefs(client, repositoryId, { force: true }).catch(() => undefined);
  }, [client, repositoryId, withRefs]);
  return { links, connections, connectionsRead, refs, error };
}
