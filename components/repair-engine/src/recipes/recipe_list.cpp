// The eight built-in repair recipes in their fixed order, with the names and descriptions of
// their step kinds.
#include "vantorel/repair-engine/recipes.h"

#include <utility>

#include "joined.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::repair_engine {
namespace {

using C = FindingCategory;
using R = RecoverySource;

// Wraps one concrete step struct in the common RepairStepKind. The argument's type selects the
// variant alternative, so a recipe can mix kinds such as ReadParse and CopyQuarantine in one list.
template <class Step>
RepairStepKind step(Step s) {
  return RepairStepKind{std::move(s)};
}

// Every field but the texts is the same for the eight.
RepairRecipe recipe(std::string id, std::string title, std::string summary, C category,
                    std::vector<R> sources, CheckpointPolicy policy) {
  // Preconditions, steps, postconditions, rollback texts and limitations stay empty here; each
  // recipe function below fills them in before it returns.
  RepairRecipe r;
  r.id = std::move(id);
  // The version travels with the recipe into its view, the journaled operation and the run record,
  // and the report prints it after a "v", as in "v1.0.0".
  r.version = "1.0.0";
  r.title = std::move(title);
  r.summary = std::move(summary);
  r.applicable_categories = {category};
  r.required_confidence = Confidence::High;
  r.required_recovery_sources = std::move(sources);
  r.checkpoint_policy = policy;
  r.simulation_strategy = SimulationConfidence::Deterministic;
  return r;
}

// The staged path list is read first because it comes from the index that the later steps set
// aside and rebuild; read any later, the staged intent would be gone.
RepairRecipe index_rebuild() {
  RepairRecipe r = recipe(
      "repair-index-rebuild", "Rebuild a corrupt index preserving staged intent",
      "Quarantine the corrupt index, rebuild it from HEAD, and re-stage every path that was "
      "staged before (DOC-022). The working tree is never touched.",
      C::Index, {R::LocalData, R::Capsule}, CheckpointPolicy::Standard);
  // Precondition texts are plain descriptions. The runner hands the recipe to check_preconditions
  // and refuses to start when a condition comes back unsatisfied, quoting its description to the
  // user.
  r.preconditions = {"The index is unreadable or fails its checksum",
                     "HEAD resolves to a commit (or the repo is empty)",
                     "No merge/rebase is in progress"};
  // The true passed to ReconstructIndex asks for re-staging after the rebuild. With false the step
  // would be described as a bare "git read-tree HEAD", which leaves the index equal to HEAD with
  // nothing staged.
  r.steps = {step(steps::ReadParse{"staged path list (recoverable intent)"}),
             step(steps::CopyQuarantine{"index"}), step(steps::ReconstructIndex{true})};
  r.postconditions = {"git status parses the new index",
                      "All recoverable staged paths are staged again",
                      "Working-tree files are byte-identical to before the repair"};
  // Rollback texts tell a person what undoing means; they are copied to the view and to the
  // operation's rollback plan. After a failed step the runner restores from the checkpoint capsule
  // and does not pass these texts along.
  r.rollback_steps = {"Restore the quarantined original index from the checkpoint"};
  r.known_limitations = {
      "Entries whose blob content was also lost cannot be re-staged (listed in the report)",
      "Intent-to-add entries are restored as regular staged entries"};
  return r;
}

// The Light policy makes the runner take a LightCheckpoint capsule instead of a Standard one
// before the lock is moved.
RepairRecipe stale_lock() {
  RepairRecipe r = recipe(
      "stale-lock-quarantine", "Quarantine a stale lock file (process-verified)",
      "Move a stale .lock file into quarantine so git operations work again. Only after "
      "process evidence shows no live git process (DOC-021; never age alone).",
      C::FilesystemEnvironment, {R::LocalData}, CheckpointPolicy::Light);
  r.preconditions = {"The lock file exists", "No git process is alive on this machine"};
  // Process evidence comes before the quarantine, so a failure while reading it ends the run with
  // the lock still in place. "<lock file>" is a placeholder that also appears as it stands in the
  // step's description.
  r.steps = {step(steps::ReadParse{"process evidence (ps scan)"}),
             step(steps::CopyQuarantine{"<lock file>"})};
  r.postconditions = {"The lock file is gone from the git dir",
                      "The previously blocked operation can proceed (status parses)"};
  r.rollback_steps = {"Move the lock file back from quarantine (no data loss either way)"};
  r.known_limitations = {
      "If another tool holds the lock via an open handle without a visible process, removal "
      "can still race: the checkpoint covers it"};
  return r;
}

RepairRecipe interrupted_merge() {
  RepairRecipe r = recipe(
      "interrupted-merge-recovery", "Recover from an interrupted merge",
      "Preserve the merge state and current tip, abort the merge cleanly, and verify the "
      "repository returns to the pre-merge state.",
      C::Operations, {R::LocalData, R::Capsule}, CheckpointPolicy::Standard);
  r.preconditions = {"MERGE_HEAD exists (merge in progress)"};
  // The temporary ref is written before the abort, so the current tip has a name of its own
  // whatever the abort does to HEAD.
  r.steps = {step(steps::CreateTempRef{"refs/vantorel/recover/pre-merge-abort", "HEAD"}),
             step(steps::RunApprovedGit{{"merge", "--abort"}, false}),
             step(steps::CopyQuarantine{"MERGE_HEAD"})};
  r.postconditions = {"No merge markers remain", "HEAD equals the pre-repair tip",
                      "Status parses with no conflicted entries"};
  r.rollback_steps = {"Re-apply the merge in progress from the quarantined MERGE_HEAD",
                      "Reset to refs/vantorel/recover/pre-merge-abort"};
  r.known_limitations = {
      "Conflict resolutions already made are preserved in the checkpoint, not re-applied"};
  return r;
}

RepairRecipe interrupted_rebase() {
  RepairRecipe r = recipe(
      "interrupted-rebase-recovery", "Recover from an interrupted rebase",
      "Preserve the current state, abort the rebase, and verify HEAD returns to the "
      "pre-rebase tip recorded by git.",
      C::Operations, {R::LocalData, R::Capsule}, CheckpointPolicy::Standard);
  r.preconditions = {"rebase-merge/ or rebase-apply/ state exists"};
  // Git normally works on a detached HEAD during a rebase, so commits made so far may belong to no
  // branch. The ref keeps them reachable once the abort has moved HEAD away.
  r.steps = {step(steps::CreateTempRef{"refs/vantorel/recover/pre-rebase-abort", "HEAD"}),
             step(steps::RunApprovedGit{{"rebase", "--abort"}, false})};
  r.postconditions = {"No rebase state remains", "HEAD resolves and the branch is attached",
                      "Status parses with no conflicted entries"};
  r.rollback_steps = {"Reset to refs/vantorel/recover/pre-rebase-abort"};
  r.known_limitations = {
      "Commits already replayed stay replayed; abort returns to the recorded ORIG_HEAD"};
  return r;
}

// The branch and tip are not known when the recipe is built. The runner works them out with
// recovery_target and passes them in the step context, while the recipe itself carries only
// "<name>" and "<tip>".
RepairRecipe deleted_branch() {
  RepairRecipe r = recipe(
      "deleted-branch-recovery", "Recover a deleted local branch",
      "Recreate the branch at its last recorded tip (reflog head or flight-recorder capture), "
      "verified by object hash, never overwriting an existing ref.",
      C::HeadRefs, {R::LocalData, R::Capsule}, CheckpointPolicy::Light);
  r.preconditions = {"The tip oid is known (reflog or flight event) and verifies via cat-file",
                     "No branch with the same name currently exists"};
  // Verification comes first, so no branch is created when the tip object fails the check. The
  // branch command carries no force flag, which makes Git refuse a name that already exists and
  // keeps the promise never to overwrite a ref.
  r.steps = {step(steps::VerifyObject{"<tip>"}),
             step(steps::RunApprovedGit{{"branch", "<name>", "<tip>"}, false})};
  r.postconditions = {"The branch exists at the verified tip", "No other ref was modified"};
  r.rollback_steps = {"Delete the recreated branch"};
  r.known_limitations = {
      "If the tip object was garbage-collected elsewhere, recovery moves to the "
      "remote/sibling path (separate recipe)"};
  return r;
}

RepairRecipe detached_head() {
  RepairRecipe r = recipe(
      "detached-head-preservation", "Preserve work on a detached HEAD",
      "Anchor the detached tip under a branch so its commits stay reachable before any other "
      "operation.",
      C::HeadRefs, {R::LocalData}, CheckpointPolicy::Light);
  r.preconditions = {"HEAD is detached",
                     "The detached tip has commits not reachable from any branch"};
  // Because the ref lies under refs/heads/, writing it creates a real branch. The described
  // command, "git update-ref refs/heads/vantorel-recovery-detached HEAD", writes that ref alone
  // and leaves HEAD detached where it is.
  r.steps = {step(steps::CreateTempRef{"refs/heads/vantorel-recovery-detached", "HEAD"})};
  r.postconditions = {"The recovery branch exists at the detached tip",
                      "HEAD content and position are unchanged"};
  r.rollback_steps = {"Delete the recovery branch"};
  r.known_limitations = {"The branch name is generated; renaming it is a separate safe operation"};
  return r;
}

// The runner compares this recipe's id with the literal "moved-worktree-repair" to decide whether
// a chosen folder is allowed, so the id must be changed in both places or not at all.
RepairRecipe moved_worktree() {
  RepairRecipe r = recipe(
      "moved-worktree-repair", "Repair a moved linked worktree",
      "Run native `git worktree repair` after the worktree's on-disk path changed, restoring "
      "the registration in both directions.",
      C::Worktrees, {R::LocalData}, CheckpointPolicy::Light);
  r.preconditions = {"A registered worktree's recorded path no longer exists",
                     "Every registered folder that exists already holds that worktree's own .git "
                     "file pointing back"};
  r.steps = {step(steps::WorktreeRepair{})};
  r.postconditions = {"`git worktree list` shows consistent, existing paths"};
  r.rollback_steps = {"No rollback needed: registration metadata only"};
  r.known_limitations = {
      "If the worktree was deleted (not moved), prune is the honest path: offered separately, "
      "never silently"};
  return r;
}

// This is the only recipe that lists the remote among its recovery sources.
RepairRecipe invalid_upstream() {
  RepairRecipe r = recipe(
      "invalid-upstream-repair", "Repair an invalid upstream mapping",
      "Clear the upstream configuration that points at a ref which no longer exists (or "
      "re-point it at a valid one).",
      C::RemotesTransport, {R::LocalData, R::Remote}, CheckpointPolicy::Light);
  r.preconditions = {"The configured upstream does not resolve"};
  // Without a branch name, Git unsets the upstream of the current branch. The runner journals its
  // undo parameters before this step runs, and a rollback reads the unset upstreams back from that
  // operation.
  r.steps = {step(steps::RunApprovedGit{{"branch", "--unset-upstream"}, false})};
  r.postconditions = {"Status parses without upstream errors", "The branch itself is unchanged"};
  r.rollback_steps = {"Re-set the previous upstream from the journal record"};
  r.known_limitations = {
      "Re-pointing at a replacement upstream is a follow-up explicit operation, not assumed"};
  return r;
}

// Turns a step into the one-line text shown for it. std::visit needs an overload for each
// alternative of the variant, so a new step kind does not compile until it is described here. For
// example, RunApprovedGit with "merge" and "--abort" becomes "git merge --abort".
struct Describe {
  std::string operator()(const steps::ReadParse& s) const { return "read " + s.what; }
  std::string operator()(const steps::CopyQuarantine& s) const { return "quarantine " + s.what; }
  std::string operator()(const steps::CreateTempRef& s) const {
    return "git update-ref " + s.ref + " " + s.revision;
  }
  std::string operator()(const steps::RunApprovedGit& s) const { return "git " + joined(s.args, " "); }
  std::string operator()(const steps::RestoreFromCapsule& s) const {
    return "restore " + joined(s.items, ", ") + " from capsule";
  }
  std::string operator()(const steps::RebuildDerivedCache& s) const { return "rebuild " + s.what; }
  // "<current>" stands literally in the text where Git takes the expected old value. With that
  // argument update-ref changes the ref only if it still holds that value.
  std::string operator()(const steps::UpdateRefCompareSwap& s) const {
    return "git update-ref " + s.ref + " " + s.new_value + " <current>";
  }
  std::string operator()(const steps::VerifyObject& s) const { return "git cat-file -t " + s.object; }
  std::string operator()(const steps::ReconstructIndex& s) const {
    return s.restage ? "git read-tree HEAD + re-stage intent" : "git read-tree HEAD";
  }
  std::string operator()(const steps::WorktreeRepair&) const { return "git worktree repair"; }
  std::string operator()(const steps::PromptUser& s) const { return "prompt: " + s.prompt; }
};

// The names are looked up by variant index, so they must stand in the order in which the variant
// lists its step types.
constexpr std::string_view kStepNames[] = {
    "read-parse",          "copy-quarantine",        "create-temp-ref", "run-approved-git",
    "restore-from-capsule", "rebuild-derived-cache", "update-ref-compare-swap",
    "verify-object",       "reconstruct-index",      "worktree-repair", "prompt-user"};
// This catches a missing or surplus name but not a wrong order: two swapped entries still compile
// and label each other's steps.
static_assert(std::size(kStepNames) == std::variant_size_v<decltype(RepairStepKind::step)>);

}  // namespace

std::string_view RepairStepKind::name() const { return kStepNames[step.index()]; }

std::string RepairStepKind::describe() const { return std::visit(Describe{}, step); }

// Builds all recipes anew on each call, so the caller owns the result and may change it. A recipe
// function that is not listed here cannot be found by recipe_by_id.
std::vector<RepairRecipe> recipe_catalogue() {
  return {index_rebuild(),  stale_lock(),    interrupted_merge(), interrupted_rebase(),
          deleted_branch(), detached_head(), moved_worktree(),    invalid_upstream()};
}

// Ids are compared exactly and the first match wins, so they must stay unique. The catalogue is a
// temporary that lives until the loop ends, which is why the match can be moved out of it rather
// than copied.
std::optional<RepairRecipe> recipe_by_id(std::string_view id) {
  for (RepairRecipe& r : recipe_catalogue())
    if (r.id == id) return std::move(r);
  return std::nullopt;
}

VntError unknown_recipe_error(std::string_view id) {
  return invalid_request_error("unknown repair recipe \"" + std::string(id) + "\"");
}

// The preconditions come from the caller as checked results, not from the recipe's own texts. A
// caller that needs only the steps, as repair_operation does, passes an empty list.
RepairRecipeView recipe_view(const RepairRecipe& recipe, std::vector<Precondition> preconditions) {
  RepairRecipeView view;
  view.id = recipe.id;
  view.version = recipe.version;
  view.title = recipe.title;
  view.summary = recipe.summary;
  view.applicable_categories = recipe.applicable_categories;
  view.required_confidence = recipe.required_confidence;
  view.preconditions = std::move(preconditions);
  view.required_recovery_sources = recipe.required_recovery_sources;
  view.checkpoint_policy = recipe.checkpoint_policy;
  view.simulation_strategy = recipe.simulation_strategy;
  // Raised before use, so numbering starts at 1: a recipe with three steps yields 1, 2 and 3.
  std::uint32_t sequence = 0;
  for (const RepairStepKind& s : recipe.steps) {
    OperationStepRecord record;
    record.sequence = ++sequence;
    record.step_type = std::string(s.name());
    record.status = StepStatus::Pending;
    // Placeholders are not filled in here: the deleted-branch recipe shows "git branch <name>
    // <tip>".
    record.redacted_command = s.describe();
    record.cancellation_behavior = CancellationBehavior::SafeBeforeStart;
    view.steps.push_back(std::move(record));
  }
  for (const std::string& text : recipe.postconditions) view.postconditions.push_back({text});
  view.rollback_steps = recipe.rollback_steps;
  view.known_limitations = recipe.known_limitations;
  return view;
}

}  // namespace vnt::repair_engine
