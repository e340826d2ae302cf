// Which retired shares this device hides, per list context (account, organisation and
// repository); nothing else can be hidden.
import { createStore, type StoreApi } from "zustand/vanilla";
import { createJSONStorage, persist, type StateStorage } from "zustand/middleware";
import { isRecord, safeStorage, type KeyValueStorage } from "../../stores/storage";

export const SHARE_LIST_PREFERENCES_KEY = "vantorel.share-list-preferences.v1";

export interface ShareListPreferences {
  removedByContext: Record<string, string[]>;
  toggleHidden(context: string, shareId: string): void;
}

export function loadRemoved(persisted: unknown): Record<string, string[]> {
  const stored = isRecord(persisted) && isRecord(persisted.removedByContext) ? persisted.removedByContext : {};
  const out: Record<string, string[]> = {};
  for (const [context, ids] of Object.entries(stored)) {
    if (!Array.isArray(ids)) continue;
    const kept = [...new Set(ids.filter((id): id is string => typeof id === "string"))];
    if (kept.length > 0) out[context] = kept;
  }
  return out;
}

export function createShareListPreferences(options: { storage?: KeyValueStorage } = {}): StoreApi<ShareListPreferences> {
  const storage = safeStorage(options.storage);
  const jsonStorage = createJSONStorage<{ removedByContext: Record<string, string[]> }>(() => ({
    getItem: (name) => storage.getItem(name),
    setItem: (name, value) => storage.setItem(name, value),
    removeItem: (name) => storage.removeItem(name),
  } satisfies StateStorage));
  return createStore<ShareListPreferences>()(persist((set) => ({
    removedByContext: {},
    toggleHidden: (context, shareId) => set((s) => {
      const ids = s.removedByContext[context] ?? [];
      const next = ids.includes(shareId) ? ids.filter((id) => id !== shareId) : [...ids, shareId];
      const removedByContext = { ...s.removedByContext };
      if (next.length === 0) delete removedByContext[context];
      else removedByContext[context] = next;
      return { removedByContext };
    }),
  }), {
    name: SHARE_LIST_PREFERENCES_KEY,
    version: 1,
    storage: jsonStorage,
    partialize: (state) => ({ removedByContext: state.removedByContext }),
    migrate: (persisted) => persisted as { removedByContext: Record<string, string[]> },
    merge: (persisted, current) => ({ ...current, removedByContext: loadRemoved(persisted) }),
  }));
}

export const shareListPreferences = createShareListPreferences();
