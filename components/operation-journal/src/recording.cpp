/*
 * Writes operations, their steps and their command records to the app database, and reserves
 * commit requests so that a repeat delivery is refused. The two functions that write an operation
 * take the database lock, begin an immediate transaction and commit as their last step, so an
 * early return through VNT_TRY leaves before the commit. The helpers that insert rows open no
 * transaction and depend on the caller's. A refused commit travels as an ordinary store error
 * whose details hold JSON, and the last function here turns those details back into the id of the
 * operation that holds the reservation.
 */
#include "journal_internal.h"

#include "statements.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {

using store::Connection;
using store::TransactionKind;
using store::with_step;

namespace {

// Written into the error details by reservation_conflict and compared in
// commit_request_conflict_error; it tells this refusal apart from other store errors.
constexpr std::string_view kConflictKind = "commit-request-reservation-conflict";

// A commit or amend that names its client request id is reserved, so that a second
// delivery of the same request cannot create a second commit.
std::optional<std::string> due_commit_reservation(const OperationRecord& record) {
  if (record.type != OperationType::Commit && record.type != OperationType::Amend)
    return std::nullopt;
  // A reservation is looked up by repository and request id together, so without a repository
  // there is nothing to reserve. This test also makes it valid for insert_operation_row to
  // dereference repository_id whenever a request id comes back.
  if (!record.repository_id) return std::nullopt;
  auto found = record.input_parameters.find("requestId");
  if (found == record.input_parameters.end()) return std::nullopt;
  return found->second;
}

// The message is for people; the details carry the same id for code. A request held by op-1 gives
// an object with "kind" set to kConflictKind and "operationId" set to "op-1".
VntError reservation_conflict(const std::string& reserved_operation_id) {
  json::Value details = json::Value::object();
  details.set("kind", kConflictKind);
  details.set("operationId", reserved_operation_id);
  return store_error("this commit request is already reserved by operation " +
                     reserved_operation_id)
      .with_details(details.dump());
}

// Success means that no reservation exists; a found row becomes the conflict error. The answer
// stays true only while no other writer can act, so the caller must hold its write transaction
// from here until the reservation is inserted.
Result<void> check_commit_reservation(Connection& db, const std::string& repository_id,
                                      const std::string& request_id) {
  const std::string step = "cannot check commit request reservation for " + repository_id;
  VNT_TRY(auto row, query_row(db, step,
                              "SELECT operation_id FROM commit_request_reservations "
                              "WHERE repository_id = ?1 AND request_id = ?2",
                              repository_id, request_id));
  if (!row) return Ok{};
  // A failure to read the column returns as a plain store error, without the conflict kind, so it
  // is not mistaken for a reservation.
  VNT_TRY(std::string reserved, with_step(row->column_text(0), step));
  return reservation_conflict(reserved);
}

}  // namespace

// These words are stored in the phase column and are also used to select the rows that
// update_operation deletes. Changing one would leave rows already stored under the old word
// unmatched.
std::string_view phase_text(OperationPhase phase) {
  return phase == OperationPhase::Planned ? "planned" : "executed";
}

// Must run inside the caller's transaction, since it writes to as many as three tables and a later
// failure does not undo the earlier inserts here. Executed steps in the record are not written;
// update_operation stores those.
Result<void> insert_operation_row(Connection& db, const OperationRecord& record,
                                  const std::optional<OperationPreview>& plan) {
  // Checked before the first write, so a repeated request returns the conflict error before an
  // operation row is inserted for it.
  std::optional<std::string> request_id = due_commit_reservation(record);
  if (request_id) VNT_TRY_VOID(check_commit_reservation(db, *record.repository_id, *request_id));

  // Stays empty when no plan is given. An encoding failure returns before the insert.
  std::optional<std::string> plan_text;
  if (plan) {
    VNT_TRY(plan_text, encode_preview(*plan));
  }

  VNT_TRY_VOID(with_step(
      db.execute("INSERT INTO operations (id, repository_id, type, intent, initiator, origin, "
                 "risk_level, recipe_version, preconditions_json, input_parameters_json, "
                 "affected_refs_json, affected_paths_json, checkpoint_id, simulation_id, "
                 "started_at, completed_at, validation_results_json, rollback_plan_json, "
                 "status, redacted_error, plan_json) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, "
                 "?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21)",
                 record.id, record.repository_id, json::enum_text(record.type), record.intent,
                 json::enum_text(record.initiator), json::enum_text(record.origin),
                 json::enum_text(record.risk_level), record.recipe_version,
                 json::to_json(record.preconditions), json::to_json(record.input_parameters),
                 json::to_json(record.affected_refs), json::to_json(record.affected_paths),
                 record.checkpoint_id, record.simulation_id, record.started_at,
                 record.completed_at, json::to_json(record.validation_results),
                 json::to_json(record.rollback_plan), json::enum_text(record.status),
                 record.redacted_error, plan_text),
      "cannot journal operation " + record.id));

  VNT_TRY_VOID(write_steps(db, record.id, OperationPhase::Planned, record.planned_steps));

  // The reservation is committed together with the operation row it names, so neither is stored
  // without the other. Its created_at is the operation's started_at, not a fresh clock reading.
  if (request_id) {
    VNT_TRY_VOID(with_step(
        db.execute("INSERT INTO commit_request_reservations (repository_id, request_id, "
                   "operation_id, created_at) VALUES (?1, ?2, ?3, ?4)",
                   *record.repository_id, *request_id, record.id, record.started_at),
        "cannot reserve commit request " + *request_id + " for " + *record.repository_id));
  }
  return Ok{};
}

// Writes the given steps under one phase. A step that collides with a stored row on a unique key
// replaces it, but stored steps missing from the list are not removed; a caller that wants an
// exact rewrite deletes first.
Result<void> write_steps(Connection& db, std::string_view operation_id, OperationPhase phase,
                         const std::vector<OperationStepRecord>& steps) {
  if (steps.empty()) return Ok{};
  constexpr std::string_view step = "cannot journal step";
  VNT_TRY(auto insert,
          with_step(db.prepare("INSERT OR REPLACE INTO operation_steps (operation_id, phase, "
                               "sequence, step_type, status, redacted_command, started_at, "
                               "completed_at, result_summary, cancellation_behavior) VALUES "
                               "(?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
                    step));
  for (const OperationStepRecord& s : steps) {
    // The statement is prepared once and reused for each step. SQLite refuses new bindings on a
    // statement that has been run and not reset, so the second step would fail without this.
    insert.reset();
    VNT_TRY_VOID(with_step(
        insert.bind_all(operation_id, phase_text(phase), s.sequence, s.step_type,
                        json::enum_text(s.status), s.redacted_command, s.started_at,
                        s.completed_at, s.result_summary,
                        json::enum_text(s.cancellation_behavior)),
        step));
    // A failure ends the loop with the earlier steps already inserted; the caller's transaction is
    // what keeps such a partial list from being committed.
    VNT_TRY_VOID(with_step(insert.run(), step));
  }
  return Ok{};
}

Result<void> record_operation(const store::AppStore& store, const OperationRecord& record,
                              const std::optional<OperationPreview>& plan) {
  // Declared before the transaction and so destroyed after it: the transaction ends while the
  // connection is still locked.
  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  // Immediate, so the reservation check and its write cannot interleave with another
  // delivery of the same request, in this process or another.
  VNT_TRY(auto tx, with_step(db.begin(TransactionKind::immediate),
                             "cannot begin operation journal transaction for " + record.id));
  VNT_TRY_VOID(insert_operation_row(db, record, plan));
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit operation journal transaction for " + record.id));
  return Ok{};
}

// Takes the whole record, not a patch: an empty checkpoint_id or completed_at replaces a stored
// value. Type, intent, input parameters, planned steps, the stored plan and the cancellation flag
// are not written here.
Result<void> update_operation(const store::AppStore& store, const OperationRecord& record) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  // One transaction: readers never see the row's new state with the old steps, and a
  // failure leaves the operation exactly as it was.
  VNT_TRY(auto tx, with_step(db.begin(TransactionKind::immediate),
                             "cannot begin operation update for " + record.id));
  VNT_TRY(std::int64_t changed,
          with_step(db.execute("UPDATE operations SET status = ?2, checkpoint_id = ?3, "
                               "simulation_id = ?4, started_at = ?5, completed_at = ?6, "
                               "redacted_error = ?7, preconditions_json = ?8, "
                               "validation_results_json = ?9, rollback_plan_json = ?10, "
                               "affected_refs_json = ?11, affected_paths_json = ?12 "
                               "WHERE id = ?1",
                               record.id, json::enum_text(record.status), record.checkpoint_id,
                               record.simulation_id, record.started_at, record.completed_at,
                               record.redacted_error, json::to_json(record.preconditions),
                               json::to_json(record.validation_results),
                               json::to_json(record.rollback_plan),
                               json::to_json(record.affected_refs),
                               json::to_json(record.affected_paths)),
                    "cannot update operation " + record.id));
  // SQLite counts matched rows even when the new values equal the old, so zero means that no row
  // has this id, not that nothing differed.
  if (changed == 0) return operation_not_found_error(record.id);
  if (changed != 1)
    return store_error("update of operation " + record.id + " changed " +
                       std::to_string(changed) + " rows");

  // Replacing rows alone would leave stale ones: with three executed steps stored and two in the
  // record, the third would remain. Planned steps are kept, because the phase is part of the
  // condition.
  VNT_TRY_VOID(with_step(db.execute("DELETE FROM operation_steps WHERE operation_id = ?1 "
                                    "AND phase = ?2",
                                    record.id, phase_text(OperationPhase::Executed)),
                         "cannot rewrite steps for " + record.id));
  VNT_TRY_VOID(write_steps(db, record.id, OperationPhase::Executed, record.executed_steps));
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit operation update for " + record.id));
  return Ok{};
}

Result<std::uint32_t> append_command_record(const store::AppStore& store,
                                            std::string_view operation_id,
                                            const CommandRecord& command) {
  // Held across the sequence query and the insert, so no two records share a sequence.
  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  constexpr std::string_view sequence_step = "cannot sequence command record";
  // Numbers start at 1 for each operation: with no records MAX is NULL and gives 0 + 1 = 1; with a
  // highest sequence of 4 the next is 5.
  VNT_TRY(auto row, query_row(db, sequence_step,
                              "SELECT COALESCE(MAX(sequence), 0) + 1 FROM command_records "
                              "WHERE operation_id = ?1",
                              operation_id));
  // An aggregate without GROUP BY gives one row even for an empty table, so this mainly guards the
  // dereference below.
  if (!row) return store_error("cannot sequence command record: no result row");
  VNT_TRY(std::int64_t sequence, with_step(row->column_int64(0), sequence_step));
  // Ends the SELECT, which is still positioned on its row, before the insert begins. The number
  // has already been copied out.
  row.reset();

  VNT_TRY_VOID(with_step(
      db.execute("INSERT INTO command_records (operation_id, sequence, argv_json, cwd, "
                 "git_version, backend, exit_code, duration_ms, stdout_summary, "
                 "stderr_summary) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)",
                 operation_id, sequence, json::to_json(command.argv), command.cwd,
                 command.git_version, command.backend, command.exit_code,
                 command.duration_ms, command.stdout_summary, command.stderr_summary),
      "cannot journal command record"));
  return static_cast<std::uint32_t>(sequence);
}

// The reverse of reservation_conflict, usable on any VntError. Missing details, text that is not
// JSON, another kind or an id that is not a string all give nullopt, meaning "not this conflict"
// rather than a failure.
std::optional<std::string> commit_request_conflict_error(const VntError& error) {
  if (!error.details) return std::nullopt;
  auto details = json::parse(*error.details);
  if (!details) return std::nullopt;
  const json::Value* kind = details->find("kind");
  const json::Value* operation_id = details->find("operationId");
  if (!kind || !kind->is_string() || kind->as_string() != kConflictKind) return std::nullopt;
  if (!operation_id || !operation_id->is_string()) return std::nullopt;
  return operation_id->as_string();
}

}  // namespace vnt::journal
