// The branches family: checkout, switch-branch, branch-checkout-remote, branch-create,
// branch-delete, branch-rename, branch-set-upstream, branch-unset-upstream,
// lost-work-recover and tag-create.
#pragma once

#include <string>
#include <string_view>

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
// The family's entry: the rule of the type.
Result<void> plan_branches(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_checkout(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_switch_branch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_checkout_remote(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_create(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_delete(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_branch_rename(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_set_upstream(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_unset_upstream(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_lost_work_recover(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_tag_create(const PlanInputs& in, PlanDraft& draft);
}  // namespace plan

namespace commands {
// The family's entry: the arm of the type.
Result<std::vector<CommandStep>> branch_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);
// The stash messages of a switch that carries work along ("fromBranch" or "current branch").
std::string switch_stash_message(std::string_view from, std::string_view ref);
std::string checkout_remote_stash_message(std::string_view from, std::string_view local_branch);
}  // namespace commands

namespace exec::checks {
// branch-set-upstream and branch-unset-upstream.
void check_branch_tracking(CheckRun& run);
void check_lost_work_recover(CheckRun& run);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
