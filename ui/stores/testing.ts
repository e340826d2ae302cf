// Test helpers: a storage in memory (that can be made to throw) and a client whose every call
// waits until the test answers it.
import type { DataClient } from "./appData";
import type { KeyValueStorage } from "./storage";

export function memoryStorage(entries: Record<string, string> = {}, { throws = false } = {}) {
  const items = new Map(Object.entries(entries));
  const storage: KeyValueStorage & { items: Map<string, string> } = {
    items,
    getItem: (key) => { if (throws) throw new Error("storage denied"); return items.get(key) ?? null; },
    setItem: (key, value) => { if (throws) throw new Error("storage full"); items.set(key, value); },
    removeItem: (key) => { if (throws) throw new Error("storage denied"); items.delete(key); },
  };
  return storage;
}

export interface Call<C = DataClient> {
  name: keyof C;
  args: unknown[];
  answer(value: unknown): Promise<void>;
  fail(error: unknown): Promise<void>;
}

// Lets every promise callback that is ready run.
export const flush = async () => {
  for (let i = 0; i < 20; i += 1) await Promise.resolve();
};

export function scriptedClient<C extends object = DataClient>(auto: Partial<Record<keyof NoInfer<C>, (...args: unknown[]) => unknown>> = {}) {
  const calls: Call<C>[] = [];
  const handler: ProxyHandler<object> = {
    get: (_target, property) => (...args: unknown[]) => {
      const name = property as keyof C;
      const scripted = auto[name];
      if (scripted) {
        calls.push({ name, args, answer: async () => undefined, fail: async () => undefined });
        return Promise.resolve().then(() => scripted(...args));
      }
      return new Promise((resolve, reject) => {
        calls.push({
          name, args,
          answer: async (value) => { resolve(value); await flush(); },
          fail: async (error) => { reject(error); await flush(); },
        });
      });
    },
  };
  const client = new Proxy({}, handler) as C;
  const pending = (name: keyof C) => calls.filter((c) => c.name === name);
  return { client, calls, pending };
}
