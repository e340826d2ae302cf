// The open dialog's session, handed to its groups.
import { createContext, useContext } from "react";
import { useStore } from "zustand";
import type { SettingsSession, SettingsSessionState } from "./session";

export const SessionContext = createContext<SettingsSession | null>(null);

export function useSession(): SettingsSession {
  const session = useContext(SessionContext);
  if (!session) throw new Error("settings groups are drawn inside the settings dialog");
  return session;
}

export const useSessionState = <T,>(select: (state: SettingsSessionState) => T): T => useStore(useSession().store, select);
