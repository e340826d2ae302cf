// The pull request chosen in each repository, remembered while the page lives so that
// coming back to the tab shows the same detail.
import { useStore } from "zustand";
import { createStore } from "zustand/vanilla";

interface PrSelectionState {
  byRepository: Readonly<Record<string, number>>;
  select(repositoryId: string, number: number | null): void;
}

export const prSelectionStore = createStore<PrSelectionState>()((set) => ({
  byRepository: {},
  select: (repositoryId, number) => set((s) => {
    const byRepository = { ...s.byRepository };
    if (number === null) delete byRepository[repositoryId];
    else byRepository[repositoryId] = number;
    return { byRepository };
  }),
}));

export const useSelectedPr = (repositoryId: string) => useStore(prSelectionStore, (s) => s.byRepository[repositoryId] ?? null);
