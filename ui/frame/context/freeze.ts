// Panes marked "data-freeze-during-resize" keep their size while the sidebar is dragged, so the
// mode area does not lay itself out on every move. Freezes nest: the outermost release restores.
const SAVED = ["width", "minWidth", "maxWidth", "height", "minHeight", "maxHeight", "contain"] as const;
type Saved = Record<(typeof SAVED)[number], string>;

let depth = 0;
const saved = new Map<HTMLElement, Saved>();

export function freezeMarkedPanes(root: ParentNode = document) {
  depth += 1;
  if (depth > 1) return;
  for (const element of root.querySelectorAll<HTMLElement>("[data-freeze-during-resize]")) {
    const { width, height } = element.getBoundingClientRect();
    if (width <= 0 || height <= 0) continue;
    const style = element.style;
    saved.set(element, Object.fromEntries(SAVED.map((name) => [name, style[name]])) as Saved);
    style.width = style.minWidth = style.maxWidth = `${width}px`;
    style.height = style.minHeight = style.maxHeight = `${height}px`;
    style.contain = "strict";
    element.setAttribute("data-resize-frozen", "");
  }
}

export function unfreezeMarkedPanes() {
  if (depth === 0) return;
  depth -= 1;
  if (depth > 0) return;
  for (const [element, values] of saved) {
    for (const name of SAVED) element.style[name] = values[name];
    element.removeAttribute("data-resize-frozen");
  }
  saved.clear();
}
