// The window's keyboard shortcuts (Ctrl or Command held) as actions, decided apart from the page.
import { SCALE_DEFAULT, scaleDown, scaleUp } from "../kit/scale";

export type ShortcutAction =
  | { kind: "palette" }
  | { kind: "activity" }
  | { kind: "mode"; position: number }
  | { kind: "scale"; percent: number };

export interface KeyPress {
  key: string;
  ctrlKey: boolean;
  metaKey: boolean;
  altKey?: boolean;
}

// The action of a key press at the current scale, or null when the shell leaves it alone.
export function shortcutFor(press: KeyPress, currentScale: number): ShortcutAction | null {
  if (!press.ctrlKey && !press.metaKey) return null;
  if (press.altKey) return null;
  const key = press.key;
  if (key === "k" || key === "K") return { kind: "palette" };
  if (key === "j" || key === "J") return { kind: "activity" };
  if (/^[1-6]$/.test(key)) return { kind: "mode", position: Number(key) };
  if (key === "=" || key === "+") return { kind: "scale", percent: scaleUp(currentScale) };
  if (key === "-" || key === "_") return { kind: "scale", percent: scaleDown(currentScale) };
  if (key === "0") return { kind: "scale", percent: SCALE_DEFAULT };
  return null;
}

export interface OpenSurfaces {
  paletteOpen: boolean;
  activityOpen: boolean;
  // A dialog of a screen (a review, a settings dialog, the tour) is open.
  screenDialogOpen: boolean;
}

// A screen's open dialog owns the keyboard: the palette and the activity sheet never open over
// it (keys typed there would be lost behind it), nor does the mode change under it. Each still
// closes itself, and the scale always applies.
export function shortcutApplies(action: ShortcutAction, open: OpenSurfaces): boolean {
  switch (action.kind) {
    case "palette": return open.paletteOpen || !open.screenDialogOpen;
    case "activity": return open.activityOpen || !open.screenDialogOpen;
    case "mode": return !open.screenDialogOpen;
    case "scale": return true;
  }
}
