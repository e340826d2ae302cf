// A long list drawn a page at a time, the next on "Show more", so that thousands of cards never
// block the page. A list drawn anew shows the cards in view (`FIRST_DRAWN`) in its first
// frame and the rest of the page in the render that follows; `drawn` asks the same of a list
// already drawn (a switched filter), the caller drawing the whole page in its next render.
import { useDeferredValue, useState, type ReactNode } from "react";
import { Button } from "../../shell/elements/Button";
import { useText } from "../../shell/TextLookup";

export const SURFACE_PAGE = 50;
// More cards than a tall window shows.
export const FIRST_DRAWN = 20;

export function Paged<T>({ items, render, className, label, as = "div", drawn }: {
  items: readonly T[];
  render(item: T, index: number): ReactNode;
  className?: string;
  label?: string;
  as?: "div" | "ul" | "ol";
  drawn?: number;
}) {
  const t = useText();
  const [shown, setShown] = useState(SURFACE_PAGE);
  const whole = useDeferredValue(true, false);
  const count = Math.min(shown, drawn ?? shown, whole ? shown : FIRST_DRAWN);
  const List = as;
  return (
    <>
      <List className={className} aria-label={label}>{items.slice(0, count).map(render)}</List>
      {items.length > shown && (
        <div>
          <Button size="sm" variant="ghost" onClick={() => setShown((n) => n + SURFACE_PAGE)}>
            {t("common.showMore")} ({items.length - shown})
          </Button>
        </div>
      )}
    </>
  );
}
