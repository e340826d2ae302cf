// What the add-repository dialog hands each of its tabs.
import type { FolderPick } from "../../bridge/records";
import type { AddRepoTab } from "../../stores/navigation";

export interface TabProps {
  picker: { picking: AddRepoTab | null; pick(owner: AddRepoTab, title: string): Promise<FolderPick | null> };
  onClose(): void;
  onBusy(busy: boolean): void;
}
