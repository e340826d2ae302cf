// A long list drawn a page at a time: the first page at once, the next on "Show more", so that
// thousands of cards never block the page. `drawn` draws only that many of the page for now
// (the cards in view), the caller drawing the whole page in its next render.
import { useLayoutEffect, useRef, useState, type ReactNode } from "react";
import { Button } from "../../kit/elements/Button";
import { useText } from "../../kit/TextLookup";

export const SURFACE_PAGE = 50;

// `within`: `items` are the items of `within.all` shown now (a filter of it, in its order). A
// card drawn once then stays mounted, hidden, while it is not shown and its item is still listed,
// so that switching the filter back and forth shows cards again rather than mounting them anew.
export function Paged<T>({ items, render, className, label, as = "div", drawn, within }: {
  items: readonly T[];
  render(item: T, index: number, hidden: boolean): ReactNode;
  className?: string;
  label?: string;
  as?: "div" | "ul" | "ol";
  drawn?: number;
  within?: { all: readonly T[]; key(item: T): string };
}) {
  const t = useText();
  const [shown, setShown] = useState(SURFACE_PAGE);
  const kept = useRef<ReadonlySet<string>>(new Set());
  const visible = items.slice(0, Math.min(shown, drawn ?? shown));
  const cards = within ? keptCards(within.all, visible, kept.current, within.key) : visible.map((item) => ({ item, hidden: false }));
  useLayoutEffect(() => {
    if (within) kept.current = new Set(cards.map(({ item }) => within.key(item)));
  });
  const List = as;
  return (
    <>
      <List className={className} aria-label={label}>{cards.map(({ item, hidden }, i) => render(item, i, hidden))}</List>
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

// The cards to draw, in the order of `all`: the visible ones, and those kept from earlier draws
// (hidden) whose items are still listed.
export function keptCards<T>(all: readonly T[], visible: readonly T[], kept: ReadonlySet<string>, key: (item: T) => string): { item: T; hidden: boolean }[] {
  const shown = new Set(visible.map(key));
  const cards: { item: T; hidden: boolean }[] = [];
  for (const item of all) {
    const id = key(item);
    if (shown.has(id)) cards.push({ item, hidden: false });
    else if (kept.has(id)) cards.push({ item, hidden: true });
  }
  return cards;
}
