// The working-tree family: stage, unstage, discard, reset, restore and clean.
#pragma once

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
// The family's entry: the rule of the type.
Result<void> plan_working_tree(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_stage(const PlanInputs& in, PlanDraft& draft);  // stage, unstage
Result<void> plan_discard(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_reset(const PlanInputs& in, PlanDraft& draft);
// The reset preview's sentence about the upstream, from the target's counts against it.
std::string reset_remote_implication(uint32_t ahead, uint32_t behind, const std::string& upstream);
Result<void> plan_restore(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_clean(const PlanInputs& in, PlanDraft& draft);
}  // namespace plan

namespace commands {
// The family's entry: the arm of the type.
Result<std::vector<CommandStep>> working_tree_steps(const git::GitContext& ctx,
                                                    OperationType type,
                                                    const ParameterMap& parameters);
// stage and unstage, by paths or by a partial-diff selection.
Result<std::vector<CommandStep>> index_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters);
// discard, by paths (tracked before untracked) or by a partial-diff selection.
Result<std::vector<CommandStep>> discard_steps(const git::GitContext& ctx,
                                               const ParameterMap& parameters);
// reset, restore and clean: one step each.
Result<std::vector<CommandStep>> reset_steps(const git::GitContext& ctx,
                                             const ParameterMap& parameters);
Result<std::vector<CommandStep>> restore_steps(const ParameterMap& parameters);
Result<std::vector<CommandStep>> clean_steps(const ParameterMap& parameters);
}  // namespace commands

namespace exec::checks {
// stage, unstage and discard.
void check_paths(CheckRun& run);

// Path comparisons are exact: same bytes, same length.
bool all_requested_paths_staged(const git::RepositoryStatus& status,
                                const std::vector<std::string>& paths);
bool no_requested_path_staged(const git::RepositoryStatus& status,
                              const std::vector<std::string>& paths);
bool no_requested_path_changed(const git::RepositoryStatus& status,
                               const std::vector<std::string>& paths);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
