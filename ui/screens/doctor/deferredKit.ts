// A kit piece (a tooltip, a menu) that joins its trigger only once the trigger is used: the
// first pointer over it (or over its card, `early`, so that the piece is there before the
// pointer reaches the trigger), press on it or focus on it. A list of cards then draws plain
// elements, and switching what it shows mounts no kit roots for cards nobody points at.
// Wrapping the trigger makes it a new element: a trigger that was focused is focused again,
// and the move that armed it is passed on to the piece, which opens from pointer moves.
import { useLayoutEffect, useRef, useState, type PointerEvent, type RefObject } from "react";

export interface DeferredKit<T extends HTMLElement> {
  armed: boolean;
  // Armed by a press: the piece opens as it joins, since the press itself reached only the plain trigger.
  pressed: boolean;
  ref: RefObject<T | null>;
  // Spread on the trigger while it is plain.
  triggerProps: { onPointerMove?(event: PointerEvent): void; onPointerDown?(): void; onFocus?(): void };
}

export function useDeferredKit<T extends HTMLElement>(early = false): DeferredKit<T> {
  const [armed, setArmed] = useState<false | "pointer" | "press" | "focus">(false);
  const ref = useRef<T | null>(null);
  const move = useRef<PointerEventInit | null>(null);
  useLayoutEffect(() => {
    if (armed === "focus") ref.current?.focus();
    if (armed === "pointer" && move.current) {
      ref.current?.dispatchEvent(new window.PointerEvent("pointermove", move.current));
      move.current = null;
    }
  }, [armed]);
  return {
    armed: early || armed !== false,
    pressed: armed === "press",
    ref,
    triggerProps: early || armed ? {} : {
      onPointerMove: (event) => {
        move.current = { bubbles: true, pointerId: event.pointerId, pointerType: event.pointerType, clientX: event.clientX, clientY: event.clientY };
        setArmed((a) => a || "pointer");
      },
      // A press can reach the plain trigger before the pointer's arming is drawn: it wins.
      onPointerDown: () => setArmed("press"),
      onFocus: () => setArmed((a) => a || "focus"),
    },
  };
}
