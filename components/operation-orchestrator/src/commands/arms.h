// The arms of the step builder, one per family of operation types.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/operation-orchestrator/commands.h"

namespace vnt::orchestrator::commands {

// commit and amend: "commit-object", "commit-ref-update" and, with a new branch,
// "commit-head-attach".
Result<std::vector<CommandStep>> commit_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);
// stage and unstage, by paths or by a partial-diff selection.
Result<std::vector<CommandStep>> index_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters);
// discard, by paths (tracked before untracked) or by a partial-diff selection.
Result<std::vector<CommandStep>> discard_steps(const git::GitContext& ctx,
                                               const ParameterMap& parameters);

// interactive-rebase: one "rebase -i" step carrying its planned action list.
Result<std::vector<CommandStep>> interactive_rebase_steps(const git::GitContext& ctx,
                                                          const ParameterMap& parameters);

// merge, rebase, cherry-pick and revert: one step each.
Result<std::vector<CommandStep>> merge_steps(const git::GitContext& ctx,
                                             const ParameterMap& parameters);
Result<std::vector<CommandStep>> rebase_steps(const git::GitContext& ctx,
                                              const ParameterMap& parameters);
Result<std::vector<CommandStep>> pick_steps(const git::GitContext& ctx, OperationType type,
                                            const ParameterMap& parameters);
// The "mainline" of a cherry-pick or revert, exactly as written, when the ids allow one;
// none when no id is a merge commit; refusals for every other combination.
Result<std::optional<std::string>> validate_mainline(const git::GitContext& ctx,
                                                     const std::vector<std::string>& oids,
                                                     const ParameterMap& parameters);
enum class InProgressAction { Continue, Skip, Abort };
// The command that continues, skips or aborts the operation Git has stopped; refused when
// nothing is in progress (also when that cannot be read) or the kind has no such command.
Result<CommandStep> in_progress_step(const git::GitContext& ctx, InProgressAction action);
// operation-continue, operation-skip and operation-abort.
Result<std::vector<CommandStep>> in_progress_steps(const git::GitContext& ctx,
                                                   OperationType type);

// reset, restore, clean and the stash types: one step each.
Result<std::vector<CommandStep>> reset_steps(const git::GitContext& ctx,
                                             const ParameterMap& parameters);
Result<std::vector<CommandStep>> restore_steps(const ParameterMap& parameters);
Result<std::vector<CommandStep>> clean_steps(const ParameterMap& parameters);
Result<std::vector<CommandStep>> stash_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters);
// "index" trimmed ("0" when blank), one optional "+", decimal digits up to 4294967295; else
// 'parameter "index" must be a stash index number'.
Result<uint32_t> stash_index_param(const ParameterMap& parameters);

// Linked worktrees, submodules, Git LFS content, maintenance and the sparse-checkout edit.
Result<std::vector<CommandStep>> worktree_steps(const git::GitContext& ctx, OperationType type,
                                                const ParameterMap& parameters);
Result<std::vector<CommandStep>> submodule_steps(const git::GitContext& ctx,
                                                 const ParameterMap& parameters);
// Four steps, built only after the remote-configuration gate passed.
Result<std::vector<CommandStep>> lfs_steps(const git::GitContext& ctx);
Result<std::vector<CommandStep>> maintenance_steps(const ParameterMap& parameters);
// The argument check ("worktree path"), then an absolute path other than the root.
Result<void> validate_worktree_path(std::string_view path);
// "sparsePaths" split at ",", trimmed, blanks dropped, each normalised as a repository path.
Result<std::vector<std::string>> sparse_paths_param(const ParameterMap& parameters);
// checkout, switch-branch, branch-checkout-remote, branch-create, branch-delete,
// branch-rename, branch-set-upstream, branch-unset-upstream, lost-work-recover, tag-create.
Result<std::vector<CommandStep>> branch_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);
// The stash messages of a switch that carries work along ("fromBranch" or "current branch").
std::string switch_stash_message(std::string_view from, std::string_view ref);
std::string checkout_remote_stash_message(std::string_view from, std::string_view local_branch);
// fetch, pull, push, force-push and the remote-* types.
Result<std::vector<CommandStep>> remote_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);

}  // namespace vnt::orchestrator::commands
