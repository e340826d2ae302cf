// The endings where the repository, the journal or both may no longer match what the user
// was promised: each writes a final status, keeps the user informed even when the journal
// cannot be written, and says plainly when the user must not retry.
#include <string>
#include <utility>

#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"
#include "vantorel/operation-orchestrator/gitops.h"
#include "vantorel/operation-orchestrator/services.h"

namespace vnt::orchestrator::exec {
namespace {

// Closes operation records whose outcome is not a plain success. The conflict pause and the
// needs-review ending fill in the record and pass it to journal_and_notify, which writes the
// journal before it tells the recorder, audit sink and event sink. If that write fails, control
// moves to capture_after_journal_failure, which looks in the repository for evidence, tries the
// journal once more and notifies whatever that second write returns. Records come in by value and
// go back in their final form, so a caller must go on with the returned one.
// terminalization_unknown_error stands apart: it stores a failure and notifies nobody.
constexpr std::string_view kLogTarget = "operation_orchestrator::exec";
constexpr std::string_view kNeedsReviewPhase = "Needs review";
// This text goes out in the progress event, while the shorter one above is what the record itself
// keeps as its progress.
constexpr std::string_view kNeedsReviewEventPhase = "Needs review. Do not retry";
constexpr std::string_view kConflictPhase = "Paused for conflict resolution";

// These two types have an outcome that probe_commit_outcome can check against a ref; for the
// others a journal failure is documented with HEAD alone.
bool is_commit_type(OperationType type) {
  return type == OperationType::Commit || type == OperationType::Amend;
}

// The marker is 100 even for a pause or an uncertain end: it says that the run is over, not that
// it succeeded.
void set_progress(OperationRecord& operation, std::string_view phase) {
  operation.progress = ProgressMarker{100, std::string(phase)};
}

// Flight event, audit sink, progress event and the repository notice, in that order.
void notify_terminal(const ExecutionServices& services, const git::GitContext& ctx,
                     std::string_view repository_id, const OperationRecord& operation,
                     std::string_view event_phase, std::string_view before_state_hash) {
  record_flight_event(services, ctx, repository_id, operation, before_state_hash);
  if (const auto& audit = services.audit_sink) {
    audit->record(std::string(repository_id), operation);
  }
  emit_progress(services.events, operation, 100, event_phase);
  // Sent for every ending that comes through here, because Git may have moved refs or changed
  // files although the operation did not succeed.
  if (const auto& events = services.events) {
    events->repository_changed(std::string(repository_id), operation.id);
  }
}

// The terminal write, then the notifications; a failed write ends through the capture,
// which notifies in its own right.
OperationRecord journal_and_notify(const ExecutionServices& services,
                                   const git::GitContext& ctx, std::string_view repository_id,
                                   OperationRecord operation, std::string_view event_phase,
                                   std::string_view before_state_hash) {
  // Nothing has been announced yet when the write fails, so the capture can notify without the
  // user hearing of two different endings.
  if (auto written = journal::update_operation(services.journal, operation); !written) {
    return capture_after_journal_failure(services, ctx, repository_id, std::move(operation),
                                         written.error(), before_state_hash);
  }
  notify_terminal(services, ctx, repository_id, operation, event_phase, before_state_hash);
  return operation;
}

}  // namespace

// The status is read from the record, so callers set it before they emit. The percent is passed on
// unchecked: the step loop sends 10 at the start, step 2 of 4 gives 10 + 160 / 4 = 50, validation
// sends 90 and an ending 100.
void emit_progress(const std::shared_ptr<OperationEventSink>& events,
                   const OperationRecord& operation, uint32_t percent, std::string_view phase) {
  if (!events) return;
  OperationProgress event;
  event.operation_id = operation.id;
  event.status = operation.status;
  event.percent = percent;
  event.phase = std::string(phase);
  events->progress(event);
}

void record_flight_event(const ExecutionServices& services, const git::GitContext& ctx,
                         std::string_view repository_id, const OperationRecord& operation,
                         std::string_view before_state_hash) {
  // Checked before the capture, so that the repository is not read for a snapshot nobody will
  // store.
  if (!services.flight_recorder) return;
  record_flight_event(services, repository_id, operation, before_state_hash,
                      flight::RepositoryStateSnapshot::capture(ctx));
}

// Takes a snapshot the caller already has, as validation does after capturing one beside its
// checks. A failed snapshot does not drop the event: it is recorded with an empty hash for the
// state after and with the refs as the operation listed them.
void record_flight_event(const ExecutionServices& services, std::string_view repository_id,
                         const OperationRecord& operation, std::string_view before_state_hash,
                         const Result<flight::RepositoryStateSnapshot>& after) {
  const auto& recorder = services.flight_recorder;
  if (!recorder) return;
  std::string after_state_hash;
  if (after) {
    after_state_hash = after->state_hash();
  } else {
    log::warn(kLogTarget,
              "repository state snapshot failed; the flight event has no state after: " +
                  after.error().fmt_display(),
              {{"operation", operation.id}});
  }
  // The event tells what Git did: the refs where the snapshot after the operation found them.
  OperationRecord reached = operation;
  // Only the copy is changed, so the caller's record keeps its own list of affected refs.
  if (after) reached.affected_refs = after->movements_reached(operation.affected_refs);
  auto stored =
      recorder->record_operation(repository_id, reached, before_state_hash, after_state_hash);
  // A failed insert is only logged; the operation's outcome does not depend on the recorder.
  if (!stored) {
    log::warn(kLogTarget, "flight recorder insert failed: " + stored.error().fmt_display());
  }
}

// The step loop comes here after a failed step once it has found that the operation stopped for
// conflicts. The record is completed although Git's own work is still open in the repository.
OperationRecord pause_for_conflicts(const ExecutionServices& services,
                                    const git::GitContext& ctx, std::string_view repository_id,
                                    OperationRecord operation,
                                    std::string_view before_state_hash) {
  operation.status = OperationStatus::PartiallySucceeded;
  operation.completed_at = now_utc_text();
  // The step loop stored Git's failure here before calling; a conflict stop is reported as a
  // pause, so that error must not stay on the record.
  operation.redacted_error.reset();
  operation.validation_results.push_back(
      {"Git stopped for conflict resolution; the repository remains in its real unresolved "
       "state and no automatic rollback was attempted.",
       true});
  set_progress(operation, kConflictPhase);
  return journal_and_notify(services, ctx, repository_id, std::move(operation),
                            kConflictPhase, before_state_hash);
}

OperationRecord end_needs_review(const ExecutionServices& services,
                                 const git::GitContext& ctx, std::string_view repository_id,
                                 OperationRecord operation, std::string_view reason,
                                 std::string_view before_state_hash) {
  // Copied before the field is overwritten, so Git's own failure stays in front of the reason: "A"
  // with the reason "B" becomes "A B".
  const std::string previous = operation.redacted_error.value_or("");
  operation.status = OperationStatus::RequiresIntervention;
  operation.completed_at = now_utc_text();
  operation.redacted_error = previous + " " + std::string(reason);
  set_progress(operation, kNeedsReviewPhase);
  return journal_and_notify(services, ctx, repository_id, std::move(operation),
                            kNeedsReviewEventPhase, before_state_hash);
}

OperationRecord capture_after_journal_failure(const ExecutionServices& services,
                                              const git::GitContext& ctx,
                                              std::string_view repository_id,
                                              OperationRecord operation,
                                              const VntError& journal_error,
                                              std::string_view before_state_hash) {
  if (is_commit_type(operation.type)) {
    const CommitOutcomeProbe outcome = probe_commit_outcome(ctx, operation);
    if (const auto* present = std::get_if<CommitPresent>(&outcome)) {
      // The list may be empty; when it is not, its first entry is taken as the ref the commit
      // moved.
      if (!operation.affected_refs.empty()) {
        operation.affected_refs.front().after = present->commit_id;
      }
      operation.validation_results.push_back(
          {"The generated commit " + present->commit_id +
               " is present on the compare-and-swap destination ref",
           true});
    } else if (std::holds_alternative<CommitUnchanged>(outcome)) {
      operation.validation_results.push_back(
          {"The compare-and-swap destination ref is unchanged after the journal failure", true});
    } else {
      // Neither the commit nor an unchanged ref could be shown, so the entry is marked as not
      // passed.
      operation.validation_results.push_back(
          {"No authoritative resulting commit could be proven after the journal failure", false});
    }
  } else if (const auto head = gitops::rev_parse_verify(ctx, "HEAD"); head && *head) {
    // Two layers are unwrapped: the outer one says whether the read worked, the inner one whether
    // HEAD resolved to an object. The branch below tells these two failures apart in its text.
    operation.validation_results.push_back({"HEAD captured after command as " + **head, true});
  } else {
    // The record is being closed as needing review either way; a failed read is said so.
    operation.validation_results.push_back(
        {head ? std::string("HEAD could not be captured after command")
              : "HEAD could not be captured after command: " + head.error().what_happened,
         false});
  }
  // Set even when the commit was proven present, since the journal may still lack part of what
  // ran.
  operation.status = OperationStatus::RequiresIntervention;
  operation.completed_at = now_utc_text();
  operation.redacted_error =
      "Git was already invoked, but the operation journal could not be fully persisted: " +
      journal_error.fmt_display() +
      ". Do not retry this operation. Inspect the repository and Activity details first.";
  set_progress(operation, kNeedsReviewPhase);
  // The record cannot be stored a second time either: the user still hears of it below.
  if (auto stored = journal::update_operation(services.journal, operation); !stored)
    log::warn(
        kLogTarget,
        "operation journal not updated after a journal failure: " + stored.error().fmt_display(),
        {{"operation", operation.id}});
  // Calls the notifications directly: journal_and_notify would write again and, on another
  // failure, come back into this function.
  notify_terminal(services, ctx, repository_id, operation, kNeedsReviewEventPhase,
                  before_state_hash);
  return operation;
}

// Tries to store the operation as failed. If that works, the caller gets the execution error back
// unchanged; if not, the journal's error is returned, because the stored status can no longer be
// relied on.
VntError terminalization_unknown_error(const ExecutionServices& services,
                                       OperationRecord operation, VntError error) {
  operation.status = OperationStatus::Failed;
  operation.redacted_error = error.fmt_with_cause();
  operation.completed_at = now_utc_text();
  auto written = journal::update_operation(services.journal, operation);
  if (written) return error;
  // The execution error goes in as a JSON object, without quotes, while the id is quoted and
  // escaped: an id of op-1 ends the text with "operationId":"op-1"}.
  const std::string details =
      R"({"authorizationState":"claimed-terminalization-unknown","executionError":)" +
      error.to_json() + R"(,"operationId":)" + json::quote(operation.id) + "}";
  // The journal error leads and the execution error travels in its details, so neither is lost.
  return VntError(written.error()).with_details(details);
}

}  // namespace vnt::orchestrator::exec
