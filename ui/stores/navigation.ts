// Where the user is: the mode, the open repository tabs and the active one, and which dialog is
// open. The tabs and the active repository survive a restart under "vantorel.navigation.v1".
import { createStore, type StoreApi } from "zustand/vanilla";
import type { OperationPreview, OperationRecord } from "../bridge/records";
import { freshNonce, freshRequestId, type IdSource } from "./ids";
import { isRecord, readJson, safeStorage, type KeyValueStorage } from "./storage";

export const NAVIGATION_KEY = "vantorel.navigation.v1";
export const EXPERT_MODE_KEY = "vantorel.expertMode";
export const ONBOARDING_KEY = "vantorel.onboardingDone";

export type Mode = "home" | "work" | "history" | "review" | "doctor" | "share";
export type AddRepoTab = "open" | "create" | "discover";
export type RebaseAction = "pick" | "squash" | "fixup" | "drop";
export type FileGroup = "changes" | "staged" | "conflicted" | (string & {});

export interface OperationRequest {
  repositoryId: string;
  type: string;
  intent: string;
  parameters?: Record<string, string>;
  // A plan obtained elsewhere (the palette's intent resolution), shown until the real one comes.
  plan?: OperationPreview;
  // Called once per executed operation record.
  onExecuted?: (record: OperationRecord) => void;
}
export interface PreviewRequest extends OperationRequest { planRequestId: string }

export interface ShareCreationNotice { nonce: string; [field: string]: unknown }

export interface Tabs {
  activeRepoId: string;
  openTabIds: string[];
}

export interface NavigationState extends Tabs {
  mode: Mode;
  expertMode: boolean;
  paletteOpen: boolean;
  activityOpen: boolean;
  cloneOpen: boolean;
  signInOpen: boolean;
  settings: { group: string } | null;
  onboardingDone: boolean;
  hoveredBranch: string | null;
  previewRequest: PreviewRequest | null;
  addRepoTab: AddRepoTab | null;
  repositorySettings: { repositoryId: string; section: string } | null;
  // The repository settings a preview was opened from, shown again once that preview closes.
  previewReturn: { repositoryId: string; section: string } | null;
  selectedShareOrgByAccount: Record<string, string>;
  shareWizard: unknown | null;
  shareCreationNotice: ShareCreationNotice | null;
  interactiveRebase: {
    repositoryId: string; baseOid: string;
    initialAction?: { oid: string; action: RebaseAction } | null; initialMove?: { oid: string; direction: "up" | "down" } | null;
  } | null;
  createWorktreeFor: { repositoryId: string; startPoint: string; suggestedBranch?: string | null } | null;
  editCommitMessageFor: { repositoryId: string; oid: string; message: string } | null;
  doctorTab: string;
  reviewTab: string;
  selectedCommitOid: string | null;
  selectedCommitRepoId: string | null;
  selectedFileId: string | null;
  selectedFileRepoId: string | null;
  selectedFileGroup: FileGroup | null;
  readerRepoId: string | null;
}

export interface NavigationActions {
  setMode(mode: Mode): void;
  openRepoTab(id: string): void;
  closeRepoTab(id: string): void;
  setActiveRepo(id: string): void;
  // Replaces the tabs and the active repository together (restoring and reconciling them).
  setTabs(tabs: Tabs): void;
  toggleExpertMode(): void;
  completeOnboarding(): void;
  setPaletteOpen(open: boolean): void;
  setActivityOpen(open: boolean): void;
  setCloneOpen(open: boolean): void;
  setSignInOpen(open: boolean): void;
  setHoveredBranch(branch: string | null): void;
  setAddRepoTab(tab: AddRepoTab | null): void;
  setInteractiveRebase(value: NavigationState["interactiveRebase"]): void;
  setCreateWorktreeFor(value: NavigationState["createWorktreeFor"]): void;
  setEditCommitMessageFor(value: NavigationState["editCommitMessageFor"]): void;
  setDoctorTab(tab: string): void;
  setReviewTab(tab: string): void;
  setReaderRepo(id: string | null): void;
  openShareWizard(request: unknown): void;
  closeShareWizard(): void;
  openSettings(group?: string): void;
  closeSettings(): void;
  openRepositorySettings(repositoryId: string, section?: string): void;
  closeRepositorySettings(): void;
  openPreview(request: OperationRequest): void;
  // The preview in place of the repository settings dialog, which comes back when it closes.
  openPreviewFromRepositorySettings(request: OperationRequest): void;
  closePreview(): void;
  selectShareOrganization(accountId: string, orgId: string): void;
  publishShareCreation(notice: Omit<ShareCreationNotice, "nonce">): void;
  clearShareCreation(nonce: string): void;
  selectCommit(oid: string | null, repoId?: string | null): void;
  selectFile(fileId: string | null, repoId?: string | null, group?: FileGroup): void;
  navigate(to: { mode: Mode; repoId?: string; doctorTab?: string; reviewTab?: string }): void;
}

export type NavigationStore = StoreApi<NavigationState & NavigationActions>;

// What was recorded, or null when nothing usable was: a missing key, unreadable storage, text
// that is not JSON, or JSON that is not an object.
export function readRecordedTabs(storage: KeyValueStorage): Tabs | null {
  const recorded = readJson(storage, NAVIGATION_KEY);
  if (!isRecord(recorded)) return null;
  return {
    activeRepoId: typeof recorded.activeRepoId === "string" ? recorded.activeRepoId : "",
    openTabIds: Array.isArray(recorded.openTabIds)
      ? recorded.openTabIds.filter((id): id is string => typeof id === "string")
      : [],
  };
}

// The recorded tabs that are still catalogued, in their order, and the active repository.
export function reconcileTabs(recorded: Tabs | null, catalogue: readonly string[], fallback?: string | null): Tabs {
  const known = new Set(catalogue);
  const kept: string[] = [];
  for (const id of recorded?.openTabIds ?? []) if (known.has(id) && !kept.includes(id)) kept.push(id);
  const wanted = recorded?.activeRepoId ?? "";
  const last = kept.at(-1);
  let active: string;
  if (wanted !== "" && known.has(wanted)) active = wanted;
  else if (fallback && known.has(fallback)) active = fallback;
  else if (wanted === "") active = last ?? "";
  else active = last ?? catalogue[0] ?? "";
  if (active !== "" && !kept.includes(active)) kept.push(active);
  return { activeRepoId: active, openTabIds: kept };
}

export const sameTabs = (a: Tabs, b: Tabs) =>
  a.activeRepoId === b.activeRepoId && a.openTabIds.length === b.openTabIds.length &&
  a.openTabIds.every((id, i) => id === b.openTabIds[i]);

export interface NavigationOptions {
  storage?: KeyValueStorage;
  ids?: IdSource;
}

export function createNavigationStore({ storage: given, ids }: NavigationOptions = {}): NavigationStore {
  const storage = safeStorage(given);
  const store = createStore<NavigationState & NavigationActions>()((set, get) => {
    const withTab = (tabs: string[], id: string) => (tabs.includes(id) ? tabs : [...tabs, id]);
    return {
      mode: "home",
      openTabIds: [],
      activeRepoId: "",
      expertMode: storage.getItem(EXPERT_MODE_KEY) === "true",
      paletteOpen: false,
      activityOpen: false,
      cloneOpen: false,
      signInOpen: false,
      settings: null,
      onboardingDone: storage.getItem(ONBOARDING_KEY) === "true",
      hoveredBranch: null,
      previewRequest: null,
      previewReturn: null,
      addRepoTab: null,
      repositorySettings: null,
      selectedShareOrgByAccount: {},
      shareWizard: null,
      shareCreationNotice: null,
      interactiveRebase: null,
      createWorktreeFor: null,
      editCommitMessageFor: null,
      doctorTab: "overview",
      reviewTab: "compare",
      selectedCommitOid: null,
      selectedCommitRepoId: null,
      selectedFileId: null,
      selectedFileRepoId: null,
      selectedFileGroup: null,
      readerRepoId: null,

      setMode: (mode) => set({ mode }),
      openRepoTab: (id) => set((s) => ({ openTabIds: withTab(s.openTabIds, id), activeRepoId: id })),
      closeRepoTab: (id) => set((s) => {
        const openTabIds = s.openTabIds.filter((tab) => tab !== id);
        return { openTabIds, activeRepoId: s.activeRepoId === id ? openTabIds.at(-1) ?? "" : s.activeRepoId };
      }),
      setActiveRepo: (id) => set((s) => ({ activeRepoId: id, openTabIds: withTab(s.openTabIds, id) })),
      setTabs: (tabs) => {
        if (!sameTabs(get(), tabs)) set({ activeRepoId: tabs.activeRepoId, openTabIds: [...tabs.openTabIds] });
      },
      toggleExpertMode: () => {
        const expertMode = !get().expertMode;
        storage.setItem(EXPERT_MODE_KEY, String(expertMode));
        set({ expertMode });
      },
      completeOnboarding: () => {
        storage.setItem(ONBOARDING_KEY, "true");
        set({ onboardingDone: true });
      },
      setPaletteOpen: (paletteOpen) => set({ paletteOpen }),
      setActivityOpen: (activityOpen) => set({ activityOpen }),
      setCloneOpen: (cloneOpen) => set({ cloneOpen }),
      setSignInOpen: (signInOpen) => set({ signInOpen }),
      setHoveredBranch: (hoveredBranch) => set({ hoveredBranch }),
      setAddRepoTab: (addRepoTab) => set({ addRepoTab }),
      setInteractiveRebase: (interactiveRebase) => set({ interactiveRebase }),
      setCreateWorktreeFor: (createWorktreeFor) => set({ createWorktreeFor }),
      setEditCommitMessageFor: (editCommitMessageFor) => set({ editCommitMessageFor }),
      setDoctorTab: (doctorTab) => set({ doctorTab }),
      setReviewTab: (reviewTab) => set({ reviewTab }),
      setReaderRepo: (readerRepoId) => set({ readerRepoId }),
      openShareWizard: (shareWizard) => set({ shareWizard }),
      closeShareWizard: () => set({ shareWizard: null }),
      openSettings: (group = "identities") => set({ settings: { group } }),
      closeSettings: () => set({ settings: null }),
      openRepositorySettings: (repositoryId, section = "overview") => set({ repositorySettings: { repositoryId, section } }),
      closeRepositorySettings: () => set({ repositorySettings: null }),
      openPreview: (request) => {
        if (get().previewRequest) return;
        set({ previewRequest: { ...request, planRequestId: freshRequestId("plan", ids) } });
      },
      openPreviewFromRepositorySettings: (request) => {
        const from = get().repositorySettings;
        if (get().previewRequest) return;
        set({ repositorySettings: null, previewReturn: from });
        get().openPreview(request);
      },
      closePreview: () => set((s) => ({ previewRequest: null, previewReturn: null,
        ...(s.previewReturn ? { repositorySettings: s.previewReturn } : {}) })),
      selectShareOrganization: (accountId, orgId) => set((s) => ({
        selectedShareOrgByAccount: { ...s.selectedShareOrgByAccount, [accountId]: orgId }, shareWizard: null })),
      publishShareCreation: (notice) => set({ shareCreationNotice: { ...notice, nonce: freshNonce(ids) } }),
      clearShareCreation: (nonce) => {
        if (get().shareCreationNotice?.nonce === nonce) set({ shareCreationNotice: null });
      },
      selectCommit: (oid, repoId) => set((s) => ({
        selectedCommitOid: oid, selectedCommitRepoId: oid === null ? null : repoId ?? s.activeRepoId })),
      selectFile: (fileId, repoId, group = "changes") => set((s) => ({
        selectedFileId: fileId,
        selectedFileRepoId: fileId === null ? null : repoId ?? s.activeRepoId,
        selectedFileGroup: fileId === null ? null : group,
      })),
      navigate: ({ mode, repoId, doctorTab, reviewTab }) => {
        const actions = get();
        if (repoId) actions.setActiveRepo(repoId);
        if (doctorTab) actions.setDoctorTab(doctorTab);
        if (reviewTab) actions.setReviewTab(reviewTab);
        actions.setMode(mode);
      },
    };
  });

  // Written whenever the tabs or the active repository change, and only then.
  store.subscribe((state, previous) => {
    if (state.activeRepoId === previous.activeRepoId && state.openTabIds === previous.openTabIds) return;
    storage.setItem(NAVIGATION_KEY, JSON.stringify({ activeRepoId: state.activeRepoId, openTabIds: state.openTabIds }));
  });
  return store;
}
