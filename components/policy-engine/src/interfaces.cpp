// The engine behind the two interfaces the orchestrator holds.
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/policy-engine/policy-engine.h"

namespace vnt::policy {

PolicyEvaluation EnginePolicyHook::evaluate(OperationType type, const ParameterMap& parameters,
                                            const PolicyContext& context) {
  return engine_.evaluate(type, parameters, context);
}

Result<void> EnginePolicyHook::record_override(const std::string& operation_id,
                                               const std::vector<PolicyDecision>& decisions,
                                               const std::string& actor,
                                               const std::string& reason) {
  return engine_.record_override(operation_id, decisions, actor, reason);
}

// Lets the change through when the branch has no lease in force or when the asking session owns
// the lease. A store error while looking up the lease is returned as it is, so a lease table that
// cannot be read refuses the operation.
Result<void> EngineBranchLeaseSource::check_branch_lease(
    const std::string& repository_id, const std::string& branch,
    const std::optional<std::string>& agent_session_id) {
  VNT_TRY(std::optional<BranchLease> lease, engine_.find_active_lease(repository_id, branch));
  if (!lease) return Ok{};
  // Both ids must be present before they are compared. Two empty optionals compare equal, so
  // comparing them directly would let a caller without a session pass a lease that has no owner.
  if (lease->owner_session_id && agent_session_id &&
      *lease->owner_session_id == *agent_session_id) {
    return Ok{};
  }
  // The owner's session id is left out: whoever reads the refusal could pass it back.
  return branch_leased_error(
      branch, "another agent session (lease " + lease->id + ", expires " + lease->expires_at + ")");
}

}  // namespace vnt::policy
