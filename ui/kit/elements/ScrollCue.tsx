// A row wider than its place scrolls sideways and says so: a fade and a chevron button on each
// side that has more, the button moving the row by most of its width. The keyboard reaches
// every item in the row itself (the focused one is brought wholly into view, clear of the fade);
// the buttons serve the pointer.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useText } from "../TextLookup";
import { cx } from "../primitives/classes";

export interface Overflow { before: boolean; after: boolean }

// What lies out of view of a box scrolled `left` across `client` of `scroll` pixels.
export function overflowOf(left: number, client: number, scroll: number): Overflow {
  return { before: left > 1, after: left + client < scroll - 1 };
}

// How far a box must scroll for an item to stand wholly inside it, `edge` pixels clear of each
// side where the fade and the chevron lie; 0 when it already does. An item wider than the room
// shows its start. The browser's own scroll on focus leaves a partly shown item where it is, its
// name under the fade.
export function revealOffset(item: { left: number; right: number }, box: { left: number; right: number }, edge: number): number {
  const startGap = item.left - (box.left + edge);
  if (startGap < 0 || item.right - item.left > box.right - box.left - 2 * edge) return startGap;
  return Math.max(0, item.right - (box.right - edge));
}

export function ScrollCue({ children, className }: { children: ReactNode; className?: string }) {
  const t = useText();
  const box = useRef<HTMLDivElement>(null);
  const [overflow, setOverflow] = useState<Overflow>({ before: false, after: false });
  const measure = useCallback(() => {
    const el = box.current;
    if (!el) return;
    const next = overflowOf(el.scrollLeft, el.clientWidth, el.scrollWidth);
    setOverflow((held) => (held.before === next.before && held.after === next.after ? held : next));
  }, []);
  useEffect(() => {
    const el = box.current;
    if (!el) return;
    measure();
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    observer?.observe(el);
    if (el.firstElementChild) observer?.observe(el.firstElementChild);
    return () => observer?.disconnect();
  }, [measure]);
  const reveal = (target: EventTarget) => {
    const el = box.current;
    if (!el || !(target instanceof Element) || target === el) return;
    // The fade's width (2.5rem in the style sheet).
    const edge = 2.5 * (parseFloat(getComputedStyle(document.documentElement).fontSize) || 16);
    const offset = revealOffset(target.getBoundingClientRect(), el.getBoundingClientRect(), edge);
    if (offset !== 0) el.scrollLeft += offset;
  };
  const move = (direction: -1 | 1) => box.current?.scrollBy({ left: direction * box.current.clientWidth * 0.8, behavior: "smooth" });
  return (
    <div className={cx("vnt-scroll-cue", overflow.before && "vnt-scroll-cue-before", overflow.after && "vnt-scroll-cue-after", className)}>
      {overflow.before && (
        <button type="button" tabIndex={-1} className="vnt-scroll-cue-button vnt-scroll-cue-left" aria-label={t("common.scrollLeft")} onClick={() => move(-1)}>
          <ChevronLeft aria-hidden="true" className="vnt-icon-sm" />
        </button>
      )}
      <div ref={box} className="vnt-scroll-cue-box" onScroll={measure} onFocus={(event) => reveal(event.target)}>{children}</div>
      {overflow.after && (
        <button type="button" tabIndex={-1} className="vnt-scroll-cue-button vnt-scroll-cue-right" aria-label={t("common.scrollRight")} onClick={() => move(1)}>
          <ChevronRight aria-hidden="true" className="vnt-icon-sm" />
        </button>
      )}
    </div>
  );
}
