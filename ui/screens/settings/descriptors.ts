// The nine groups of the dialog and how each settings entry is labelled and edited. Entries the
// table does not know get a descriptor from their key and stored value.

export type SettingsGroupId =
  | "identities" | "appearance" | "providers" | "credentials" | "signing" | "diffTools" | "ai" | "aiFeatures" | "updates";

// In navigation order, with the back end's group id of each.
export const SETTINGS_GROUPS: readonly { id: SettingsGroupId; backend: string }[] = [
  { id: "identities", backend: "identities" },
  { id: "appearance", backend: "appearance" },
  { id: "providers", backend: "providers" },
  { id: "credentials", backend: "credentials" },
  { id: "signing", backend: "signing" },
  { id: "diffTools", backend: "diff-tools" },
  { id: "ai", backend: "ai" },
  { id: "aiFeatures", backend: "ai-features" },
  { id: "updates", backend: "updates" },
];

export const DEFAULT_GROUP: SettingsGroupId = "identities";

// The headings of each group's page beside its form: what a search finds the group by, with
// the group's own title and description.
export const GROUP_SECTIONS: Readonly<Record<SettingsGroupId, readonly string[]>> = {
  identities: [],
  appearance: ["settings.theme.label", "settings.appearance.scaleLabel"],
  providers: ["providers.connectedAccountsTitle", "providers.addConnectionTitle"],
  credentials: ["identity.sshAgent", "identity.httpsHelpers"],
  signing: ["identity.detectedSigningIdentities"],
  diffTools: [],
  ai: ["settings.ai.providerTitle", "settings.ai.providerStatus", "settings.ai.dataClassesTitle"],
  aiFeatures: [],
  updates: [],
};

export const isSettingsGroup = (id: string): id is SettingsGroupId => SETTINGS_GROUPS.some((g) => g.id === id);
export const backendGroupOf = (id: SettingsGroupId) => SETTINGS_GROUPS.find((g) => g.id === id)?.backend ?? id;
const SHOWN_BACKENDS = new Set(SETTINGS_GROUPS.map((g) => g.backend));
export const isShownBackendGroup = (backend: string) => SHOWN_BACKENDS.has(backend);

export interface SelectOption { value: string; label: string; labelKey?: string; hint?: string }

export type SettingControl =
  | { kind: "switch" }
  | { kind: "select"; options: readonly SelectOption[] }
  | { kind: "range"; min: number; max: number; step: number; unit: string }
  | { kind: "number" }
  | { kind: "text" };

// Where the entry is edited: in its group's form, only as a search result (its group edits it
// with a control of its own), or never in a form (another screen owns it).
export type FormPlacement = "form" | "searchOnly" | "elsewhere";

export interface SettingDescriptor {
  label: string;
  labelKey?: string;
  control: SettingControl;
  placement: FormPlacement;
}

const TABLE: Readonly<Record<string, SettingDescriptor>> = {
  "appearance/reducedMotion": { label: "Reduced motion", control: { kind: "switch" }, placement: "form" },
  "appearance/highContrast": { label: "High contrast", control: { kind: "switch" }, placement: "form" },
  "appearance/uiScale": { label: "Interface scale", control: { kind: "range", min: 80, max: 200, step: 5, unit: "%" }, placement: "elsewhere" },
  "ai-features/explain-commit": { label: "AI commit report", control: { kind: "switch" }, placement: "form" },
  "updates/autoCheck": { label: "Check for updates automatically", control: { kind: "switch" }, placement: "form" },
  "ai/provider": {
    label: "AI provider", placement: "searchOnly",
    control: { kind: "select", options: [
      { value: "none", label: "None", labelKey: "settings.ai.noneProvider", hint: "AI features stay off." },
      { value: "hosted", label: "Vantorel AI", labelKey: "settings.ai.hostedProvider", hint: "The consent-gated features use your signed-in account." },
    ] },
  },
  "diff-tools/viewMode": {
    label: "Default diff view", labelKey: "settings.diff.viewMode", placement: "form",
    control: { kind: "select", options: [
      { value: "side-by-side", label: "Side by side", labelKey: "settings.diff.sideBySide" },
      { value: "unified", label: "Unified", labelKey: "settings.diff.unified" },
      { value: "compact", label: "Changes only", labelKey: "settings.diff.compact" },
    ] },
  },
  "diff-tools/whitespace": {
    label: "Whitespace", labelKey: "settings.diff.whitespace", placement: "form",
    control: { kind: "select", options: [
      { value: "show", label: "Show whitespace changes", labelKey: "settings.diff.showWhitespace" },
      { value: "ignore-space-change", label: "Ignore changes in spacing", labelKey: "settings.diff.ignoreSpaceChange" },
      { value: "ignore-all", label: "Ignore all whitespace", labelKey: "settings.diff.ignoreAllWhitespace" },
    ] },
  },
  "diff-tools/contextLines": {
    label: "Changes-only context", labelKey: "settings.diff.contextLines", placement: "form",
    control: { kind: "select", options: [
      { value: "3", label: "3 surrounding lines", labelKey: "settings.diff.contextThree" },
      { value: "10", label: "10 surrounding lines", labelKey: "settings.diff.contextTen" },
      { value: "20", label: "20 surrounding lines", labelKey: "settings.diff.contextTwenty" },
    ] },
  },
  "safety/flightRetentionEvents": {
    label: "Flight Recorder retention", placement: "elsewhere",
    control: { kind: "range", min: 20, max: 5000, step: 1, unit: "events per repository" },
  },
};

// "autoCheck" reads "Auto Check".
export function fallbackLabel(key: string): string {
  const spaced = key.replace(/([A-Z])/g, " $1").trim();
  return spaced.charAt(0).toUpperCase() + spaced.slice(1);
}

export type StoredKind = "boolean" | "number" | "text";

export function storedKind(stored: string): StoredKind {
  if (stored === "true" || stored === "false") return "boolean";
  if (stored.trim() !== "" && Number.isFinite(Number(stored))) return "number";
  return "text";
}

export function descriptorFor(group: string, key: string, stored: string): SettingDescriptor {
  const known = TABLE[`${group}/${key}`];
  if (known) return known;
  const kind = storedKind(stored);
  const control: SettingControl = kind === "boolean" ? { kind: "switch" } : kind === "number" ? { kind: "number" } : { kind: "text" };
  return { label: fallbackLabel(key), control, placement: "form" };
}
