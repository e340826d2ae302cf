// The clone dialog as the navigation store opens it; closing it in any way starts the wizard
// afresh and gives the focus back to the control that opened it.
import { useEffect, useMemo, useState } from "react";
import { navigationStore, useNavigation } from "../../stores";
import { createOpenerMemory } from "../../kit/focus";
import { CloneWizard } from "./CloneWizard";

export function CloneDialog() {
  const open = useNavigation((s) => s.cloneOpen);
  const [generation, setGeneration] = useState(0);
  const opener = useMemo(createOpenerMemory, []);
  // Read as the store opens it, before the dialog takes the focus: the control a person used.
  useEffect(() => navigationStore.subscribe((now, before) => {
    if (now.cloneOpen && !before.cloneOpen) opener.remember(document.activeElement);
  }), [opener]);
  const close = () => {
    navigationStore.getState().setCloneOpen(false);
    setGeneration((n) => n + 1);
  };
  return open ? <CloneWizard key={generation} onClose={close} onCloseAutoFocus={opener.restore} /> : null;
}
