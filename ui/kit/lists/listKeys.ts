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

// The rows of equal height a list draws: the first whose bottom lies below the scroll offset,
// and the range drawn around the visible ones, `overscan` rows beyond each edge. `padding` is
// the space above the first row.
export interface RowWindow { first: number | null; start: number; end: number }
export function rowWindow(count: number, rowHeight: number, padding: number, scrollTop: number, viewHeight: number,
  overscan: number): RowWindow {
  if (count === 0 || !(rowHeight > 0)) return { first: null, start: 0, end: -1 };
  const at = (offset: number) => Math.max(0, Math.min(count - 1, Math.floor((offset - padding) / rowHeight)));
  const first = at(scrollTop);
  const last = at(scrollTop + Math.max(0, viewHeight - 1));
  return { first, start: Math.max(0, first - overscan), end: Math.min(count - 1, last + overscan) };
}

// Where a list of equal rows scrolls to show row `index`: "auto" moves only as far as needed,
// "center" puts the row in the middle; both within the scrolled range.
export function scrollTopFor(index: number, count: number, rowHeight: number, padding: number, scrollTop: number,
  viewHeight: number, align: "auto" | "center"): number {
  const top = padding + index * rowHeight;
  const bottom = top + rowHeight;
  const most = Math.max(0, padding + count * rowHeight - viewHeight);
  let to = scrollTop;
  if (align === "center") to = top + rowHeight / 2 - viewHeight / 2;
  else if (top < scrollTop) to = top;
  else if (bottom > scrollTop + viewHeight) to = bottom - viewHeight;
  return Math.max(0, Math.min(most, to));
}
