// The handle between the context panel and the mode area: a slider by keys, a drag with the
// primary button, and a double-click back to the default width.
import { useEffect, useRef, useState } from "react";
import { safeStorage } from "../../stores/storage";
import { useText } from "../../kit/TextLookup";
import { freezeMarkedPanes, unfreezeMarkedPanes } from "./freeze";
import { PANEL_WIDTH_DEFAULT, PANEL_WIDTH_KEY, PANEL_WIDTH_MIN, clampWidth, largestWidth, readStoredWidth, widthForKey } from "./panelModel";

export const WIDTH_VARIABLE = "--vantorel-context-panel-width";

const storage = safeStorage();
const columnOf = (element: HTMLElement | null) => element?.closest<HTMLElement>(".vnt-workspace-column") ?? null;

// The panel is the handle's previous sibling.
export function PanelResizeHandle() {
  const t = useText();
  const handle = useRef<HTMLDivElement>(null);
  const panel = { get current() { return (handle.current?.previousElementSibling as HTMLElement | null) ?? null; } };
  const [largest, setLargest] = useState(() => largestWidth(window.innerWidth));
  const [width, setWidth] = useState(() => clampWidth(readStoredWidth(storage), largestWidth(window.innerWidth)));
  const drag = useRef<{ startX: number; startWidth: number; last: number; frame: number | null } | null>(null);

  const apply = (next: number) => {
    setWidth(next);
    columnOf(handle.current)?.style.setProperty(WIDTH_VARIABLE, `${next}px`);
  };
  useEffect(() => { apply(width); }, []); // eslint-disable-line react-hooks/exhaustive-deps
  useEffect(() => {
    const onResize = () => setLargest(largestWidth(window.innerWidth));
    window.addEventListener("resize", onResize);
    return () => window.removeEventListener("resize", onResize);
  }, []);
  const store = (next: number) => storage.setItem(PANEL_WIDTH_KEY, String(next));

  const end = () => {
    const state = drag.current;
    if (!state) return;
    drag.current = null;
    if (state.frame !== null) cancelAnimationFrame(state.frame);
    panel.current?.style.removeProperty("width");
    apply(state.last);
    store(state.last);
    delete document.documentElement.dataset.vantorelSidebarResizing;
    unfreezeMarkedPanes();
  };
  useEffect(() => () => end(), []); // eslint-disable-line react-hooks/exhaustive-deps

  return (
    <div ref={handle} className="vnt-panel-handle vantorel-context-panel-resize-handle" role="slider" tabIndex={0} aria-orientation="vertical"
      aria-label={t("panel.resizeSidebar")} title={t("panel.resizeSidebarHint")}
      aria-valuemin={PANEL_WIDTH_MIN} aria-valuemax={largest} aria-valuenow={width} aria-valuetext={`${width} px`}
      onKeyDown={(event) => {
        const next = widthForKey(event.key, event.shiftKey, width, largest);
        if (next === null) return;
        event.preventDefault();
        apply(next);
        store(next);
      }}
      onDoubleClick={() => { apply(clampWidth(PANEL_WIDTH_DEFAULT, largest)); storage.removeItem(PANEL_WIDTH_KEY); }}
      onPointerDown={(event) => {
        if (event.button !== 0) return;
        event.currentTarget.setPointerCapture(event.pointerId);
        drag.current = { startX: event.clientX, startWidth: width, last: width, frame: null };
        document.documentElement.dataset.vantorelSidebarResizing = "true";
        freezeMarkedPanes();
      }}
      onPointerMove={(event) => {
        const state = drag.current;
        if (!state) return;
        state.last = clampWidth(state.startWidth + event.clientX - state.startX, largest);
        state.frame ??= requestAnimationFrame(() => {
          state.frame = null;
          if (drag.current === state) panel.current?.style.setProperty("width", `${state.last}px`);
        });
      }}
      onPointerUp={end} onPointerCancel={end} />
  );
}
