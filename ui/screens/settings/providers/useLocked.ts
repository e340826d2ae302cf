// Whether the group's changing controls wait now (the list loading, an action or an
// authorization running).
import { useStore, type StoreApi } from "zustand";
import { changesLocked, type ProvidersState } from "./providersController";

export const useLocked = (controller: StoreApi<ProvidersState>) => useStore(controller, changesLocked);
