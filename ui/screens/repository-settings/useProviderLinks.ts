// A repository's provider links as a section reads them when shown: reading, read (the data
// store keeps the list) or failed with its text, never an empty list in place of a failure.
import { useCallback, useEffect, useRef, useState } from "react";
import { describeError } from "../../bridge/errors";
import type { ProviderLink } from "../../bridge/records";
import { useCoreClient } from "../../kit/StartGate";
import { translate } from "../../text";
import { appDataStore, useAppData } from "../../stores";

export type LinksRead = { state: "reading" } | { state: "read"; links: ProviderLink[] } | { state: "failed"; error: string };

export function useProviderLinks(repositoryId: string): { read: LinksRead; reload(): Promise<void> } {
  const client = useCoreClient();
  const [state, setState] = useState<"reading" | "read" | { error: string }>("reading");
  const links = useAppData((s) => s.providerLinksByRepo[repositoryId]);
  const sequence = useRef(0);
  const reload = useCallback(async () => {
    const mine = ++sequence.current;
    try {
      await appDataStore.getState().loadProviderLinks(client, repositoryId);
      if (mine === sequence.current) setState("read");
    } catch (error) {
      if (mine === sequence.current) setState({ error: describeError(error, translate("providers.linkReadFailed")).display });
    }
  }, [client, repositoryId]);
  useEffect(() => {
    setState("reading");
    void reload();
    return () => { sequence.current += 1; };
  }, [reload]);
  const read: LinksRead = state === "reading" ? { state: "reading" } : state === "read" ? { state: "read", links: links ?? [] }
    : { state: "failed", error: state.error };
  return { read, reload };
}
