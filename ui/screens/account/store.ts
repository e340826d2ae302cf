// What the account's screens share beside the page's stores: whether the profile dialog is open,
// and the note the last sign-out left (a server session that could not be revoked).
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";

export interface AccountScreenState {
  profileOpen: boolean;
  signOutNote: string | null;
  setProfileOpen(open: boolean): void;
  setSignOutNote(note: string | null): void;
}

export const accountScreenStore = createStore<AccountScreenState>()((set) => ({
  profileOpen: false,
  signOutNote: null,
  setProfileOpen: (profileOpen) => set({ profileOpen }),
  setSignOutNote: (signOutNote) => set({ signOutNote }),
}));

export const useAccountScreen = <T>(select: (state: AccountScreenState) => T) => useStore(accountScreenStore, select);

// The note of a sign-out answer, kept only when the server session was not revoked.
export function signOutNoteOf(answer: unknown): string | null {
  const record = answer as { remoteSessionRevoked?: unknown; note?: unknown } | null;
  if (!record || record.remoteSessionRevoked !== false) return null;
  return typeof record.note === "string" && record.note.trim() !== "" ? record.note : null;
}
