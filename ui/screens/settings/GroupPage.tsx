// A group's page: its title and description, then its contents.
import type { ReactNode } from "react";
import { useText } from "../../kit/TextLookup";
import type { SettingsGroupId } from "./descriptors";

export function GroupPage({ group, children }: { group: SettingsGroupId; children: ReactNode }) {
  const t = useText();
  return (
    <section className="vnt-settings-page" aria-labelledby={`vnt-settings-${group}`}>
      <header className="vnt-settings-page-header">
        <h3 id={`vnt-settings-${group}`} className="vnt-settings-page-title">{t(`settings.groups.${group}`)}</h3>
        <p className="vnt-settings-page-description">{t(`settings.groupDescriptions.${group}`)}</p>
      </header>
      {children}
    </section>
  );
}
