/*
 * Plans by pairing the stored repository with the caller's Git context and handing both to the
 * core's operations.
 */
#include "assistant/intent_planner.h"

#include "vantorel/app-core/operations.h"

namespace vnt::core {

Result<OperationPreview> CoreIntentPlanner::plan(const git::GitContext& context, OperationType type,
                                                 const orchestrator::ParameterMap& parameters) {
  return core_.operations().build_intent_preview(ResolvedRepository{repository_, context}, type, parameters);
}

}  // namespace vnt::core
