/*
 * Gives each test a database with policy, settings and lease rows, and turns evaluations into text
 * or decision lists that can be compared. SetUp opens app.db in the temporary directory and keeps
 * the store that sql, column and engine() share. The seeding helpers go through sql, which holds
 * the store's guard for one statement and drops it on return, so the engine can be called straight
 * afterwards. The free functions need no store.
 */
#include "engine_fixture.h"

#include <variant>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::policy::testing {

namespace {

// Merges the call operators of several lambdas into one visitor, so std::visit picks a lambda by
// overload resolution. In C++20 the base types are deduced from the braces without a deduction
// guide.
template <class... Fs>
struct Overloaded : Fs... {
  using Fs::operator()...;
};

std::string listed(std::string_view kind, const std::vector<PolicyDecision>& decisions) {
  std::string out(kind);
  out += ": ";
  for (std::size_t i = 0; i < decisions.size(); ++i) {
    if (i > 0) out += " | ";
    out += decisions[i].rule_id + "=" + decisions[i].description;
  }
  return out;
}

}  // namespace

std::string describe(const PolicyEvaluation& evaluation) {
  return std::visit(
      Overloaded{[](const Allow&) { return std::string("allow"); },
                 [](const Warn& w) { return listed("warn", w.decisions); },
                 [](const RequireApproval& a) { return listed("approval", a.decisions); },
                 [](const Block& b) { return listed("block", b.decisions); }},
      evaluation);
}

std::vector<PolicyDecision> decisions_of(const PolicyEvaluation& evaluation) {
  // Both lambdas match Allow equally well and the non-template one wins, so `decisions` is read
  // only from the alternatives that have it.
  return std::visit(Overloaded{[](const Allow&) { return std::vector<PolicyDecision>(); },
                               [](const auto& outcome) { return outcome.decisions; }},
                    evaluation);
}

LocalPolicy policy(std::string id, std::string_view document_json, PolicyScope scope, bool locked) {
  auto document = json::parse(document_json);
  // A returning function cannot use ASSERT, so bad JSON marks the test as failed and the policy
  // carries a default json::Value instead.
  EXPECT_TRUE(document) << document_json;
  return LocalPolicy{
      id,     "Policy " + id, "local:" + id, document ? std::move(*document) : json::Value(),
      locked, scope};
}

void EngineTest::SetUp() {
  // dir_ is declared before store_, so the store is destroyed before the directory that holds its
  // file.
  auto opened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = std::move(*opened);
}

// A failed ASSERT leaves this function but not the calling test, which runs on with the statement
// not applied.
void EngineTest::sql(std::string_view statement,
                     const std::vector<std::optional<std::string>>& values) {
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto prepared = guard->connection().prepare(statement);
  ASSERT_TRUE(prepared) << statement << ": " << prepared.error().message;
  for (std::size_t i = 0; i < values.size(); ++i) {
    // SQLite numbers parameters from 1, so values[0] binds ?1.
    ASSERT_TRUE(prepared->bind(static_cast<int>(i + 1), values[i]));
  }
  auto ran = prepared->run();
  ASSERT_TRUE(ran) << statement << ": " << ran.error().message;
}

// Reads the first column of the result as text. SQL NULL becomes "NULL" and cannot be told from
// that text; an error returns the rows read so far and fails the test.
std::vector<std::string> EngineTest::column(std::string_view query) {
  std::vector<std::string> out;
  auto guard = store::lock_app_db(store_);
  EXPECT_OK(guard);
  if (!guard) return out;
  auto prepared = guard->connection().prepare(query);
  EXPECT_TRUE(prepared) << query;
  if (!prepared) return out;
  for (;;) {
    auto has_row = prepared->step();
    EXPECT_TRUE(has_row) << query;
    if (!has_row || !*has_row) return out;
    auto value = prepared->column_optional_text(0);
    EXPECT_TRUE(value) << query;
    out.push_back(value && *value ? **value : "NULL");
  }
}

void EngineTest::add_local_policy(const std::string& id, const std::string& scope,
                                  const std::string& document_json, std::string_view locked,
                                  const std::string& created_at) {
  // `locked` goes in as SQL text so that a test can store a value of the wrong kind.
  sql("INSERT INTO local_policies (id, scope, scope_target, name, document_json, locked, source, "
      "created_at, updated_at) VALUES (?1, ?2, '', ?3, ?4, " +
          std::string(locked) + ", ?5, ?6, ?6)",
      {id, scope, "Policy " + id, document_json, "local:" + id, created_at});
}

void EngineTest::set_cloud_policy(const std::optional<std::string>& document,
                                  const std::optional<std::string>& expires_at) {
  // Clearing the group first lets a test call this repeatedly with no row left from the last call.
  // A nullopt argument leaves its row absent and does not store NULL.
  sql("DELETE FROM settings WHERE group_id = 'cloud-policy'");
  if (document) {
    sql("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud-policy', 'doc', ?1, "
        "'cloud')",
        {*document});
  }
  if (expires_at) {
    sql("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud-policy', "
        "'expiresAt', ?1, 'cloud')",
        {*expires_at});
  }
}

void EngineTest::add_lease(const std::string& id, const std::string& branch,
                           const std::optional<std::string>& owner, const std::string& expires_at,
                           const std::string& repository_id,
                           const std::string& allowed_operations_json, const std::string& scope) {
  sql("INSERT INTO branch_leases (id, repository_id, branch, owner_session_id, base_oid, "
      "expires_at, allowed_operations_json, scope) VALUES (?1, ?2, ?3, ?4, 'abc123', ?5, ?6, ?7)",
      {id, repository_id, branch, owner, expires_at, allowed_operations_json, scope});
}

std::string utc_in(long long seconds) {
  // The sum is signed so that a negative offset works: utc_in(-1) is one second ago.
  return unix_secs_to_utc_text(
      static_cast<uint64_t>(static_cast<long long>(now_unix_secs()) + seconds));
}

}  // namespace vnt::policy::testing
