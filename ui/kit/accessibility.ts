// The accessibility preferences as attributes of the document root, where the style sheet reads them.
import type { Appearance } from "./scale";

function setRootFlag(root: HTMLElement, name: "reducedMotion" | "highContrast", on: boolean) {
  if (on) root.dataset[name] = "true";
  else delete root.dataset[name];
}

export function applyAccessibility(appearance: Pick<Appearance, "reducedMotion" | "highContrast">, root: HTMLElement = document.documentElement) {
  setRootFlag(root, "reducedMotion", appearance.reducedMotion);
  setRootFlag(root, "highContrast", appearance.highContrast);
}
