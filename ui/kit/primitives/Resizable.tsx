// Resizable panels with the theme's handle: a 1 px line with a 9 px hit area around it.
import type { ComponentProps } from "react";
import { Group, Panel, Separator } from "react-resizable-panels";
import { cx } from "./classes";

export const ResizablePanelGroup = Group;
export const ResizablePanel = Panel;

export function ResizeHandle({ className, ...props }: ComponentProps<typeof Separator>) {
  return <Separator className={cx("vnt-resize-handle", className)} disableDoubleClick {...props} />;
}
