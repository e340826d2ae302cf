// The command palette's items and its intent resolution. Items are data: what they show, the
// text and keywords the fuzzy filter matches, and what choosing one does; nothing runs from the
// palette itself, every change becomes a preview request.
import { defaultFilter } from "cmdk";
import { createStore, type StoreApi } from "zustand/vanilla";
import type { CoreClient } from "../../bridge/client";
import type { HealthStatus, IntentResolution, IntentSummary, Reference, Repository, RepositoryStatus } from "../../bridge/records";
import type { Mode, OperationRequest } from "../../stores/navigation";
import { currentBranch, remoteChoice } from "../../stores/remoteChoice";
import type { Translate } from "../../text";

export const RESOLVE_MIN_LENGTH = 3;

export type PaletteGroup = "actions" | "repositories" | "branches" | "intents";

export type PaletteAction =
  | { kind: "navigate"; mode: Mode }
  | { kind: "preview"; request: OperationRequest }
  | { kind: "repository"; id: string }
  | { kind: "expert" }
  | { kind: "activity" }
  | { kind: "settings" }
  // No repository while none is open: the item is then listed disabled.
  | { kind: "repositorySettings"; repositoryId: string | null }
  | { kind: "capsule"; repositoryId: string }
  | { kind: "scan"; repositoryId: string };

export interface PaletteItem {
  id: string;
  group: PaletteGroup;
  label: string;
  value: string;
  keywords: string[];
  hint?: string;
  shortcut?: string;
  badge?: string;
  health?: HealthStatus;
  risk?: string;
  // Choosing it changes the repository at once, with no preview in between.
  writes?: boolean;
  // Listed but not chosen, with the reason as its hint.
  disabled?: boolean;
  action: PaletteAction;
}

export interface PaletteInput {
  t: Translate;
  modes: readonly { id: Mode; position: number }[];
  shortcut: (key: string) => string;
  repositories: readonly Repository[];
  // The health report's status of each repository whose report is loaded.
  healthByRepo?: Readonly<Record<string, { status: HealthStatus }>>;
  activeRepoId: string;
  status?: RepositoryStatus;
  refs?: readonly Reference[];
  expertMode: boolean;
  // The intent catalogue, when the back end serves it.
  intents: readonly IntentSummary[] | null;
}

const collator = new Intl.Collator(undefined, { sensitivity: "base" });

export function paletteItems(input: PaletteInput): PaletteItem[] {
  const { t } = input;
  const items: PaletteItem[] = [];
  for (const mode of input.modes) {
    const label = t(`nav.${mode.id}`);
    items.push({ id: `go-${mode.id}`, group: "actions", label: t("palette.goTo", { mode: label }), value: `go to ${label}`,
      keywords: ["go", "navigate", mode.id], shortcut: input.shortcut(String(mode.position)), action: { kind: "navigate", mode: mode.id } });
  }
  const active = input.repositories.find((r) => r.id === input.activeRepoId);
  if (active && input.status) {
    const branch = currentBranch(input.status.head);
    const choice = remoteChoice({ remotes: active.remotes.map((r) => r.name), branch, upstreamRef: input.status.upstream?.ref });
    const preview = (type: string, intent: string, parameters: Record<string, string>): PaletteAction =>
      ({ kind: "preview", request: { repositoryId: active.id, type, intent, parameters } });
    if (choice.fetchParameters) {
      items.push({ id: "fetch", group: "actions", label: t("palette.fetch"), hint: t("palette.fetchHint"), value: "fetch configured remote",
        keywords: ["sync", "remote"], action: preview("fetch", t("toolbar.fetch"), choice.fetchParameters) });
    }
    const pull = choice.pullParameters("merge");
    if (pull) {
      items.push({ id: "pull", group: "actions", label: t("palette.pull"), value: "pull current branch", keywords: ["sync", "update"],
        action: preview("pull", t("toolbar.pullIntent", { branch: branch ?? "HEAD", mode: "merge" }), pull) });
    }
    const push = choice.pushParameters();
    if (push) {
      const hint = t("palette.pushHint");
      items.push({ id: "push", group: "actions", label: t("palette.push"), hint, value: "push current branch",
        keywords: ["sync", "publish", hint],
        action: preview("push", t("toolbar.pushIntent", { branch: branch ?? "HEAD", remote: push.remote }), push) });
    }
    items.push({ id: "scan", group: "actions", label: t("palette.scan"), value: "run health scan doctor",
      keywords: ["doctor", "scan", "health"], action: { kind: "scan", repositoryId: active.id } });
    items.push({ id: "capsule", group: "actions", label: t("palette.capsule"), value: "create recovery capsule",
      keywords: ["checkpoint", "backup", "save", "doctor"], writes: true, action: { kind: "capsule", repositoryId: active.id } });
  }
  items.push({ id: "expert", group: "actions", label: t("palette.expert"), value: "toggle expert layer", keywords: ["expert", "advanced"],
    badge: t(input.expertMode ? "common.enabled" : "common.disabled"), action: { kind: "expert" } });
  items.push({ id: "settings", group: "actions", label: t("palette.settings"), value: "open settings",
    keywords: ["preferences", "config"], action: { kind: "settings" } });
  items.push({ id: "activity", group: "actions", label: t("palette.activity"), value: "open activity center",
    keywords: ["operations", "activity"], action: { kind: "activity" } });
  // Listed whether or not a repository is open, so that it is found where a person looks for it.
  items.push({ id: "repository-settings", group: "actions", label: t("palette.repositorySettings"), value: "open repository settings",
    keywords: ["remotes", "identity", "authentication", "config"], action: { kind: "repositorySettings", repositoryId: active?.id ?? null },
    ...(active ? {} : { disabled: true, hint: t("palette.noRepository") }) });

  for (const repository of input.repositories) {
    items.push({ id: `repo-${repository.id}`, group: "repositories", label: repository.displayName, hint: repository.pathAlias,
      value: `repository ${repository.displayName}`, keywords: ["repo", repository.id, repository.pathAlias],
      health: input.healthByRepo?.[repository.id]?.status, action: { kind: "repository", id: repository.id } });
  }

  if (active && input.status) {
    const current = currentBranch(input.status.head);
    const branches = (input.refs ?? []).filter((r) => r.type === "local-branch" && r.shortName !== current)
      .sort((a, b) => collator.compare(a.shortName, b.shortName));
    for (const ref of branches) {
      const ahead = ref.aheadBehind?.ahead ?? 0;
      const behind = ref.aheadBehind?.behind ?? 0;
      const counts = [ahead > 0 ? `↑ ${ahead}` : "", behind > 0 ? `↓${behind}` : ""].filter(Boolean).join(" ");
      items.push({ id: `branch-${ref.shortName}`, group: "branches", label: ref.shortName, hint: counts || undefined,
        value: `branch ${ref.shortName}`, keywords: ["checkout", "branch", ref.shortName],
        action: { kind: "preview", request: { repositoryId: active.id, type: "checkout",
          intent: t("palette.checkout", { name: ref.shortName }), parameters: { ref: ref.shortName } } } });
    }
  }

  if (active) {
    for (const intent of input.intents ?? []) {
      items.push({ id: `intent-${intent.id}`, group: "intents", label: intent.utterance, value: `intent ${intent.utterance}`,
        keywords: [intent.category, intent.description], risk: intent.riskLevel,
        action: { kind: "preview", request: { repositoryId: active.id, type: intent.operationType, intent: intent.utterance } } });
    }
  }
  return items;
}

// The actions that open a dialog which gives the focus back itself when it closes: the palette
// hands it where the palette was opened.
export const handsOverFocus = (action: PaletteAction) =>
  action.kind === "settings" || action.kind === "activity" || action.kind === "repositorySettings";

// Shown first whatever the filter once the query is long enough, and only where resolving can work.
export const showsResolveItem = (query: string, intentsAvailable: boolean) =>
  intentsAvailable && query.trim().length >= RESOLVE_MIN_LENGTH;

export const GROUP_ORDER: readonly PaletteGroup[] = ["actions", "repositories", "branches", "intents"];

// The value of the resolve item: no other item's value starts with it.
export const RESOLVE_VALUE = "resolve-intent";

export interface PaletteListing {
  resolve: boolean;
  groups: { group: PaletteGroup; items: PaletteItem[] }[];
  // The value selected on opening and after typing: always the first row that can be chosen.
  first: string | undefined;
}

type Score = (value: string, search: string, keywords?: string[]) => number;

// What the list shows, in order: the resolve item first whenever it is shown, then the groups by
// their best match, each with its members by match (ties keep the catalogue's order).
export function paletteListing(items: readonly PaletteItem[], query: string, resolve: boolean, score: Score = defaultFilter): PaletteListing {
  const search = query.trim();
  const scored = items.map((item, index) => ({ item, index, score: search ? score(item.value, search, item.keywords) : 1 }))
    .filter((entry) => entry.score > 0);
  const groups = GROUP_ORDER.map((group) => {
    const members = scored.filter((entry) => entry.item.group === group).sort((a, b) => b.score - a.score || a.index - b.index);
    return { group, best: members[0]?.score ?? 0, order: GROUP_ORDER.indexOf(group), items: members.map((entry) => entry.item) };
  }).filter((g) => g.items.length > 0).sort((a, b) => (search ? b.best - a.best : 0) || a.order - b.order)
    .map(({ group, items: members }) => ({ group, items: members }));
  const first = resolve ? RESOLVE_VALUE : groups.flatMap((g) => g.items).find((item) => !item.disabled)?.value;
  return { resolve, groups, first };
}

// Enter on a row the list selected by itself runs it, unless it writes: a writing action runs from
// the keyboard only once the person moved to it, or typed it whole. Otherwise Enter only makes
// the selection theirs, and a second Enter runs it.
export function enterRuns(item: PaletteItem, query: string, moved: boolean): boolean {
  if (!item.writes || moved) return true;
  const typed = query.trim().toLocaleLowerCase();
  return typed === item.label.toLocaleLowerCase() || typed === item.value;
}

export type Resolution =
  | { kind: "idle" }
  | { kind: "resolving"; query: string; repositoryId: string }
  | { kind: "resolved"; query: string; repositoryId: string; resolution: IntentResolution }
  | { kind: "unsupported"; query: string; repositoryId: string };

// A state that belongs to another repository than the active one counts as idle.
export const shownResolution = (resolution: Resolution, activeRepoId: string): Resolution =>
  resolution.kind !== "idle" && resolution.repositoryId !== activeRepoId ? { kind: "idle" } : resolution;

// The preview the resolution hands over: its plan is shown until the real one comes.
export function resolutionRequest(resolution: Extract<Resolution, { kind: "resolved" }>): OperationRequest {
  const { preview, parameters } = resolution.resolution;
  return { repositoryId: resolution.repositoryId, type: preview.operationType, intent: preview.intent, parameters: { ...parameters },
    plan: preview };
}

export interface PaletteSession {
  store: StoreApi<{ query: string; resolution: Resolution }>;
  type(query: string): void;
  resolve(repositoryId: string): Promise<void>;
  dismiss(): void;
  close(): void;
}

// Only the answer of the newest resolution request may set the state; typing, dismissing and
// closing take a new generation. `stillValid` says whether the palette is open on that repository.
export function createPaletteSession(client: Pick<CoreClient, "resolveIntent">, stillValid: (repositoryId: string) => boolean): PaletteSession {
  const store = createStore<{ query: string; resolution: Resolution }>()(() => ({ query: "", resolution: { kind: "idle" } }));
  let generation = 0;
  const idle = () => { generation += 1; store.setState({ resolution: { kind: "idle" } }); };
  return {
    store,
    type(query) {
      const { resolution } = store.getState();
      store.setState({ query });
      if (resolution.kind !== "idle" && resolution.query !== query.trim()) idle();
    },
    async resolve(repositoryId) {
      const query = store.getState().query.trim();
      const attempt = ++generation;
      store.setState({ resolution: { kind: "resolving", query, repositoryId } });
      let answer: IntentResolution | null = null;
      try {
        answer = await client.resolveIntent(repositoryId, query);
      } catch {
        answer = null;
      }
      if (attempt !== generation || !stillValid(repositoryId)) return;
      store.setState({ resolution: answer ? { kind: "resolved", query, repositoryId, resolution: answer } : { kind: "unsupported", query, repositoryId } });
    },
    dismiss: idle,
    close() {
      generation += 1;
      store.setState({ query: "", resolution: { kind: "idle" } });
    },
  };
}
