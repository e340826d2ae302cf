// Planning is idempotent per repository and request id: the first request stores its
// operation, plan and payload together; a repeat gets the stored preview back; a repeat
// with another payload is refused rather than silently planned twice.
#include "journal_internal.h"

#include "statements.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {

using store::Connection;
using store::TransactionKind;
using store::with_step;

namespace {

// The details carry the id of the operation that already owns the request id, so the caller can
// look it up, and state that this attempt authorized nothing.
VntError payload_mismatch(const std::string& operation_id, std::string_view request_id) {
  json::Value details = json::Value::object();
  details.set("authorizationCreated", false);
  details.set("kind", "operation-plan-request-payload-mismatch");
  details.set("lifecyclePhase", "planning");
  details.set("operationId", operation_id);
  details.set("requestId", request_id);
  return invalid_request_error("requestId was already used for a different operation plan payload")
      .with_details(details.dump());
}

}  // namespace

// Gives none for an unused request id, the stored preview for a repeat, and an error otherwise. If
// a request was stored with payload A, asking again with A returns its preview, while asking with
// B returns the mismatch error.
Result<std::optional<OperationPreview>> read_plan_request(Connection& db,
                                                          std::string_view repository_id,
                                                          std::string_view request_id,
                                                          std::string_view payload) {
  const std::string step = "cannot read operation plan request " + std::string(request_id) +
                           " for " + std::string(repository_id);
  // The left join keeps a reservation visible when its operation row is gone. An inner join would
  // return no row, and the request would look unused and be planned again.
  VNT_TRY(auto row, query_row(db, step,
                              "SELECT r.operation_id, r.request_payload_json, o.plan_json "
                              "FROM operation_plan_request_reservations AS r "
                              "LEFT JOIN operations AS o ON o.id = r.operation_id "
                              "WHERE r.repository_id = ?1 AND r.request_id = ?2",
                              repository_id, request_id));
  if (!row) return std::optional<OperationPreview>();
  VNT_TRY(std::string operation_id, with_step(row->column_text(0), step));
  VNT_TRY(std::string stored_payload, with_step(row->column_text(1), step));
  VNT_TRY(std::optional<std::string> plan, with_step(row->column_optional_text(2), step));

  // Byte for byte: the planner's canonical payload is the request's identity.
  if (stored_payload != payload) return payload_mismatch(operation_id, request_id);
  // Tested after the payload, so a request with a different payload is told of the mismatch even
  // when the stored plan is missing. Both a missing operation and one without a plan end here.
  if (!plan) return store_error("operation plan reservation references missing preview " + operation_id);
  auto preview = decode_preview(*plan);
  if (!preview)
    return store_error("corrupt plan row " + operation_id + ": " + preview.error().message);
  // The id inside the plan text is stored separately from the reservation's operation_id; handing
  // out a preview that names another operation would let the caller confirm the wrong one.
  if (preview->operation_id != operation_id) {
    return store_error("operation plan reservation " + std::string(request_id) +
                       " references a mismatched preview id");
  }
  return std::optional<OperationPreview>(std::move(*preview));
}

// A lookup that writes nothing. An answer of none can be outdated as soon as the lock is released,
// so reserve_plan_request repeats the lookup before it inserts.
Result<std::optional<OperationPreview>> find_plan_request(const store::AppStore& store,
                                                          std::string_view repository_id,
                                                          std::string_view request_id,
                                                          std::string_view payload) {
  VNT_TRY(auto guard, store::lock_app_db(store));
  return read_plan_request(guard.connection(), repository_id, request_id, payload);
}

// Stores the operation, its plan and the reservation in one transaction, or returns the preview
// already stored. The caller must use the returned preview, which may carry another operation id
// than the one passed in.
Result<OperationPreview> reserve_plan_request(const store::AppStore& store,
                                              const OperationRecord& record,
                                              const OperationPreview& preview,
                                              std::string_view request_id,
                                              std::string_view payload) {
  // Both arguments are checked before the lock is taken. The repository id is half of the
  // reservation key and is dereferenced below, and a preview with a foreign id would be refused by
  // every later read_plan_request.
  if (!record.repository_id) return invalid_request_error("a planned operation must have a repository");
  if (preview.operation_id != record.id)
    return invalid_request_error("the persisted preview must authorize its own operation id");

  VNT_TRY(auto guard, store::lock_app_db(store));
  Connection& db = guard.connection();
  // Immediate, so that of two processes planning the same request the second waits for the first
  // and then finds its reservation.
  VNT_TRY(auto tx, with_step(db.begin(TransactionKind::immediate),
                             "cannot begin operation plan reservation for " + record.id));
  // Looked up again under the write lock: only this answer decides.
  VNT_TRY(auto stored, read_plan_request(db, *record.repository_id, request_id, payload));
  // Nothing has been written at this point, so leaving without a commit loses nothing; `record`
  // and `preview` are simply not stored.
  if (stored) return std::move(*stored);

  VNT_TRY_VOID(insert_operation_row(db, record, preview));
  // Follows the operation row in the same transaction: a failure here returns before the commit,
  // so no operation is left behind without its reservation.
  VNT_TRY_VOID(with_step(
      db.execute("INSERT INTO operation_plan_request_reservations (repository_id, request_id, "
                 "request_payload_json, operation_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5)",
                 *record.repository_id, request_id, payload, record.id, record.started_at),
      "cannot reserve operation plan request " + std::string(request_id) + " for " +
          *record.repository_id));
  VNT_TRY_VOID(with_step(tx.commit(), "cannot commit operation plan reservation for " + record.id));
  return preview;
}

}  // namespace vnt::journal
