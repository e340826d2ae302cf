// The operation journal: the durable record in app.db of every planned and executed
// operation, with its plan, its steps, the Git commands it ran, its commit-request and
// plan-request reservations and its cancellation flag; and the lifecycle transitions that
// let exactly one caller start an operation and find operations interrupted by a crash.
//
// Every function locks the shared connection itself (`store::lock_app_db`), so none may be
// called while the caller holds that lock. A missing row is a value (none, an outcome),
// never an error, unless a function says otherwise. Database failures are store_error
// (VNT-STORE-0001) whose text names the failing step and the operation or request; a
// poisoned lock is returned unchanged. Texts are stored exactly as given: redact and
// shorten them before they reach the journal.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/base/expected.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/read_error.h"
#include "vantorel/operation-journal/operation_model.h"

namespace vnt::journal {

// ---------------------------------------------------------------------------------------
// The stored plan

// The plan's compact JSON document. Cannot fail for a well-formed preview.
Result<std::string> encode_preview(const OperationPreview& preview);
// Reads a stored plan strictly; the error is the reader's text with its position.
Expected<OperationPreview, json::ReadError> decode_preview(std::string_view text);

// ---------------------------------------------------------------------------------------
// Recording

// Stores a new operation, its planned steps and its plan (NULL when none is given) in one
// immediate transaction; the record's executed steps and command records are ignored. A
// commit or amend with a repository and an input parameter "requestId" also reserves that
// request id for the repository; when another operation holds it already, fails with
// "this commit request is already reserved by operation {id}" (details "kind" and
// "operationId", see `commit_request_conflict_error`) and writes nothing.
Result<void> record_operation(const store::AppStore& store, const OperationRecord& record,
                              const std::optional<OperationPreview>& plan);

// Writes the operation's changing state (status, checkpoint and simulation ids, times,
// error, preconditions, validation results, rollback plan, affected refs and paths) and
// replaces its executed steps with the record's, in one immediate transaction: on any
// failure nothing of the update remains. An id without a row fails with
// operation_not_found_error. Never changes type, intent, parameters, plan, planned steps,
// command records or the cancellation flag.
Result<void> update_operation(const store::AppStore& store, const OperationRecord& record);

// Appends one command record and returns its sequence: one more than the largest stored
// for the operation, 1 for its first.
Result<std::uint32_t> append_command_record(const store::AppStore& store,
                                            std::string_view operation_id,
                                            const CommandRecord& command);

// The operation id in the details of a commit-request reservation conflict; none for any
// other error.
std::optional<std::string> commit_request_conflict_error(const VntError& error);

// ---------------------------------------------------------------------------------------
// Queries

// The operation with its planned and executed steps and command records; none for an
// unknown id. Unknown enumerated texts read as fixed defaults; an unreadable JSON column
// fails with "corrupt {column} in operation {id}: {reader's error}".
Result<std::optional<OperationRecord>> get_operation(const store::AppStore& store,
                                                     std::string_view operation_id);

// Newest first (by start time, then by id, both descending), of one repository or of all.
// A given limit is capped at 500; none reads every matching operation.
Result<std::vector<OperationRecord>> list_operations(
    const store::AppStore& store, const std::optional<std::string>& repository_id,
    std::optional<std::uint32_t> limit, std::uint32_t offset);

// The stored plan; none for an unknown id or an operation recorded without one. A stored
// text that is no valid preview fails with "corrupt plan row: {}".
Result<std::optional<OperationPreview>> plan_json(const store::AppStore& store,
                                                  std::string_view operation_id);

// The operation reserved for a commit request; none when the pair has no reservation.
Result<std::optional<OperationRecord>> find_commit_request(const store::AppStore& store,
                                                           std::string_view repository_id,
                                                           std::string_view request_id);

// ---------------------------------------------------------------------------------------
// Lifecycle

// The outcome of an execution claim.
struct ExecutionClaim {
  enum class Kind {
    Claimed,   // moved from "awaiting-confirmation" to "ready"
    NotFound,  // no row has the id
    InStatus,  // the row was not awaiting confirmation; `status` says where it is
  };
  Kind kind = Kind::NotFound;
  std::optional<OperationStatus> status;

  friend bool operator==(const ExecutionClaim&, const ExecutionClaim&) = default;
};

// The outcome of a cancellation request.
struct CancellationOutcome {
  enum class Kind {
    CancelledBeforeExecution,  // was awaiting confirmation, now "cancelled"
    Requested,                 // flag set on an unfinished operation; status unchanged
    AlreadyCancelled,          // nothing written
    NotFound,                  // no row has the id
    AlreadyFinished,           // finished otherwise; `status` says how; nothing written
  };
  Kind kind = Kind::NotFound;
  std::optional<OperationStatus> status;

  friend bool operator==(const CancellationOutcome&, const CancellationOutcome&) = default;
};

// What recovery writes into an interrupted operation's error.
inline constexpr std::string_view INTERRUPTED_OPERATION_TEXT =
    "The app stopped while this operation was in flight. Its steps up to the last journaled "
    "command completed; anything after that did not run.";

// Lets exactly one caller start an operation awaiting confirmation: it becomes "ready"
// with `started_at` replaced by `start_time` and any cancellation flag cleared. A stored
// status text that names no status fails with
// "operation {id} has an unknown lifecycle status {quoted text}".
Result<ExecutionClaim> claim_for_execution(const store::AppStore& store,
                                           std::string_view operation_id,
                                           std::string_view start_time);

// Cancels an operation awaiting confirmation at once (completed at `completion_time`), or
// sets the flag that a running execution reads; finished operations are left alone.
Result<CancellationOutcome> request_cancellation(const store::AppStore& store,
                                                 std::string_view operation_id,
                                                 std::string_view completion_time);

// The stored cancellation flag; operation_not_found_error for an unknown id.
Result<bool> cancellation_requested(const store::AppStore& store, std::string_view operation_id);
// Clears the flag whatever the status; operation_not_found_error for an unknown id.
Result<void> clear_cancellation_request(const store::AppStore& store,
                                        std::string_view operation_id);

// Marks every operation caught in flight ("ready", "checkpointing", "simulating",
// "executing", "validating", scanned in that order) as "requires-intervention" with
// INTERRUPTED_OPERATION_TEXT and the current time as completion, and returns the updated
// records in that order. A row that cannot be read back (a corrupt JSON column) gets the same
// status, text and time through its status columns alone, is named in the log and is left out
// of the result. Stops at the first failure to write; operations marked before it stay so.
Result<std::vector<OperationRecord>> recover_interrupted(const store::AppStore& store);

// True when an operation that is not finished (including "requested", "preflighted" and
// "awaiting-confirmation") names the checkpoint, so housekeeping must keep it.
Result<bool> checkpoint_is_referenced(const store::AppStore& store,
                                      std::string_view checkpoint_id);
// The same question on a connection whose lock the caller holds, for a check that must be
// part of the caller's own transaction.
Result<bool> checkpoint_is_referenced(store::Connection& db, std::string_view checkpoint_id);

// ---------------------------------------------------------------------------------------
// Plan-request reservations: one operation per (repository, request id)

// The preview stored for the request when its payload matches byte for byte; none when
// the pair has no reservation. A different payload fails with VNT-OPERATION-0002
// "requestId was already used for a different operation plan payload" and details naming
// the reserved operation. Advisory: only the answer inside `reserve_plan_request` decides.
Result<std::optional<OperationPreview>> find_plan_request(const store::AppStore& store,
                                                          std::string_view repository_id,
                                                          std::string_view request_id,
                                                          std::string_view payload);

// Stores the operation, its plan and the reservation of the request together or not at
// all, and returns the preview; a repeat of the same request returns the stored preview
// and writes nothing. The record needs a repository and the preview must name the
// record's id, else VNT-OPERATION-0002 before the database is touched.
Result<OperationPreview> reserve_plan_request(const store::AppStore& store,
                                              const OperationRecord& record,
                                              const OperationPreview& preview,
                                              std::string_view request_id,
                                              std::string_view payload);

}  // namespace vnt::journal
