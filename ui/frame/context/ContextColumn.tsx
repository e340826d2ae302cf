// The context panel with its resize handle, shown while the active repository's status is known.
import { useAppData, useNavigation } from "../../stores";
import { ContextPanel } from "./ContextPanel";
import { PanelResizeHandle } from "./PanelResizeHandle";

export function ContextColumn() {
  const id = useNavigation((s) => s.activeRepoId);
  const known = useAppData((s) => !!s.statusByRepo[id] && s.repositories.some((r) => r.id === id));
  if (!known) return null;
  return <><ContextPanel /><PanelResizeHandle /></>;
}
