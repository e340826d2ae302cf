// The commit family: commit and amend.
#pragma once

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
Result<void> plan_commit(const PlanInputs& in, PlanDraft& draft);  // commit, amend
}  // namespace plan

namespace commands {
// "commit-object", "commit-ref-update" and, with a new branch, "commit-head-attach".
Result<std::vector<CommandStep>> commit_steps(const git::GitContext& ctx, OperationType type,
                                              const ParameterMap& parameters);
}  // namespace commands

namespace exec::checks {
// The checks of a commit or an amend, in their fixed order; may set the `after` of the
// first affected ref.
void check_commit(CheckRun& run);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
