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

// Whether two answers hold the same data (records, lists and plain values), stopping at the
// first difference; nothing undefined is equal to anything.
export function sameData(a: unknown, b: unknown): boolean {
  if (a === undefined || b === undefined) return false;
  return same(a, b);
}
function same(a: unknown, b: unknown): boolean {
  if (a === b) return true;
  if (typeof a !== "object" || typeof b !== "object" || a === null || b === null) return false;
  if (Array.isArray(a) !== Array.isArray(b)) return false;
  if (Array.isArray(a)) {
    const list = b as unknown[];
    if (a.length !== list.length) return false;
    for (let i = 0; i < a.length; i += 1) if (!same(a[i], list[i])) return false;
    return true;
  }
  const left = a as Record<string, unknown>;
  const right = b as Record<string, unknown>;
  let count = 0;
  for (const key in left) {
    if (left[key] === undefined) continue;
    count += 1;
    if (!same(left[key], right[key])) return false;
  }
  for (const key in right) if (right[key] !== undefined) count -= 1;
  return count === 0;
}

export const emptySlot = <T>(): ReadSlot<T> => ({ value: undefined, error: null, readAt: null, stale: false });

// A good answer: the value, read now, no failure beside it.
export const answered = <T>(value: T, readAt: number): ReadSlot<T> => ({ value, error: null, readAt, stale: false });

// A failed read keeps the last good value and shows why the newest read failed.
export const failed = <T>(slot: ReadSlot<T> | undefined, error: unknown): ReadSlot<T> =>
  ({ ...(slot ?? emptySlot<T>()), error: describeError(error).display });

// The value and the slot of one per-repository read, as one write: an answer stores its value
// (kept as stored when it holds the same data) in both, a failure keeps the last value.
export type SlotPair = readonly [value: PerRepositoryField, slot: PerRepositoryField];

export function writeAnswer<T>(ctx: Pick<SliceContext, "set" | "now">, [valueField, slotField]: SlotPair, id: string, value: T,
  same: (stored: T | undefined, fresh: T) => boolean = sameData) {
  ctx.set((s) => {
    const stored = (s[valueField] as ByRepo<T>)[id];
    const kept = same(stored, value) ? stored as T : value;
    return {
      ...(kept !== stored ? { [valueField]: { ...s[valueField], [id]: kept } } : {}),
      [slotField]: { ...s[slotField], [id]: answered(kept, ctx.now()) },
    } as Partial<AppDataState>;
  });
}

export function writeFailure(ctx: Pick<SliceContext, "set">, [, slotField]: SlotPair, id: string, error: unknown) {
  ctx.set((s) => ({
    [slotField]: { ...s[slotField], [id]: failed((s[slotField] as ByRepo<ReadSlot<unknown>>)[id], error) },
  }) as Partial<AppDataState>);
}

// A value that is known: read, not failed since.
export const known = <T>(slot: ReadSlot<T> | undefined): T | undefined => (slot && !slot.error ? slot.value : undefined);
