// What the context panel hands each of its sections.
import type { CommitNode, Reference, Repository, RepositoryStatus } from "../../bridge/records";
import type { PanelRequest } from "./panelModel";

export interface SectionProps {
  repository: Repository;
  status: RepositoryStatus;
  refs: readonly Reference[];
  commits: readonly CommitNode[] | undefined;
  filter: string;
  open: boolean;
  onToggle(): void;
  // Hands a request for the active repository (or the one named) to the operation preview.
  preview(request: PanelRequest, repositoryId?: string): void;
}
