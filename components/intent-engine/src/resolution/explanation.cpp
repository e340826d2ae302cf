// What each intent's plan does, in plain words.
#include <string>

#include "vantorel/intent-engine/intent-engine.h"

namespace vnt::intent {
namespace {

// The first seven characters of the tip before the pull, "(none)" without one.
std::string pre_pull_tip(const IntentContext& context) {
  if (!context.pre_pull_tip) return "(none)";
  // An id shorter than seven characters is returned whole, as substr clamps the length.
  return context.pre_pull_tip->substr(0, 7);
}

}  // namespace

// Chooses a fixed text by intent id and fills in the few values it mentions. Only "undo-pull"
// reads the context and only "recover-deleted-branch" reads the parameters; the other texts are
// constant. It does not check whether parameters are missing, so each inserted value needs a
// placeholder of its own.
std::string plain_language_explanation(const IntentDefinition& entry,
                                       const orchestrator::ParameterMap& parameters,
                                       const IntentContext& context) {
  const std::string& id = entry.id;
  // The tip is taken from the context and not from the "target" parameter. fill_undo_pull copies
  // that parameter from the same field, so text and plan name the same commit as long as the
  // parameter is left as filled.
  if (id == "undo-pull")
    return "The pull moved your tip to the merge result. The plan resets the branch to the "
           "recorded pre-pull tip (" +
           pre_pull_tip(context) + "), keeping a checkpoint of the current state first.";
  if (id == "wrong-branch")
    return "The plan preserves the misplaced commit on a recovery branch at the current tip. "
           "Follow-up (separate preview): reset the wrong branch back to its upstream.";
  if (id == "recover-deleted-branch") {
    // fill_recover_deleted_branch sets "name" only when a recent deletion is known, and already
    // without the "refs/heads/" prefix. With an empty deletion list the lookup finds nothing, and
    // the text says "(pick one)".
    const auto name = parameters.find("name");
    return "I found the deleted branch " +
           (name == parameters.end() ? std::string("(pick one)") : name->second) +
           " in the reflog/flight record. The plan recreates it at its last recorded tip: "
           "nothing is overwritten.";
  }
  if (id == "save-work-safely")
    return "The plan stashes all current changes (including untracked files): your worktree "
           "becomes clean and everything stays recoverable from the stash.";
  if (id == "move-to-worktree")
    return "The plan registers a new linked worktree for the current branch: uncommitted changes "
           "can then be moved over cleanly.";
  if (id == "update-no-merge")
    return "The plan fetches and rebases your commits onto the upstream: linear history, no "
           "merge commit. Conflicts pause with a clear recovery path.";
  if (id == "bring-from-branch")
    return "The plan cherry-picks the chosen commit onto the current branch as a new commit: the "
           "source branch is untouched.";
  if (id == "combine-commits")
    return "The plan squash-combines the commits into one new commit. The old commits stay "
           "recoverable via the checkpoint and reflog.";
  if (id == "clean-safely")
    return "The plan lists untracked files separately from ignored ones and REQUIRES a safety "
           "capsule before anything is deleted. You can restore everything afterwards.";
  if (id == "restore-staged-only")
    return "The plan restores the staged versions of your files. Unstaged changes on other paths "
           "stay as they are.";
  if (id == "push-branch-upstream")
    return "The plan sends your local commits to the branch's upstream. Nothing on the remote is "
           "overwritten: if the upstream has moved ahead, the preview marks the push "
           "non-fast-forward and you integrate that side first.";
  // Reached by "split-commit", "remove-secret" and the three intents answered by
  // explanation_summary. A new catalogue entry also lands here until it gets a branch above.
  return entry.description;
}

}  // namespace vnt::intent
