// The operation journal: the durable record in app.db of every planned and executed
// operation, with its plan, its steps, the Git commands it ran and its commit-request
// reservation.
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
#include "vantorel/git-domain/error.h"
#include "vantorel/json/json.h"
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

}  // namespace vnt::journal
