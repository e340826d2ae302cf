// The audit trail of approvals: one row per approved decision in policy_overrides.
#include "evaluation.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::policy {

namespace {

constexpr std::string_view kRecordStep = "cannot record override";
constexpr std::string_view kReadStep = "cannot read overrides";

// Reads one row by column position, so the indices 0 to 6 must stay in the order of the SELECT
// list in list_overrides. The operation id is the one column allowed to be null.
Result<PolicyOverride> read_override(const store::Statement& row) {
  PolicyOverride out;
  VNT_TRY(out.id, store::with_step(row.column_text(0), kReadStep));
  VNT_TRY(out.operation_id, store::with_step(row.column_optional_text(1), kReadStep));
  VNT_TRY(out.policy_id, store::with_step(row.column_text(2), kReadStep));
  VNT_TRY(out.policy_name, store::with_step(row.column_text(3), kReadStep));
  VNT_TRY(out.actor, store::with_step(row.column_text(4), kReadStep));
  VNT_TRY(out.reason, store::with_step(row.column_text(5), kReadStep));
  VNT_TRY(out.created_at, store::with_step(row.column_text(6), kReadStep));
  return out;
}

}  // namespace

// Writes one row for each decision, all with the same operation id, actor and reason. An empty
// decision list writes nothing and still succeeds once the empty transaction commits.
Result<void> PolicyEngine::record_override(const std::string& operation_id,
                                           const std::vector<PolicyDecision>& decisions,
                                           const std::string& actor,
                                           const std::string& reason) const {
  // The guard is declared before the transaction, so it is destroyed after it and the database
  // stays locked until the transaction object is gone.
  VNT_TRY(auto guard, store::lock_app_db(store_));
  store::Connection& db = guard.connection();
  // One transaction: an approval is recorded whole or not at all, since the operation may run
  // only once it is on record.
  VNT_TRY(store::Transaction transaction,
          store::with_step(db.begin(store::TransactionKind::immediate), kRecordStep));
  for (const PolicyDecision& decision : decisions) {
    // Each row needs an id of its own, because one approval of three decisions gives three rows
    // that share an operation id. The policy name is stored beside the policy id, so
    // list_overrides can show it without looking the policy up.
    const std::string id = "pov-" + crypto::uuid_v4();
    VNT_TRY_VOID(store::with_step(
        db.execute("INSERT INTO policy_overrides (id, operation_id, policy_id, policy_name, "
                   "actor, reason, created_at)\n"
                   "     VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)",
                   id, operation_id, decision.policy_id, decision.policy_name, actor, reason,
                   now_utc_text()),
        kRecordStep));
  }
  // The rows count as recorded only if the commit succeeds, so its result is the result of the
  // call.
  return store::with_step(transaction.commit(), kRecordStep);
}

// Lists newest first. With an operation id, every override of that operation is returned; without
// one, the 200 newest across all operations.
Result<std::vector<PolicyOverride>> PolicyEngine::list_overrides(
    const std::optional<std::string>& operation_id) const {
  constexpr std::string_view columns =
      "SELECT id, operation_id, policy_id, policy_name, actor, reason, created_at "
      "FROM policy_overrides ";
  VNT_TRY(auto guard, store::lock_app_db(store_));
  const std::string sql =
      std::string(columns) + (operation_id ? "WHERE operation_id = ?1 ORDER BY created_at DESC"
                                           : "ORDER BY created_at DESC LIMIT 200");
  VNT_TRY(store::Statement query, store::with_step(guard->prepare(sql), kReadStep));
  // The id is bound as a value and never joined into the SQL text. The unfiltered statement has no
  // ?1, so nothing may be bound there.
  if (operation_id) VNT_TRY_VOID(store::with_step(query.bind(1, *operation_id), kReadStep));
  std::vector<PolicyOverride> overrides;
  // Ends when the query has no more rows. A row that cannot be stepped to or read fails the whole
  // call, and the entries gathered so far are dropped.
  for (;;) {
    VNT_TRY(bool has_row, store::with_step(query.step(), kReadStep));
    if (!has_row) return overrides;
    VNT_TRY(PolicyOverride entry, read_override(query));
    overrides.push_back(std::move(entry));
  }
}

}  // namespace vnt::policy
