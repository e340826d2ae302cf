#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-domain/time.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/orchestrator.h"

namespace vnt::orchestrator::exec {

// Placeholder until the restoration lands: nothing is put back, so the operation ends failed.
OperationRecord rollback_from_checkpoint(const OperationOrchestrator& orchestrator,
                                         const git::GitContext& ctx,
                                         std::string_view repository_id,
                                         OperationRecord operation, VntError,
                                         std::string_view before_state_hash) {
  operation.status = OperationStatus::Failed;
  operation.completed_at = now_utc_text();
  if (auto written = journal::update_operation(orchestrator.journal(), operation); !written) {
    return capture_after_journal_failure(orchestrator, ctx, repository_id, std::move(operation),
                                         written.error(), before_state_hash);
  }
  record_flight_event(orchestrator, ctx, repository_id, operation, before_state_hash);
  if (const auto& audit = orchestrator.policy_audit_sink()) {
    audit->record(std::string(repository_id), operation);
  }
  if (const auto& events = orchestrator.event_sink()) {
    events->repository_changed(std::string(repository_id));
  }
  return operation;
}

Result<void> rollback_steps(const checkpoint::CheckpointStore&, const git::GitContext&,
                            std::string_view, std::string_view) {
  return git_operation_error("rollback",
                             "Rollback from a checkpoint is not available in this build.");
}

Result<void> restore_index_file(const std::filesystem::path&, std::string_view) {
  return git_operation_error("index restore", "Index restore is not available in this build.");
}

}  // namespace vnt::orchestrator::exec
