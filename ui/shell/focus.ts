// The one remembered element: the control that opened the palette, the activity centre or the
// settings dialog, given the focus back when they close.
let remembered: HTMLElement | null = null;

export function rememberFocus(element: Element | null) {
  remembered = element instanceof HTMLElement ? element : null;
}

export function restoreFocus(event: { preventDefault(): void }) {
  const element = remembered;
  if (!element || !element.isConnected) return;
  event.preventDefault();
  element.focus();
  remembered = null;
}
