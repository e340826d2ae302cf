// The work mode's split into the workspace and context panes, remembered under
// "vantorel.workbench-layout.v1" after a drag ends and when the handle loses focus.
import { useMemo, useRef, type ReactNode } from "react";
import { useGroupRef, type Layout } from "react-resizable-panels";
import { safeStorage } from "../stores/storage";
import { ResizablePanel, ResizablePanelGroup, ResizeHandle } from "./primitives/Resizable";
import { CONTEXT_PANE, WORK_SPLIT_DEFAULT, WORKSPACE_PANE, readWorkSplit, writeWorkSplit } from "./workSplitLayout";
import { useText } from "./TextLookup";

const sizesOf = (layout: Layout) => [layout.workspace, layout.context];
const percent = (n: number) => `${n}%`;

export function WorkSplit({ workspace, context }: { workspace?: ReactNode; context?: ReactNode }) {
  const t = useText();
  const storage = useMemo(() => safeStorage(), []);
  const initial = useMemo(() => readWorkSplit(storage), [storage]);
  const group = useGroupRef();
  const sizes = useRef<number[]>(initial);
  const store = () => requestAnimationFrame(() => writeWorkSplit(storage, sizes.current));
  return (
    <ResizablePanelGroup groupRef={group} orientation="horizontal" className="vnt-work-split"
      defaultLayout={{ workspace: initial[0], context: initial[1] }}
      onLayoutChange={(layout) => { sizes.current = sizesOf(layout); }}
      onLayoutChanged={(layout, meta) => { sizes.current = sizesOf(layout); if (meta.isUserInteraction) store(); }}>
      <ResizablePanel id="workspace" minSize={percent(WORKSPACE_PANE.min)} maxSize={percent(WORKSPACE_PANE.max)}>
        <div className="vnt-work-pane">{workspace}</div>
      </ResizablePanel>
      <ResizeHandle aria-label={t("panel.resizeSidebar")} title={t("panel.resizeSidebarHint")}
        onBlur={store}
        onDoubleClick={() => {
          group.current?.setLayout({ workspace: WORK_SPLIT_DEFAULT[0], context: WORK_SPLIT_DEFAULT[1] });
          writeWorkSplit(storage, WORK_SPLIT_DEFAULT);
        }} />
      <ResizablePanel id="context" minSize={percent(CONTEXT_PANE.min)} maxSize={percent(CONTEXT_PANE.max)}>
        <div className="vnt-work-pane vnt-work-context">{context}</div>
      </ResizablePanel>
    </ResizablePanelGroup>
  );
}
