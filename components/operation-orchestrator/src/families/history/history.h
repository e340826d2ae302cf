// The history family: merge, rebase, interactive-rebase, cherry-pick, revert and the
// continue, skip and abort of an operation Git stopped.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "commands/arms.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
// The family's entry: the rule of the type.
Result<void> plan_history(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_merge(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_rebase(const PlanInputs& in, PlanDraft& draft);  // also interactive
Result<void> plan_pick(const PlanInputs& in, PlanDraft& draft);    // cherry-pick, revert
Result<void> plan_in_progress(const PlanInputs& in, PlanDraft& draft);  // continue, skip, abort
}  // namespace plan

namespace commands {
// The family's entry: the arm of the type.
Result<std::vector<CommandStep>> history_steps(const git::GitContext& ctx, OperationType type,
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
}  // namespace commands

}  // namespace vnt::orchestrator
