#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator::exec {

// Placeholder bodies: replaced by the endings themselves.
OperationRecord capture_after_journal_failure(const OperationOrchestrator&, const git::GitContext&,
                                              std::string_view, OperationRecord operation,
                                              const VntError&, std::string_view) {
  return operation;
}
void record_flight_event(const OperationOrchestrator&, const git::GitContext&, std::string_view,
                         const OperationRecord&, std::string_view) {}

}  // namespace vnt::orchestrator::exec
