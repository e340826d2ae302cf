// The page's one update store: the offer the back end reported, an install in progress with its
// download, the last failed install, and the version the user put off. Also the wiring that
// feeds it from the shell's events.
import { useStore } from "zustand";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import { safeStorage, type KeyValueStorage } from "../../stores/storage";
import { offerOf, progressOf, type DownloadProgress, type UpdateOffer, type UpdatePhase } from "./model";

export const DISMISSED_KEY = "vantorel-update-dismissed";
// `update_install` answers only when the program did not restart into the new copy.
export const NOT_RESTARTED_TEXT = "The application did not restart. Try again, or reinstall from the download page.";

export type InstallClient = Pick<CoreClient, "installUpdate">;
export type FollowClient = Pick<CoreClient, "subscribe" | "getUpdateStatus">;

export interface UpdateState {
  update: UpdateOffer | null;
  phase: UpdatePhase;
  progress: DownloadProgress | null;
  error: string | null;
  dismissedVersion: string | null;
  offer(offer: UpdateOffer): void;
  clear(): void;
  reportProgress(progress: DownloadProgress): void;
  dismiss(): void;
  install(client: InstallClient): Promise<void>;
}

export type UpdateStore = StoreApi<UpdateState>;

export function createUpdateStore(given?: KeyValueStorage): UpdateStore {
  const storage = safeStorage(given);
  return createStore<UpdateState>((set, get) => ({
    update: null,
    phase: "idle",
    progress: null,
    error: null,
    dismissedVersion: storage.getItem(DISMISSED_KEY),
    // An install under way owns the offer: a new report or a withdrawal waits for its end. An
    // install begins with a check whose "update-available" can reach the page after the
    // install's own answer: the same version offered again keeps the last install's failure,
    // which only another version's offer makes moot.
    offer: (offer) => {
      if (get().phase === "installing") return;
      set((s) => ({ update: offer, error: s.update?.version === offer.version ? s.error : null }));
    },
    clear: () => {
      if (get().phase === "installing") return;
      set({ update: null, progress: null, error: null });
    },
    reportProgress: (progress) => set({ progress }),
    dismiss: () => {
      const version = get().update?.version;
      if (!version) return;
      storage.setItem(DISMISSED_KEY, version);
      set({ dismissedVersion: version });
    },
    install: async (client) => {
      if (get().phase === "installing") return;
      set({ phase: "installing", progress: null, error: null });
      try {
        await client.installUpdate();
        set({ phase: "idle", error: NOT_RESTARTED_TEXT });
      } catch (error) {
        set({ phase: "idle", error: errorText(error) });
      }
    },
  }));
}

export const updateStore = createUpdateStore();

export const useUpdates = <T,>(select: (state: UpdateState) => T): T => useStore(updateStore, select);

// Feeds the store from the shell's update events and asks once for what the back end already
// knows; a failed read shows nothing, and the next event brings the notice. Returns the unsubscribe.
export function followUpdates(client: FollowClient, store: UpdateStore = updateStore): () => void {
  const stops = [
    client.subscribe("update-available", (payload) => {
      const offer = offerOf(payload);
      if (offer) store.getState().offer(offer);
    }),
    client.subscribe("update-cleared", () => store.getState().clear()),
    client.subscribe("update-progress", (payload) => {
      const progress = progressOf(payload);
      if (progress) store.getState().reportProgress(progress);
    }),
  ];
  let live = true;
  client.getUpdateStatus().then((answer) => {
    const offer = offerOf(answer);
    if (live && offer) store.getState().offer(offer);
  }, () => {});
  return () => {
    live = false;
    for (const stop of stops) stop();
  };
}
