#include <algorithm>
#include <array>

#include "app_db_internal.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::store {
namespace {

// Settings, the schema's own record and release manifests belong to the device, not the
// signed-in account.
constexpr std::array<std::string_view, 3> kKeptTables = {"settings", "schema_migrations",
                                                         "release_manifests"};

// Names come from the database itself, yet a table may be called anything: doubling the
// quotes keeps the name one identifier.
std::string quoted_identifier(std::string_view name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

Result<std::vector<std::string>> tables_to_clear(Connection& db) {
  VNT_TRY(auto listing,
          with_step(db.prepare("SELECT name FROM sqlite_master WHERE type = 'table' "
                               "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                    "cannot list local tables to clear"));
  std::vector<std::string> names;
  for (bool first = true;; first = false) {
    VNT_TRY(bool has_row, with_step(listing.step(), first ? "cannot read local table list"
                                                          : "cannot read a local table name"));
    if (!has_row) break;
    VNT_TRY(std::string name, with_step(listing.column_text(0), "cannot read a local table name"));
    if (std::find(kKeptTables.begin(), kKeptTables.end(), name) == kKeptTables.end())
      names.push_back(std::move(name));
  }
  return names;
}

}  // namespace

// An operation in flight would lose its journal row under its executor: a clean-up waits for
// it to end.
Result<void> refuse_operation_in_flight(Connection& db) {
  constexpr std::string_view step = "cannot read the operation journal";
  VNT_TRY(auto running,
          with_step(db.prepare("SELECT COALESCE(repository_id, '') FROM operations\n"
                               " WHERE status IN ('ready', 'checkpointing', 'simulating', "
                               "'executing', 'validating')\n"
                               " ORDER BY started_at, id LIMIT 1"),
                    step));
  VNT_TRY(bool found, with_step(running.step(), step));
  if (!found) return Ok{};
  VNT_TRY(std::string repository, with_step(running.column_text(0), step));
  return operation_in_flight_error(repository);
}

Result<std::vector<std::string>> clear_local_tables_on_sign_out(const AppStore& store) {
  // Held to the end, so nobody sees a half-cleared database.
  VNT_TRY(auto guard, lock_app_db(store));
  Connection& db = guard.connection();
  VNT_TRY(std::vector<std::string> names, tables_to_clear(db));

  VNT_TRY(auto cleanup, with_step(db.begin(TransactionKind::deferred), "cannot start the sign-out cleanup"));
  // Tables go in name order, not in the order their references need: check those at commit.
  VNT_TRY_VOID(with_step(db.execute_batch("PRAGMA defer_foreign_keys = ON;"),
                         "cannot defer foreign keys for cleanup"));
  VNT_TRY_VOID(refuse_operation_in_flight(db));
  for (const std::string& name : names) {
    VNT_TRY_VOID(with_step(db.execute_batch("DELETE FROM " + quoted_identifier(name)),
                           "cannot clear " + name + " on sign-out"));
  }
  VNT_TRY_VOID(with_step(cleanup.commit(), "cannot commit the sign-out cleanup"));
  return names;
}

}  // namespace vnt::store
