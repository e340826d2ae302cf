// The page's stores, one of each, and the hooks screens read them through. The data store's
// actions take the start gate's client (`useCoreClient`); no store makes one.
import { useStore } from "zustand";
import type { Repository } from "../bridge/records";
import { createAccountOverviewCache, type AccountOverviewState } from "./accountOverview";
import { createAppDataStore, type AppDataState } from "./appData";
import { createCommitDraftStore, type CommitDraftState } from "./commitDraft";
import { createNavigationStore, type NavigationActions, type NavigationState } from "./navigation";

export const navigationStore = createNavigationStore();
export const commitDraftStore = createCommitDraftStore();
export const appDataStore = createAppDataStore({ navigation: navigationStore });
export const accountOverviewCache = createAccountOverviewCache();

export const useNavigation = <T>(select: (state: NavigationState & NavigationActions) => T) => useStore(navigationStore, select);
export const useCommitDrafts = <T>(select: (state: CommitDraftState) => T) => useStore(commitDraftStore, select);
export const useAppData = <T>(select: (state: AppDataState) => T) => useStore(appDataStore, select);
export const useAccountOverview = <T>(select: (state: AccountOverviewState) => T) => useStore(accountOverviewCache, select);

// The catalogue entry of the active repository.
export function useActiveRepository(): Repository | undefined {
  const activeRepoId = useNavigation((s) => s.activeRepoId);
  return useAppData((s) => s.repositories.find((r) => r.id === activeRepoId));
}

export * from "./accountOverview";
export * from "./appData";
export * from "./backgroundFetch";
export * from "./commitDraft";
export * from "./ids";
export * from "./navigation";
export * from "./remoteChoice";
export * from "./storage";
export { undoTarget } from "./data/operations";
export { changedPathCount } from "./data/status";
