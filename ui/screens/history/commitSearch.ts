// The history search box asks the back end's commit search (its qualifiers such as author:,
// before:, after:, over the repository's whole commit index): one request per settled query,
// and only the answer for the query now shown counts.
import { useEffect, useRef, useState } from "react";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { IndexedCommit } from "../../bridge/records";

export const SEARCH_SETTLE_MS = 250;

export type SearchState =
  | { kind: "idle" }
  | { kind: "searching"; query: string }
  | { kind: "found"; query: string; hits: IndexedCommit[] }
  | { kind: "failed"; query: string; error: string };

// The hits for `query`, none while its answer is not in (or it failed, or there is no query).
export function hitsFor(state: SearchState, query: string): IndexedCommit[] | null {
  return state.kind === "found" && state.query === query.trim() ? state.hits : null;
}

export function useHistorySearch(client: Pick<CoreClient, "searchHistory">, repositoryId: string, query: string): SearchState {
  const [state, setState] = useState<SearchState>({ kind: "idle" });
  const generation = useRef(0);
  useEffect(() => {
    const asked = query.trim();
    const mine = ++generation.current;
    if (!repositoryId || asked === "") {
      setState({ kind: "idle" });
      return;
    }
    setState({ kind: "searching", query: asked });
    const timer = setTimeout(() => {
      client.searchHistory(repositoryId, asked).then(
        (hits) => { if (generation.current === mine) setState({ kind: "found", query: asked, hits }); },
        (error: unknown) => { if (generation.current === mine) setState({ kind: "failed", query: asked, error: errorText(error) }); });
    }, SEARCH_SETTLE_MS);
    return () => clearTimeout(timer);
  }, [client, repositoryId, query]);
  return state;
}
