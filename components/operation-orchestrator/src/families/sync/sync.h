// The sync family: fetch, pull, push, force-push and the remote-* types.
#pragma once

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
// The family's entry: the rule of the type.
Result<void> plan_sync(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_fetch(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_pull(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_push(const PlanInputs& in, PlanDraft& draft);  // push, force-push
Result<void> plan_remote_add(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_rename(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_set_url(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_remove(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_prune(const PlanInputs& in, PlanDraft& draft);
Result<void> plan_remote_branch_delete(const PlanInputs& in, PlanDraft& draft);
}  // namespace plan

namespace commands {
// The family's entry: the arm of the type.
Result<std::vector<CommandStep>> remote_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);
}  // namespace commands

namespace exec::checks {
void check_push(CheckRun& run);  // push, force-push
// remote-add, remote-rename, remote-set-url, remote-remove and remote-prune.
void check_remote_config(CheckRun& run);
void check_remote_branch_delete(CheckRun& run);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
