// The fixed intent definitions and the catalogue built from them.
#include "catalogue/definitions.h"

#include <string_view>

namespace vnt::intent {
namespace {

using C = IntentCategory;
using O = OperationType;
using R = RiskLevel;

// Builds the definitions that requests are matched against out of one fixed table of literals.
// Each row is turned into an IntentDefinition that owns its strings, either for the full list or
// for the catalogue, which skips the held-back rows. The catalogue is built once and shared, while
// the full list is made anew on each call. Row order carries through to both lists and decides
// ties in matching.
struct Row {
  // The resolution code compares this text literally to choose parameters, facts, answers and
  // explanations. An id renamed only here would still match requests, but would fall through to
  // the defaults there: no parameters, no relied-on facts and the plain description as its
  // explanation.
  std::string_view id;
  // Not just a display text: its tokens are scored against the request, and a hit on any of them
  // earns an extra bonus. Rewording it therefore changes which requests reach the intent.
  std::string_view utterance;
  // Also shown as the explanation of any intent that has no wording of its own in
  // plain_language_explanation, as with "remove-secret".
  std::string_view description;
  C category;
  O type;
  // Copied unchanged into the definition. The informational preview does not read it from there
  // but takes its risk as an argument.
  R risk;
  // Each phrase is scored separately and only the best one counts, so adding a phrase cannot lower
  // an entry's score. It can make the entry win requests that went to another one before.
  std::vector<std::string_view> phrases;
  // Kept out of the catalogue until the interactive rebase can pause an "edit" step for the
  // user to recommit the parts; nothing offers it before then.
  bool held_back = false;
};

// In catalogue order; the last three phrases of five entries are Spanish, German and French,
// and "commited" is a misspelling users type.
const std::vector<Row>& rows() {
  // Built on the first call and kept until the program ends. The views in it point at string
  // literals, so they stay valid; a view of a temporary string would dangle here. When two entries
  // score the same, match_intent keeps the earlier one, so moving a row can change the answer to
  // an ambiguous request.
  static const std::vector<Row> table = {
      {"wrong-branch", "I committed on the wrong branch.",
       "Preserve a misplaced commit on a recovery branch", C::Recover, O::BranchCreate, R::Safe,
       {"wrong branch", "committed on the wrong branch", "committed to the wrong branch",
        "committed to wrong branch", "commited on wrong branch", "accidentally committed on",
        "me equivoqué de rama", "falsche branch", "mauvaise branche"}},
      // Rated by what it plans: a hard reset to the pre-pull tip discards the merge result.
      {"undo-pull", "Undo the last pull.", "Reset the branch to the recorded pre-pull tip",
       C::Recover, O::Reset, R::Destructive,
       {"undo the last pull", "undo pull", "revert the pull", "reverse the last pull",
        "take back the pull", "deshacer el pull", "pull rückgängig", "annuler le pull"}},
      {"recover-deleted-branch", "Recover the branch I deleted.",
       "Recreate a deleted branch at its recorded tip", C::Recover, O::BranchCreate, R::Safe,
       {"recover the branch i deleted", "recover deleted branch", "restore deleted branch",
        "bring back deleted branch", "undelete branch", "i deleted a branch", "get my branch back",
        "recuperar la rama eliminada", "gelöschten branch wiederherstellen",
        "récupérer la branche supprimée"}},
      {"save-work-safely", "Save my current work somewhere safe.",
       "Stash all current changes with untracked files", C::Recover, O::StashCreate, R::Safe,
       {"save my current work somewhere safe", "save my work", "stash my work",
        "put my work somewhere safe", "keep my changes safe", "guardar mi trabajo",
        "arbeit sichern", "sauvegarder mon travail"}},
      {"move-to-worktree", "Move these changes into a new worktree.",
       "Register a linked worktree for the current work", C::Change, O::WorktreeCreate, R::Safe,
       {"move these changes into a new worktree", "move changes to worktree",
        "new worktree for this work", "create a worktree", "open this in another worktree"}},
      {"update-no-merge", "Update my branch without a merge commit.",
       "Pull with rebase for linear history", C::Synchronize, O::Pull, R::Caution,
       {"update my branch without a merge commit", "update branch without merge commit",
        "update without a merge commit", "pull with rebase", "rebase my branch on upstream",
        "linear update"}},
      {"bring-from-branch", "Bring one commit/file/change from another branch.",
       "Cherry-pick a chosen commit onto the current branch", C::Change, O::CherryPick, R::Safe,
       {"bring one commit from another branch", "bring a commit from another branch",
        "cherry pick", "cherry-pick a commit", "pick a commit from",
        "take a commit from another branch"}},
      {"split-commit", "Split this commit.", "Interactive rebase to split the last commit",
       C::Change, O::InteractiveRebase, R::Caution,
       {"split this commit", "split the commit", "break up this commit", "divide this commit",
        "split my last commit"},
       true},
      {"combine-commits", "Combine these commits.", "Squash several commits into one", C::Change,
       O::InteractiveRebase, R::Caution,
       {"combine these commits", "combine commits", "squash these commits", "squash commits",
        "merge these commits together", "join these commits"}},
      {"remove-secret", "Remove a secret/large file from recent history.",
       "Blocked: guided expert flow required for history rewrites", C::CleanUp, O::Maintenance,
       R::Blocked,
       {"remove a secret from history", "remove secret from recent history",
        "remove a large file from history", "delete a file from history",
        "remove password from git history", "purge secret from history"}},
      {"why-ahead-behind", "Why am I ahead and behind?",
       "Informational divergence explanation (no mutation)", C::Understand, O::Fetch,
       R::Informational,
       {"why am i ahead and behind", "ahead and behind", "why ahead behind",
        "diverged from upstream", "what does ahead behind mean"}},
      {"why-cant-switch", "Why can't I switch branches?",
       "Informational blocker explanation (no mutation)", C::Understand, O::Checkout,
       R::Informational,
       {"why can't i switch branches", "why cant i switch branches", "can't switch branch",
        "cant switch branch", "cannot switch branches", "unable to switch branches"}},
      {"clean-safely", "Clean safely.", "Clean untracked files with a mandatory capsule",
       C::CleanUp, O::Clean, R::Destructive,
       {"clean safely", "safe clean", "clean untracked files safely",
        "delete untracked files safely", "limpiar de forma segura", "sicher aufräumen",
        "nettoyer en toute sécurité"}},
      {"restore-staged-only", "Restore only my staged changes.", "Restore staged versions of files",
       C::Recover, O::Restore, R::Caution,
       {"restore only my staged changes", "restore staged changes", "restore only staged",
        "revert staged changes", "undo staged changes"}},
      {"find-yesterday", "Find the work I had yesterday.",
       "Point at Lost Work candidates (no mutation)", C::Recover, O::Fetch, R::Informational,
       {"find the work i had yesterday", "find my work from yesterday", "lost work",
        "find lost work", "where did my work go", "recover lost commits"}},
      {"push-branch-upstream", "Push this branch to its upstream.",
       "Push the current branch to its upstream", C::Synchronize, O::Push, R::Safe,
       {"push this branch to its upstream", "push my branch", "publish this branch",
        "push and set upstream", "send my commits upstream"}},
  };
  return table;
}

// Copies the row's views into strings of the definition's own. The held_back flag has no
// counterpart in the result, so callers have to test it on the row before converting.
IntentDefinition definition_of(const Row& row) {
  IntentDefinition d;
  d.id = row.id;
  d.utterance = row.utterance;
  d.description = row.description;
  // A string is built from a view only by explicit conversion, which emplace_back performs and
  // push_back would not.
  for (std::string_view phrase : row.phrases) d.phrases.emplace_back(phrase);
  d.operation_type = row.type;
  d.risk_level = row.risk;
  d.category = row.category;
  d.works_offline = true;
  return d;
}

}  // namespace

// Returns a fresh vector with every row converted, currently sixteen with "split-commit" among
// them. Pointers into it do not outlive the caller's copy, unlike those into intent_catalogue.
std::vector<IntentDefinition> all_definitions() {
  std::vector<IntentDefinition> all;
  for (const Row& row : rows()) all.push_back(definition_of(row));
  return all;
}

// Reads the flag straight from the table, so this list and the catalogue cannot disagree: a row is
// in exactly one of them. At present it yields just "split-commit".
std::vector<std::string> held_back_ids() {
  std::vector<std::string> ids;
  for (const Row& row : rows())
    if (row.held_back) ids.emplace_back(row.id);
  return ids;
}

// match_intent hands out pointers to elements of this vector, so it has to stay unchanged after it
// is built; the const static guarantees both that and a lifetime up to program exit.
// Initialization of a local static is thread-safe, so concurrent first calls build it once.
const std::vector<IntentDefinition>& intent_catalogue() {
  static const std::vector<IntentDefinition> catalogue = [] {
    std::vector<IntentDefinition> offered;
    // The filter acts before conversion, so a held-back row can never be matched, whatever
    // predicate a caller gives to match_intent. Clearing the flag in the table is enough to offer
    // the intent.
    for (const Row& row : rows())
      if (!row.held_back) offered.push_back(definition_of(row));
    return offered;
  }();
  return catalogue;
}

}  // namespace vnt::intent
