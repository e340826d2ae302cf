// The popover panel: below its trigger (above without room), 6 px away, aligned with its end,
// kept 8 px inside the window; non-modal, closed by Escape or a click outside.
import { Popover as Kit } from "radix-ui";
import type { ComponentProps } from "react";
import { yieldingFocusReturn } from "../focus";
import { cx } from "./classes";

export const PopoverRoot = Kit.Root;
export const PopoverTrigger = Kit.Trigger;

export function PopoverPanel({ className, onCloseAutoFocus, ...props }: ComponentProps<typeof Kit.Content>) {
  return (
    <Kit.Portal>
      <Kit.Content side="bottom" align="end" sideOffset={6} collisionPadding={8} className={cx("vnt-popover", className)}
        onCloseAutoFocus={yieldingFocusReturn(onCloseAutoFocus)} {...props} />
    </Kit.Portal>
  );
}
