// Loading the organization policy and the local policies, and the policy listing.
#include "engine_fixture.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::policy {
namespace {

using testing::EngineTest;
using testing::utc_in;

// Reduces the policies to their ids, so that one comparison checks both which were loaded and in
// what order.
std::vector<std::string> ids(const std::vector<LocalPolicy>& policies) {
  std::vector<std::string> out;
  for (const LocalPolicy& policy : policies) out.push_back(policy.id);
  return out;
}

TEST_F(EngineTest, NothingStoredListsTheCatalogueAlone) {
  auto loaded = engine().load_policies();
  ASSERT_OK(loaded);
  EXPECT_TRUE(loaded->empty());

  auto listing = engine().list_policies();
  ASSERT_OK(listing);
  const json::Value* catalogue = listing->find("catalogue");
  ASSERT_NE(catalogue, nullptr);
  ASSERT_EQ(catalogue->size(), 15u);
  // Members are written in alphabetical order, so a new field shows up in the middle of these
  // texts and not at the end.
  EXPECT_EQ(
      catalogue->as_array()[0].dump(),
      R"({"coverNote":"","defaultEffect":"blocking","description":"Protected branches )"
      R"(reject force pushes, deletion, and hard resets.","evaluated":true,"id":"protected-branches"})");
  EXPECT_EQ(catalogue->as_array()[2].dump(),
            R"({"coverNote":"Advisory note only in v1 (SAFE-009 lease re-validation runs at )"
            R"(execution).","defaultEffect":"advisory","description":"Fetch freshness cannot be )"
            R"(verified deterministically offline.","evaluated":false,)"
            R"("id":"require-fresh-fetch-before-force-with-lease"})");
  std::vector<std::string> evaluated;
  // Keeps catalogue order, which is not the sorted order that decisions come in. Eight of the
  // fifteen rules are evaluated; the fresh-fetch rule above is one that is merely listed.
  for (const json::Value& rule : catalogue->as_array()) {
    if (rule.find("evaluated")->as_bool()) evaluated.push_back(rule.find("id")->as_string());
  }
  EXPECT_EQ(evaluated,
            (std::vector<std::string>{"protected-branches", "disallow-unconditional-force-push",
                                      "require-simulation-for-destructive", "restrict-no-verify",
                                      "require-commit-signing", "allowed-author-domains",
                                      "branch-naming-convention", "commit-message-convention"}));
  // With nothing stored the member is still present, as an empty array.
  EXPECT_EQ(listing->find("stored")->dump(), "[]");
  EXPECT_TRUE(listing->dump().starts_with(R"({"catalogue":[)"));
}

TEST_F(EngineTest, ListingShowsStoredPoliciesInLoadOrderWithTheirDocuments) {
  // The expiry lies an hour ahead so that the policy stays valid during the test. "b" stands
  // before "a" to show that the listing writes the parsed document with sorted members, not the
  // stored text.
  set_cloud_policy(R"({"rules":["protected-branches"],"b":1,"a":2})", utc_in(3600));
  // Inserted first but created later, so created_at and not insertion order must put it last. It
  // also follows "early" although workspace outranks repository: load order is not precedence. A
  // `locked` value of 2 reads as true.
  add_local_policy("late", "workspace", "{}", "2", "2026-05-01T00:00:00Z");
  add_local_policy("early", "repository", R"([1,"x"])", "0", "2026-01-01T00:00:00Z");

  auto loaded = engine().load_policies();
  ASSERT_OK(loaded);
  EXPECT_EQ(ids(*loaded), (std::vector<std::string>{"org-signed", "early", "late"}));
  EXPECT_TRUE((*loaded)[0].locked);
  EXPECT_EQ((*loaded)[0].scope, PolicyScope::Organization);

  auto listing = engine().list_policies();
  ASSERT_OK(listing);
  // Documents appear as JSON values, not as quoted text, and one that is an array is listed as it
  // is. The piece with the j delimiter contains a closing parenthesis followed by a quote, which
  // would end a plain raw string early.
  EXPECT_EQ(listing->find("stored")->dump(),
            R"([{"document":{"a":2,"b":1,"rules":["protected-branches"]},"id":"org-signed",)"
            R"j("locked":true,"name":"Organization policy (signed)","scope":"organization",)j"
            R"("source":"org-signed"},)"
            R"({"document":[1,"x"],"id":"early","locked":false,"name":"Policy early",)"
            R"("scope":"repository","source":"local:early"},)"
            R"({"document":{},"id":"late","locked":true,"name":"Policy late",)"
            R"("scope":"workspace","source":"local:late"}])");
}

TEST_F(EngineTest, OrganizationPolicyLoadsOnlyWhileCachedReadableAndUnexpired) {
  struct Case {
    std::string name;
    std::optional<std::string> document;
    std::optional<std::string> expires_at;
    bool loaded;
  };
  const std::string doc = R"({"rules":["restrict-no-verify"]})";
  // An expiry must sort strictly after the current time to count as ahead. The table takes "now"
  // before the loads run, so that text is equal to or earlier than the time of loading and has
  // expired either way. The document "42" loads because being valid JSON is enough at this stage;
  // without a rules array it has no effect on evaluation.
  const std::vector<Case> cases = {
      {"no expiry never expires", doc, std::nullopt, true},
      {"expiry ahead", doc, utc_in(3600), true},
      {"expiry is now", doc, now_utc_text(), false},
      {"expiry passed", doc, utc_in(-1), false},
      // Compared as texts: a prefix of the current time sorts before it.
      {"expiry a prefix of now", doc, now_utc_text().substr(0, 16), false},
      {"document not JSON", "{rules", std::nullopt, false},
      {"document is a number", "42", std::nullopt, true},
      {"no document", std::nullopt, utc_in(3600), false},
  };
  for (const Case& c : cases) {
    // Replaces both rows, so an expiry from one case cannot reach the next.
    set_cloud_policy(c.document, c.expires_at);
    auto loaded = engine().load_policies();
    // A skipped organization policy is not an error: the load succeeds with an empty list.
    ASSERT_OK(loaded);
    EXPECT_EQ(loaded->size(), c.loaded ? 1u : 0u) << c.name;
  }
  // A NULL value reads as absent: a NULL expiry never expires, a NULL document is none.
  set_cloud_policy("{}", std::nullopt);
  // set_cloud_policy leaves a row out for nullopt, so a row that exists with a NULL value has to
  // be written directly.
  sql("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud-policy', 'expiresAt', "
      "NULL, 'cloud')");
  auto loaded = engine().load_policies();
  ASSERT_OK(loaded);
  EXPECT_EQ(loaded->size(), 1u);
  sql("UPDATE settings SET value = NULL WHERE key = 'doc'");
  loaded = engine().load_policies();
  ASSERT_OK(loaded);
  EXPECT_TRUE(loaded->empty());
}

TEST_F(EngineTest, UnreadableSettingsOnlySkipTheOrganizationPolicy) {
  set_cloud_policy(R"({"rules":["restrict-no-verify"]})", std::nullopt);
  add_local_policy("l1", "team", "{}");
  // Losing the settings table just skips the organization policy, whereas losing local_policies
  // fails the load.
  sql("DROP TABLE settings");
  auto loaded = engine().load_policies();
  ASSERT_OK(loaded);
  EXPECT_EQ(ids(*loaded), (std::vector<std::string>{"l1"}));
}

TEST_F(EngineTest, LocalRowsThatCannotBeLoadedFailTheLoadWithTheirOwnError) {
  struct Case {
    std::string name;
    std::string scope;
    std::string document;
    std::string locked;
    std::string code;
    std::string what_happened;
  };
  // Scope names are case-sensitive, so "Team" is unknown. The second case has two faults, and its
  // expected error shows that the document is parsed before the scope is looked at.
  const std::vector<Case> cases = {
      {"unknown scope", "Team", "{}", "0", "VNT-OPERATION-0002",
       R"(unknown policy scope "Team" (organization|team|workspace|repository))"},
      {"document checked before scope", "Team", "[1,", "0", "VNT-STORE-0001",
       "corrupt policy document: "},
      {"locked of the wrong kind", "team", "{}", "'no'", "VNT-STORE-0001",
       "cannot load policies: "},
  };
  for (const Case& c : cases) {
    // Leaves the bad row of this case as the sole cause of failure. The good row comes earlier in
    // load order and must not rescue the load.
    sql("DELETE FROM local_policies");
    add_local_policy("good", "team", "{}", "0", "2026-01-01T00:00:00Z");
    add_local_policy("bad", c.scope, c.document, c.locked, "2026-02-01T00:00:00Z");
    // Loading and listing must report the same error for the same row.
    for (auto result : {engine().load_policies().error(), engine().list_policies().error()}) {
      EXPECT_EQ(result.code, c.code) << c.name;
      // Compares just the beginning, since two of the expected messages end in a colon and the
      // detail after it is not fixed here.
      EXPECT_TRUE(result.what_happened.starts_with(c.what_happened))
          << c.name << ": " << result.what_happened;
    }
  }
}

TEST_F(EngineTest, ARowThatCannotBeReadIsReportedBeforeAnEarlierCorruptDocument) {
  // This row is older and so comes first in load order, yet the error reported below belongs to
  // the later one. The rows are thus all read before a document is parsed; parsing row by row
  // would report the corrupt document instead.
  add_local_policy("corrupt", "team", "nope", "0", "2026-01-01T00:00:00Z");
  // X'01' is a blob, which `locked` does not accept even though its document and scope are fine.
  add_local_policy("unreadable", "team", "{}", "X'01'", "2026-02-01T00:00:00Z");
  auto loaded = engine().load_policies();
  ASSERT_FALSE(loaded);
  EXPECT_TRUE(loaded.error().what_happened.starts_with("cannot load policies: "))
      << loaded.error().what_happened;
}

}  // namespace
}  // namespace vnt::policy
