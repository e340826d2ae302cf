/*
 * Answers read requests about stored operations: one by id, a page of them, a stored plan, or the
 * operation behind a commit request. The functions that return records first read the plain row
 * under the lock, release it, and then let assemble_operation_record add steps and command records
 * under locks of its own. That order is required because the lock is not re-entrant. Row and steps
 * are therefore separate reads, and another writer can change the operation between them.
 */
#include "journal_internal.h"

#include <algorithm>

#include "statements.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {

using store::Statement;
using store::with_step;

namespace {

// Upper bound for a limit the caller states; a call without a limit is not capped.
constexpr std::uint32_t kMaxPage = 500;

}  // namespace

Result<std::optional<OperationRecord>> get_operation(const store::AppStore& store,
                                                     std::string_view operation_id) {
  std::optional<OperationRow> row;
  {
    // Released before the steps are read: the lock is not re-entrant.
    VNT_TRY(auto guard, store::lock_app_db(store));
    VNT_TRY(auto found, query_row(guard.connection(),
                                  "cannot read operation " + std::string(operation_id),
                                  "SELECT " + std::string(OPERATION_COLUMNS) +
                                      " FROM operations WHERE id = ?1",
                                  operation_id));
    if (found) row = read_operation_row(*found);
  }
  // Only a missing row gives none; a row whose JSON columns cannot be decoded is an error from the
  // next call.
  if (!row) return std::optional<OperationRecord>();
  VNT_TRY(OperationRecord record, assemble_operation_record(store, *row));
  return std::optional<OperationRecord>(std::move(record));
}

// Lists operations newest first, for one repository or, without a repository id, for all of them.
Result<std::vector<OperationRecord>> list_operations(
    const store::AppStore& store, const std::optional<std::string>& repository_id,
    std::optional<std::uint32_t> limit, std::uint32_t offset) {
  // A limit of 1000 becomes 500 and a limit of 20 stays 20. No limit stays null, which COALESCE in
  // the query turns into -1, and SQLite reads a negative LIMIT as unbounded.
  if (limit) limit = std::min(*limit, kMaxPage);
  constexpr std::string_view step = "cannot list operations";
  std::vector<OperationRow> rows;
  {
    VNT_TRY(auto guard, store::lock_app_db(store));
    // Start times have whole seconds, so operations of one second come in the order they were
    // recorded: ids are random and say nothing of which is newer (the interface's undo takes
    // the first one).
    VNT_TRY(Statement query,
            prepared(guard.connection(), step,
                     "SELECT " + std::string(OPERATION_COLUMNS) +
                         " FROM operations WHERE ?1 IS NULL OR repository_id = ?1 "
                         "ORDER BY started_at DESC, rowid DESC LIMIT COALESCE(?2, -1) OFFSET ?3",
                     repository_id, limit, offset));
    VNT_TRY(rows, collect_rows(query, step, [](const Statement& row) -> Result<OperationRow> {
              return read_operation_row(row);
            }));
  }
  std::vector<OperationRecord> records;
  records.reserve(rows.size());
  // Each row costs three more locked reads. The first one that cannot be assembled ends the
  // listing with its error instead of being left out.
  for (const OperationRow& row : rows) {
    VNT_TRY(OperationRecord record, assemble_operation_record(store, row));
    records.push_back(std::move(record));
  }
  return records;
}

// Gives none both for an unknown id and for an operation stored without a plan; a plan that is
// present but cannot be decoded is an error.
Result<std::optional<OperationPreview>> plan_json(const store::AppStore& store,
                                                  std::string_view operation_id) {
  std::optional<std::string> text;
  {
    const std::string step = "cannot read plan " + std::string(operation_id);
    VNT_TRY(auto guard, store::lock_app_db(store));
    VNT_TRY(auto row, query_row(guard.connection(), step,
                                "SELECT plan_json FROM operations WHERE id = ?1", operation_id));
    if (row) {
      VNT_TRY(text, with_step(row->column_optional_text(0), step));
    }
  }
  if (!text) return std::optional<OperationPreview>();
  auto preview = decode_preview(*text);
  if (!preview) return store_error("corrupt plan row: " + preview.error().message);
  return std::optional<OperationPreview>(std::move(*preview));
}

// Resolves a reservation to its full operation record. None means that the request id is unused in
// this repository.
Result<std::optional<OperationRecord>> find_commit_request(const store::AppStore& store,
                                                           std::string_view repository_id,
                                                           std::string_view request_id) {
  std::string operation_id;
  {
    const std::string step =
        "cannot read commit request reservation for " + std::string(repository_id);
    VNT_TRY(auto guard, store::lock_app_db(store));
    VNT_TRY(auto row, query_row(guard.connection(), step,
                                "SELECT operation_id FROM commit_request_reservations "
                                "WHERE repository_id = ?1 AND request_id = ?2",
                                repository_id, request_id));
    if (!row) return std::optional<OperationRecord>();
    VNT_TRY(operation_id, with_step(row->column_text(0), step));
  }
  VNT_TRY(auto record, get_operation(store, operation_id));
  // Answering none here would make a used request id look free, so a reservation without its
  // operation is reported as an error.
  if (!record)
    return store_error("commit request reservation references missing operation " + operation_id);
  return record;
}

}  // namespace vnt::journal
