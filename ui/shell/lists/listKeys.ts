// The virtual list's keyboard: where a key moves the current row.
export function pageStep(visibleHeight: number, rowHeight: number): number {
  if (!(rowHeight > 0)) return 1;
  return Math.max(1, Math.floor(visibleHeight / rowHeight) - 1);
}

export type ListKeyResult = { kind: "move"; to: number } | { kind: "activate" } | null;

// `insideRowFocus`: the focus is inside an element marked "data-row-focus" (a row's button),
// where Enter and Space belong to that element.
export function listKey(key: string, current: number, count: number, step: number, insideRowFocus: boolean): ListKeyResult {
  if (count === 0) return null;
  const clamp = (i: number) => Math.max(0, Math.min(count - 1, i));
  switch (key) {
    case "ArrowDown": return { kind: "move", to: clamp(current + 1) };
    case "ArrowUp": return { kind: "move", to: clamp(current - 1) };
    case "PageDown": return { kind: "move", to: clamp(current + step) };
    case "PageUp": return { kind: "move", to: clamp(current - step) };
    case "Home": return { kind: "move", to: 0 };
    case "End": return { kind: "move", to: count - 1 };
    case "Enter": case " ": return insideRowFocus ? null : { kind: "activate" };
    default: return null;
  }
}

// Row attributes: the 1-based row index for table rows, else the list size and the position.
export function rowAttributes(index: number, count: number, itemRole: string): Record<string, string | number> {
  if (itemRole === "row") return { "data-virtual-index": index, "aria-rowindex": index + 1 };
  return { "data-virtual-index": index, "aria-setsize": count, "aria-posinset": index + 1 };
}

// The first rendered row whose bottom lies below the scroll offset.
export function firstVisibleIndex(rows: readonly { index: number; end: number }[], scrollOffset: number): number | null {
  return rows.find((row) => row.end > scrollOffset)?.index ?? null;
}
