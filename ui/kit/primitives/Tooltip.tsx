// The tooltip kit: one provider around the whole interface (350 ms delay, 100 ms skip), and the
// tooltip of one trigger, above it unless a side is given.
import { Tooltip as Kit } from "radix-ui";
import type { ReactElement, ReactNode } from "react";

export const TOOLTIP_DELAY_MS = 350;
export const TOOLTIP_SKIP_DELAY_MS = 100;

export function TooltipProvider({ children }: { children: ReactNode }) {
  return <Kit.Provider delayDuration={TOOLTIP_DELAY_MS} skipDelayDuration={TOOLTIP_SKIP_DELAY_MS}>{children}</Kit.Provider>;
}

export function Tooltip({ content, side = "top", children }: {
  content: ReactNode; side?: "top" | "right" | "bottom" | "left"; children: ReactElement;
}) {
  if (content === undefined || content === null || content === "") return children;
  return (
    <Kit.Root>
      <Kit.Trigger asChild>{children}</Kit.Trigger>
      <Kit.Portal>
        <Kit.Content className="vnt-tooltip" side={side} sideOffset={6} collisionPadding={8}>{content}</Kit.Content>
      </Kit.Portal>
    </Kit.Root>
  );
}
