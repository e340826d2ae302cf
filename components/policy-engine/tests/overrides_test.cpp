// Recording and listing approval overrides.
#include "engine_fixture.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/policy-engine/records_json.h"

namespace vnt::policy {
namespace {

using testing::EngineTest;

// Varies the policy id and the name built from it, so that a stored row can be traced back to its
// decision.
PolicyDecision approval(std::string policy_id) {
  return PolicyDecision{policy_id,
                        "Name of " + policy_id,
                        "require-simulation-for-destructive",
                        PolicyEffect::ApprovalRequired,
                        "needs a preview",
                        "local",
                        PolicyScope::Team,
                        std::nullopt};
}

TEST_F(EngineTest, RecordingWritesOneRowPerDecision) {
  // An empty list of decisions succeeds and writes no row, so callers need no check of their own.
  ASSERT_TRUE(testing::succeeded(engine().record_override("op-1", {}, "ann", "reviewed")));
  EXPECT_TRUE(column("SELECT id FROM policy_overrides").empty());

  ASSERT_TRUE(testing::succeeded(
      engine().record_override("op-1", {approval("p1"), approval("p2")}, "ann", "reviewed")));
  auto listed = engine().list_overrides(std::string("op-1"));
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 2u);
  std::vector<std::string> policies;
  for (const PolicyOverride& entry : *listed) {
    EXPECT_TRUE(entry.id.starts_with("pov-")) << entry.id;
    EXPECT_EQ(entry.id.size(), 4u + 36u) << entry.id;
    EXPECT_EQ(entry.operation_id, "op-1");
    EXPECT_EQ(entry.policy_name, "Name of " + entry.policy_id);
    EXPECT_EQ(entry.actor, "ann");
    EXPECT_EQ(entry.reason, "reviewed");
    EXPECT_TRUE(parse_utc_timestamp(entry.created_at)) << entry.created_at;
    // Twenty characters fit the form 2026-01-01T00:00:00Z, which has no fractional seconds.
    EXPECT_EQ(entry.created_at.size(), 20u) << entry.created_at;
    policies.push_back(entry.policy_id);
  }
  // Both rows are written in one call and may share a timestamp, so their order in a newest-first
  // listing is not something to rely on.
  std::sort(policies.begin(), policies.end());
  EXPECT_EQ(policies, (std::vector<std::string>{"p1", "p2"}));
  EXPECT_NE((*listed)[0].id, (*listed)[1].id);
}

TEST_F(EngineTest, AFailedInsertRecordsNothingAndTheHookReturnsTheError) {
  // The trigger lets p1 in, because the table is still empty, and aborts on p2. ABORT undoes just
  // the failing statement, so p1 disappears only if the engine rolls back the whole batch.
  sql("CREATE TRIGGER second_insert_fails BEFORE INSERT ON policy_overrides "
      "WHEN (SELECT count(*) FROM policy_overrides) >= 1 "
      "BEGIN SELECT RAISE(ABORT, 'disk quota reached'); END");
  EnginePolicyHook hook(engine());
  auto recorded = hook.record_override("op-1", {approval("p1"), approval("p2"), approval("p3")},
                                       "ann", "reviewed");
  ASSERT_FALSE(recorded);
  EXPECT_EQ(recorded.error().code, "VNT-STORE-0001");
  EXPECT_EQ(recorded.error().what_happened, "cannot record override: disk quota reached");
  EXPECT_TRUE(column("SELECT id FROM policy_overrides").empty());

  // The connection is left usable.
  sql("DROP TRIGGER second_insert_fails");
  ASSERT_TRUE(testing::succeeded(
      hook.record_override("op-1", {approval("p1"), approval("p2")}, "ann", "reviewed")));
  EXPECT_EQ(column("SELECT id FROM policy_overrides").size(), 2u);
}

TEST_F(EngineTest, ListingGivesNewestFirstAndAtMost200WithoutAnOperation) {
  // Timestamps rise by one second per row, so a higher number is newer. Even numbers belong to
  // op-even and odd ones have a NULL operation, which gives 125 rows of each.
  for (int i = 0; i < 250; ++i) {
    sql("INSERT INTO policy_overrides (id, operation_id, policy_id, policy_name, actor, reason, "
        "created_at) VALUES (?1, ?2, 'p', 'P', 'ann', 'why', ?3)",
        {"pov-" + std::to_string(i),
         i % 2 == 0 ? std::optional<std::string>("op-even") : std::nullopt,
         unix_secs_to_utc_text(1'700'000'000 + i)});
  }
  // Of the rows 0 to 249 the newest 200 are 249 down to 50. Rows with and without an operation
  // both count.
  auto all = engine().list_overrides(std::nullopt);
  ASSERT_OK(all);
  ASSERT_EQ(all->size(), 200u);
  EXPECT_EQ(all->front().id, "pov-249");
  EXPECT_EQ(all->front().operation_id, std::nullopt);
  EXPECT_EQ(all->back().id, "pov-50");

  auto even = engine().list_overrides(std::string("op-even"));
  ASSERT_OK(even);
  // Reaching pov-0, which lies outside the newest 200 overall, shows that the operation filter is
  // not applied to an already shortened list.
  ASSERT_EQ(even->size(), 125u);
  EXPECT_EQ(even->front().id, "pov-248");
  EXPECT_EQ(even->back().id, "pov-0");

  // An unknown operation gives an empty list, not an error.
  auto none = engine().list_overrides(std::string("op-unknown"));
  ASSERT_OK(none);
  EXPECT_TRUE(none->empty());
}

TEST_F(EngineTest, AllOverridesOfOneOperationAreListed) {
  // With 300 rows for one operation, more than the 200 of the unfiltered listing, this shows that
  // the limit does not apply once an operation is given.
  for (int i = 0; i < 300; ++i) {
    sql("INSERT INTO policy_overrides (id, operation_id, policy_id, policy_name, actor, reason, "
        "created_at) VALUES (?1, 'op-big', 'p', 'P', 'ann', 'why', '2026-01-01T00:00:00Z')",
        {"pov-" + std::to_string(i)});
  }
  auto listed = engine().list_overrides(std::string("op-big"));
  ASSERT_OK(listed);
  EXPECT_EQ(listed->size(), 300u);
}

TEST_F(EngineTest, AnOverrideValueOfTheWrongKindFailsTheListing) {
  // X'00' is a blob in the actor column, where text is expected. The one bad row fails the listing
  // instead of being dropped from it.
  sql("INSERT INTO policy_overrides (id, operation_id, policy_id, policy_name, actor, reason, "
      "created_at) VALUES ('pov-1', 'op-1', 'p', 'P', X'00', 'why', '2026-01-01T00:00:00Z')");
  // Covers the listing both without and with an operation.
  for (auto operation : {std::optional<std::string>(), std::optional<std::string>("op-1")}) {
    auto listed = engine().list_overrides(operation);
    ASSERT_FALSE(listed);
    EXPECT_EQ(listed.error().code, "VNT-STORE-0001");
    EXPECT_TRUE(listed.error().what_happened.starts_with("cannot read overrides: "))
        << listed.error().what_happened;
  }
}

// An absent operation drops the key altogether instead of writing null. When set, it appears right
// after the id.
TEST(PolicyOverride, JsonLeavesAnAbsentOperationOut) {
  PolicyOverride entry{"pov-1", std::nullopt, "p", "P", "ann", "why", "2026-01-01T00:00:00Z"};
  EXPECT_EQ(json::to_json(entry),
            R"({"id":"pov-1","policyId":"p","policyName":"P","actor":"ann","reason":"why",)"
            R"("createdAt":"2026-01-01T00:00:00Z"})");
  entry.operation_id = "op-1";
  EXPECT_EQ(json::to_json(entry),
            R"({"id":"pov-1","operationId":"op-1","policyId":"p","policyName":"P","actor":"ann",)"
            R"("reason":"why","createdAt":"2026-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace vnt::policy
