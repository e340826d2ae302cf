// Operation rows back into records. Plain and enumerated texts are read leniently, so an
// old or damaged row still lists; the JSON columns are read strictly, since a record built
// from a half-read plan or rollback would mislead whoever acts on it.
#include "journal_internal.h"

#include "statements.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {

using store::Statement;
using store::with_step;

namespace {

// Gives none for a column that cannot be read as text and for text that is not valid UTF-8, so
// damaged bytes never reach a record through an operation row.
std::optional<std::string> readable_text(const Statement& row, int column) {
  auto value = row.column_text(column);
  if (!value || !text::is_valid_utf8(*value)) return std::nullopt;
  return std::move(*value);
}

// For fields that have no "absent" state in OperationRow; an unreadable value and a truly empty
// one look the same afterwards.
std::string text_or_empty(const Statement& row, int column) {
  return readable_text(row, column).value_or(std::string());
}

// Decodes one JSON column or fails with the column and operation named. A column that
// read_operation_row could not read arrives as empty text, which is not a JSON document, so the
// damage surfaces here.
template <class T>
Result<T> json_column(const std::string& text, std::string_view column, const std::string& id) {
  auto value = json::from_json<T>(text);
  if (!value) {
    return store_error("corrupt " + std::string(column) + " in operation " + id + ": " +
                       value.error().message);
  }
  return std::move(*value);
}

// The column numbers follow the SELECT in read_steps and must change with it. Unlike the operation
// row, a step column that fails to read is an error and ends the whole read.
Result<OperationStepRecord> step_from_row(const Statement& row) {
  constexpr std::string_view step = "cannot read steps";
  OperationStepRecord out;
  VNT_TRY(std::int64_t sequence, with_step(row.column_int64(0), step));
  out.sequence = static_cast<std::uint32_t>(sequence);
  VNT_TRY(out.step_type, with_step(row.column_text(1), step));
  VNT_TRY(std::string status, with_step(row.column_text(2), step));
  // A status text that names no step status reads as Pending, so the step still appears but is not
  // shown as having run.
  out.status = enum_or(status, StepStatus::Pending);
  VNT_TRY(out.redacted_command, with_step(row.column_optional_text(3), step));
  VNT_TRY(out.started_at, with_step(row.column_optional_text(4), step));
  VNT_TRY(out.completed_at, with_step(row.column_optional_text(5), step));
  VNT_TRY(out.result_summary, with_step(row.column_optional_text(6), step));
  VNT_TRY(std::string behavior, with_step(row.column_text(7), step));
  out.cancellation_behavior = enum_or(behavior, CancellationBehavior::SafeAnytime);
  return out;
}

// The column numbers follow the SELECT in read_command_records. Apart from the command line, a
// column that fails to read fails the record.
Result<CommandRecord> command_from_row(const Statement& row) {
  constexpr std::string_view step = "cannot read command records";
  CommandRecord out;
  VNT_TRY(std::string argv, with_step(row.column_text(0), step));
  // The command line is shown for information only: an unreadable one is left empty
  // rather than hiding the whole operation.
  out.argv = json::from_json<std::vector<std::string>>(argv).value_or(std::vector<std::string>());
  VNT_TRY(out.cwd, with_step(row.column_text(1), step));
  VNT_TRY(out.git_version, with_step(row.column_text(2), step));
  VNT_TRY(out.backend, with_step(row.column_text(3), step));
  VNT_TRY(auto exit_code, with_step(row.column_optional_int64(4), step));
  // A null exit code stays unset, which keeps a command without a recorded result apart from one
  // that exited with 0; the duration is treated the same way.
  if (exit_code) out.exit_code = static_cast<std::int32_t>(*exit_code);
  VNT_TRY(auto duration, with_step(row.column_optional_int64(5), step));
  if (duration) out.duration_ms = static_cast<std::uint64_t>(*duration);
  VNT_TRY(out.stdout_summary, with_step(row.column_optional_text(6), step));
  VNT_TRY(out.stderr_summary, with_step(row.column_optional_text(7), step));
  return out;
}

// Returns the commands in ascending sequence. The guard lives until the rows are collected, since
// the statement runs on its connection.
Result<std::vector<CommandRecord>> read_command_records(const store::AppStore& store,
                                                        const std::string& operation_id) {
  constexpr std::string_view step = "cannot read command records";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(Statement query,
          prepared(guard.connection(), step,
                   "SELECT argv_json, cwd, git_version, backend, exit_code, duration_ms, "
                   "stdout_summary, stderr_summary FROM command_records "
                   "WHERE operation_id = ?1 ORDER BY sequence ASC",
                   operation_id));
  return collect_rows(query, step, command_from_row);
}

}  // namespace

// The numbers are positions in OPERATION_COLUMNS: 0 is the id, 12 the checkpoint id, 18 the
// status. A column added in the middle of that list shifts every later number here. Columns that
// may be absent go through readable_text, the others through text_or_empty.
OperationRow read_operation_row(const Statement& row) {
  OperationRow out;
  out.id = text_or_empty(row, 0);
  out.repository_id = readable_text(row, 1);
  out.type = text_or_empty(row, 2);
  out.intent = text_or_empty(row, 3);
  out.initiator = text_or_empty(row, 4);
  out.origin = text_or_empty(row, 5);
  out.risk_level = text_or_empty(row, 6);
  out.recipe_version = readable_text(row, 7);
  out.preconditions_json = text_or_empty(row, 8);
  out.input_parameters_json = text_or_empty(row, 9);
  out.affected_refs_json = text_or_empty(row, 10);
  out.affected_paths_json = text_or_empty(row, 11);
  out.checkpoint_id = readable_text(row, 12);
  out.simulation_id = readable_text(row, 13);
  out.started_at = text_or_empty(row, 14);
  out.completed_at = readable_text(row, 15);
  out.validation_results_json = text_or_empty(row, 16);
  out.rollback_plan_json = text_or_empty(row, 17);
  out.status = text_or_empty(row, 18);
  out.redacted_error = readable_text(row, 19);
  return out;
}

// Planned and executed steps share one table and are told apart by the phase text, so both kinds
// may use the same sequence numbers. An operation without steps in the phase gives an empty list.
Result<std::vector<OperationStepRecord>> read_steps(const store::AppStore& store,
                                                    std::string_view operation_id,
                                                    OperationPhase phase) {
  constexpr std::string_view step = "cannot read steps";
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(Statement query,
          prepared(guard.connection(), step,
                   "SELECT sequence, step_type, status, redacted_command, started_at, "
                   "completed_at, result_summary, cancellation_behavior FROM operation_steps "
                   "WHERE operation_id = ?1 AND phase = ?2 ORDER BY sequence ASC",
                   operation_id, phase_text(phase)));
  return collect_rows(query, step, step_from_row);
}

// Builds the record without touching the database. Each enumerated text has a fixed fallback,
// while the first JSON column that does not decode ends the work, so a caller gets a complete
// record or an error.
Result<OperationRecord> decode_operation_row(const OperationRow& row,
                                             std::vector<OperationStepRecord> planned_steps,
                                             std::vector<OperationStepRecord> executed_steps,
                                             std::vector<CommandRecord> command_records) {
  OperationRecord out;
  out.id = row.id;
  out.repository_id = row.repository_id;
  // A fallback cannot be told from a stored value later: a type text that names no type reads as
  // Commit, just like a real commit.
  out.type = enum_or(row.type, OperationType::Commit);
  out.intent = row.intent;
  out.initiator = enum_or(row.initiator, OperationInitiator::User);
  out.origin = enum_or(row.origin, OperationOrigin::Desktop);
  out.risk_level = enum_or(row.risk_level, RiskLevel::Safe);
  out.recipe_version = row.recipe_version;
  VNT_TRY(out.preconditions,
          json_column<std::vector<Precondition>>(row.preconditions_json, "preconditions", row.id));
  // The extra parentheses keep the comma in the map type from being taken as a separator between
  // the macro's arguments.
  VNT_TRY(out.input_parameters,
          (json_column<std::map<std::string, std::string>>(row.input_parameters_json,
                                                           "input parameters", row.id)));
  VNT_TRY(out.affected_refs,
          json_column<std::vector<RefMovement>>(row.affected_refs_json, "affected refs", row.id));
  VNT_TRY(out.affected_paths,
          json_column<std::vector<std::string>>(row.affected_paths_json, "affected paths", row.id));
  VNT_TRY(out.validation_results,
          json_column<std::vector<ValidationResult>>(row.validation_results_json,
                                                     "validation results", row.id));
  VNT_TRY(out.rollback_plan,
          json_column<RollbackPlan>(row.rollback_plan_json, "rollback plan", row.id));
  out.checkpoint_id = row.checkpoint_id;
  out.simulation_id = row.simulation_id;
  out.started_at = row.started_at;
  out.completed_at = row.completed_at;
  // Lenient for display only. The claim and cancellation read the status text from the database
  // themselves and refuse a text that names no status, so this Failed does not decide a
  // transition.
  out.status = enum_or(row.status, OperationStatus::Failed);
  out.redacted_error = row.redacted_error;
  out.planned_steps = std::move(planned_steps);
  out.executed_steps = std::move(executed_steps);
  out.command_records = std::move(command_records);
  return out;
}

// Collects the parts from three separate locked reads before decoding. They are not one snapshot:
// a step written after the row was read can appear beside the older status.
Result<OperationRecord> assemble_operation_record(const store::AppStore& store,
                                                  const OperationRow& row) {
  VNT_TRY(auto planned, read_steps(store, row.id, OperationPhase::Planned));
  VNT_TRY(auto executed, read_steps(store, row.id, OperationPhase::Executed));
  VNT_TRY(auto commands, read_command_records(store, row.id));
  return decode_operation_row(row, std::move(planned), std::move(executed), std::move(commands));
}

}  // namespace vnt::journal
