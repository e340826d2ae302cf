// Cancellation: at once before execution, or recorded here and in the journal for a running
// operation, which execution reads before Git starts and between steps.
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator {
namespace {

constexpr std::string_view kLfsTransferStarted =
    "Git LFS transfer has already started and cannot be cancelled by this desktop runtime";

// Validating counts as running too, so the refusal holds from the start of execution until the
// record leaves that status. An LfsFetch in an earlier status, such as awaiting confirmation, can
// still be cancelled.
bool lfs_transfer_running(const OperationRecord& record) {
  return record.type == OperationType::LfsFetch && (record.status == OperationStatus::Executing ||
                                                    record.status == OperationStatus::Validating);
}

}  // namespace

Result<void> OperationOrchestrator::cancel_operation(std::string_view operation_id) {
  VNT_TRY(auto record, journal::get_operation(journal_, operation_id));
  // This comes before the journal is asked to cancel, so a refused request leaves no trace that
  // execution could later read as a cancellation. An unknown id has no record, passes through here
  // and is answered as NotFound below.
  if (record && lfs_transfer_running(*record)) return invalid_request_error(kLfsTransferStarted);

  VNT_TRY(auto outcome, journal::request_cancellation(journal_, operation_id, now_utc_text()));
  using Kind = journal::CancellationOutcome::Kind;
  // The outcome, not the record read above, decides the answer, because the status may have
  // changed between the two journal calls.
  switch (outcome.kind) {
    case Kind::CancelledBeforeExecution: {
      OperationProgress event;
      event.operation_id = std::string(operation_id);
      event.status = OperationStatus::Cancelled;
      event.phase = "Cancelled before execution";
      // The event sink is optional; the cancellation is already in the journal whether or not
      // anyone is told.
      if (events_) events_->progress(event);
      return Ok{};
    }
    // The journal already holds the request at this point. The id is also kept in memory, where
    // cancellation_requested looks first.
    case Kind::Requested: pending_cancellations_.insert(std::string(operation_id)); return Ok{};
    // Cancelling twice succeeds, so a repeated request needs no special handling by the caller.
    case Kind::AlreadyCancelled: return Ok{};
    case Kind::NotFound: return operation_not_found_error(operation_id);
    case Kind::AlreadyFinished: break;
  }
  return invalid_request_error("operation " + std::string(operation_id) +
                               " already finished; there is nothing to cancel");
}

Result<bool> OperationOrchestrator::cancellation_requested(std::string_view operation_id) {
  return services().cancellation_requested(operation_id);
}

Result<void> OperationOrchestrator::clear_cancellation(std::string_view operation_id) {
  return services().clear_cancellation(operation_id);
}

// A hit in memory answers without reading the journal. A miss proves nothing by itself, so the
// journal has the last word, and its read error reaches the caller instead of passing as "not
// cancelled".
Result<bool> ExecutionServices::cancellation_requested(std::string_view operation_id) const {
  if (cancellations.contains(std::string(operation_id))) return true;
  return journal::cancellation_requested(journal, operation_id);
}

// Both places must be cleared, since either one alone makes cancellation_requested answer true. If
// the journal call fails, the memory entry is already gone but the error is returned.
Result<void> ExecutionServices::clear_cancellation(std::string_view operation_id) const {
  cancellations.erase(std::string(operation_id));
  return journal::clear_cancellation_request(journal, operation_id);
}

}  // namespace vnt::orchestrator
