// The change overview strip's geometry and keys: a slider over the rows whose value is the
// first visible row, a viewport box, one bar per marker, and jumps that the row list centres.
import type { ChangeMarker } from "./diffRows";

export const ROW_HEIGHT = 19;
export const STRIP_WIDTH = 32;
const MIN_VIEWPORT = 0.045;

const clamp = (value: number, low: number, high: number) => Math.min(high, Math.max(low, value));

// The slider's value (1-based) for the first visible row.
export const stripValue = (firstVisible: number, rows: number) => clamp(firstVisible + 1, 1, Math.max(1, rows));

export const visibleRowCount = (viewerHeightPx: number) => Math.max(1, Math.ceil(viewerHeightPx / ROW_HEIGHT));

// Fractions of the strip's height.
export function viewportBox(current: number, visibleRows: number, rows: number): { top: number; height: number } {
  const height = Math.min(1, Math.max(MIN_VIEWPORT, visibleRows / rows));
  return { height, top: Math.min(1 - height, current / rows) };
}

// A marker's bar: `percent` % of the strip minus `pixels` px.
export function markerTop(marker: ChangeMarker, rows: number): { percent: number; pixels: number } {
  const p = marker.target / rows;
  return { percent: p * 100, pixels: 3 * p };
}

// The row under a pointer at `y` in a strip spanning [top, top + height).
export function rowAtPointer(y: number, top: number, height: number, rows: number): number {
  if (rows <= 1 || height <= 0) return 0;
  return Math.round(clamp((y - top) / height, 0, 1) * (rows - 1));
}

// The row a key moves to from the current value (1-based), or null for a key the strip ignores.
export function stripKey(key: string, value: number, rows: number): number | null {
  if (rows === 0) return null;
  const current = value - 1;
  const page = Math.max(1, Math.floor(rows / 10));
  const to = (() => {
    switch (key) {
      case "ArrowDown": case "ArrowRight": return current + 1;
      case "ArrowUp": case "ArrowLeft": return current - 1;
      case "PageDown": return current + page;
      case "PageUp": return current - page;
      case "Home": return 0;
      case "End": return rows - 1;
      case "Enter": case " ": return current;
      default: return null;
    }
  })();
  return to === null ? null : clamp(to, 0, rows - 1);
}
