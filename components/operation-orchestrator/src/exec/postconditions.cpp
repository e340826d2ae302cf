#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {

// Placeholder until the checks land: proves nothing and claims nothing beyond the steps.
PostconditionOutcome validate_postconditions(const git::GitContext&, OperationRecord&,
                                             const std::vector<RefMovement>&) {
  return {OperationStatus::Succeeded, {}};
}

}  // namespace vnt::orchestrator::exec
