/*
 * Turns operation records, created capsules and ready-made events into flight events and stores
 * them through `insert_event`. The events for the program's own actions start from `own_event`,
 * which sets repository, time, origin, initiator and confidence; the caller then adds what its
 * kind needs. Two separate mappings turn an operation's status into an outcome, one for ordinary
 * operations and one for restores.
 */
#include "event_rows.h"
#include "vantorel/flight-recorder/recorder.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

constexpr std::string_view kInterruptedDetail =
    "The app stopped while this operation was in flight. Its state is visible in the operation "
    "journal; review before retrying.";

// "switch-branch" gives "Switch Branch". The type texts are ASCII, where upper-casing the
// first character of each piece is the whole Unicode mapping.
std::string type_words(OperationType type) {
  std::string words;
  bool piece_start = true;
  for (char c : json::enum_text(type)) {
    if (c == '-') {
      words += ' ';
      piece_start = true;
      continue;
    }
    // The range check leaves a digit or an existing capital as it is, and such a character still
    // ends the start of its piece.
    if (piece_start && c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    words += c;
    piece_start = false;
  }
  return words;
}

// A rolled-back operation counts as partial and a cancelled one as incomplete, not as failed. A
// status not named here gives no outcome, so the event is stored without one.
std::optional<FlightOutcome> operation_outcome(OperationStatus status) {
  switch (status) {
    case OperationStatus::Succeeded: return FlightOutcome::Success;
    case OperationStatus::PartiallySucceeded:
    case OperationStatus::RolledBack: return FlightOutcome::Partial;
    case OperationStatus::Failed: return FlightOutcome::Failed;
    case OperationStatus::RequiresIntervention:
    case OperationStatus::Cancelled: return FlightOutcome::Incomplete;
    default: return std::nullopt;
  }
}

// Stricter than `operation_outcome`: partial success, rollback and cancellation all count as
// failed here, and there is no empty result, so a restore event carries an outcome whatever the
// status.
FlightOutcome restore_outcome(OperationStatus status) {
  if (status == OperationStatus::Succeeded) return FlightOutcome::Success;
  if (status == OperationStatus::RequiresIntervention) return FlightOutcome::Incomplete;
  return FlightOutcome::Failed;
}

// Only the presence of an id is tested; the checkpoint itself is not looked up. Without one the
// list is empty, so the event offers nothing to restore.
std::vector<RestorableDomain> checkpoint_domains(const std::optional<std::string>& checkpoint_id) {
  if (!checkpoint_id) return {};
  return {RestorableDomain::Refs, RestorableDomain::Index, RestorableDomain::StagedChanges,
          RestorableDomain::WorkingChanges, RestorableDomain::UntrackedFiles};
}

// Redacted before it is stored, so no credential on a command line reaches the table.
std::optional<std::string> attributed_command(const OperationRecord& record) {
  // Only the first command of the record is attributed, even when the operation ran several.
  if (record.command_records.empty()) return std::nullopt;
  std::string line;
  for (const std::string& arg : record.command_records.front().argv) {
    // Arguments are joined without quoting, for reading and not for running again: `commit`, `-m`,
    // `a b` becomes `commit -m a b`.
    if (!line.empty()) line += ' ';
    line += arg;
  }
  return git::redact_command_text(line);
}

// The fields every recording of the program's own actions shares.
FlightEvent own_event(const FlightRecorder& recorder, std::string_view repository_id) {
  return new_event(repository_id, recorder.now_text(), FlightOrigin::Desktop, FlightInitiator::App,
                   AttributionConfidence::Exact);
}

// Dereferences `repository_id` unchecked, so the caller must first skip records that have none.
FlightEvent interrupted_event(const FlightRecorder& recorder, const OperationRecord& record) {
  FlightEvent event = own_event(recorder, *record.repository_id);
  event.type = FlightEventType::CrashIncompleteDetected;
  event.title = "Interrupted operation detected: " + std::string(json::enum_text(record.type));
  event.detail = std::string(kInterruptedDetail);
  event.operation_id = record.id;
  event.operation_type = record.type;
  event.checkpoint_id = record.checkpoint_id;
  event.ref_movements = record.affected_refs;
  event.restorable_domains = checkpoint_domains(record.checkpoint_id);
  event.outcome = FlightOutcome::Incomplete;
  return event;
}

}  // namespace

Result<std::optional<std::string>> FlightRecorder::record_operation(
    std::string_view repository_id, const OperationRecord& record,
    std::string_view before_state_hash, std::string_view after_state_hash) const {
  FlightEvent event = own_event(*this, repository_id);
  event.type = FlightEventType::Operation;
  // A type text of "switch-branch" with the intent "Open main" gives "Switch Branch: Open main".
  event.title = type_words(record.type) + ": " + record.intent;
  event.detail = record.redacted_error;
  event.operation_id = record.id;
  event.operation_type = record.type;
  event.checkpoint_id = record.checkpoint_id;
  event.ref_movements = record.affected_refs;
  // The views are copied into the event, so it does not depend on the caller's buffers.
  event.before_state_hash = std::string(before_state_hash);
  event.after_state_hash = std::string(after_state_hash);
  event.restorable_domains = checkpoint_domains(record.checkpoint_id);
  event.outcome = operation_outcome(record.status);
  event.attributed_command = attributed_command(record);
  return insert_event(event);
}

// Unlike `record_operation`, the title is the intent alone, and no state hashes, restorable
// domains or command are filled in.
Result<std::optional<std::string>> FlightRecorder::record_restore(
    std::string_view repository_id, const OperationRecord& record) const {
  FlightEvent event = own_event(*this, repository_id);
  event.type = FlightEventType::Restore;
  event.title = record.intent;
  event.detail = record.redacted_error;
  event.operation_id = record.id;
  event.operation_type = record.type;
  event.checkpoint_id = record.checkpoint_id;
  event.ref_movements = record.affected_refs;
  event.outcome = restore_outcome(record.status);
  return insert_event(event);
}

Result<std::optional<std::string>> FlightRecorder::record_capsule_created(
    std::string_view repository_id, const CreatedCapsule& capsule,
    FlightInitiator initiator) const {
  FlightEvent event = own_event(*this, repository_id);
  // Must follow `own_event`, which sets the initiator to the app; origin and confidence keep the
  // values given there.
  event.initiator = initiator;
  event.type = FlightEventType::CheckpointCreated;
  event.title = "Checkpoint created: " + capsule.label;
  event.operation_id = capsule.operation_id;
  // A capsule comes with no operation record, so type and outcome are fixed here instead of
  // derived.
  event.operation_type = OperationType::CapsuleCreate;
  event.checkpoint_id = capsule.id;
  event.restorable_domains = {RestorableDomain::Complete};
  event.outcome = FlightOutcome::Success;
  return insert_event(event);
}

Result<void> FlightRecorder::record_interrupted_operations(
    const std::vector<OperationRecord>& records) const {
  for (const OperationRecord& record : records) {
    if (!record.repository_id) continue;
    // A failed insert ends the loop with its error, so the records after it are not tried.
    VNT_TRY_VOID(insert_event(interrupted_event(*this, record)));
  }
  return Ok{};
}

// The event is stored as given: origin, initiator, confidence and time are the caller's to set,
// since `own_event` would mark it as the program's own.
Result<std::optional<std::string>> FlightRecorder::record_external_event(
    const FlightEvent& event) const {
  return insert_event(event);
}

}  // namespace vnt::flight
