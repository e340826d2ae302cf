// What execution and restoration use of the orchestrator, handed down as one value: the
// stores they write, the sinks they notify, the hooks they consult, the clock and the
// repository and cancellation registries. Neither calls back into the facade.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator {

class DeferredWork;

// Borrowed from the orchestrator that made it: valid while that orchestrator lives, and
// usable from any thread that may use the orchestrator.
struct ExecutionServices {
  const store::AppStore& journal;
  const checkpoint::CheckpointStore& checkpoints;
  // Without one, executed operations leave no flight event.
  const std::optional<flight::FlightRecorder>& flight_recorder;
  // Given to every safety checkpoint; none: no retention end.
  std::optional<uint32_t> retention_days;
  std::shared_ptr<OperationEventSink> events;
  std::shared_ptr<PolicyAuditSink> audit_sink;
  std::shared_ptr<policy::PolicyHook> policy_hook;
  std::shared_ptr<policy::BranchLeaseSource> lease_source;
  // What a rebuilt discard plan says its checkpoint will not keep.
  const CapsuleArchiveOmissions& archive_omissions;
  // The UTC clock; the wall clock when empty.
  const std::function<std::string()>& clock;
  IdSet& cancellations;
  std::shared_ptr<IdSet> busy;
  // What operations left for later on their repositories, under their leases.
  DeferredWork& deferred;

  std::string now_text() const;
  // The repository for one mutation, or VNT-OPERATION-0001 while another lease holds it
  // (work an operation left for later gives way instead).
  Result<RepositoryLease> acquire_repository_lease(std::string_view repository_id) const;
  // True when a cancellation was requested in this process or, from the journal's flag, by
  // an earlier one.
  Result<bool> cancellation_requested(std::string_view operation_id) const;
  // Forgets the request, here and in the journal.
  Result<void> clear_cancellation(std::string_view operation_id) const;
  // The flight recorder, or null without one.
  const flight::FlightRecorder* recorder() const {
    return flight_recorder ? &*flight_recorder : nullptr;
  }
};

}  // namespace vnt::orchestrator
