// The work mode's two panes: the stored split and the rule a stored value must meet.
import { readJson, type KeyValueStorage } from "../stores/storage";

export const WORK_SPLIT_KEY = "vantorel.workbench-layout.v1";
export const WORK_SPLIT_DEFAULT: readonly [number, number] = [66, 34];
export const WORKSPACE_PANE = { min: 45, max: 75 } as const;
export const CONTEXT_PANE = { min: 25, max: 55 } as const;

// Two finite numbers within their panes' bounds that add up to 100 (within 0.01).
export function validWorkSplit(value: unknown): value is [number, number] {
  if (!Array.isArray(value) || value.length !== 2) return false;
  const [a, b] = value as unknown[];
  if (typeof a !== "number" || typeof b !== "number" || !Number.isFinite(a) || !Number.isFinite(b)) return false;
  if (a < WORKSPACE_PANE.min || a > WORKSPACE_PANE.max || b < CONTEXT_PANE.min || b > CONTEXT_PANE.max) return false;
  return Math.abs(a + b - 100) <= 0.01;
}

export function readWorkSplit(storage: KeyValueStorage): [number, number] {
  const stored = readJson(storage, WORK_SPLIT_KEY);
  return validWorkSplit(stored) ? stored : [...WORK_SPLIT_DEFAULT];
}

// Written only when both sizes are finite numbers.
export function writeWorkSplit(storage: KeyValueStorage, sizes: readonly number[]) {
  if (sizes.length !== 2 || !sizes.every((n) => Number.isFinite(n))) return;
  storage.setItem(WORK_SPLIT_KEY, JSON.stringify(sizes));
}
