// Stash the working tree's changes with a message.
import { translate } from "../../text";
import { openPrompt } from "./openPrompt";
import { stashWithMessagePrompt } from "./requests";

export function promptStashWithMessage(repositoryId: string) {
  openPrompt(repositoryId, stashWithMessagePrompt(translate));
}
