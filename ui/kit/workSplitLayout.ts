// Two-pane splits remembered in storage: the work mode's workspace and context panes, and the
// changes panel's two file lists. A stored value is used only when it meets its bounds.
import { readJson, type KeyValueStorage } from "../stores/storage";

export interface PaneBounds { min: number; max: number }

export function storedSplit(key: string, fallback: readonly [number, number], first: PaneBounds, second: PaneBounds) {
  // Two finite numbers within their panes' bounds that add up to 100 (within 0.01).
  const valid = (value: unknown): value is [number, number] => {
    if (!Array.isArray(value) || value.length !== 2) return false;
    const [a, b] = value as unknown[];
    if (typeof a !== "number" || typeof b !== "number" || !Number.isFinite(a) || !Number.isFinite(b)) return false;
    if (a < first.min || a > first.max || b < second.min || b > second.max) return false;
    return Math.abs(a + b - 100) <= 0.01;
  };
  return {
    valid,
    read: (storage: KeyValueStorage): [number, number] => {
      const stored = readJson(storage, key);
      return valid(stored) ? stored : [...fallback];
    },
    // Written only when both sizes are finite numbers.
    write: (storage: KeyValueStorage, sizes: readonly number[]) => {
      if (sizes.length !== 2 || !sizes.every((n) => Number.isFinite(n))) return;
      storage.setItem(key, JSON.stringify(sizes));
    },
  };
}

export const WORK_SPLIT_KEY = "vantorel.workbench-layout.v1";
export const WORK_SPLIT_DEFAULT: readonly [number, number] = [66, 34];
export const WORKSPACE_PANE = { min: 45, max: 75 } as const;
export const CONTEXT_PANE = { min: 25, max: 55 } as const;
const workSplit = storedSplit(WORK_SPLIT_KEY, WORK_SPLIT_DEFAULT, WORKSPACE_PANE, CONTEXT_PANE);
export const validWorkSplit = workSplit.valid;
export const readWorkSplit = workSplit.read;
export const writeWorkSplit = workSplit.write;

export const STAGING_SPLIT_KEY = "vantorel.staging-split.v1";
export const STAGING_SPLIT_DEFAULT: readonly [number, number] = [60, 40];
export const STAGING_PANE = { min: 15, max: 85 } as const;
export const stagingSplit = storedSplit(STAGING_SPLIT_KEY, STAGING_SPLIT_DEFAULT, STAGING_PANE, STAGING_PANE);
