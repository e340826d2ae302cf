// What every concern of the data store is built from: the store's own get and set, the page's
// clock and log, and small helpers over per-repository maps.
import type { StoreApi } from "zustand/vanilla";
import { describeError } from "../../bridge/errors";
import type { AppDataFields, AppDataState, ByRepo, PerRepositoryField, ReadSlot } from "./types";

export interface SliceContext {
  get: StoreApi<AppDataState>["getState"];
  set: StoreApi<AppDataState>["setState"];
  log: Pick<Console, "warn">;
  now: () => number;
  setIn<K extends PerRepositoryField>(field: K, id: string, value: AppDataFields[K][string]): void;
  catalogued(id: string): boolean;
  // The page's read clock: a number larger than any given before, for telling which of two
  // reads of different kinds started first.
  tick(): number;
}

// Each concern's actions, and how it forgets a repository that left the catalogue.
export interface Concern<A> {
  actions: A;
  forget(id: string): void;
}

export const bump = (counters: Map<string, number>, id: string) => {
  const next = (counters.get(id) ?? 0) + 1;
  counters.set(id, next);
  return next;
};

export const without = <T>(map: ByRepo<T>, id: string): ByRepo<T> => {
  if (!(id in map)) return map;
  const next = { ...map };
  delete next[id];
  return next;
};

export const keep = <T>(map: ByRepo<T>, ids: ReadonlySet<string>): ByRepo<T> =>
  Object.fromEntries(Object.entries(map).filter(([id]) => ids.has(id)));

export const jsonEqual = (a: unknown, b: unknown) => a !== undefined && JSON.stringify(a) === JSON.stringify(b);

export const emptySlot = <T>(): ReadSlot<T> => ({ value: undefined, error: null, readAt: null, stale: false });

// A good answer: the value, read now, no failure beside it.
export const answered = <T>(value: T, readAt: number): ReadSlot<T> => ({ value, error: null, readAt, stale: false });

// A failed read keeps the last good value and shows why the newest read failed.
export const failed = <T>(slot: ReadSlot<T> | undefined, error: unknown): ReadSlot<T> =>
  ({ ...(slot ?? emptySlot<T>()), error: describeError(error).display });

// A value that is known: read, not failed since.
export const known = <T>(slot: ReadSlot<T> | undefined): T | undefined => (slot && !slot.error ? slot.value : undefined);
