// The command palette: a fuzzy search over the actions, repositories and branches of the active
// repository. Choosing an item navigates, or hands a preview request to the operation preview.
import { Command } from "cmdk";
import { Search } from "lucide-react";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";
import { useStore } from "zustand";
import { isAvailable } from "../../kit/availability";
import { HealthBadge, RiskBadge } from "../../kit/elements/Badge";
import { Button } from "../../kit/elements/Button";
import { Callout } from "../../kit/elements/Callout";
import { DialogFrame } from "../../kit/elements/Dialog";
import { KeyHint, Spinner } from "../../kit/elements/Feedback";
import { handOverFocus, restoreFocus } from "../../kit/focus";
import { createCapsuleReported } from "../doctor/capsuleOutcome";
import { MODES } from "../../kit/modes";
import { shortcutHint } from "../../kit/platform";
import { useCoreClient } from "../../kit/StartGate";
import { useText } from "../../kit/TextLookup";
import { appDataStore, navigationStore, useAppData, useNavigation } from "../../stores";
import { scanAndReload } from "../doctor/scan";
import { riskLevelOf } from "./decision";
import {
  RESOLVE_VALUE, createPaletteSession, enterRuns, handsOverFocus, paletteItems, paletteListing, resolutionRequest, showsResolveItem, shownResolution,
  type PaletteAction, type PaletteItem,
} from "./palette";

const MOVING_KEYS = new Set(["ArrowUp", "ArrowDown", "Home", "End"]);
const RAIL_MODES = MODES.filter((m) => m.available).map((m) => ({ id: m.mode, position: Number(m.key) }));

export function CommandPalette() {
  const client = useCoreClient();
  const t = useText();
  const open = useNavigation((s) => s.paletteOpen);
  const activeRepoId = useNavigation((s) => s.activeRepoId);
  const expertMode = useNavigation((s) => s.expertMode);
  const repositories = useAppData((s) => s.repositories);
  const status = useAppData((s) => s.statusByRepo[activeRepoId]);
  const refs = useAppData((s) => s.refsByRepo[activeRepoId]);
  const refsError = useAppData((s) => s.refsReadByRepo[activeRepoId]?.error ?? null);
  const healthByRepo = useAppData((s) => s.healthByRepo);
  const intentsServed = isAvailable("intents");
  const session = useMemo(() => createPaletteSession(client, (repositoryId) =>
    navigationStore.getState().paletteOpen && navigationStore.getState().activeRepoId === repositoryId), [client]);
  const { query, resolution: held } = useStore(session.store);
  const resolution = shownResolution(held, activeRepoId);

  // Closed from outside the dialog too (Ctrl+K again): the next opening starts from an empty query.
  useEffect(() => { if (!open) session.close(); }, [open, session]);

  useEffect(() => {
    if (!open || !activeRepoId) return;
    if (!appDataStore.getState().refsByRepo[activeRepoId]) void appDataStore.getState().loadRefs(client, activeRepoId).catch(() => undefined);
  }, [open, activeRepoId, client]);

  // Each repository's health badge: the reports not loaded yet are read once the palette opens.
  useEffect(() => {
    if (!open) return;
    const data = appDataStore.getState();
    for (const repository of data.repositories) {
      if (!data.healthByRepo[repository.id]) void data.loadHealth(client, repository.id);
    }
  }, [open, client]);

  const items = useMemo(() => paletteItems({ t, modes: RAIL_MODES, shortcut: shortcutHint, repositories, healthByRepo, activeRepoId, status, refs,
    expertMode, intents: null }), [t, repositories, healthByRepo, activeRepoId, status, refs, expertMode]);

  const listing = useMemo(() => paletteListing(items, query, showsResolveItem(query, intentsServed) && Boolean(activeRepoId)),
    [items, query, intentsServed, activeRepoId]);
  // The selected row, and whether the person put it there (arrows, pointer) or armed it with a
  // first Enter; typing gives the selection back to the list, which selects its first row.
  const [selected, setSelected] = useState("");
  const moved = useRef(false);
  const [armed, setArmed] = useState<PaletteItem | null>(null);
  useEffect(() => { moved.current = false; setArmed(null); setSelected(listing.first ?? ""); }, [query, listing.first]);
  const byValue = useMemo(() => new Map(listing.groups.flatMap((g) => g.items).map((item) => [item.value, item])), [listing]);
  const onKeyDown = (event: KeyboardEvent) => {
    if (MOVING_KEYS.has(event.key) || (event.ctrlKey && ["n", "j", "p", "k"].includes(event.key))) { moved.current = true; setArmed(null); return; }
    if (event.key !== "Enter") return;
    const item = byValue.get(selected);
    if (!item || enterRuns(item, query, moved.current)) return;
    event.preventDefault();
    moved.current = true;
    setArmed(item);
  };

  const close = () => {
    session.close();
    navigationStore.getState().setPaletteOpen(false);
  };
  const run = (action: PaletteAction) => {
    // A dialog that gives the focus back itself takes over where the palette was opened.
    if (handsOverFocus(action)) handOverFocus();
    close();
    const nav = navigationStore.getState();
    switch (action.kind) {
      case "navigate": nav.navigate({ mode: action.mode }); break;
      case "preview": nav.openPreview(action.request); break;
      case "repository": nav.setActiveRepo(action.id); break;
      case "expert": nav.toggleExpertMode(); break;
      case "activity": nav.setActivityOpen(true); break;
      case "settings": nav.openSettings(); break;
      case "repositorySettings": if (action.repositoryId) nav.openRepositorySettings(action.repositoryId); break;
      case "capsule":
        // Whatever the outcome, the capsules tab shows it, with the list as it now stands.
        void createCapsuleReported(client, action.repositoryId, "standard", t("palette.capsuleLabel"), t).then(() => {
          void appDataStore.getState().loadHealth(client, action.repositoryId, { fresh: true });
          navigationStore.getState().navigate({ mode: "doctor", repoId: action.repositoryId, doctorTab: "capsules" });
        });
        break;
      case "scan":
        nav.navigate({ mode: "doctor", repoId: action.repositoryId, doctorTab: "overview" });
        void scanAndReload(client, appDataStore.getState(), action.repositoryId);
        break;
    }
  };

  const resolving = resolution.kind !== "idle";
  return (
    <DialogFrame open={open} onOpenChange={(next) => { if (!next) close(); }} size={resolving ? "lg" : "md"}
      title={<span className="vnt-visually-hidden">{t("shell.commandPalette")}</span>} hiddenDescription={t("palette.description")}
      onCloseAutoFocus={restoreFocus}>
      <div className="vnt-palette">
        <Command label={t("shell.commandPalette")} loop className="vnt-palette-command" shouldFilter={false} value={selected}
          onValueChange={(value) => { if (value !== listing.first) moved.current = true; setSelected(value); }} onKeyDown={onKeyDown}>
          <div className="vnt-palette-input">
            <Search aria-hidden="true" className="vnt-icon-sm" />
            <Command.Input autoFocus value={query} onValueChange={(text) => session.type(text)} placeholder={t("shell.commandPaletteHint")}
              aria-label={t("palette.input")} />
            <KeyHint>{t("palette.escHint")}</KeyHint>
          </div>
          <Command.List className="vnt-palette-list">
            {refsError && <div className="vnt-palette-empty vnt-field-error" role="alert">{refsError}</div>}
            {listing.groups.length === 0 && !listing.resolve && <div className="vnt-palette-empty" role="presentation">{t("palette.empty")}</div>}
            {listing.resolve && (
              <Command.Item value={RESOLVE_VALUE} onSelect={() => { void session.resolve(activeRepoId); }}>
                {t("palette.resolve", { query: query.trim() })}
              </Command.Item>
            )}
            {listing.groups.map(({ group, items: members }) => (
              <Command.Group key={group} heading={t(`palette.${group}`)}>
                {members.map((item) => {
                  const risk = riskLevelOf(item.risk);
                  return (
                    <Command.Item key={item.id} value={item.value} keywords={item.keywords} disabled={item.disabled}
                      onSelect={() => run(item.action)} className="vnt-palette-item">
                      <span className="vnt-palette-label">{item.label}</span>
                      {item.hint && <span className="vnt-muted">{item.hint}</span>}
                      {item.badge && <span className="vnt-badge vnt-tone-neutral">{item.badge}</span>}
                      {item.health && <HealthBadge report={{ status: item.health }} />}
                      {risk && <RiskBadge level={risk} />}
                      {item.shortcut && <KeyHint>{item.shortcut}</KeyHint>}
                    </Command.Item>
                  );
                })}
              </Command.Group>
            ))}
          </Command.List>
          <footer className="vnt-palette-footer vnt-muted">
            <span role="status">{armed ? t("palette.pressAgain", { label: armed.label }) : t("palette.footer")}</span>
            <KeyHint>{shortcutHint("K")}</KeyHint>
          </footer>
        </Command>
        {resolving && (
          <aside className="vnt-palette-resolution" aria-label={t("palette.resolve", { query: resolution.query })}>
            <h3>{t("palette.resolve", { query: `“${resolution.query}”` })}</h3>
            {resolution.kind === "resolving" && <p><Spinner inline /> {t("palette.resolving")}</p>}
            {resolution.kind === "unsupported" && <p>{t("palette.unsupported")}</p>}
            {resolution.kind === "resolved" && <>
              <p>{t("palette.resolvesTo")}: {resolution.resolution.intentId}</p>
              {riskLevelOf(resolution.resolution.preview.riskLevel) && <RiskBadge level={riskLevelOf(resolution.resolution.preview.riskLevel) ?? "caution"} />}
              <h4>{t("palette.whatItDoes")}</h4>
              <p>{resolution.resolution.plainLanguageExplanation}</p>
              {resolution.resolution.missingParameters.map((m) => <Callout key={m.key} tone="warning">{m.prompt}</Callout>)}
              {expertMode && <pre className="vnt-mono">{resolution.resolution.preview.exactCommands.join("\n")}</pre>}
            </>}
            <div className="vnt-palette-resolution-actions">
              <Button size="sm" onClick={() => session.dismiss()}>{t("palette.dismiss")}</Button>
              {resolution.kind === "resolved" && (
                <Button size="sm" variant="primary" disabled={resolution.resolution.missingParameters.length > 0}
                  onClick={() => { const request = resolutionRequest(resolution); close(); navigationStore.getState().openPreview(request); }}>
                  {t("palette.continue")}
                </Button>
              )}
            </div>
          </aside>
        )}
      </div>
    </DialogFrame>
  );
}
