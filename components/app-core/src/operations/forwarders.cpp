// The operation and policy commands that only hand their arguments on: the journal's reads,
// cancellation, the policy listings, restores and the intent engine's preview.
#include "vantorel/app-core/app-core.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {

Result<OperationRecord> AppCore::operation_restore(
    const orchestrator::restore::RestoreRequest& request) const {
  VNT_TRY(ResolvedRepository resolved, resolve_repository(request.repository_id));
  return orchestrator_->restore(resolved.context, request);
}

Result<OperationRecord> AppCore::flight_restore(
    const orchestrator::restore::RestoreRequest& request) const {
  return operation_restore(request);
}

Result<std::optional<OperationRecord>> AppCore::operation_get(
    std::string_view operation_id) const {
  return journal::get_operation(store_, operation_id);
}

Result<std::vector<OperationRecord>> AppCore::operation_list(
    const std::optional<std::string>& repository_id, std::optional<std::uint32_t> limit,
    std::uint32_t offset) const {
  return journal::list_operations(store_, repository_id, limit, offset);
}

Result<void> AppCore::operation_cancel(std::string_view operation_id) const {
  return orchestrator_->cancel_operation(operation_id);
}

Result<json::Value> AppCore::policy_list() const { return policy_engine_.list_policies(); }

Result<std::vector<policy::PolicyOverride>> AppCore::policy_overrides(
    const std::optional<std::string>& operation_id) const {
  return policy_engine_.list_overrides(operation_id);
}

Result<OperationPreview> AppCore::build_intent_preview(
    const ResolvedRepository& resolved, OperationType type,
    const orchestrator::ParameterMap& parameters) const {
  return orchestrator_->build_preview(resolved.context, type, "intent", parameters);
}

}  // namespace vnt::core
