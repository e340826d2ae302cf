// The groups that are their back-end group's form: Diff & merge tools, and Updates with the
// version line and the update check above it.
import { useText } from "../../kit/TextLookup";
import { UpdateCheck } from "../updates/UpdateCheck";
import { GroupForm } from "./SettingsForm";
import { GroupPage } from "./GroupPage";
import { useSessionState } from "./sessionContext";

export function DiffToolsGroup() {
  return <GroupPage group="diffTools"><GroupForm backend="diff-tools" /></GroupPage>;
}

export function UpdatesGroup() {
  const t = useText();
  const version = useSessionState((s) => s.version);
  return (
    <GroupPage group="updates">
      <div className="vnt-settings-card">
        <p className="vnt-settings-card-name">{t("about.version", { version: version ?? t("about.versionChecking") })}</p>
        <UpdateCheck />
      </div>
      <GroupForm backend="updates" alone={false} />
    </GroupPage>
  );
}
