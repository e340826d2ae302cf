// The arms of the step builder, one per family of operation types.
#pragma once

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
