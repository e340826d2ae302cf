// Where the web view's own context menu stays: text inputs, text areas, preformatted text,
// logs, editable content and whatever is marked for it. Elsewhere the shell suppresses it.

// What the rule reads of an element; the page passes DOM elements.
export interface MenuTarget {
  tagName: string;
  isContentEditable?: boolean;
  getAttribute(name: string): string | null;
  parentElement: MenuTarget | null;
}

const NATIVE_TAGS = new Set(["INPUT", "TEXTAREA", "PRE"]);

// Editable content is inherited by what lies inside it; the other marks are looked for on the
// target and every element around it.
export function keepsNativeMenu(target: MenuTarget | null): boolean {
  if (target?.isContentEditable) return true;
  for (let node = target; node; node = node.parentElement) {
    if (node.getAttribute("data-native-context-menu") === "true") return true;
    if (NATIVE_TAGS.has(node.tagName.toUpperCase())) return true;
    if (node.getAttribute("role") === "log") return true;
  }
  return false;
}

// The handler the shell installs on the window.
export function contextMenuRule(event: { defaultPrevented: boolean; target: unknown; preventDefault(): void }) {
  if (event.defaultPrevented) return;
  const target = isMenuTarget(event.target) ? event.target : null;
  if (!keepsNativeMenu(target)) event.preventDefault();
}

const isMenuTarget = (value: unknown): value is MenuTarget =>
  typeof value === "object" && value !== null && "tagName" in value && "getAttribute" in value;
