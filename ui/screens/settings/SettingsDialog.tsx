// The settings dialog: the frame with its search field, the navigation of the nine groups, the
// chosen group's page or the search results, and the form's footer. Open while the navigation
// store's `settings` is set; a new requested group builds it anew.
import { Bot, Brush, Cable, GitCompareArrows, KeyRound, PenLine, RefreshCw, Search, ShieldCheck, UserRound, type LucideIcon } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type ComponentType, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { AccountOverviewGroup } from "../account/AccountOverviewGroup";
import { DialogFrame } from "../../kit/elements/Dialog";
import { restoreFocus } from "../../kit/focus";
import { TextInput } from "../../kit/primitives/Kit";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { navigationStore, useNavigation } from "../../stores";
import { AiFeaturesGroup, AiGroup } from "./AiGroups";
import { AppearanceGroup } from "./AppearanceGroup";
import { DEFAULT_GROUP, isSettingsGroup, SETTINGS_GROUPS, type SettingsGroupId } from "./descriptors";
import { DiffToolsGroup, UpdatesGroup } from "./FormGroups";
import { CredentialsGroup, SigningGroup } from "./MachineGroups";
import { nextGroupIndex } from "./navigation";
import { createSettingsSession } from "./session";
import { SessionContext } from "./sessionContext";
import { FooterButtons, FooterNote, SearchResults } from "./SettingsForm";
import { ProvidersGroup } from "./providers/ProvidersGroup";

const ICONS: Readonly<Record<SettingsGroupId, LucideIcon>> = {
  identities: UserRound, appearance: Brush, providers: Cable, credentials: KeyRound, signing: PenLine,
  diffTools: GitCompareArrows, ai: Bot, aiFeatures: ShieldCheck, updates: RefreshCw,
};

const PAGES: Readonly<Record<SettingsGroupId, ComponentType>> = {
  identities: AccountOverviewGroup, appearance: AppearanceGroup, providers: ProvidersGroup, credentials: CredentialsGroup,
  signing: SigningGroup, diffTools: DiffToolsGroup, ai: AiGroup, aiFeatures: AiFeaturesGroup, updates: UpdatesGroup,
};

function GroupNavigation({ current, searching, onChoose }: { current: SettingsGroupId; searching: boolean; onChoose(id: SettingsGroupId): void }) {
  const t = useText();
  const buttons = useRef<(HTMLButtonElement | null)[]>([]);
  const onKeyDown = (event: KeyboardEvent<HTMLUListElement>) => {
    const index = buttons.current.findIndex((b) => b === document.activeElement);
    const next = index < 0 ? null : nextGroupIndex(event.key, index, SETTINGS_GROUPS.length);
    if (next === null) return;
    event.preventDefault();
    buttons.current[next]?.focus();
    onChoose(SETTINGS_GROUPS[next].id);
  };
  return (
    <nav className="vnt-settings-nav" aria-label={t("settings.navigation")}>
      <ul onKeyDown={onKeyDown}>
        {SETTINGS_GROUPS.map((group, index) => {
          const Icon = ICONS[group.id];
          const marked = group.id === current && !searching;
          return (
            <li key={group.id}>
              <button type="button" ref={(b) => { buttons.current[index] = b; }} className="vnt-settings-nav-item"
                aria-current={marked ? "page" : undefined} tabIndex={group.id === current ? 0 : -1} onClick={() => onChoose(group.id)}>
                <Icon aria-hidden="true" className="vnt-icon-sm" />
                <span>{t(`settings.groups.${group.id}`)}</span>
              </button>
            </li>
          );
        })}
      </ul>
    </nav>
  );
}

function SettingsBody({ initialGroup }: { initialGroup: SettingsGroupId }) {
  const t = useText();
  const client = useCoreClient();
  const session = useMemo(() => createSettingsSession(client), [client]);
  const [group, setGroup] = useState<SettingsGroupId>(initialGroup);
  const [search, setSearch] = useState("");
  useEffect(() => {
    void session.open();
    return () => session.close();
  }, [session]);
  const rowsRead = useStore(session.store, (s) => s.rows.state === "ready");
  const searching = search.trim() !== "";
  const Page = PAGES[group];
  const close = () => navigationStore.getState().closeSettings();
  return (
    <SessionContext.Provider value={session}>
      <DialogFrame open onOpenChange={(next) => { if (!next) close(); }} size="xl" title={t("settings.title")}
        description={t("settings.description")} onCloseAutoFocus={restoreFocus}
        trailing={(
          <div className="vnt-settings-search">
            <Search aria-hidden="true" className="vnt-icon-sm vnt-muted" />
            <TextInput type="search" value={search} placeholder={t("settings.searchPlaceholder")} aria-label={t("settings.searchPlaceholder")}
              onChange={(event) => setSearch(event.target.value)} />
          </div>
        )}
        footerStart={rowsRead ? <FooterNote /> : undefined} footer={rowsRead ? <FooterButtons /> : undefined}>
        <div className="vnt-settings-layout">
          <GroupNavigation current={group} searching={searching} onChoose={(id) => { setGroup(id); setSearch(""); }} />
          <div className="vnt-settings-content">
            {searching ? <SearchResults text={search} onOpenGroup={(id) => { setGroup(id); setSearch(""); }} /> : <Page />}
          </div>
        </div>
      </DialogFrame>
    </SessionContext.Provider>
  );
}

export function SettingsDialog() {
  const settings = useNavigation((s) => s.settings);
  if (!settings) return null;
  const group = isSettingsGroup(settings.group) ? settings.group : DEFAULT_GROUP;
  return <SettingsBody key={settings.group} initialGroup={group} />;
}
