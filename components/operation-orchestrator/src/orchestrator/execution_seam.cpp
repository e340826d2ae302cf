// Where the executor plugs in. Until it is part of this component, a journaled operation
// cannot be run from here, and saying so is the answer: nothing is pretended to have run.
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {

Result<OperationRecord> OperationOrchestrator::run_execution(const git::GitContext&,
                                                             std::string_view, bool, bool) {
  return git_operation_error("operation execution",
                             "Operation execution is not available in this build.");
}

}  // namespace vnt::orchestrator
