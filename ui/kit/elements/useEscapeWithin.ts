// Escape pressed while the focus is inside an element calls `onEscape` and goes no further: a
// form inside a dialog closes itself without the dialog closing too. The listener is on the
// window in the capture phase, before the dialog's own (on the document), which leaves a key
// whose default was prevented alone.
import { useEffect, useRef, type RefObject } from "react";

export function useEscapeWithin(ref: RefObject<HTMLElement | null>, onEscape: () => void, active = true) {
  const latest = useRef(onEscape);
  latest.current = onEscape;
  useEffect(() => {
    if (!active) return undefined;
    const onKeyDown = (event: KeyboardEvent) => {
      const element = ref.current;
      if (event.key !== "Escape" || event.defaultPrevented || !element || !element.contains(document.activeElement)) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current();
    };
    window.addEventListener("keydown", onKeyDown, true);
    return () => window.removeEventListener("keydown", onKeyDown, true);
  }, [ref, active]);
}
