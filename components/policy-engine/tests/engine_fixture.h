// A fresh app.db per test with helpers that seed the rows the engine reads, and a compact
// text form of an evaluation for tables of cases.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "evaluation.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/testing/testing.h"

namespace vnt::policy::testing {

// "allow", or the variant's name and each decision as "{rule}={description}", joined by
// " | ", for example "block: protected-branches=deleting the protected branch "main" is blocked".
std::string describe(const PolicyEvaluation& evaluation);

// The context of an operation on the branch "main".
inline const PolicyContext kOnMain{"main", std::nullopt, std::nullopt};
// The decisions of any variant (none for Allow).
std::vector<PolicyDecision> decisions_of(const PolicyEvaluation& evaluation);

// A loaded policy built in the test, for evaluation without a database.
LocalPolicy policy(std::string id, std::string_view document_json,
                   PolicyScope scope = PolicyScope::Repository, bool locked = false);

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;

  // Runs one statement with ?1, ?2, … bound to the texts (nullopt binds NULL).
  void sql(std::string_view statement, const std::vector<std::optional<std::string>>& values = {});
  std::vector<std::string> column(std::string_view query);

  void add_local_policy(const std::string& id, const std::string& scope,
                        const std::string& document_json, std::string_view locked = "0",
                        const std::string& created_at = "2026-01-01T00:00:00Z");
  void set_cloud_policy(const std::optional<std::string>& document,
                        const std::optional<std::string>& expires_at);
  void add_lease(const std::string& id, const std::string& branch,
                 const std::optional<std::string>& owner, const std::string& expires_at,
                 const std::string& repository_id = "repo-1",
                 const std::string& allowed_operations_json = "[]",
                 const std::string& scope = "local-advisory");

  PolicyEngine engine() const { return PolicyEngine(store_); }

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
};

// ASSERT_OK for a result that is not held in a variable.
template <class T>
::testing::AssertionResult succeeded(const Result<T>& result) {
  return ::vnt::testing::is_ok(result ? nullptr : &result.error());
}

// A UTC timestamp `seconds` away from now.
std::string utc_in(long long seconds);

}  // namespace vnt::policy::testing
