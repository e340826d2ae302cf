// One open settings dialog: the reads it starts, the pending changes of its form, one save, and
// the consent switches. A new dialog makes a new session; answers to a closed one are dropped.
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import { errorText } from "../../bridge/errors";
import type {
  AiFeatureConsent, AiProviderEntry, GitAuthenticationDiagnostics, IdentitySnapshot, SettingsGroupRecord,
} from "../../bridge/records";
import { appearanceFromSettings } from "../../kit/scale";
import { applyAccessibility } from "../../kit/accessibility";
import { consentRequest, type AiFeature } from "./aiConsent";
import { changeSetting, dropChange, patchOf, resetSetting, validate, withImpliedEntries, type PendingChanges } from "./form";

export type SettingsClient = Pick<CoreClient, "getSettings" | "writeSettings" | "getAppVersion" | "getIdentitySnapshot"
  | "getGitAuthenticationDiagnostics" | "listAiProviders" | "listAiFeatureConsents" | "setAiFeatureConsent">;

export type Read<T> = { state: "loading" } | { state: "ready"; value: T } | { state: "failed"; error: unknown };

export const DIFF_PREFERENCES_EVENT = "vantorel:diff-preferences-changed";
export const SAVE_FALLBACK = "The settings could not be saved.";
export const CONSENT_WRITE_FALLBACK = "The consent change could not be saved.";

export interface SettingsSessionState {
  version: string | null;
  rows: Read<SettingsGroupRecord[]>;
  identity: Read<IdentitySnapshot>;
  diagnostics: Read<GitAuthenticationDiagnostics>;
  providers: Read<AiProviderEntry[]>;
  consents: Read<AiFeatureConsent[]>;
  pending: PendingChanges;
  saving: boolean;
  saveError: string | null;
  savedAt: number | null;
  consentWriting: string | null;
  consentError: string | null;
}

export interface SettingsSession {
  store: StoreApi<SettingsSessionState>;
  open(): Promise<void>;
  change(group: string, key: string, value: string): void;
  reset(group: string, key: string): void;
  drop(id: string): void;
  discard(): void;
  save(): Promise<void>;
  readDiagnostics(): Promise<void>;
  readIdentity(): Promise<void>;
  setConsent(feature: AiFeature, enabled: boolean): Promise<void>;
  close(): void;
}

const loading = { state: "loading" } as const;
const settle = <T>(promise: Promise<T>): Promise<Read<T>> =>
  promise.then((value) => ({ state: "ready", value }) as const, (error: unknown) => ({ state: "failed", error }) as const);

// The version does not change while the page lives: read once.
let versionRead: Promise<string> | null = null;

const settingsRows = async (client: SettingsClient) => {
  const rows = await client.getSettings();
  if (!Array.isArray(rows)) throw new Error("the settings answer is not a list of groups");
  return withImpliedEntries(rows as SettingsGroupRecord[]);
};

export interface SessionPage {
  dispatchEvent(event: Event): void;
  applyAppearance(rows: readonly SettingsGroupRecord[]): void;
}

const thePage = (): SessionPage => ({
  dispatchEvent: (event) => { window.dispatchEvent(event); },
  applyAppearance: (rows) => applyAccessibility(appearanceFromSettings(rows)),
});

export function createSettingsSession(client: SettingsClient, page: SessionPage = thePage()): SettingsSession {
  const store = createStore<SettingsSessionState>(() => ({
    version: null, rows: loading, identity: loading, diagnostics: loading, providers: loading, consents: loading,
    pending: {}, saving: false, saveError: null, savedAt: null, consentWriting: null, consentError: null,
  }));
  let closed = false;
  const set = (changes: Partial<SettingsSessionState>) => { if (!closed) store.setState(changes); };

  const readConsents = async () => set({ consents: await settle(client.listAiFeatureConsents()) });

  return {
    store,
    async open() {
      versionRead ??= client.getAppVersion();
      versionRead.then((version) => set({ version }), () => { versionRead = null; });
      void readConsents();
      const [rows, identity, diagnostics, providers] = await Promise.all([
        settle(settingsRows(client)), settle(client.getIdentitySnapshot()),
        settle(client.getGitAuthenticationDiagnostics(null) as Promise<GitAuthenticationDiagnostics>),
        settle(client.listAiProviders() as Promise<AiProviderEntry[]>),
      ]);
      set({ rows, identity, diagnostics, providers, pending: {}, saveError: null });
    },
    change(group, key, value) {
      const { rows, pending } = store.getState();
      if (rows.state === "ready") set({ pending: changeSetting(rows.value, pending, group, key, value) });
    },
    reset(group, key) {
      const { rows, pending } = store.getState();
      if (rows.state === "ready") set({ pending: resetSetting(rows.value, pending, group, key) });
    },
    drop: (id) => set({ pending: dropChange(store.getState().pending, id) }),
    discard: () => { if (!store.getState().saving) set({ pending: {}, saveError: null }); },
    async save() {
      const { rows, pending, saving } = store.getState();
      if (saving || rows.state !== "ready" || Object.keys(pending).length === 0 || validate(rows.value, pending).length > 0) return;
      set({ saving: true, saveError: null });
      try {
        await client.writeSettings(patchOf(pending));
      } catch (error) {
        set({ saving: false, saveError: errorText(error, SAVE_FALLBACK) });
        return;
      }
      // Written: what the form shows next is what the back end now holds, or why it cannot say.
      const reread = await settle(settingsRows(client));
      if (closed) return;
      set({ rows: reread, pending: {}, saving: false, savedAt: Date.now() });
      if (reread.state === "ready") page.applyAppearance(reread.value);
      page.dispatchEvent(new Event(DIFF_PREFERENCES_EVENT));
    },
    async readDiagnostics() {
      set({ diagnostics: loading });
      set({ diagnostics: await settle(client.getGitAuthenticationDiagnostics(null) as Promise<GitAuthenticationDiagnostics>) });
    },
    async readIdentity() {
      set({ identity: loading });
      set({ identity: await settle(client.getIdentitySnapshot()) });
    },
    async setConsent(feature, enabled) {
      const { consents, consentWriting } = store.getState();
      if (consents.state !== "ready" || consentWriting) return;
      set({ consentWriting: feature.id, consentError: null });
      try {
        const record = consents.value.find((c) => c.feature === feature.id);
        await client.setAiFeatureConsent(consentRequest(feature, record, enabled));
      } catch (error) {
        set({ consentWriting: null, consentError: errorText(error, CONSENT_WRITE_FALLBACK) });
        return;
      }
      await readConsents();
      set({ consentWriting: null });
    },
    close() { closed = true; },
  };
}

// For tests: forget the version read by an earlier session.
export const forgetVersion = () => { versionRead = null; };
