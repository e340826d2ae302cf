// Where the focus goes when a dialog closes. The palette, the activity centre and the settings
// dialog share one remembered element: the control that opened them. A dialog the palette opens
// takes over what the palette remembered, so that closing it gives the focus back to where the
// palette was opened, not to the palette's own input, which is gone by then.

// What the focus return needs of an element: the page's elements, or a stand-in in a table test.
export interface FocusTarget {
  readonly isConnected: boolean;
  focus(options?: FocusOptions): void;
  setAttribute(name: string, value: string): void;
  removeAttribute(name: string): void;
  addEventListener(type: "blur", listener: () => void, options: { once: true }): void;
}

// Marks an element that was given the focus back, so that its ring shows whatever moved the focus
// before: the browser draws its own ring only after a key press, and a dialog closed with the
// pointer would leave the focus where no one sees it. Gone with the next blur.
export const FOCUS_RETURNED = "data-focus-returned";

const isTarget = (element: unknown): element is FocusTarget =>
  typeof element === "object" && element !== null && typeof (element as FocusTarget).focus === "function"
  && typeof (element as FocusTarget).setAttribute === "function";

// The control that holds the focus; none while the focus rests on the page's body, where it falls
// when its control leaves the page.
export function focusedControl(): HTMLElement | null {
  const held = document.activeElement;
  return held instanceof HTMLElement && held !== document.body ? held : null;
}

// The focus return of a closing list, menu or popover. The kit gives the focus back to the
// layer's trigger in a timer of its own, after the layer has left the page; on a busy page a key
// pressed meanwhile comes first (input goes before timers), so the person may already have moved
// on — opened the next control and begun typing into it. The return is only for a focus that
// fell to the page's body with the layer: one that another control holds stays there.
export function yieldingFocusReturn(giveBack?: (event: Event) => void, held: () => unknown = focusedControl) {
  return (event: Event) => {
    if (held() !== null) {
      event.preventDefault();
      return;
    }
    giveBack?.(event);
  };
}

// Marks the element that takes the focus when the control that had it has left the page, as an
// action that moves to another screen leaves it: the mode area, so that a keyboard user goes on
// from the screen now shown, not from the top of the page.
export const FOCUS_FALLBACK = "data-focus-fallback";

const pageFallback = (): FocusTarget | null => {
  const element = typeof document === "undefined" ? null : document.querySelector(`[${FOCUS_FALLBACK}]`);
  return isTarget(element) ? element : null;
};

// Focuses `element` with its ring shown, or the fallback where `element` has left the page;
// answers false (and does nothing) when neither can take it.
export function returnFocus(element: FocusTarget | null, fallback: () => FocusTarget | null = pageFallback): boolean {
  if (!element) return false;
  const target = element.isConnected ? element : fallback();
  if (!target || !target.isConnected) return false;
  target.setAttribute(FOCUS_RETURNED, "");
  target.addEventListener("blur", () => target.removeAttribute(FOCUS_RETURNED), { once: true });
  // The option is Chromium's way to the same ring; the attribute draws it where it is not known.
  target.focus({ focusVisible: true } as FocusOptions);
  return true;
}

// Gives the focus to the page's fallback (the mode area), as a screen that closed with nothing
// of its own to give it back to does; false when there is none.
export const focusPageFallback = () => returnFocus(pageFallback());

let remembered: FocusTarget | null = null;
let handedOver = false;

export function rememberFocus(element: unknown) {
  remembered = isTarget(element) ? element : null;
  handedOver = false;
}

// Called by the palette just before it closes to open a dialog that returns the focus itself:
// the palette's closing then leaves the focus to that dialog and keeps the remembered element
// for it.
export function handOverFocus() {
  if (remembered) handedOver = true;
}

// A dialog's close handler: gives the focus to the remembered element (or, where it has left the
// page, to the fallback) and forgets it. Where none is remembered, the dialog kit's own choice
// stands.
export function restoreFocus(event: { preventDefault(): void }) {
  if (handedOver) {
    handedOver = false;
    event.preventDefault();
    return;
  }
  const element = remembered;
  remembered = null;
  if (returnFocus(element)) event.preventDefault();
}

// The focus return of a dialog that remembers its own opener (the clone dialog): `remember` when
// it opens, `restore` as its close handler.
export function createOpenerMemory() {
  let opener: FocusTarget | null = null;
  return {
    remember(element: unknown) { opener = isTarget(element) ? element : null; },
    restore(event: { preventDefault(): void }) {
      const element = opener;
      opener = null;
      if (returnFocus(element)) event.preventDefault();
    },
  };
}
