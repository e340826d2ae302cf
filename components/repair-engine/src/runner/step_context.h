// What one repair run's steps share: the request, the run's Git context, the journaled
// operation they add to, and the failure slot that stops the run.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/repair-engine/runner.h"

namespace vnt::repair_engine::runner {

// The precondition a chosen new folder for a moved worktree must meet.
inline constexpr std::string_view kNewLocationHoldsGitFile = "The worktree's new location contains its .git file";

// A moved worktree's registration and the folder it now lies in.
struct MovedWorktree {
  std::string registration;          // its name under "worktrees/" of the common Git folder
  std::filesystem::path folder;      // canonical
  std::filesystem::path common_dir;  // the common Git folder
};
// The registration whose worktree `folder` is: the folder holds that worktree's own .git
// file (a file, never a link or a folder) pointing back at a registration of this
// repository whose recorded folder is gone. Otherwise VNT-OPERATION-0001 with the unmet
// precondition and why; Git's error when the common Git folder cannot be asked for.
Result<MovedWorktree> moved_worktree_at(const git::GitContext& ctx, const std::filesystem::path& folder);

struct RecipeStepContext {
  std::optional<std::string> failure;  // "step {kind} failed: {detail}" of the first failure
  const RecipeRunRequest& request;
  git::GitContext ctx;  // the request's, with the run's Safe Mode
  OperationRecord& operation;
  store::AppStore journal;
  std::filesystem::path git_dir;
  std::filesystem::path quarantine;
  std::optional<BranchTarget> target;  // the validated branch of "<name>" and "<tip>"
  std::string git_version;             // for command records; "unknown" when not detected
  std::optional<MovedWorktree> moved_worktree{};  // the worktree the user chose a new folder for
};

// Runs one step; its outcome shows only in the context and the operation.
void run_step(RecipeStepContext& context, const RepairStepKind& step);
void step_completed(OperationRecord& operation, std::string_view kind, std::string message);
void step_failed(RecipeStepContext& context, std::string_view kind, std::string detail);
// One Git command of a step, recorded in the operation and the journal; the failure text
// when it did not run or did not exit with 0.
std::optional<std::string> run_step_git(RecipeStepContext& context, const std::vector<std::string>& args,
                                        bool network = false);
// What the undo of the recipe's run needs that no checkpoint keeps (the upstream settings it
// unsets), read before the run is journaled and journaled with it among the operation's
// input parameters. A read that fails is the error: nothing is unset on a guess.
Result<std::map<std::string, std::string>> undo_parameters(const git::GitContext& ctx, const RepairRecipe& recipe,
                                                           const evidence::RepositoryEvidence& evidence);

}  // namespace vnt::repair_engine::runner
