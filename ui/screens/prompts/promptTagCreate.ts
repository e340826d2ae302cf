// Create a tag, plain or annotated, at a commit.
import { translate } from "../../text";
import { openPrompt } from "./openPrompt";
import { tagCreatePrompt } from "./requests";

export function promptTagCreate(repositoryId: string, oid: string, shortOid: string, annotated: boolean) {
  openPrompt(repositoryId, tagCreatePrompt(translate, { oid, shortOid }, annotated));
}
