// The arms of the step builder, one per family of operation types.
#pragma once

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

}  // namespace vnt::orchestrator::commands
