// A view opened in place from a control that stays on the screen (a file of a list) takes the
// focus on `target`, so that its own controls come next by Tab, not behind the focus; closing it
// gives the focus back to that control, or to the screen where the control has gone.
import { useEffect, type RefObject } from "react";
import { focusedControl, returnFocus } from "./focus";

export function useFocusFromOpener(target: RefObject<HTMLElement | null>) {
  useEffect(() => {
    const opener = focusedControl();
    if (opener) target.current?.focus();
    return () => {
      if (opener && !focusedControl()) returnFocus(opener);
    };
  }, [target]);
}
