// The worktrees family: linked worktrees, submodules, Git LFS content and repository
// maintenance with the sparse-checkout edit.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
// The family's entry: the rule of the type.
Result<void> plan_worktrees(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_worktree(const PlanInputs& in, PlanDraft& draft);  // the worktree-* types
Result<void> plan_submodule(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_lfs_fetch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_maintenance(const PlanInputs& in, PlanDraft& draft);
}  // namespace plan

namespace commands {
// The family's entry: the arm of the type.
Result<std::vector<CommandStep>> worktrees_steps(const git::GitContext& ctx, OperationType type,
                                                 const ParameterMap& parameters);
// The worktree-* types.
Result<std::vector<CommandStep>> worktree_steps(const git::GitContext& ctx, OperationType type,
                                                const ParameterMap& parameters);
Result<std::vector<CommandStep>> submodule_steps(const git::GitContext& ctx,
                                                 const ParameterMap& parameters);
// Four steps, built only after the remote-configuration gate passed.
Result<std::vector<CommandStep>> lfs_steps(const git::GitContext& ctx);
Result<std::vector<CommandStep>> maintenance_steps(const ParameterMap& parameters);
// The argument check ("worktree path"), then an absolute path other than the root.
Result<void> validate_worktree_path(std::string_view path);
// The worktree's folder as Git's bytes: "rawPath" (its byte form, as the worktree listing
// writes it) in place of "path" (a text); the missing-key refusal of "path".
Result<std::string> worktree_folder_param(const ParameterMap& parameters);
// The submodule's path as Git's bytes, "rawPath" in place of "path"; none for every one.
Result<std::optional<std::string>> submodule_path_param(const ParameterMap& parameters);
// "sparsePaths" split at ",", trimmed, blanks dropped, each normalised as a repository path.
Result<std::vector<std::string>> sparse_paths_param(const ParameterMap& parameters);
}  // namespace commands

namespace exec::checks {
void check_worktree(CheckRun& run);  // the worktree-* types
void check_submodule_update(CheckRun& run);
void check_lfs_fetch(CheckRun& run);

// Listing failed: false. With a path: an entry of exactly that path that is not initialised.
// Without one: at least one entry and none initialised.
bool submodules_deinitialized(bool listing_failed,
                              const std::vector<git::SubmoduleInfo>& entries,
                              const std::optional<std::string>& path);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
