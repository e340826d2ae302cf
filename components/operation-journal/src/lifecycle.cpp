// The transitions after planning. Each is a compare-and-set on the stored status text, so
// it happens at most once however callers race, in this process or another.
#include "journal_internal.h"

#include <algorithm>
#include <array>
#include <cstdio>

#include "statements.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {

using store::Connection;
using store::TransactionKind;
using store::with_step;

namespace {

// Statuses between a claim and a final result; recover_interrupted takes a row still in one of
// them as left behind by an execution that ended early. AwaitingConfirmation is absent because
// nothing has run in that status, so such an operation can still be claimed after a restart.
constexpr std::array kInFlight = {OperationStatus::Ready, OperationStatus::Checkpointing,
                                  OperationStatus::Simulating, OperationStatus::Executing,
                                  OperationStatus::Validating};

// Statuses in which there is nothing left to cancel and a checkpoint is no longer held.
// checkpoint_is_referenced binds the entries one by one, so a change to this list needs a matching
// change to that query.
constexpr std::array kFinished = {
    OperationStatus::Succeeded,   OperationStatus::PartiallySucceeded,
    OperationStatus::Failed,      OperationStatus::RolledBack,
    OperationStatus::Compensated, OperationStatus::RequiresIntervention,
    OperationStatus::Cancelled};

// A status text that names no status is never taken for a default here: guessing could
// start or cancel an operation in a state nobody knows.
Result<OperationStatus> known_status(std::string_view operation_id, const std::string& text) {
  if (auto status = json::enum_from_text<OperationStatus>(text)) return *status;
  return store_error("operation " + std::string(operation_id) +
                     " has an unknown lifecycle status " + json::quote(text));
}

// The status text of the row, or none when no row has the id.
Result<std::optional<std::string>> read_status(Connection& db, std::string_view operation_id,
                                               const std::string& step) {
  VNT_TRY(auto row, query_row(db, step, "SELECT status FROM operations WHERE id = ?1",
                              operation_id));
  // A missing row is a successful read with no value, which lets callers tell an unknown id from a
  // failed query.
  if (!row) return std::optional<std::string>();
  VNT_TRY(std::string text, with_step(row->column_text(0), step));
  return std::optional<std::string>(std::move(text));
}

// Picks the cancellation that fits the current status. The caller must have read `status` and
// `text` from this row inside the immediate transaction that is still open on `db`; the row counts
// checked below rely on that.
Result<CancellationOutcome> cancel_in_status(Connection& db, const std::string& id,
                                             OperationStatus status, const std::string& text,
                                             std::string_view completion_time) {
  using Kind = CancellationOutcome::Kind;
  // Cancelled is also a member of kFinished, so it has to be tested first; in the other order a
  // repeated cancellation would come back as AlreadyFinished.
  if (status == OperationStatus::Cancelled) return CancellationOutcome{Kind::AlreadyCancelled, {}};
  if (std::find(kFinished.begin(), kFinished.end(), status) != kFinished.end())
    return CancellationOutcome{Kind::AlreadyFinished, status};

  if (status == OperationStatus::AwaitingConfirmation) {
    // Nothing has started yet, so no executor has to react: the final status, the completion time
    // and the flag are written in one statement, and a later claim finds no
    // 'awaiting-confirmation' row to take.
    VNT_TRY(std::int64_t changed,
            with_step(db.execute("UPDATE operations SET status = 'cancelled', "
                                 "completed_at = ?2, cancellation_requested = 1 "
                                 "WHERE id = ?1 AND status = 'awaiting-confirmation'",
                                 id, completion_time),
                      "cannot cancel operation " + id));
    // No other writer can have moved the row since its status was read in this transaction, so a
    // count other than 1 is an error and not a lost race. Returning here skips the caller's
    // commit.
    if (changed != 1)
      return store_error("cancellation CAS for " + id + " changed " + std::to_string(changed) +
                         " rows");
    return CancellationOutcome{Kind::CancelledBeforeExecution, {}};
  }

  // For work already claimed only the flag is set. An operation in 'executing' keeps that status
  // and its open completion time, and cancellation_requested then answers true for it; ending the
  // operation is left to whoever runs it.
  VNT_TRY(std::int64_t changed,
          with_step(db.execute("UPDATE operations SET cancellation_requested = 1 "
                               "WHERE id = ?1 AND status = ?2",
                               id, text),
                    "cannot persist cancellation request for " + id));
  if (changed != 1)
    return store_error("cancellation request for " + id + " changed " +
                       std::to_string(changed) + " rows");
  return CancellationOutcome{Kind::Requested, {}};
}

}  // namespace

// Moves an operation from 'awaiting-confirmation' to 'ready' for one caller. If two callers race,
// the first update changes 1 row and returns Claimed; the second changes 0 rows and returns
// InStatus with the status it then finds, such as Ready.
Result<ExecutionClaim> claim_for_execution(const store::AppStore& store,
                                           std::string_view operation_id,
                                           std::string_view start_time) {
  using Kind = ExecutionClaim::Kind;
  const std::string id(operation_id);
  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  // An immediate transaction takes the write lock at the start, so the status read after a failed
  // update is the same one that made the update miss.
  VNT_TRY(auto tx, with_step(db.begin(TransactionKind::immediate),
                             "cannot begin execution claim for " + id));
  // The condition on the old status makes this the deciding step. The flag is reset with it, so an
  // execution starts without a cancellation request pending.
  VNT_TRY(std::int64_t changed,
          with_step(db.execute("UPDATE operations SET status = 'ready', started_at = ?2, "
                               "cancellation_requested = 0 "
                               "WHERE id = ?1 AND status = 'awaiting-confirmation'",
                               id, start_time),
                    "cannot claim operation " + id + " for execution"));
  ExecutionClaim claim{Kind::Claimed, {}};
  if (changed == 0) {
    // Read only to explain why the claim did not happen.
    VNT_TRY(auto text, read_status(db, id, "cannot resolve failed execution claim for " + id));
    if (!text) {
      claim = ExecutionClaim{Kind::NotFound, {}};
    } else {
      VNT_TRY(OperationStatus status, known_status(id, *text));
      claim = ExecutionClaim{Kind::InStatus, status};
    }
  } else if (changed != 1) {
    return store_error("execution claim for " + id + " changed " + std::to_string(changed) +
                       " rows");
  }
  // Reached for NotFound and InStatus too, where the transaction has changed nothing and the
  // commit only ends it.
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit execution claim for " + id));
  return claim;
}

// Reads the status and acts on it within one immediate transaction, so a claim from another
// connection falls entirely before or after it. Before, the operation is in flight and gets the
// flag; after, it is already cancelled and the claim fails.
Result<CancellationOutcome> request_cancellation(const store::AppStore& store,
                                                 std::string_view operation_id,
                                                 std::string_view completion_time) {
  const std::string id(operation_id);
  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  VNT_TRY(auto tx, with_step(db.begin(TransactionKind::immediate),
                             "cannot begin cancellation request for " + id));
  VNT_TRY(auto text, read_status(db, id, "cannot read operation " + id + " for cancellation"));
  // Stays NotFound unless the row exists; an unknown id is an outcome for the caller, not an
  // error.
  CancellationOutcome outcome{CancellationOutcome::Kind::NotFound, {}};
  if (text) {
    VNT_TRY(OperationStatus status, known_status(id, *text));
    VNT_TRY(outcome, cancel_in_status(db, id, status, *text, completion_time));
  }
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit cancellation request for " + id));
  return outcome;
}

Result<bool> cancellation_requested(const store::AppStore& store, std::string_view operation_id) {
  const std::string step = "cannot read cancellation state for " + std::string(operation_id);
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(auto row, query_row(guard.connection(), step,
                              "SELECT cancellation_requested FROM operations WHERE id = ?1",
                              operation_id));
  // An unknown id is an error here, since answering false would read as permission to carry on.
  if (!row) return operation_not_found_error(operation_id);
  VNT_TRY(std::int64_t flag, with_step(row->column_int64(0), step));
  return flag != 0;
}

Result<void> clear_cancellation_request(const store::AppStore& store,
                                        std::string_view operation_id) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  // The update has no status condition and SQLite counts matched rows, even those whose flag was
  // already 0. Clearing twice therefore succeeds, and a count of 0 means that no row has the id.
  VNT_TRY(std::int64_t changed,
          with_step(guard->execute("UPDATE operations SET cancellation_requested = 0 "
                                   "WHERE id = ?1",
                                   operation_id),
                    "cannot clear cancellation request for " + std::string(operation_id)));
  if (changed != 1) return operation_not_found_error(operation_id);
  return Ok{};
}

// Takes the lock and hands over to the overload below. A caller that already holds the lock must
// use that overload directly, because the lock is not re-entrant.
Result<bool> checkpoint_is_referenced(const store::AppStore& store,
                                      std::string_view checkpoint_id) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  return checkpoint_is_referenced(guard.connection(), checkpoint_id);
}

// True while an operation outside the finished statuses names the checkpoint, including one that
// still awaits confirmation. Because the test is NOT IN, a status text that names no known status
// also counts as a reference.
Result<bool> checkpoint_is_referenced(store::Connection& db, std::string_view checkpoint_id) {
  constexpr std::string_view step = "cannot check checkpoint references";
  // The placeholders after ?1 take the numbers 2 to 8, one per finished status.
  VNT_TRY(auto row,
          query_row(db, step,
                    "SELECT EXISTS(SELECT 1 FROM operations WHERE checkpoint_id = ?1 AND "
                    "status NOT IN (?,?,?,?,?,?,?))",
                    checkpoint_id, json::enum_text(kFinished[0]), json::enum_text(kFinished[1]),
                    json::enum_text(kFinished[2]), json::enum_text(kFinished[3]),
                    json::enum_text(kFinished[4]), json::enum_text(kFinished[5]),
                    json::enum_text(kFinished[6])));
  // Stops the build when kFinished changes size, because the seven placeholders and seven bound
  // values above are written out by hand.
  static_assert(kFinished.size() == 7);
  // SELECT EXISTS yields one row holding 0 or 1 even when nothing matches, so an absent row is an
  // error and not a "no".
  if (!row) return store_error(std::string(step) + ": no result row");
  VNT_TRY(std::int64_t exists, with_step(row->column_int64(0), step));
  return exists != 0;
}

namespace {

// Quoting the id and the message keeps line breaks inside them from splitting the log entry.
void log_unreadable_row(std::string_view id, const VntError& error) {
  std::string line = "WARN operation_journal: cannot read interrupted operation " +
                     json::quote(id) + "; marked it requires-intervention: " + error.code + " " +
                     json::quote(error.what_happened) + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Closes a row that get_operation could not turn into a record. It touches four columns at most by
// value and never decodes the JSON ones, so damage there cannot stop it.
Result<void> mark_unreadable_interrupted(const store::AppStore& store, const std::string& id,
                                         OperationStatus in_flight, const VntError& read_error) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  VNT_TRY(std::int64_t changed,
          with_step(guard->execute("UPDATE operations SET status = ?3, redacted_error = ?4, "
                                   "completed_at = ?5 WHERE id = ?1 AND status = ?2",
                                   id, json::enum_text(in_flight),
                                   json::enum_text(OperationStatus::RequiresIntervention),
                                   std::string(INTERRUPTED_OPERATION_TEXT), now_utc_text()),
                    "cannot mark interrupted operation " + id));
  // A count of 0 means the row left `in_flight` or vanished after the scan; that is accepted
  // silently, and the log names only rows changed here.
  if (changed == 1) log_unreadable_row(id, read_error);
  return Ok{};
}

}  // namespace

// Moves operations left in flight to RequiresIntervention and returns those it could read and
// update. The scan goes by status alone and cannot tell a running operation from an abandoned one,
// so it must finish before any execution starts.
Result<std::vector<OperationRecord>> recover_interrupted(const store::AppStore& store) {
  std::vector<OperationRecord> recovered;
  for (OperationStatus status : kInFlight) {
    std::vector<std::string> ids;
    {
      // Ids are collected first and the lock is released at the end of this block, since
      // get_operation and the marking step below each take it again.
      constexpr std::string_view step = "cannot scan operations";
      VNT_TRY(auto guard, store::lock_app_db(store));
      VNT_TRY(store::Statement scan,
              prepared(guard.connection(), step, "SELECT id FROM operations WHERE status = ?1",
                       json::enum_text(status)));
      VNT_TRY(ids, collect_rows(scan, step, [&](const store::Statement& row) {
                return with_step(row.column_text(0), step);
              }));
    }
    for (const std::string& id : ids) {
      auto read = get_operation(store, id);
      if (!read) {
        // One unreadable row must not keep every later start from recovering: its status
        // columns alone are set, with plain SQL, and the row is named in the log.
        VNT_TRY_VOID(mark_unreadable_interrupted(store, id, status, read.error()));
        continue;
      }
      auto& record = *read;
      if (!record) continue;  // gone since the scan
      // RequiresIntervention is not in kInFlight, so a row handled in this pass is not picked up
      // by the scans for the remaining statuses.
      record->status = OperationStatus::RequiresIntervention;
      record->redacted_error = std::string(INTERRUPTED_OPERATION_TEXT);
      record->completed_at = now_utc_text();
      auto updated = update_operation(store, *record);
      // A row deleted between the read and the update is skipped like one gone since the scan; any
      // other failure ends the recovery.
      if (!updated && updated.error().code == operation_not_found_error(id).code) continue;
      VNT_TRY_VOID(updated);
      recovered.push_back(std::move(*record));
    }
  }
  return recovered;
}

}  // namespace vnt::journal
