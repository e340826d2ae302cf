// Plan rules of the operations on the index and the working tree's files: stage, unstage and
// discard.
#include <set>
#include <string>

#include "families/working_tree/working_tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator {

// Fills in the preview of stage, unstage and discard: summary, risk, affected files, checkpoint
// text and, for discard, the rollback steps. Both plan functions first ask whether the parameters
// carry a partial-diff selection and read the path list only when they do not. Discard by paths
// then splits tracked from untracked, because the two groups meet different ends and are recovered
// from different parts of the checkpoint. Files that the untracked archive would omit are turned
// into a warning by the function below, and their count also qualifies the working-tree text.
std::optional<std::string> deleted_without_copy_warning(const std::vector<std::string>& omitted) {
  if (omitted.empty()) return std::nullopt;
  std::string text =
      std::to_string(omitted.size()) + " file(s) are deleted without a copy in the checkpoint: ";
  // Caps the names at ten, while the leading count covers the whole list: 12 omitted files read as
  // "12 file(s)" followed by ten names.
  for (std::size_t i = 0; i < omitted.size() && i < 10; ++i) {
    if (i > 0) text += ", ";
    text += path_byte_form(omitted[i]);
  }
  return text;
}

namespace plan {
namespace {

// Zero takes the plural too, so 0 gives "0 files", 1 gives "1 file" and 2 gives "2 files".
std::string plural(std::size_t n) { return n == 1 ? "" : "s"; }

}  // namespace

Result<void> plan_stage(const PlanInputs& in, PlanDraft& draft) {
  const std::string verb = in.type == OperationType::Stage ? "stage" : "unstage";
  VNT_TRY(auto partial, commands::partial_diff_param(in.parameters));
  // An empty value here means that no selection was sent, which is not an error; a request that
  // fails to parse has already returned above.
  if (partial) {
    VNT_TRY(const std::string path, git::requested_path(*partial));
    draft.preconditions.push_back(
        {"The selected diff still matches the index and working tree you reviewed", true});
    draft.summary = verb + " the selected change" + plural(partial->selections.size()) + " in " +
                    path_byte_form(path) + ".";
    draft.working_tree_implication =
        "Only the Git index changes; your working-tree file stays as it is.";
  } else {
    VNT_TRY(auto paths, gitops::parse_paths_parameter(in.parameters));
    draft.preconditions.push_back(gitops::no_conflicted_path_precondition(in.ctx, paths));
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

Result<void> plan_discard(const PlanInputs& in, PlanDraft& draft) {
  VNT_TRY(auto partial, commands::partial_diff_param(in.parameters));
  // What the texts must not overclaim: the index goes back to HEAD only with the staged side
  // included, new files come back from the untracked archive, except those it leaves out.
  bool include_staged = false;
  // A selection leaves both flags false and the count at zero, so it gets the index-version text
  // and a single rollback step.
  bool deletes_untracked = false;
  std::size_t without_copy = 0;
  if (partial) {
    VNT_TRY(const std::string path, git::requested_path(*partial));
    draft.files_overwritten = {path_byte_form(path)};
    draft.summary = "Discard the selected change" + plural(partial->selections.size()) + " in " +
                    draft.files_overwritten.front() + ".";
  } else {
    VNT_TRY(auto paths, gitops::parse_paths_parameter(in.parameters));
    draft.summary =
        "Uncommitted changes on the selected paths are discarded, and new files are "
        "deleted.";
    // The step builder uses the same split, so the files previewed here as overwritten or deleted
    // match the commands that run.
    const commands::TrackedSplit split = commands::split_tracked_paths(in.ctx, paths);
    // The checkpoint must not promise copies of files its archive will leave out.
    if (const auto& omissions = in.archive_omissions) {
      if (!split.untracked.empty()) {
        // Only untracked paths are asked about, since tracked changes are kept as patches and not
        // in this archive.
        VNT_TRY(auto omitted, omissions(in.ctx, split.untracked, checkpoint::UntrackedScope::WithoutIgnored));
        without_copy = omitted.size();
        if (auto warning = deleted_without_copy_warning(omitted))
          draft.provider_policy_warnings.push_back(std::move(*warning));
      }
    }
    // Untracked paths are removed, and with the staged side included so are files that only
    // the index holds; the rest is overwritten.
    include_staged = gitops::param_flag(in.parameters, "includeStaged") && !split.tracked.empty();
    // Holds paths that the index has and HEAD lacks. With the staged side included, a newly added
    // a.txt has no HEAD version to return to and is listed as deleted, while a modified b.txt is
    // listed as overwritten. Without the staged side the set stays empty and every tracked path
    // counts as overwritten.
    std::set<std::string> new_in_index;
    if (include_staged) {
      VNT_TRY(const std::optional<std::string> head, gitops::rev_parse_verify(in.ctx, "HEAD"));
      // With no HEAD commit there is nothing to compare the index with, so the set stays empty.
      if (head) {
        VNT_TRY(const std::vector<std::string> added,
                git::ops::paths_added_to_index_since(in.ctx, *head));
        new_in_index.insert(added.begin(), added.end());
      }
    }
    // The preview shows each path in its byte form, as the page named it.
    for (const std::string& path : split.tracked)
      (new_in_index.contains(path) ? draft.files_deleted : draft.files_overwritten)
          .push_back(path_byte_form(path));
    for (const std::string& path : split.untracked) draft.files_deleted.push_back(path_byte_form(path));
    deletes_untracked = !split.untracked.empty();
  }
  draft.risk = RiskLevel::Destructive;
  // The source differs because a restore of the worktree alone copies from the index: staged edits
  // survive it and only later, unstaged edits are lost.
  draft.working_tree_implication =
      include_staged
          ? "The selected file content reverts to the HEAD version, in the index and the working "
            "tree. Changes are preserved in the checkpoint's patches and its copy of the index."
          : "The selected file content reverts to the Git index version. Changes are preserved in "
            "the checkpoint's patches.";
  if (without_copy > 0)
    draft.working_tree_implication += " Deleted new files are preserved in the checkpoint's "
                                      "untracked archive, except the " +
                                      std::to_string(without_copy) + " named in the warning.";
  draft.rollback_plan.steps = {"Re-apply the discarded changes from the checkpoint patch"};
  // Steps are added only for what this discard touches. Untracked paths alone give the patch and
  // archive steps; tracked paths with the staged side add the index step between them.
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
