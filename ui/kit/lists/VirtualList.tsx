// The one virtualised list of rows of equal height: the rows in view and 12 beyond each edge
// (unless a list asks for more) drawn at their place, whatever the count, from the scroll
// offset alone (no row is measured, so a list of 100,000 rows costs what a list of 100 does),
// full keyboard movement, and the current row given the focus through its "data-row-focus"
// element. The list itself is a tab stop only while its current row is not rendered.
import { useCallback, useEffect, useLayoutEffect, useRef, useState, type HTMLAttributes, type KeyboardEvent, type ReactNode } from "react";
import { flushSync } from "react-dom";
import { cx } from "../primitives/classes";
import { listKey, pageStep, rowAttributes, rowWindow, scrollTopFor } from "./listKeys";

export const OVERSCAN = 12;

export interface VirtualListProps {
  count: number;
  rowHeight: number;
  renderRow(index: number, isCurrent: boolean): ReactNode;
  maxHeight: number;
  ariaLabel: string;
  onActivate?(index: number): void;
  role?: "list" | "grid" | "table" | "listbox" | "tree";
  itemRole?: string;
  getRowProps?(index: number, isCurrent: boolean): HTMLAttributes<HTMLDivElement>;
  scrollTargetIndex?: number | null;
  scrollTargetRequest?: number;
  // True: the key was handled and the list does nothing more with it.
  onRowKeyDown?(event: KeyboardEvent<HTMLDivElement>, index: number, focusIndex: (i: number) => void): boolean;
  onFirstVisibleIndexChange?(index: number): void;
  horizontal?: boolean;
  className?: string;
  // Rows rendered beyond each edge of the visible area.
  overscan?: number;
  // Content above the first row, inside the scrolled area, `headerHeight` pixels tall.
  header?: ReactNode;
  headerHeight?: number;
  // What a row stands for (a commit's id), when rows can move: a row then keeps its element,
  // and the current row and the focus stay on it when rows are added above it.
  itemKey?(index: number): string;
}

export function VirtualList({ count, rowHeight, renderRow, maxHeight, ariaLabel, onActivate, role = "list", itemRole = "listitem",
  getRowProps, scrollTargetIndex, scrollTargetRequest, onRowKeyDown, onFirstVisibleIndexChange, horizontal, className, overscan = OVERSCAN, header, headerHeight = 0,
  itemKey }: VirtualListProps) {
  const scroller = useRef<HTMLDivElement>(null);
  const [current, setCurrent] = useState(0);
  const [height, setHeight] = useState(0);
  const padding = header ? headerHeight : 0;
  const total = padding + count * rowHeight;
  const viewHeight = height || Math.min(total, maxHeight);
  // The scroll offset, drawn again only when it changes the rows drawn: in the scroll event
  // itself, so that the rows are in place before the frame is painted.
  const [scrollTop, setScrollTop] = useState(0);
  const drawnAt = useRef(0);
  const shape = useRef({ count, rowHeight, padding, viewHeight, overscan });
  shape.current = { count, rowHeight, padding, viewHeight, overscan };
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const drawn = (offset: number) => {
      const { count: n, rowHeight: h, padding: p, viewHeight: v, overscan: o } = shape.current;
      const at = rowWindow(n, h, p, offset, v, o);
      return `${at.first} ${at.start} ${at.end}`;
    };
    const onScroll = () => {
      const offset = element.scrollTop;
      if (drawn(offset) === drawn(drawnAt.current)) return;
      drawnAt.current = offset;
      flushSync(() => setScrollTop(offset));
    };
    element.addEventListener("scroll", onScroll, { passive: true });
    return () => element.removeEventListener("scroll", onScroll);
  }, []);
  const scrollToIndex = useCallback((index: number, align: "auto" | "center" = "auto") => {
    const element = scroller.current;
    if (!element) return;
    const to = scrollTopFor(index, count, rowHeight, padding, element.scrollTop, element.clientHeight || viewHeight, align);
    if (to === element.scrollTop) return;
    element.scrollTop = to;
    // Drawn now, not at the scroll event, so that the row is there for the focus.
    drawnAt.current = element.scrollTop;
    setScrollTop(drawnAt.current);
  }, [count, rowHeight, padding, viewHeight]);

  // Only height changes of the scroll area matter, in whole pixels.
  useLayoutEffect(() => {
    const element = scroller.current;
    if (!element) return;
    const observer = new ResizeObserver(([entry]) => setHeight(Math.round(entry.contentRect.height)));
    observer.observe(element);
    return () => observer.disconnect();
  }, []);

  useEffect(() => {
    if (count > 0 && current > count - 1) setCurrent(count - 1);
  }, [count, current]);

  // The current row follows its item to the item's new place when rows move under it; an
  // item that left keeps the place, so the next key still acts where it did.
  const keyAt = (index: number) => (itemKey && index >= 0 && index < count ? itemKey(index) : null);
  const last = useRef<{ index: number; key: string | null }>({ index: 0, key: null });
  useLayoutEffect(() => {
    const key = keyAt(current);
    const before = last.current;
    if (before.index === current && before.key !== null && key !== before.key) {
      for (let i = 0; i < count; i += 1) {
        if (itemKey!(i) !== before.key) continue;
        last.current = { index: i, key: before.key };
        setCurrent(i);
        return;
      }
    }
    last.current = { index: current, key };
  });

  useEffect(() => {
    if (scrollTargetIndex === undefined || scrollTargetIndex === null || count === 0) return;
    scrollToIndex(Math.max(0, Math.min(count - 1, scrollTargetIndex)), "center");
  }, [scrollTargetIndex, scrollTargetRequest]); // eslint-disable-line react-hooks/exhaustive-deps

  const focusIndex = useCallback((i: number) => {
    if (count === 0) return;
    const to = Math.max(0, Math.min(count - 1, i));
    setCurrent(to);
    scrollToIndex(to);
    requestAnimationFrame(() => {
      const row = scroller.current?.querySelector<HTMLElement>(`[data-virtual-index="${to}"]`);
      const target = row?.hasAttribute("data-row-focus") ? row : row?.querySelector<HTMLElement>("[data-row-focus]") ?? row;
      target?.focus();
    });
  }, [count, scrollToIndex]);

  const { first, start, end } = rowWindow(count, rowHeight, padding, scrollTop, viewHeight, overscan);
  // Whether the focus is on one of the rows. A row that leaves the list (a file staged away)
  // takes the focus with it; the list then gives it to the row now at that place, so that the
  // next key still acts on the list. A current row scrolled out of the drawn rows takes the
  // focus with it too: the list then keeps the focus itself, where the reader scrolled to,
  // and the next key brings the current row back into view.
  const focusInside = useRef(false);
  const keepingFocus = useRef(false);
  // The row a press is on until the press ends: a row with nothing focusable in it hands the
  // press's focus to the list itself, and that row, not the first in view, is then current.
  const pressedRow = useRef<number | null>(null);
  useEffect(() => {
    if (!focusInside.current) return;
    // An emptied list has no row to hand the focus to, and must not take it back later.
    if (count === 0) {
      focusInside.current = false;
      return;
    }
    const active = document.activeElement;
    if (active && active !== document.body) {
      if (!scroller.current?.contains(active)) focusInside.current = false;
      return;
    }
    const to = Math.min(current, count - 1);
    if (to < start || to > end) {
      keepingFocus.current = true;
      scroller.current?.focus({ preventScroll: true });
      keepingFocus.current = false;
      return;
    }
    focusIndex(to);
  });

  const lastFirst = useRef<number | null>(null);
  useEffect(() => {
    if (first === null || first === lastFirst.current) return;
    lastFirst.current = first;
    onFirstVisibleIndexChange?.(first);
  }, [first, onFirstVisibleIndexChange]);

  const keyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    // A row's menu or popover is drawn elsewhere in the page, but its keys bubble here through
    // the component tree: they are its own (an arrow key moves in a submenu, not to a row).
    if (!(event.target instanceof Node) || !scroller.current?.contains(event.target)) return;
    if (onRowKeyDown?.(event, current, focusIndex)) return;
    // Strictly inside a marked element: a row's own button, whose Enter is its own.
    const marked = event.target instanceof Element ? event.target.closest("[data-row-focus]") : null;
    const inside = !!marked && marked !== event.target;
    const result = listKey(event.key, current, count, pageStep(height || maxHeight, rowHeight), inside);
    if (!result) return;
    event.preventDefault();
    if (result.kind === "activate") onActivate?.(current);
    else focusIndex(result.to);
  };

  const rendered = current >= start && current <= end;
  const indexes = Array.from({ length: end - start + 1 }, (_, i) => start + i);
  const exposesCount = role === "grid" || role === "table";
  return (
    <div ref={scroller} className={cx("vnt-virtual-list", horizontal && "vnt-virtual-list-horizontal", className)} role={role}
      aria-label={ariaLabel} aria-rowcount={exposesCount ? count : undefined} tabIndex={!rendered && count > 0 ? 0 : -1}
      style={{ maxHeight, height: Math.min(total, maxHeight) }}
      onKeyDown={keyDown}
      onFocus={(event) => {
        focusInside.current = true;
        // The first row at the list's offset now: a scroll whose event is still to come has not
        // drawn its rows yet, and the rows drawn would pull the list back to where it was.
        const inView = rowWindow(count, rowHeight, padding, event.currentTarget.scrollTop, viewHeight, overscan).first;
        const to = pressedRow.current ?? inView;
        pressedRow.current = null;
        if (event.target === scroller.current && to !== null && !keepingFocus.current) focusIndex(to);
      }}
      onPointerUp={() => { pressedRow.current = null; }} onPointerCancel={() => { pressedRow.current = null; }}
      onBlur={(event) => {
        pressedRow.current = null;
        const next = event.relatedTarget instanceof Node ? event.relatedTarget : null;
        if (next ? scroller.current?.contains(next) : !event.target.isConnected) return;
        focusInside.current = false;
      }}>
      <div style={{ height: total, position: "relative" }}>
        {header && <div className="vnt-virtual-header" style={{ position: "absolute", top: 0, left: 0, right: 0, height: headerHeight }}>{header}</div>}
        {indexes.map((index) => {
          const isCurrent = index === current;
          const extra = getRowProps?.(index, isCurrent) ?? {};
          return (
            <div key={keyAt(index) ?? index} role={itemRole} {...rowAttributes(index, count, itemRole)} {...extra}
              className={cx("vnt-virtual-row", isCurrent && "vnt-virtual-row-current", extra.className)}
              style={{ height: rowHeight, transform: `translateY(${padding + index * rowHeight}px)`, ...extra.style }}
              onPointerDown={() => { pressedRow.current = index; setCurrent(index); }} onFocusCapture={() => setCurrent(index)}>
              {renderRow(index, isCurrent)}
            </div>
          );
        })}
      </div>
    </div>
  );
}

// Moves the focus from a row to the one below it, when there is one (Space in a list that selects).
export function focusNextRow(from: Element): void {
  const row = from.closest<HTMLElement>("[data-virtual-index]");
  const list = row?.parentElement;
  if (!row || !list) return;
  const next = list.querySelector<HTMLElement>(`[data-virtual-index="${Number(row.dataset.virtualIndex) + 1}"]`);
  const target = next?.hasAttribute("data-row-focus") ? next : next?.querySelector<HTMLElement>("[data-row-focus]");
  target?.focus();
}
