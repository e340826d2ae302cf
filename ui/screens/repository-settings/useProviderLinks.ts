// A repository's provider links as a section reads them when shown: reading, read (the data
// store keeps the list) or failed with its text, never an empty list in place of a failure.
import { useCallback, useEffect, useState } from "react";
import type { ProviderLink } from "../../bridge/records";
import { useCoreClient } from "../../kit/StartGate";
import { appDataStore, useAppData } from "../../stores";

export type LinksRead = { state: "reading" } | { state: "read"; links: ProviderLink[] } | { state: "failed"; error: string };

export function useProviderLinks(repositoryId: string): { read: LinksRead; reload(): Promise<void> } {
  const client = useCoreClient();
  // Read again each time the section is shown: until that read ends, the section is reading.
  const [settled, setSettled] = useState(false);
  const slot = useAppData((s) => s.providerLinksReadByRepo[repositoryId]);
  const reload = useCallback(async () => {
    await appDataStore.getState().loadProviderLinks(client, repositoryId).catch(() => undefined);
  }, [client, repositoryId]);
  useEffect(() => {
    let current = true;
    setSettled(false);
    void reload().then(() => { if (current) setSettled(true); });
    return () => { current = false; };
  }, [reload]);
  const read: LinksRead = !settled || !slot ? { state: "reading" } : slot.error ? { state: "failed", error: slot.error }
    : { state: "read", links: slot.value ?? [] };
  return { read, reload };
}
