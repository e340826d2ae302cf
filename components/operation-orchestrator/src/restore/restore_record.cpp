/*
 * Builds the journal record of one restore and closes it in one of two ways, as a failure or as a
 * finish. The record starts as Executing, is passed by value into the closing function, and gets
 * its completion time there just before the journal update. Both endings share the change notice,
 * which goes out after the journal write and, for a failure, only when something was changed.
 */
#include "restore/restore_record.h"

#include <utility>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator::restore::detail {
namespace {

void announce_change(const ExecutionServices& services, const OperationRecord& operation) {
  if (const auto& events = services.events)
    events->repository_changed(operation.repository_id.value_or(""), operation.id);
}

}  // namespace

std::string joined_texts(const std::vector<std::string>& texts) {
  std::string out;
  for (const std::string& text : texts) {
    // Whether a separator is needed is read from the output so far, not from the position: {"a",
    // "b"} gives "a; b", while an empty first text adds none, so {"", "b"} gives "b".
    if (!out.empty()) out += "; ";
    out += text;
  }
  return out;
}

OperationRecord new_restore_operation(std::string_view repository_id) {
  OperationRecord operation;
  operation.id = "op-" + crypto::uuid_v4();
  operation.repository_id = std::string(repository_id);
  operation.type = OperationType::CapsuleRestore;
  operation.initiator = OperationInitiator::User;
  operation.origin = OperationOrigin::Desktop;
  operation.risk_level = RiskLevel::Caution;
  operation.preconditions = {{"Fresh checkpoint captured before restore", true}};
  operation.started_at = now_utc_text();
  operation.rollback_plan.available = true;
  operation.rollback_plan.steps = {"Restore the fresh pre-restore checkpoint"};
  operation.status = OperationStatus::Executing;
  return operation;
}

VntError end_after_failure(const ExecutionServices& services, OperationRecord operation,
                           VntError error, bool changed) {
  operation.status = changed ? OperationStatus::RequiresIntervention : OperationStatus::Failed;
  operation.redacted_error = error.fmt_with_cause();
  operation.completed_at = now_utc_text();
  if (auto stored = journal::update_operation(services.journal, operation); !stored)
    log::warn("operation_orchestrator::restore",
              "restore outcome not journaled: " + stored.error().fmt_display(),
              {{"operation", operation.id}});
  // Sent even if the journal write above failed, since the repository has changed either way.
  if (changed) announce_change(services, operation);
  return error;
}

Result<OperationRecord> finish_restore(const ExecutionServices& services,
                                       OperationRecord operation) {
  operation.completed_at = now_utc_text();
  // The status is stored as the caller left it; nothing here moves it on from Executing. If this
  // write fails, its error is returned and neither the flight event nor the change notice follows.
  VNT_TRY_VOID(journal::update_operation(services.journal, operation));
  if (const auto& recorder = services.flight_recorder)
    if (auto recorded = recorder->record_restore(operation.repository_id.value_or(""), operation);
        !recorded)
      log::warn("operation_orchestrator::restore",
                "flight recorder insert failed: " + recorded.error().fmt_display(),
                {{"operation", operation.id}});
  announce_change(services, operation);
  return operation;
}

}  // namespace vnt::orchestrator::restore::detail
