// The restores and the intent engine's preview: each hands its arguments to the orchestrator.
#include "vantorel/app-core/operations.h"

#include "vantorel/app-core/app-core.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {

Result<OperationRecord> Operations::operation_restore(
    const orchestrator::restore::RestoreRequest& request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(request.repository_id));
  return orchestrator_->restore(resolved.context, request);
}

Result<OperationPreview> Operations::build_intent_preview(
    const ResolvedRepository& resolved, OperationType type,
    const orchestrator::ParameterMap& parameters) const {
  return orchestrator_->build_preview(resolved.context, type, "intent", parameters);
}

}  // namespace vnt::core
