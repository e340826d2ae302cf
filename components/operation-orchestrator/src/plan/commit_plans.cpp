// Plan rules of the operations on the index and the working tree: commit, amend, stage,
// unstage and discard.
#include <set>
#include <string>

#include "plan/plan_draft.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator {

// The count covers all omitted files while at most ten names follow, so 12 omissions read "12
// file(s)" and list the first ten. An empty list gives no warning at all.
std::optional<std::string> deleted_without_copy_warning(const std::vector<std::string>& omitted) {
  if (omitted.empty()) return std::nullopt;
  std::string text =
      std::to_string(omitted.size()) + " file(s) are deleted without a copy in the checkpoint: ";
  for (std::size_t i = 0; i < omitted.size() && i < 10; ++i) {
    if (i > 0) text += ", ";
    text += omitted[i];
  }
  return text;
}

namespace plan {
namespace {

// Zero takes the plural too: "0 files", "1 file", "2 files".
std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

// The index matches the reviewed tree: a full id (checked before any Git child) for which
// `diff-index --cached --quiet` finds no difference.
bool index_matches_tree(const git::GitContext& ctx, const std::string& tree) {
  if (!gitops::is_full_object_id(tree)) return false;
  // With --quiet Git exits 0 for no difference and nonzero otherwise. A Git run that fails also
  // counts as no match, so the precondition fails rather than passes.
  auto diff = git::run_git_unchecked(ctx, {"diff-index", "--cached", "--quiet", tree, "--"});
  return diff && diff->exit_code == 0;
}

}  // namespace

// Fills the draft for commit and amend. A condition that does not hold is recorded as a false
// precondition and planning goes on; an error is returned only when a value cannot be read.
Result<void> plan_commit(const PlanInputs& in, PlanDraft& draft) {
  const bool amend = in.type == OperationType::Amend;
  const std::optional<std::string> new_branch =
      gitops::param_optional(in.parameters, "newBranchName");
  // An amend may change only the message, so it passes with nothing staged. A plain commit with a
  // staged count of 0 does not.
  draft.preconditions.push_back(
      {"Staged changes exist (or amending the tip commit)", in.counts.staged > 0 || amend});

  // No value means HEAD names no commit yet. A first commit can still be planned then, while an
  // amend gets a false precondition.
  VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
  if (amend)
    draft.preconditions.push_back(
        {"HEAD resolves to a commit that can be amended", head.has_value()});
  // check_commit_request normally fills beforeHead. A value kept from the caller is compared with
  // the current HEAD only here, and an unborn HEAD never matches it.
  if (auto before_head = gitops::param_raw(in.parameters, "beforeHead"))
    draft.preconditions.push_back({"HEAD still matches the commit basis captured by the caller",
                                   head.has_value() && *head == *before_head});

  // In a message-only amend, expectedTree holds the tree of HEAD, not of the index. Comparing the
  // index with it would fail whenever something is staged, so the separately recorded index tree
  // is used.
  const char* tree_key = amend && gitops::param_flag(in.parameters, "messageOnly")
                             ? "messageOnlyIndexTree"
                             : "expectedTree";
  if (auto tree = gitops::param_raw(in.parameters, tree_key))
    draft.preconditions.push_back({"The staged index still matches the tree captured by the caller",
                                   index_matches_tree(in.ctx, *tree)});

  // Filled only for an amend, so a plain commit cannot be raised to Caution by what a remote
  // already contains.
  std::optional<std::string> published;
  if (amend) {
    VNT_TRY(published, gitops::remote_ref_containing(in.ctx, head.value_or("")));
    if (published)
      draft.provider_policy_warnings.push_back(
          "The tip commit is already reachable from " + *published +
          "; amending rewrites published history and needs a force push to publish.");
  }

  if (new_branch) {
    VNT_TRY(const bool taken, gitops::local_branch_exists(in.ctx, *new_branch));
    draft.preconditions.push_back(
        {"Branch \"" + *new_branch + "\" does not already exist", !taken});
    // A new branch is always Caution, even for a plain commit. The risk also decides the rollback
    // text below and whether planned_operation_record adds a checkpoint step.
    draft.risk = RiskLevel::Caution;
    draft.ref_movements.push_back({"refs/heads/" + *new_branch, std::nullopt, std::nullopt});
  } else {
    // Amending is Caution only when a remote ref already contains the tip; an unpublished tip
    // stays Safe.
    draft.risk = amend && published ? RiskLevel::Caution : RiskLevel::Safe;
    // The last value stays empty because the new commit has no id until the operation runs.
    draft.ref_movements.push_back({in.head_ref, head, std::nullopt});
  }

  VNT_TRY(const uint64_t hooks, gitops::count_repo_hooks(in.ctx));
  if (hooks > 0)
    draft.provider_policy_warnings.push_back(
        std::to_string(hooks) +
        " repo hook(s) exist in .git/hooks. They do NOT run during app-driven commits (the app "
        "uses git commit-tree; terminal commits are untouched).");

  const std::string staged = std::to_string(in.counts.staged);
  // The new branch is tested first, so an amend that also names one gets the branch summary rather
  // than the replacement one.
  if (new_branch)
    draft.summary =
        staged + " staged file(s) become a new commit on a new branch named " + *new_branch + ".";
  else if (amend)
    draft.summary = "The tip commit will be replaced by a new commit with the staged changes.";
  else
    draft.summary = staged + " staged file(s) become a new commit on " +
                    gitops::short_ref_name(in.head_ref) + ".";
  draft.working_tree_implication = "Your working tree is not touched.";

  // Both branches above set the risk, so the optional holds a value here. Only Caution brings a
  // checkpoint, hence the offer to undo depends on it.
  if (*draft.risk == RiskLevel::Caution) {
    draft.rollback_plan.steps = {"Restore the pre-commit checkpoint from the Activity center"};
    draft.rollback_plan.available = true;
  } else {
    draft.rollback_plan.available = false;
    draft.rollback_plan.limitations =
        "No checkpoint is captured for a safe commit; manual Git recovery remains possible, but "
        "app-driven Undo is unavailable.";
  }
  draft.simulation_confidence = SimulationConfidence::High;
  draft.checkpoint_scope = std::string(gitops::checkpoint_level_text(*draft.risk));
  return Ok{};
}

// Shared by stage and unstage, which differ only in the verb. A partial diff selects changes
// within one file; without it the request must give a list of paths.
Result<void> plan_stage(const PlanInputs& in, PlanDraft& draft) {
  const std::string verb = in.type == OperationType::Stage ? "stage" : "unstage";
  VNT_TRY(auto partial, commands::partial_diff_param(in.parameters));
  if (partial) {
    draft.preconditions.push_back(
        {"The selected diff still matches the index and working tree you reviewed", true});
    draft.summary = verb + " the selected change" + plural(partial->selections.size()) + " in " +
                    partial->path + ".";
    draft.working_tree_implication =
        "Only the Git index changes; your working-tree file stays as it is.";
  } else {
    VNT_TRY(auto paths, gitops::parse_paths_parameter(in.parameters));
    draft.preconditions.push_back(gitops::no_operation_in_progress_precondition(in.ctx));
    draft.summary =
        verb + " " + std::to_string(paths.size()) + " selected file" + plural(paths.size()) + ".";
    draft.working_tree_implication =
        "Only the Git index changes; your working-tree files stay as they are.";
  }
  draft.risk = RiskLevel::Safe;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = std::string(gitops::kNoCheckpointText);
  return Ok{};
}

// Plans a discard of either selected changes in one file or whole paths. The file lists, warnings
// and rollback steps are gathered first, since the closing texts depend on what was found.
Result<void> plan_discard(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto partial, commands::partial_diff_param(in.parameters));
  // What the texts must not overclaim: the index goes back to HEAD only with the staged side
  // included, new files come back from the untracked archive, except those it leaves out.
  bool include_staged = false;
  bool deletes_untracked = false;
  std::size_t without_copy = 0;
  if (partial) {
    // A partial discard only rewrites its file. The three values above keep their defaults, so the
    // texts speak of the index version and promise no restored files.
    draft.files_overwritten = {partial->path};
    draft.summary = "Discard the selected change" + plural(partial->selections.size()) + " in " +
                    partial->path + ".";
  } else {
    VNT_TRY(auto paths, gitops::parse_paths_parameter(in.parameters));
    draft.summary =
        "Uncommitted changes on the selected paths are discarded, and new files are "
        "deleted.";
    // Tracked paths can be reset from Git, while untracked ones have no version to go back to and
    // are deleted.
    const commands::TrackedSplit split = commands::split_tracked_paths(in.ctx, paths);
    // The checkpoint must not promise copies of files its archive will leave out.
    if (const auto& omissions = in.orchestrator.capsule_archive_omissions()) {
      // Only untracked paths are asked about, because tracked changes are kept as checkpoint
      // patches instead.
      if (!split.untracked.empty()) {
        // If the omissions cannot be determined, planning stops here, since the preview could not
        // say which files would be lost.
        VNT_TRY(auto omitted, omissions(in.ctx, split.untracked));
        without_copy = omitted.size();
        if (auto warning = deleted_without_copy_warning(omitted))
          draft.provider_policy_warnings.push_back(std::move(*warning));
      }
    }
    // Untracked paths are removed, and with the staged side included so are files that only
    // the index holds; the rest is overwritten.
    include_staged = gitops::param_flag(in.parameters, "includeStaged") && !split.tracked.empty();
    // Holds paths the index has but HEAD lacks. Resetting such a path to HEAD means removing it,
    // so it belongs with the deletions.
    std::set<std::string> new_in_index;
    if (include_staged) {
      VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
      // Without a HEAD commit there is nothing to compare with, and the tracked paths are all
      // listed as overwritten.
      if (head) {
        // -z separates names with NUL bytes and leaves them unquoted, so they can be matched with
        // the split's paths even when they hold spaces or newlines.
        VNT_TRY(const std::vector<std::string> added,
                gitops::git_nul_list(in.ctx, {"diff-index", "--cached", "--name-only",
                                              "--diff-filter=A", "-z", *head, "--"}));
        new_in_index.insert(added.begin(), added.end());
      }
    }
    // Take a.txt in HEAD, b.txt newly added to the index and c.txt untracked. With the staged side
    // included, a.txt is overwritten and b.txt and c.txt are deleted; without it, a.txt and b.txt
    // are overwritten and only c.txt is deleted.
    for (const std::string& path : split.tracked)
      (new_in_index.contains(path) ? draft.files_deleted : draft.files_overwritten).push_back(path);
    draft.files_deleted.insert(draft.files_deleted.end(), split.untracked.begin(),
                               split.untracked.end());
    deletes_untracked = !split.untracked.empty();
  }
  draft.risk = RiskLevel::Destructive;
  draft.working_tree_implication =
      include_staged
          ? "The selected file content reverts to the HEAD version, in the index and the working "
            "tree. Changes are preserved in the checkpoint's patches and its copy of the index."
          : "The selected file content reverts to the Git index version. Changes are preserved in "
            "the checkpoint's patches.";
  // Appended only when the archive leaves something out: two omitted files give "except the 2
  // named in the warning."
  if (without_copy > 0)
    draft.working_tree_implication += " Deleted new files are preserved in the checkpoint's "
                                      "untracked archive, except the " +
                                      std::to_string(without_copy) + " named in the warning.";
  draft.rollback_plan.steps = {"Re-apply the discarded changes from the checkpoint patch"};
  // The index and untracked steps are added only when this discard touches them, so the plan does
  // not offer to restore something that was not changed.
  if (include_staged) draft.rollback_plan.steps.emplace_back("Restore the index from the checkpoint");
  if (deletes_untracked)
    draft.rollback_plan.steps.emplace_back(
        "Restore the deleted files from the checkpoint's untracked archive");
  draft.rollback_plan.available = true;
  draft.simulation_confidence = SimulationConfidence::Deterministic;
  draft.checkpoint_scope = std::string(gitops::kStandardCapsuleText);
  return Ok{};
}

}  // namespace plan
}  // namespace vnt::orchestrator
