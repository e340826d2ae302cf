// The tables, columns, indexes and constraints of a fully migrated app.db.
#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::exec;
using testing::rows;
using testing::value;

// Gives the tests a fresh, fully migrated store plus a way to see how a single statement ended,
// which the constraint test needs for statements that are meant to fail.
class Schema : public testing::FreshStore {
 protected:
  // Takes the lock for this one statement and releases it on return. A failure of the statement
  // itself is handed back without being reported, so the caller decides whether it was expected.
  DbResult<std::int64_t> run(std::string_view sql) {
    auto guard = lock_app_db(store_);
    EXPECT_OK(guard);
    return guard->connection().execute(sql);
  }
};

// Column order matters: the workspace export reads some tables with SELECT *.
TEST_F(Schema, ColumnsInDeclaredOrder) {
  // Each entry is a table and its column names joined by single blanks, in the order the table has
  // them. SQLite's ALTER TABLE ADD COLUMN puts a new column last, so a column added that way
  // belongs at the end of its string, whatever it is related to. A new table needs an entry too,
  // or the count after the loop fails.
  const std::vector<std::pair<const char*, const char*>> tables = {
      {"repositories", "id canonical_hash json last_opened_at"},
      {"operations",
       "id repository_id type intent initiator origin risk_level recipe_version "
       "preconditions_json input_parameters_json affected_refs_json affected_paths_json "
       "checkpoint_id simulation_id started_at completed_at validation_results_json "
       "rollback_plan_json status redacted_error plan_json cancellation_requested"},
      {"operation_steps",
       "operation_id phase sequence step_type status redacted_command started_at completed_at "
       "result_summary cancellation_behavior"},
      {"command_records",
       "operation_id sequence argv_json cwd git_version backend exit_code duration_ms "
       "stdout_summary stderr_summary"},
      {"capsules",
       "id repository_id type label created_at created_by operation_id size_bytes checksum "
       "domains_json pinned retention_expires_at integrity head_ref head_oid"},
      {"settings", "group_id key value source"},
      {"flight_events",
       "id repository_id timestamp origin initiator attribution_confidence type title detail "
       "operation_id operation_type agent_session_id checkpoint_id ref_movements_json "
       "before_state_hash after_state_hash restorable_domains_json outcome attributed_command pinned"},
      {"doctor_scans", "id repository_id scanned_at status confidence safe_mode report_json"},
      {"doctor_findings", "id repository_id scan_id group_id category severity confidence status json"},
      {"repair_runs",
       "id repository_id finding_group_id recipe_id recipe_version operation_id result started_at "
       "completed_at remaining_finding_ids_json pre_scan_id post_scan_id"},
      {"credential_entries", "id kind label target state last_tested_at"},
      {"provider_accounts",
       "id kind login display_name avatar_color base_url scopes_json state organizations_json"},
      {"provider_cache", "cache_key etag payload_json cached_at"},
      {"indexed_commits",
       "repo_id oid author_name author_email subject message date paths_hash indexed_at"},
      {"indexer_state", "repo_id last_indexed_at last_indexed_oid"},
      {"change_sets",
       "id title owner_json linked_issue_json environment phase shared_with_team "
       "compensation_plan_json release_manifest_id branch_template created_at updated_at"},
      {"change_set_repositories",
       "change_set_id repository_id base_branch working_branch worktree_path depends_on_json "
       "commits_ahead push_state pr_number pr_url ci_state checkpoint_created position"},
      {"release_manifests", "id change_set_id json generated_at"},
      {"branch_leases",
       "id repository_id branch owner_session_id owner_person_json base_oid expires_at "
       "allowed_operations_json scope released_at"},
      {"agent_sessions",
       "id repository_id adapter task status branch worktree_id worktree_path base_branch "
       "lease_id capsule_id started_at completed_at commits_count additions deletions "
       "files_changed_json checks_state overlapping_files_json policy_violations_json "
       "transcript_available setup_template restricted_paths_json"},
      {"cloud_audit_queue", "id org_id event_json integrity created_at attempts next_retry_at"},
      {"ai_feature_consents", "feature data_class provider enabled requires_preview granted_at"},
      {"ai_usage_events",
       "id feature provider model data_class input_tokens output_tokens redactions created_at"},
      {"local_policies",
       "id scope scope_target name document_json locked source created_at updated_at"},
      {"policy_overrides", "id operation_id policy_id policy_name actor reason created_at"},
      {"telemetry_queue", "id event_json created_at"},
      {"commit_request_reservations", "repository_id request_id operation_id created_at"},
      {"operation_plan_request_reservations",
       "repository_id request_id request_payload_json operation_id created_at"},
      {"provider_connection_metadata",
       "account_id kind origin provider_user_id avatar_url auth_method credential_location state "
       "capabilities_json expires_at refresh_expires_at last_tested_at created_at updated_at "
       "product_account_id github_app_repository_selection github_app_suspended_at"},
      {"repository_provider_links",
       "repository_id remote_name connection_id provider_repository_id namespace name web_url linked_at"},
      {"schema_migrations", "version name applied_at"},
  };
  for (const auto& [table, columns] : tables) {
    // The inner SELECT sorts by cid first, so that group_concat receives the names in table order;
    // for settings the result is "group_id key value source". A table that does not exist gives no
    // rows and therefore NULL, which matches no entry.
    EXPECT_EQ(value(store_, std::string("SELECT group_concat(name, ' ') FROM "
                                        "(SELECT name FROM pragma_table_info('") + table + "') ORDER BY cid)"),
              columns)
        << table;
  }
  // The loop finds a table that is missing or differs; this count finds one that the list does not
  // know. schema_migrations is counted as well, which is why it has an entry.
  EXPECT_EQ(value(store_, "SELECT count(*) FROM sqlite_master WHERE type = 'table'"),
            std::to_string(tables.size()));
  // Only two storage types, and no column without one.
  EXPECT_EQ(value(store_, "SELECT count(*) FROM sqlite_master m, pragma_table_info(m.name) c "
                          "WHERE m.type = 'table' AND c.type NOT IN ('TEXT', 'INTEGER')"),
            "0");
}

TEST_F(Schema, Indexes) {
  // Builds one line per index, with its columns in index order. That order matters: an index on
  // (kind, origin, provider_user_id) helps a search by kind, or by kind and origin, but hardly one
  // by origin alone. The condition on sql leaves out the indexes SQLite makes by itself for
  // PRIMARY KEY and UNIQUE, whose sql is NULL, so only those written as CREATE INDEX are compared.
  EXPECT_EQ(rows(store_, "SELECT m.name || ' ON ' || m.tbl_name || ' (' || "
                         "(SELECT group_concat(name, ', ') FROM (SELECT name FROM pragma_index_info(m.name) ORDER BY seqno)) || ')' "
                         "FROM sqlite_master m WHERE type = 'index' AND sql IS NOT NULL ORDER BY m.name"),
            (std::vector<std::string>{
                "idx_agent_sessions_repo ON agent_sessions (repository_id)",
                "idx_ai_usage_feature ON ai_usage_events (feature, created_at)",
                "idx_audit_queue_retry ON cloud_audit_queue (next_retry_at)",
                "idx_capsules_repo ON capsules (repository_id)",
                "idx_findings_repo ON doctor_findings (repository_id)",
                "idx_flight_repo ON flight_events (repository_id)",
                "idx_flight_ts ON flight_events (timestamp)",
                "idx_indexed_repo_date ON indexed_commits (repo_id, date)",
                "idx_leases_repo_branch ON branch_leases (repository_id, branch)",
                "idx_local_policies_scope ON local_policies (scope, scope_target)",
                "idx_manifests_set ON release_manifests (change_set_id)",
                "idx_operations_repo ON operations (repository_id)",
                "idx_operations_status ON operations (status)",
                "idx_policy_overrides_op ON policy_overrides (operation_id)",
                "idx_provider_connection_identity ON provider_connection_metadata (kind, origin, provider_user_id)",
                "idx_provider_connection_product_account ON provider_connection_metadata (product_account_id, credential_location)",
                "idx_repairs_repo ON repair_runs (repository_id)",
                "idx_repository_provider_links_connection ON repository_provider_links (connection_id)",
                "idx_scans_repo ON doctor_scans (repository_id)",
            }));
}

// The first half of an insert; the caller appends one bracket with 15 values in this order. The
// table has 22 columns, and the seven not named here may be left out. One of them is
// cancellation_requested, whose default the next test reads. It has to be turned into a
// std::string before text can be added with +.
constexpr std::string_view kOperation =
    "INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level, "
    "preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json, "
    "started_at, validation_results_json, rollback_plan_json, status) VALUES ";

// Puts a single row into each table, leaving out the columns under test, and then reads those
// columns back. The store starts empty, so the queries need no WHERE to find their row.
TEST_F(Schema, DefaultsOfColumnsLeftOut) {
  // The column lists are essential: an INSERT without one needs a value for every column, and no
  // default would apply. There is no repository 'r', yet the rows go in, because these tables have
  // no foreign key from repository_id to repositories. Code that removes a repository cannot count
  // on a cascade here.
  exec(store_,
       "INSERT INTO capsules (id, repository_id, type, label, created_at, created_by, size_bytes, "
       "checksum, domains_json, integrity) VALUES ('c', 'r', 't', 'l', 'x', 'u', 0, 's', '[]', 'ok');"
       "INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator, "
       "attribution_confidence, type, title, ref_movements_json, before_state_hash, "
       "after_state_hash, restorable_domains_json) VALUES ('f', 'r', 't', 'o', 'i', 'a', 't', 't', '[]', 'b', 'a', '[]');"
       "INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, report_json) "
       "VALUES ('s', 'r', 't', 's', 'c', '{}');"
       "INSERT INTO ai_feature_consents (feature, data_class, provider) VALUES ('f', 'd', 'p');"
       "INSERT INTO agent_sessions (id, repository_id, adapter, task, status, branch, worktree_id, "
       "worktree_path, base_branch, started_at, files_changed_json, checks_state, "
       "overlapping_files_json, policy_violations_json) VALUES ('a', 'r', 'a', 't', 's', 'b', 'w', 'p', 'm', 't', '[]', 'c', '[]', '[]');"
       "INSERT INTO cloud_audit_queue (id, org_id, event_json, integrity, created_at, next_retry_at) "
       "VALUES ('q', 'o', '{}', 'i', 't', 't');");
  exec(store_, std::string(kOperation) + "('op', 'r', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]', 't', '[]', '{}', 'ready')");
  // Several columns come back joined by '|', with a null shown as NULL. So "0|1|NULL" means that a
  // new consent is not enabled, requires a preview and has no time of granting.
  struct Case {
    const char* sql;
    const char* expected;
  } cases[] = {
      {"SELECT pinned FROM capsules", "0"},
      {"SELECT pinned FROM flight_events", "0"},
      {"SELECT safe_mode FROM doctor_scans", "0"},
      {"SELECT enabled, requires_preview, granted_at FROM ai_feature_consents", "0|1|NULL"},
      {"SELECT restricted_paths_json FROM agent_sessions", "[]"},
      {"SELECT attempts FROM cloud_audit_queue", "0"},
      {"SELECT cancellation_requested FROM operations", "0"},
  };
  for (const Case& c : cases) EXPECT_EQ(value(store_, c.sql), c.expected) << c.sql;
}

// First stores valid rows, then tries statements that each break one rule, and last tries values
// that lie just inside the rules. A refused statement changes nothing, so the cases do not affect
// one another.
TEST_F(Schema, ConstraintsRefuseBadRows) {
  // The account comes before the connection data, whose account_id refers to it; foreign keys are
  // enforced, so the reverse order would fail.
  exec(store_,
       "INSERT INTO repositories VALUES ('r1', 'h1', '{}', 't');"
       "INSERT INTO provider_accounts VALUES ('a1', 'github', 'l', 'd', NULL, NULL, '[]', 'ok', '[]');"
       "INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id, "
       "auth_method, credential_location, state, capabilities_json, created_at, updated_at) "
       "VALUES ('a1', 'github', 'o', 'u', 'm', 'local-keychain', 's', '{}', 't', 't');");
  // The reservations below refer to op1. The row is also needed by the UPDATE that sets the
  // cancellation flag to 2: an UPDATE that matches no row succeeds without testing any constraint.
  // The connection row stored above serves the other UPDATE cases in the same way.
  exec(store_, std::string(kOperation) + "('op1', 'r1', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]', 't', '[]', '{}', 'ready')");
  const std::string reservation =
      "INSERT INTO operation_plan_request_reservations VALUES ('r1', ?1, ?2, 'op1', 't')";
  // Apart from the fault in its name, each statement is valid, so no other rule can be the one
  // that refuses it. The second repository, for instance, has a new id and repeats only the hash
  // h1. The id of 129 characters is one over the limit, and its partner with 128 is among the
  // accepted cases below.
  struct Case {
    const char* name;
    std::string sql;
  } cases[] = {
      {"second repository with that hash", "INSERT INTO repositories VALUES ('r2', 'h1', '{}', 't')"},
      {"plan request id of 129 characters",
       "INSERT INTO operation_plan_request_reservations VALUES ('r1', '" + std::string(129, 'a') + "', '{}', 'op1', 't')"},
      {"empty plan request id", "INSERT INTO operation_plan_request_reservations VALUES ('r1', '', '{}', 'op1', 't')"},
      {"plan request id with a blank", "INSERT INTO operation_plan_request_reservations VALUES ('r1', 'a b', '{}', 'op1', 't')"},
      {"plan payload not JSON", "INSERT INTO operation_plan_request_reservations VALUES ('r1', 'ok', '{', 'op1', 't')"},
      {"plan reservation of a missing operation", "INSERT INTO operation_plan_request_reservations VALUES ('r1', 'ok', '{}', 'nope', 't')"},
      {"commit reservation of a missing operation", "INSERT INTO commit_request_reservations VALUES ('r1', 'ok', 'nope', 't')"},
      {"cancellation flag 2", "UPDATE operations SET cancellation_requested = 2"},
      {"app selection other than all or selected",
       "UPDATE provider_connection_metadata SET github_app_repository_selection = 'some'"},
      {"capabilities not JSON", "UPDATE provider_connection_metadata SET capabilities_json = 'x'"},
      {"link to a missing repository",
       "INSERT INTO repository_provider_links VALUES ('nope', 'origin', 'a1', 'p', 'n', 'm', NULL, 't')"},
  };
  for (const Case& c : cases) {
    auto result = run(c.sql);
    ASSERT_FALSE(result) << c.name;
    // Checks the kind of failure too. A misspelt table or column would also make the statement
    // fail, but not as a constraint violation, so a typing error in a case cannot pass for a
    // refusal.
    EXPECT_TRUE(result.error().is_constraint_violation()) << c.name << ": " << result.error().message;
  }
  // The other side of the limits: 128 characters is the longest request id allowed, and the app
  // selection may be 'all', 'selected' or NULL. The three updates overwrite the same connection
  // row one after another, so the order of the cases does not matter.
  struct Accepted {
    const char* name;
    std::string sql;
  } accepted[] = {
      {"plan request id of 128 characters",
       "INSERT INTO operation_plan_request_reservations VALUES ('r1', '" + std::string(128, 'a') + "', '{}', 'op1', 't')"},
      {"app selection all", "UPDATE provider_connection_metadata SET github_app_repository_selection = 'all'"},
      {"app selection selected", "UPDATE provider_connection_metadata SET github_app_repository_selection = 'selected'"},
      {"app selection NULL", "UPDATE provider_connection_metadata SET github_app_repository_selection = NULL"},
  };
  for (const Accepted& c : accepted) EXPECT_TRUE(run(c.sql)) << c.name;
}

// Deletes an operation, then an account, then a repository, and counts after each step what went
// with it. The order matters, because the later steps rely on rows that the earlier ones must
// leave alone.
TEST_F(Schema, DeletesCascadeOnlyWhereDeclared) {
  // The three links are chosen to tell the two parents apart: r1/origin and r2/fork use account
  // a1, r2/origin uses a2. Only a1 has connection metadata, and the link to a2 is still accepted,
  // so connection_id does not depend on a metadata row.
  exec(store_,
       "INSERT INTO repositories VALUES ('r1', 'h1', '{}', 't'), ('r2', 'h2', '{}', 't');"
       "INSERT INTO provider_accounts VALUES ('a1', 'github', 'l', 'd', NULL, NULL, '[]', 'ok', '[]'),"
       "  ('a2', 'gitlab', 'l', 'd', NULL, NULL, '[]', 'ok', '[]');"
       "INSERT INTO provider_connection_metadata (account_id, kind, origin, provider_user_id, "
       "auth_method, credential_location, state, capabilities_json, created_at, updated_at) "
       "VALUES ('a1', 'github', 'o', 'u', 'm', 'local-keychain', 's', '{}', 't', 't');"
       "INSERT INTO repository_provider_links VALUES ('r1', 'origin', 'a1', 'p', 'n', 'm', NULL, 't'),"
       "  ('r2', 'origin', 'a2', 'p', 'n', 'm', NULL, 't'), ('r2', 'fork', 'a1', 'p', 'n', 'm', NULL, 't');");
  exec(store_, std::string(kOperation) + "('op1', 'r1', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]', 't', '[]', '{}', 'ready')");
  // Four tables get one row each for op1: two whose rows should go with the operation and two
  // whose rows should stay.
  exec(store_,
       "INSERT INTO commit_request_reservations VALUES ('r1', 'c1', 'op1', 't');"
       "INSERT INTO operation_plan_request_reservations VALUES ('r1', 'p1', '{}', 'op1', 't');"
       "INSERT INTO operation_steps (operation_id, phase, sequence, step_type, status, cancellation_behavior) "
       "VALUES ('op1', 'execute', 1, 's', 'done', 'safe');"
       "INSERT INTO command_records (operation_id, sequence, argv_json, cwd, git_version, backend) "
       "VALUES ('op1', 1, '[]', '/', '2', 'native');");

  exec(store_, "DELETE FROM operations WHERE id = 'op1'");
  // The four counts are joined into one text. In "0 0 1 1" both reservations are gone, while the
  // step and the command record remain with an operation_id that no longer exists. Code that wants
  // those gone must delete them itself.
  EXPECT_EQ(value(store_, "SELECT (SELECT count(*) FROM commit_request_reservations) || ' ' || "
                          "(SELECT count(*) FROM operation_plan_request_reservations) || ' ' || "
                          "(SELECT count(*) FROM operation_steps) || ' ' || (SELECT count(*) FROM command_records)"),
            "0 0 1 1");

  exec(store_, "DELETE FROM provider_accounts WHERE id = 'a1'");
  // The only metadata row belonged to a1, so the count falls to 0.
  EXPECT_EQ(value(store_, "SELECT count(*) FROM provider_connection_metadata"), "0");
  // Both links through a1 are gone, although they belong to different repositories and r1 and r2
  // still exist. The link through a2 stays.
  EXPECT_EQ(rows(store_, "SELECT repository_id || '/' || remote_name FROM repository_provider_links"),
            std::vector<std::string>{"r2/origin"});

  // r2/origin is the last link left and its account a2 still exists, so only the delete of the
  // repository can bring the count to 0.
  exec(store_, "DELETE FROM repositories WHERE id = 'r2'");
  EXPECT_EQ(value(store_, "SELECT count(*) FROM repository_provider_links"), "0");
}

}  // namespace
}  // namespace vnt::store
