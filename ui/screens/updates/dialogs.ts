// Which of the about and licences dialogs is open, and the licence document being read. The two
// are independent: the licences dialog may stay open over About.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";

export type DocumentRead = { state: "loading" } | { state: "ready"; text: string } | { state: "failed" };

export interface AboutDialogsState {
  aboutOpen: boolean;
  licencesOpen: boolean;
  // The open document's path, or null for the list.
  document: string | null;
  read: DocumentRead | null;
}

export type Fetcher = (path: string) => Promise<{ ok: boolean; text(): Promise<string> }>;

export const aboutDialogs = createStore<AboutDialogsState>(() => ({ aboutOpen: false, licencesOpen: false, document: null, read: null }));

export const useAboutDialogs = <T,>(select: (state: AboutDialogsState) => T): T => useStore(aboutDialogs, select);

// The "app-menu" event's payload that asks for About.
export const isAboutRequest = (payload: unknown) => payload === "about";

// The control each dialog was opened from, given the focus back when it closes: the licences
// go back to About's "View licences", About to wherever the page was.
type Opened = "about" | "licences";
const openers: Record<Opened, HTMLElement | null> = { about: null, licences: null };
const focusedElement = () =>
  typeof HTMLElement !== "undefined" && document.activeElement instanceof HTMLElement ? document.activeElement : null;
const noteOpener = (which: Opened, opening: boolean, open: boolean) => { if (opening && !open) openers[which] = focusedElement(); };

export const setAboutOpen = (aboutOpen: boolean) => {
  noteOpener("about", aboutOpen, aboutDialogs.getState().aboutOpen);
  aboutDialogs.setState({ aboutOpen });
};
export const setLicencesOpen = (licencesOpen: boolean) => {
  noteOpener("licences", licencesOpen, aboutDialogs.getState().licencesOpen);
  aboutDialogs.setState(licencesOpen ? { licencesOpen } : { licencesOpen, document: null, read: null });
};
export const returnFocus = (which: Opened) => (event: Event) => {
  const opener = openers[which];
  openers[which] = null;
  if (!opener?.isConnected) return;
  event.preventDefault();
  opener.focus();
};
export const showDocumentList = () => aboutDialogs.setState({ document: null, read: null });

// Reads the document from the page's own assets; an answer for a document no longer open is dropped.
export async function openDocument(path: string, fetcher: Fetcher = (p) => fetch(p)): Promise<void> {
  aboutDialogs.setState({ document: path, read: { state: "loading" } });
  let read: DocumentRead;
  try {
    const answer = await fetcher(path);
    read = answer.ok ? { state: "ready", text: await answer.text() } : { state: "failed" };
  } catch {
    read = { state: "failed" };
  }
  if (aboutDialogs.getState().document === path) aboutDialogs.setState({ read });
}
