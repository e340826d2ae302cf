// Create a branch from a stash entry.
import { translate } from "../../text";
import { openPrompt } from "./openPrompt";
import { stashBranchPrompt } from "./requests";

export function promptStashBranch(repositoryId: string, stash: { index: number; message: string; oid: string }) {
  openPrompt(repositoryId, stashBranchPrompt(translate, stash));
}
