// The stash family: stash-create, stash-apply, stash-branch, stash-drop and stash-clear.
#pragma once

#include <cstdint>

#include "commands/arms.h"
#include "exec/postcondition_checks.h"
#include "plan/plan_draft.h"

namespace vnt::orchestrator {

namespace plan {
Result<void> plan_stash(const PlanInputs& in, PlanDraft& draft);
}  // namespace plan

namespace commands {
// One step each.
Result<std::vector<CommandStep>> stash_steps(const git::GitContext& ctx, OperationType type,
                                             const ParameterMap& parameters);
// "index" trimmed ("0" when blank), one optional "+", decimal digits up to 4294967295; else
// 'parameter "index" must be a stash index number'.
Result<uint32_t> stash_index_param(const ParameterMap& parameters);
}  // namespace commands

namespace exec::checks {
void check_stash(CheckRun& run);
}  // namespace exec::checks

}  // namespace vnt::orchestrator
