// The recent operations of all repositories: read on mounting, again on repository changes and
// on progress events the list does not account for, with live progress in between. One read at a
// time; a failed read keeps the list it had.
import { useCallback, useEffect, useRef, useState } from "react";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { OperationProgressEvent, OperationRecord } from "../../bridge/records";
import { RECENT_LIMIT, progressNeedsRead, recentOperations, withProgress } from "./homeModel";

const isProgressEvent = (payload: unknown): payload is OperationProgressEvent =>
  typeof payload === "object" && payload !== null && typeof (payload as { operationId?: unknown }).operationId === "string";

// `failure` is the text of the last failed read while no list was ever read: a screen that has
// nothing to keep shows why, never an endless placeholder.
export function useRecentOperations(client: CoreClient): { operations: OperationRecord[] | null; failure: string | null; reload(): Promise<void> } {
  const [operations, setOperations] = useState<OperationRecord[] | null>(null);
  const [failure, setFailure] = useState<string | null>(null);
  const pending = useRef<Promise<void> | null>(null);
  const listed = useRef(new Set<string>());
  const seen = useRef(new Set<string>());

  const reload = useCallback(() => {
    if (pending.current) return pending.current;
    const read = client.listOperations(null, { limit: RECENT_LIMIT }).then((records) => {
      const list = recentOperations(records);
      listed.current = new Set(list.map((op) => op.id));
      setOperations(list);
      setFailure(null);
    }, (error: unknown) => {
      console.warn("[vantorel] recent operations refresh failed:", errorText(error));
      setFailure(errorText(error));
    }).finally(() => { pending.current = null; });
    pending.current = read;
    return read;
  }, [client]);

  useEffect(() => {
    void reload();
    const offChanged = client.subscribe("repository-changed", () => { void reload(); });
    const offProgress = client.subscribe("operation-progress", (payload) => {
      if (!isProgressEvent(payload)) return;
      setOperations((list) => (list ? withProgress(list, payload) : list));
      if (progressNeedsRead(payload, listed.current, seen.current)) void reload();
    });
    return () => { offChanged(); offProgress(); };
  }, [client, reload]);

  return { operations, failure, reload };
}
