// Create a branch at a start point (the current HEAD when none is given).
import { translate } from "../../text";
import { openPrompt } from "./openPrompt";
import { branchCreatePrompt } from "./requests";

export function promptBranchCreate(repositoryId: string, startPoint: string | null | undefined, startLabel: string, suggestedName = "") {
  openPrompt(repositoryId, branchCreatePrompt(translate, { point: startPoint, label: startLabel, suggested: suggestedName }));
}
