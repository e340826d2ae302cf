/*
 * Runs clear_local_tables_on_sign_out against a real app.db in which SetUp has put rows, and
 * checks both the result it returns and the row counts left behind. The counts helper reads the
 * table names from the database itself, so a table created after the migrations is counted too.
 * The failure tests take a snapshot with counts, make the cleanup fail through a trigger, an
 * unfinished operation or a foreign key, and compare with the snapshot afterwards. Two of them
 * then remove the obstacle and expect the same store to clear.
 */
#include <map>

#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::exec;
using testing::integrity;
using testing::rows;
using testing::value;

// Row counts of every table, to tell "nothing deleted" from "some deleted".
std::map<std::string, std::string> counts(const AppStore& store) {
  std::map<std::string, std::string> result;
  for (const std::string& table : rows(store, "SELECT name FROM sqlite_master WHERE type = 'table'")) {
    // Builds a quoted SQL identifier, doubling each quote inside the name: we"ird becomes
    // "we""ird", its closing quote being added in the query below. Without this the oddly named
    // table would break the statement.
    std::string quoted = "\"";
    for (char c : table) quoted += c == '"' ? std::string("\"\"") : std::string(1, c);
    result[table] = value(store, "SELECT count(*) FROM " + quoted + "\"");
  }
  return result;
}

// Gives the tests one row in several tables. The row 'r1' of repositories goes in before the rows
// that refer to it, and op1 starts as 'succeeded', so the cleanup is not held back unless a test
// changes that status.
class SignOut : public testing::FreshStore {
 protected:
  void SetUp() override {
    FreshStore::SetUp();
    // A failed ASSERT in the base SetUp returns only from that function, so without this check the
    // statements below would run on a store that was not opened.
    if (HasFatalFailure()) return;
    // The sharing engine makes its own table after the migrations.
    exec(store_,
         "CREATE TABLE share_cache (repository_id TEXT NOT NULL REFERENCES repositories (id) "
         "ON DELETE CASCADE, payload TEXT);"
         "CREATE TABLE \"we\"\"ird\" (x);"
         "INSERT INTO \"we\"\"ird\" VALUES (1);"
         "INSERT INTO settings VALUES ('appearance', 'uiScale', '1.0', 'user');"
         "INSERT INTO release_manifests VALUES ('m', 'cs', '{}', 't');"
         "INSERT INTO repositories VALUES ('r1', 'h1', '{}', 't');"
         "INSERT INTO share_cache VALUES ('r1', 'p');"
         "INSERT INTO provider_accounts VALUES ('a1', 'github', 'l', 'd', NULL, NULL, '[]', 'ok', '[]');"
         "INSERT INTO repository_provider_links VALUES ('r1', 'origin', 'a1', 'p', 'n', 'm', NULL, 't');"
         "INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level, "
         "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
         "started_at, validation_results_json, rollback_plan_json, status) "
         "VALUES ('op1', 'r1', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]', 't', '[]', '{}', 'succeeded');"
         "INSERT INTO commit_request_reservations VALUES ('r1', 'c1', 'op1', 't');"
         "INSERT INTO agent_sessions (id, repository_id, adapter, task, status, branch, worktree_id, "
         "worktree_path, base_branch, started_at, files_changed_json, checks_state, "
         "overlapping_files_json, policy_violations_json) VALUES ('a', 'r', 'a', 't', 's', 'b', 'w', 'p', 'm', 't', '[]', 'c', '[]', '[]');"
         "INSERT INTO telemetry_queue VALUES ('t1', '{}', 't');");
  }
};

TEST_F(SignOut, EmptiesEveryTableButTheThreeKept) {
  auto cleared = clear_local_tables_on_sign_out(store_);
  ASSERT_OK(cleared);
  // The names are compared in this exact order, sorted by bytes. Tables that SetUp puts no row in,
  // such as doctor_scans, are listed as well, and so are share_cache and we"ird, which the cleanup
  // can know only from the database.
  const std::vector<std::string> expected = {
      "agent_sessions", "ai_feature_consents", "ai_usage_events", "branch_leases", "capsules",
      "change_set_repositories", "change_sets", "cloud_audit_queue", "command_records",
      "commit_request_reservations", "credential_entries", "doctor_findings", "doctor_scans",
      "flight_events", "indexed_commits", "indexer_state", "local_policies",
      "operation_plan_request_reservations", "operation_steps", "operations", "policy_overrides",
      "provider_accounts", "provider_cache", "provider_connection_metadata", "repair_runs",
      "repositories", "repository_provider_links", "share_cache", "telemetry_queue", "we\"ird"};
  EXPECT_EQ(*cleared, expected);

  for (const auto& [table, count] : counts(store_)) {
    if (table == "settings" || table == "release_manifests") {
      EXPECT_EQ(count, "1") << table;
    } else if (table == "schema_migrations") {
      EXPECT_EQ(count, "17");
    } else {
      EXPECT_EQ(count, "0") << table;
    }
  }
  // Foreign key enforcement is a setting of the connection, so a cleanup that switched it off and
  // left it off would show here.
  EXPECT_EQ(value(store_, "PRAGMA foreign_keys"), "1");
  EXPECT_EQ(value(store_, "PRAGMA integrity_check"), "ok");
  // Definitions stay: the tables take rows again.
  exec(store_, "INSERT INTO repositories VALUES ('r2', 'h2', '{}', 't')");
}

TEST_F(SignOut, AFailingDeleteLeavesEveryTableAsItWas) {
  const auto before = counts(store_);
  // Each of these tables holds a row from SetUp, which matters because a row trigger does not fire
  // for a DELETE on an empty table. They stand at the start, in the middle and at the end of the
  // list of cleared tables.
  for (const char* table : {"agent_sessions", "operations", "repositories", "we\"ird"}) {
    std::string quoted = table == std::string("we\"ird") ? "\"we\"\"ird\"" : table;
    exec(store_, "CREATE TRIGGER refuse BEFORE DELETE ON " + quoted +
                     " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    auto cleared = clear_local_tables_on_sign_out(store_);
    ASSERT_FALSE(cleared) << table;
    // The message carries the plain table name, not the quoted form that the trigger statement
    // needs.
    EXPECT_EQ(cleared.error().what_happened, std::string("cannot clear ") + table + " on sign-out: refused");
    EXPECT_EQ(counts(store_), before) << table;
    // The trigger has the same name in each round, so it must go before the next CREATE TRIGGER,
    // and before the final cleanup that has to succeed.
    exec(store_, "DROP TRIGGER refuse");
  }
  auto cleared = clear_local_tables_on_sign_out(store_);
  ASSERT_OK(cleared);
  EXPECT_EQ(integrity(dir_ / "app.db"), "ok");
}

TEST_F(SignOut, AnOperationInFlightKeepsEveryTableUntilItEnds) {
  const auto before = counts(store_);
  for (const char* status : {"ready", "checkpointing", "simulating", "executing", "validating"}) {
    // SetUp leaves op1 as the only operation, so no WHERE is needed. Changing a status alters no
    // row count, which keeps the snapshot taken before the loop valid.
    exec(store_, std::string("UPDATE operations SET status = '") + status + "'");
    auto cleared = clear_local_tables_on_sign_out(store_);
    ASSERT_FALSE(cleared) << status;
    EXPECT_EQ(cleared.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(cleared.error().what_happened, operation_in_flight_error("r1").what_happened);
    EXPECT_EQ(counts(store_), before) << status;
  }
  exec(store_, "UPDATE operations SET status = 'failed'");
  auto cleared = clear_local_tables_on_sign_out(store_);
  EXPECT_OK(cleared);
}

// A kept table that refers to a cleared one blocks the sign-out: deleting r1 would leave the
// manifest 'm' pointing at nothing. The error names the commit and not a table, so the violation
// surfaces only once the deletes have run.
TEST_F(SignOut, AReferenceFromAKeptTableFailsTheCommitAndKeepsEverything) {
  exec(store_,
       "DROP TABLE release_manifests;"
       "CREATE TABLE release_manifests (id TEXT PRIMARY KEY, repository_id TEXT REFERENCES repositories (id));"
       "INSERT INTO release_manifests VALUES ('m', 'r1');");
  const auto before = counts(store_);
  auto cleared = clear_local_tables_on_sign_out(store_);
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error().what_happened, "cannot commit the sign-out cleanup: FOREIGN KEY constraint failed");
  EXPECT_EQ(counts(store_), before);  // also shows that the lock is still usable
}

}  // namespace
}  // namespace vnt::store
