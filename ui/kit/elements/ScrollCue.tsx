// A row wider than its place scrolls sideways and says so: a fade and a chevron button on each
// side that has more, the button moving the row by most of its width. The keyboard reaches
// every item in the row itself (the focused one scrolls into view); the buttons serve the pointer.
import { ChevronLeft, ChevronRight } from "lucide-react";
import { useCallback, useEffect, useRef, useState, type ReactNode } from "react";
import { useText } from "../TextLookup";
import { cx } from "../primitives/classes";

export interface Overflow { before: boolean; after: boolean }

// What lies out of view of a box scrolled `left` across `client` of `scroll` pixels.
export function overflowOf(left: number, client: number, scroll: number): Overflow {
  return { before: left > 1, after: left + client < scroll - 1 };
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
  const move = (direction: -1 | 1) => box.current?.scrollBy({ left: direction * box.current.clientWidth * 0.8, behavior: "smooth" });
  return (
    <div className={cx("vnt-scroll-cue", overflow.before && "vnt-scroll-cue-before", overflow.after && "vnt-scroll-cue-after", className)}>
      {overflow.before && (
        <button type="button" tabIndex={-1} className="vnt-scroll-cue-button vnt-scroll-cue-left" aria-label={t("common.scrollLeft")} onClick={() => move(-1)}>
          <ChevronLeft aria-hidden="true" className="vnt-icon-sm" />
        </button>
      )}
      <div ref={box} className="vnt-scroll-cue-box" onScroll={measure}>{children}</div>
      {overflow.after && (
        <button type="button" tabIndex={-1} className="vnt-scroll-cue-button vnt-scroll-cue-right" aria-label={t("common.scrollRight")} onClick={() => move(1)}>
          <ChevronRight aria-hidden="true" className="vnt-icon-sm" />
        </button>
      )}
    </div>
  );
}
