// The six modes in rail order, and which of them this version can show.
import type { Mode } from "../stores/navigation";
import { isAvailable } from "./availability";

export interface ModeEntry {
  mode: Mode;
  labelKey: string;
  // The digit of its shortcut.
  key: string;
  // False: the mode has no screen in this version; its button is disabled and nothing
  // navigates to it.
  available: boolean;
}

export const MODES: readonly ModeEntry[] = [
  { mode: "home", labelKey: "nav.home", key: "1", available: true },
  { mode: "work", labelKey: "nav.work", key: "2", available: true },
  { mode: "history", labelKey: "nav.history", key: "3", available: true },
  { mode: "review", labelKey: "nav.review", key: "4", available: true },
  { mode: "doctor", labelKey: "nav.doctor", key: "5", available: true },
  { mode: "share", labelKey: "nav.share", key: "6", available: isAvailable("sharing") },
];

export const modeEntry = (mode: Mode): ModeEntry => MODES.find((m) => m.mode === mode) ?? MODES[0];

// The mode at a 1-based rail position, when it can be shown.
export function modeAtPosition(position: number): Mode | null {
  const entry = MODES[position - 1];
  return entry && entry.available ? entry.mode : null;
}

export const isModeAvailable = (mode: Mode) => modeEntry(mode).available;

// A stored mode this version cannot show opens at home.
export const shownMode = (mode: Mode): Mode => (isModeAvailable(mode) ? mode : "home");
