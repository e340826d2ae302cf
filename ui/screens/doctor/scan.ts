// Health scans started from the doctor or the palette: one per repository at a time, the deep
// scan and then the health report read again; the scan is idle once both have ended. A failed
// scan keeps its reason and leaves the stored report as it was.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type { AppDataActions, DataClient } from "../../stores/appData";

export interface ScanState {
  scanning: Readonly<Record<string, boolean>>;
  // The reason the newest scan of a repository failed, or null.
  failures: Readonly<Record<string, string | null>>;
}

export function createScanStore() {
  return createStore<ScanState>()(() => ({ scanning: {}, failures: {} }));
}
export const scanStore = createScanStore();
export const useScans = <T>(select: (state: ScanState) => T) => useStore(scanStore, select);

type ScanClient = Pick<CoreClient, "runScan"> & DataClient;

export async function scanAndReload(client: ScanClient, data: Pick<AppDataActions, "loadHealth">, id: string,
  store = scanStore): Promise<void> {
  if (store.getState().scanning[id]) return;
  const set = (scanning: boolean, failure?: string | null) => store.setState((s) => ({
    scanning: { ...s.scanning, [id]: scanning },
    failures: failure === undefined ? s.failures : { ...s.failures, [id]: failure },
  }));
  set(true, null);
  let failure: string | null = null;
  try {
    await client.runScan(id);
  } catch (error) {
    failure = errorText(error);
  }
  // A read begun before the scan stored its report (the doctor's own, as it opened) would
  // answer the report before it: the button would go idle on an older report than the scan's.
  await data.loadHealth(client, id, { fresh: true });
  set(false, failure);
}
