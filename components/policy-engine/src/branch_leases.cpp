// Branch leases of agent sessions, read from branch_leases; nothing here writes them.
#include "evaluation.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"
#include "vantorel/policy-engine/records_json.h"

namespace vnt::policy {

namespace {

// Prefix for failures of the lock-free part of the listing as well as of each column read, so
// callers see one wording whichever database step failed.
constexpr std::string_view kListStep = "cannot list branch leases";

// The row as read: the lease with its two JSON columns still as stored.
struct LeaseRow {
  BranchLease lease;
  std::string allowed_operations_json;
  std::string scope;
};

// The column numbers follow the SELECT list in list_branch_leases, so the two must change
// together. Only the owner, column 3, may be NULL.
Result<LeaseRow> read_lease_row(const store::Statement& row) {
  LeaseRow out;
  BranchLease& lease = out.lease;
  VNT_TRY(lease.id, store::with_step(row.column_text(0), kListStep));
  VNT_TRY(lease.repository_id, store::with_step(row.column_text(1), kListStep));
  VNT_TRY(lease.branch, store::with_step(row.column_text(2), kListStep));
  VNT_TRY(lease.owner_session_id, store::with_step(row.column_optional_text(3), kListStep));
  VNT_TRY(lease.base_oid, store::with_step(row.column_text(4), kListStep));
  VNT_TRY(lease.expires_at, store::with_step(row.column_text(5), kListStep));
  VNT_TRY(out.allowed_operations_json, store::with_step(row.column_text(6), kListStep));
  VNT_TRY(out.scope, store::with_step(row.column_text(7), kListStep));
  return out;
}

// Turns the stored texts into typed values and stops at the first that does not parse. A scope of
// team-enforced is wrapped to "team-enforced" in quotes, because the JSON reader accepts an enum
// only as a string.
Result<BranchLease> decode_lease(LeaseRow row) {
  auto operations = json::from_json<std::vector<std::string>>(row.allowed_operations_json);
  if (!operations) return store_error("corrupt lease ops: " + operations.error().message);
  // The stored scope is its wire name without the quotes.
  auto scope = json::from_json<LeaseScope>("\"" + row.scope + "\"");
  if (!scope) return store_error("corrupt lease scope: " + scope.error().message);
  row.lease.allowed_operations = std::move(*operations);
  row.lease.scope = *scope;
  // The explicit move is needed because a member of a parameter is not moved implicitly on return.
  return std::move(row.lease);
}

}  // namespace

Result<std::vector<BranchLease>> PolicyEngine::list_branch_leases(
    const std::string& repository_id) const {
  // Raw rows are collected first and decoded after the inner block closes. The statement is
  // destroyed before the guard, and the JSON parsing then runs without holding the database lock.
  std::vector<LeaseRow> rows;
  {
    VNT_TRY(auto guard, store::lock_app_db(store_));
    VNT_TRY(store::Statement query,
            store::with_step(
                guard->prepare("SELECT id, repository_id, branch, owner_session_id, base_oid, "
                               "expires_at, allowed_operations_json, scope FROM branch_leases "
                               "WHERE repository_id = ?1 AND released_at IS NULL"),
                kListStep));
    VNT_TRY_VOID(store::with_step(query.bind(1, repository_id), kListStep));
    for (;;) {
      VNT_TRY(bool has_row, store::with_step(query.step(), kListStep));
      if (!has_row) break;
      VNT_TRY(LeaseRow row, read_lease_row(query));
      rows.push_back(std::move(row));
    }
  }
  std::vector<BranchLease> leases;
  for (LeaseRow& row : rows) {
    VNT_TRY(BranchLease lease, decode_lease(std::move(row)));
    leases.push_back(std::move(lease));
  }
  return leases;
}

// Builds on the full listing, so a corrupt lease on another branch of the repository also makes
// this lookup fail instead of reporting that no lease is in force.
Result<std::optional<BranchLease>> PolicyEngine::find_active_lease(
    const std::string& repository_id, const std::string& branch) const {
  VNT_TRY(std::vector<BranchLease> leases, list_branch_leases(repository_id));
  const std::uint64_t now = now_unix_secs();
  for (BranchLease& lease : leases) {
    if (lease.branch != branch) continue;
    std::optional<std::uint64_t> expires = parse_utc_timestamp(lease.expires_at);
    // The comparison is strict: with now at 1000, an expiry of 1000 is over and 1001 is still in
    // force. Moving out of the vector is fine because the function returns at once.
    if (expires && *expires > now) return std::optional<BranchLease>(std::move(lease));
  }
  return std::optional<BranchLease>();
}

}  // namespace vnt::policy
