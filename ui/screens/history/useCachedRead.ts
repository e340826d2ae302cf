// One read through an inspector cache: the cached entry when there is one, else the read, whose
// failure is cached as "unavailable". An answer for an older key is dropped.
import { useEffect, useState } from "react";
import { errorText } from "../../bridge/errors";
import type { CacheEntry, createBoundedCache } from "./detailsView";

export type ReadState<V> = { state: "loading" } | CacheEntry<V>;

export function useCachedRead<V>(cache: ReturnType<typeof createBoundedCache<V>>, key: string | null, read: () => Promise<V>): ReadState<V> {
  const [shown, setShown] = useState<{ key: string | null; entry: ReadState<V> }>({ key: null, entry: { state: "loading" } });
  useEffect(() => {
    if (key === null) return;
    const cached = cache.get(key);
    if (cached) {
      setShown({ key, entry: cached });
      return;
    }
    let current = true;
    setShown({ key, entry: { state: "loading" } });
    read().then(
      (value) => {
        const entry: CacheEntry<V> = { state: "ready", value };
        cache.set(key, entry);
        if (current) setShown({ key, entry });
      },
      (error: unknown) => {
        const entry: CacheEntry<V> = { state: "unavailable", error: errorText(error) };
        cache.set(key, entry);
        if (current) setShown({ key, entry });
      });
    return () => { current = false; };
  }, [cache, key]); // eslint-disable-line react-hooks/exhaustive-deps
  return shown.key === key ? shown.entry : { state: "loading" };
}
