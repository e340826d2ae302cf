// The page's key-value storage, wrapped so that nothing a store does can fail because of it: a
// storage that is missing or throws reads as empty and drops writes; the in-memory state stays.

export interface KeyValueStorage {
  getItem(key: string): string | null;
  setItem(key: string, value: string): void;
  removeItem(key: string): void;
}

function pageLocalStorage(): KeyValueStorage | undefined {
  try {
    return typeof localStorage === "undefined" ? undefined : localStorage;
  } catch {
    // Reading `localStorage` itself throws where storage is denied.
    return undefined;
  }
}

// `given` (tests) or the page's local storage, looked up on every use.
export function safeStorage(given?: KeyValueStorage): KeyValueStorage {
  const backend = () => given ?? pageLocalStorage();
  return {
    getItem(key) {
      try {
        return backend()?.getItem(key) ?? null;
      } catch {
        return null;
      }
    },
    setItem(key, value) {
      try {
        backend()?.setItem(key, value);
      } catch {
        // Full or denied: the state in memory is what counts.
      }
    },
    removeItem(key) {
      try {
        backend()?.removeItem(key);
      } catch {
        // As above.
      }
    },
  };
}

// JSON under the key, or undefined for a missing key or text that is not JSON.
export function readJson(storage: KeyValueStorage, key: string): unknown {
  const text = storage.getItem(key);
  if (text === null) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

export const isRecord = (value: unknown): value is Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value);
