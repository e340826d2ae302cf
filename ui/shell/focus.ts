// The one remembered element: the control that opened the palette, the activity centre or the
// settings dialog, given the focus back when they close. A dialog that closes because it opened
// another of them (the palette's "Open settings") leaves the element to that one, which gives
// the focus back when it closes in turn.
import { navigationStore } from "../stores";

let remembered: HTMLElement | null = null;

export function rememberFocus(element: Element | null) {
  remembered = element instanceof HTMLElement ? element : null;
}

const anotherStillOpen = () => {
  const nav = navigationStore.getState();
  return nav.paletteOpen || nav.activityOpen || nav.settings !== null;
};

export function restoreFocus(event: { preventDefault(): void }) {
  const element = remembered;
  if (!element || !element.isConnected) return;
  event.preventDefault();
  if (anotherStillOpen()) return;
  element.focus();
  remembered = null;
}
