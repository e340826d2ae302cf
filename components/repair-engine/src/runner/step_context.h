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
