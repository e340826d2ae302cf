/*
 * Collects the stores, sinks and hooks that running an operation needs and passes them on as one
 * bundle. The constructor takes the stores and the event sink, and setters supply the policy hook,
 * audit sink and lease source. services() gathers the members as they stand at the call, so a
 * setter has to run before the operation that should use its value.
 */
#include "vantorel/operation-orchestrator/orchestrator.h"

#include "exec/deferred_work.h"
#include "vantorel/operation-orchestrator/services.h"

#include <utility>

namespace vnt::orchestrator {

OperationOrchestrator::OperationOrchestrator(checkpoint::CheckpointStore checkpoints,
                                             store::AppStore journal,
                                             std::optional<flight::FlightRecorder> flight_recorder,
                                             std::optional<uint32_t> checkpoint_retention_days,
                                             std::shared_ptr<OperationEventSink> events)
    : checkpoints_(std::move(checkpoints)),
      journal_(std::move(journal)),
      flight_(std::move(flight_recorder)),
      retention_days_(checkpoint_retention_days),
      events_(std::move(events)),
      busy_(std::make_shared<IdSet>()),
      archive_omissions_(::vnt::orchestrator::capsule_archive_omissions),
      deferred_(std::make_shared<DeferredWork>()) {}

// The destructor body runs before any member is destroyed, so deferred work is ended while the
// stores are still alive.
OperationOrchestrator::~OperationOrchestrator() { deferred_->end(); }

void OperationOrchestrator::set_branch_lease_source(
    std::shared_ptr<policy::BranchLeaseSource> source) {
  lease_source_ = std::move(source);
}

void OperationOrchestrator::set_policy_hook(std::shared_ptr<policy::PolicyHook> hook) {
  policy_hook_ = std::move(hook);
}

void OperationOrchestrator::set_policy_audit_sink(std::shared_ptr<PolicyAuditSink> sink) {
  audit_sink_ = std::move(sink);
}

// The braces fill ExecutionServices by position, so this order has to follow that type's
// declaration.
ExecutionServices OperationOrchestrator::services() const {
  return ExecutionServices{journal_,      checkpoints_, flight_,       retention_days_,
                           events_,       audit_sink_,  policy_hook_,  lease_source_,
                           archive_omissions_, clock_,  pending_cancellations_, busy_,
                           *deferred_};
}

void OperationOrchestrator::set_capsule_archive_omissions(CapsuleArchiveOmissions omissions) {
  archive_omissions_ = std::move(omissions);
}

}  // namespace vnt::orchestrator
