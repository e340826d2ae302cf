// The planner's entries behind the facade's planning members: the preview of an operation,
// the policy hook's answer to it (both shared with execution) and the pinned parameters.
// Each takes what it uses, not the facade.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include <vector>

#include "vantorel/operation-orchestrator/commands.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator::plan {

// See OperationOrchestrator::build_preview; `omissions` names the files a discard's or a
// clean's checkpoint will not keep (none installed: nothing is named).
// `built_steps`, when given, receives the command steps the preview's commands were made from.
Result<OperationPreview> build_preview(const CapsuleArchiveOmissions& omissions,
                                       const git::GitContext& ctx, OperationType type,
                                       std::string_view intent, const ParameterMap& parameters,
                                       std::vector<commands::CommandStep>* built_steps = nullptr);

// See OperationOrchestrator::evaluate_policies; none, and no Git run, without a hook.
Result<std::optional<PolicyConsultation>> evaluate_policies(
    const std::shared_ptr<policy::PolicyHook>& hook, const git::GitContext& ctx,
    OperationType type, const ParameterMap& parameters, OperationPreview& preview);
// Its two halves: what the hook is told about the repository, which depends on no preview
// (none, and no Git run, without a hook), and the hook's answer about the preview.
Result<std::optional<policy::PolicyContext>> read_policy_context(
    const std::shared_ptr<policy::PolicyHook>& hook, const git::GitContext& ctx);
std::optional<PolicyConsultation> consult_policies(
    const std::shared_ptr<policy::PolicyHook>& hook,
    const std::optional<policy::PolicyContext>& context, OperationType type,
    const ParameterMap& parameters, OperationPreview& preview);

// The preview and the hook's answer about it. What the hook is told about the repository is
// read beside the preview, so the reads both make (where HEAD points) are asked once within
// the caller's `ReadSharing` scope. A preview that could not be built is the answer, whatever
// the hook's read found; the hook is consulted only about a preview that was built.
struct ReviewedPreview {
  Result<OperationPreview> preview;
  Result<std::optional<PolicyConsultation>> consulted;
};
ReviewedPreview review_preview(const CapsuleArchiveOmissions& omissions,
                               const std::shared_ptr<policy::PolicyHook>& hook,
                               const git::GitContext& ctx, OperationType type,
                               std::string_view intent, const ParameterMap& parameters,
                               std::vector<commands::CommandStep>* built_steps = nullptr);

// See the facade's members of the same names: the parameters a plan pins on the planner's
// working copy, and the commit's reviewed basis.
Result<void> push_parameters(const git::GitContext& ctx, OperationType type,
                             ParameterMap& parameters);
Result<void> stash_parameters(const git::GitContext& ctx, OperationType type,
                              ParameterMap& parameters);
Result<void> check_commit_request(const git::GitContext& ctx, OperationType type,
                                  ParameterMap& parameters);

}  // namespace vnt::orchestrator::plan
