// A long list drawn a page at a time: the first page at once, the next on "Show more", so that
// thousands of cards never block the page. `drawn` draws only that many of the page for now
// (the cards in view), the caller drawing the whole page in its next render.
import { useState, type ReactNode } from "react";
import { Button } from "../../shell/elements/Button";
import { useText } from "../../shell/TextLookup";

export const SURFACE_PAGE = 50;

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
  const List = as;
  return (
    <>
      <List className={className} aria-label={label}>{items.slice(0, Math.min(shown, drawn ?? shown)).map(render)}</List>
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
