// The drop-down menu kit with the theme's look: content 4 px from its trigger, items, labels,
// separators. Keyboard and focus return come from the kit, the return yielding to a control the
// person has moved to meanwhile.
import { DropdownMenu as Kit } from "radix-ui";
import type { ComponentProps } from "react";
import { yieldingFocusReturn } from "../focus";
import { cx } from "./classes";

export const MenuRoot = Kit.Root;
export const MenuTrigger = Kit.Trigger;

export function MenuContent({ className, onCloseAutoFocus, ...props }: ComponentProps<typeof Kit.Content>) {
  return (
    <Kit.Portal>
      <Kit.Content sideOffset={4} align="start" collisionPadding={8} className={cx("vnt-menu", className)}
        onCloseAutoFocus={yieldingFocusReturn(onCloseAutoFocus)} {...props} />
    </Kit.Portal>
  );
}

export function MenuItem({ className, inset, ...props }: ComponentProps<typeof Kit.Item> & { inset?: boolean }) {
  return <Kit.Item className={cx("vnt-menu-item", inset && "vnt-menu-item-inset", className)} {...props} />;
}

export function MenuLabel({ className, ...props }: ComponentProps<typeof Kit.Label>) {
  return <Kit.Label className={cx("vnt-menu-label", className)} {...props} />;
}

export function MenuSeparator({ className, ...props }: ComponentProps<typeof Kit.Separator>) {
  return <Kit.Separator className={cx("vnt-menu-separator", className)} {...props} />;
}

export const MenuGroup = Kit.Group;
