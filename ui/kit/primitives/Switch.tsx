// The switch kit: role "switch", the thumb at the far end when checked.
import { Switch as Kit } from "radix-ui";
import type { ComponentProps } from "react";
import { cx } from "./classes";

export function Switch({ className, ...props }: ComponentProps<typeof Kit.Root>) {
  return (
    <Kit.Root className={cx("vnt-switch", className)} {...props}>
      <Kit.Thumb className="vnt-switch-thumb" />
    </Kit.Root>
  );
}
