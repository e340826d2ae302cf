// The preferences hook: reads on mount and whenever any viewer or the settings dialog says the
// stored values changed.
import { useEffect, useMemo, useState } from "react";
import { useCoreClient } from "../../../kit/StartGate";
import { createDiffPreferences, DEFAULT_DIFF_PREFERENCES, DIFF_PREFERENCES_CHANGED, type DiffPreferences } from "./diffPreferences";

export function useDiffPreferences() {
  const client = useCoreClient();
  const [preferences, setPreferences] = useState<DiffPreferences>(DEFAULT_DIFF_PREFERENCES);
  const controller = useMemo(() => createDiffPreferences(client, setPreferences), [client]);
  useEffect(() => {
    void controller.read();
    const reread = () => { void controller.read(); };
    window.addEventListener(DIFF_PREFERENCES_CHANGED, reread);
    return () => window.removeEventListener(DIFF_PREFERENCES_CHANGED, reread);
  }, [controller]);
  return { ...preferences, setView: controller.setView, setWhitespace: controller.setWhitespace, setContextLines: controller.setContextLines };
}
