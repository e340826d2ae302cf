// The clone dialog as the navigation store opens it; closing it in any way starts the wizard
// afresh.
import { useState } from "react";
import { navigationStore, useNavigation } from "../../stores";
import { CloneWizard } from "./CloneWizard";

export function CloneDialog() {
  const open = useNavigation((s) => s.cloneOpen);
  const [generation, setGeneration] = useState(0);
  const close = () => {
    navigationStore.getState().setCloneOpen(false);
    setGeneration((n) => n + 1);
  };
  return open ? <CloneWizard key={generation} onClose={close} /> : null;
}
