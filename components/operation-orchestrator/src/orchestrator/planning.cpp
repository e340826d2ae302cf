// The facade's planning members, over the planner's own entries.
#include "plan/planning.h"

#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {

// Adds the orchestrator's archive omissions function to the call, so a replacement set through the
// setter also shapes previews built here.
Result<OperationPreview> OperationOrchestrator::build_preview(
    const git::GitContext& ctx, OperationType type, std::string_view intent,
    const ParameterMap& parameters) const {
  return plan::build_preview(archive_omissions_, ctx, type, intent, parameters);
}

// Supplies the configured policy hook. The preview is passed as a mutable reference, so the caller
// should use it only after this call.
Result<std::optional<PolicyConsultation>> OperationOrchestrator::evaluate_policies(
    const git::GitContext& ctx, OperationType type, const ParameterMap& parameters,
    OperationPreview& preview) const {
  return plan::evaluate_policies(policy_hook_, ctx, type, parameters, preview);
}

// Works on the caller's map in place: a leaseBasis found here has to reach the preview and the
// journal record.
Result<void> OperationOrchestrator::push_parameters(const git::GitContext& ctx,
                                                    OperationType type, ParameterMap& parameters) {
  return plan::push_parameters(ctx, type, parameters);
}

Result<void> OperationOrchestrator::stash_parameters(const git::GitContext& ctx,
                                                     OperationType type,
                                                     ParameterMap& parameters) {
  return plan::stash_parameters(ctx, type, parameters);
}

// May both add and remove entries: an empty expectedHeadOid on an unborn branch drops beforeHead.
// No orchestrator state is used.
Result<void> OperationOrchestrator::check_commit_request(const git::GitContext& ctx,
                                                         OperationType type,
                                                         ParameterMap& parameters) {
  return plan::check_commit_request(ctx, type, parameters);
}

}  // namespace vnt::orchestrator
