// The group whose back-end family this version does not serve yet: the provider connections.
import { NOT_AVAILABLE_KEY } from "../../shell/availability";
import { useText } from "../../shell/TextLookup";
import { GroupPage } from "./GroupPage";

export function ProvidersGroup() {
  const t = useText();
  return (
    <GroupPage group="providers">
      <p className="vnt-muted" role="note">{t(NOT_AVAILABLE_KEY)}</p>
    </GroupPage>
  );
}
