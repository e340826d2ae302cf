// Lists on the virtual list whose rows hold controls of their own (selects, dates, buttons):
// a key pressed on a control is the control's, and the arrow keys move between rows only from
// a row itself.
import type { KeyboardEvent } from "react";

export const rowControlKeys = (event: KeyboardEvent<HTMLDivElement>) =>
  event.target instanceof Element && !event.target.hasAttribute("data-virtual-index");
