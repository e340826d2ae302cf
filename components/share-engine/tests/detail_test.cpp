// A share's detail: its own keys read first, then the share's 30 members from the entries
// set aside, with the precedence of faults that follows; the service's rules and the owner's
// integration inside it.
#include <gtest/gtest.h>

#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// The detail as the service sends it, with the share's keys flat beside the detail's own and not
// under a key of their own. Tests derive their variations from this full set.
Fields detail_fields() { return joined(detail_own_fields(), share_fields()); }

TEST(ShareWireDetail, ReadsItsOwnKeysAndTheShareBesideThem) {
  // The message is printed on failure because it names the field at fault, which a bare false
  // would not.
  auto detail = read_text<ShareDetail>(object_of(detail_fields()));
  ASSERT_TRUE(detail) << detail.error().message;
  // The same share entries are read alone as a Share and compared whole, so a member lost on the
  // way through the detail shows up without listing all members here.
  auto share = read_text<Share>(object_of(share_fields()));
  ASSERT_TRUE(share);
  EXPECT_EQ(detail->share, *share);

  // The nested records in their array forms read to the same detail, from the set-aside
  // entries as from the own keys.
  auto nested_arrays = read_text<ShareDetail>(object_of_arrays(detail_fields()));
  ASSERT_TRUE(nested_arrays) << nested_arrays.error().message;
  EXPECT_EQ(*nested_arrays, *detail);

  ASSERT_TRUE(detail->integration);
  EXPECT_TRUE(detail->integration->truncated);
  // The size is asserted, not merely expected, because the lines below index into the list and
  // must not run if it is short.
  ASSERT_EQ(detail->integration->branches.size(), 2u);
  // In the JSON a contribution is flat, with "grantId" beside the branch's keys; once read, the
  // branch's values sit in a nested record. Its state is free text, not one of an enumeration, so
  // any wording is kept as it came.
  const ShareContribution& contribution = detail->integration->branches[0];
  EXPECT_EQ(contribution.grant_id, "contribution-grantId");
  EXPECT_EQ(contribution.branch.branch, "contribution-branch");
  EXPECT_EQ(contribution.branch.state, "any text the service chose");
  EXPECT_EQ(contribution.branch.provider_pr_url, "contribution-providerPrUrl");
  EXPECT_EQ(detail->integration->branches[1].grant_id, "contribution-2");

  ASSERT_EQ(detail->rules.size(), 1u);
  // A rule is split in the same way: the service's id stays outside, and path, kind and is_dir go
  // into the inner vnt::ShareRule.
  EXPECT_EQ(detail->rules[0].id, "rule-id");
  EXPECT_EQ(detail->rules[0].rule,
            (vnt::ShareRule{.path = "src/lib", .kind = vnt::ShareRuleKind::Exclude, .is_dir = true}));
  ASSERT_EQ(detail->grants.size(), 1u);
  EXPECT_EQ(detail->grants[0].tokens.size(), 2u);
  ASSERT_EQ(detail->findings.size(), 2u);
  EXPECT_EQ(detail->findings[1].id, "f2-id");
  ASSERT_EQ(detail->blocked_findings.size(), 1u);

  // Absent "blockedFindings" is empty; "integration" absent or null is none.
  Fields bare = without(without(detail_fields(), "blockedFindings"), "integration");
  auto without_optional = read_text<ShareDetail>(object_of(bare));
  ASSERT_TRUE(without_optional) << without_optional.error().message;
  EXPECT_TRUE(without_optional->blocked_findings.empty());
  EXPECT_EQ(without_optional->integration, std::nullopt);
  // An explicit null must read the same as the absent key. "blockedFindings" is stricter: it may
  // be absent, but null is refused, as the table of faults shows.
  auto null_integration = read_text<ShareDetail>(object_of(with(bare, "integration", "null")));
  ASSERT_TRUE(null_integration);
  EXPECT_EQ(*null_integration, *without_optional);

  // Keys neither part claims are dropped, whatever they hold.
  Fields extra = with(with(detail_fields(), "zeta", R"({"a":{"b":[1,2,{"c":null}]}})"), "aa", "[]");
  // Three unknown keys are present at once, holding a nested object, an empty list and null, and
  // the result must still equal the plain detail.
  auto with_extra = read_text<ShareDetail>(object_of(with(extra, "mid", "null")));
  ASSERT_TRUE(with_extra) << with_extra.error().message;
  EXPECT_EQ(*with_extra, *detail);
}

TEST(ShareWireDetail, SetAsideValuesTakeAnEmptyObjectAsTheUnit) {
  // Two unit forms stand side by side: "status" holds an empty object and "historyPolicy" the
  // usual null. An enumeration read directly refuses the empty object with "invalid type: map,
  // expected unit", so this leniency belongs to values read from set-aside entries.
  Fields fields = with(with(detail_fields(), "status", R"({"paused":{}})"), "historyPolicy",
                       R"({"snapshot":null})");
  fields = with(fields, "sync", R"({"state":{"error":{}}})");
  // "rules" is one of the detail's own keys, yet the kind inside a rule takes the empty object as
  // well.
  fields = with(fields, "rules",
                R"([{"id":"r","path":"docs","kind":{"exclude":{}},"isDir":false}])");
  // The key is removed so that the default can be seen: an absent push target reads as
  // PullRequest. A null in its place is a fault, not a request for the default.
  fields = without(fields, "recipientPushTarget");
  auto detail = read_text<ShareDetail>(object_of(fields));
  ASSERT_TRUE(detail) << detail.error().message;
  EXPECT_EQ(detail->share.status, ShareStatus::Paused);
  EXPECT_EQ(detail->share.sync.state, ShareSyncState::Error);
  EXPECT_EQ(detail->share.recipient_push_target, ShareRecipientPushTarget::PullRequest);
  EXPECT_EQ(detail->rules[0].rule.kind, vnt::ShareRuleKind::Exclude);
}

TEST(ShareWireDetail, FaultsGiveTheirExactMessages) {
  const Fields detail = detail_fields();
  // Changes one key of the complete detail, so that whatever fault is reported comes from that key
  // alone. It refers to the local set above and must not outlive this test.
  auto detail_with = [&](std::string_view key, std::string json) {
    return object_of(with(detail, key, std::move(json)));
  };
  // Wraps a single rule in a list inside a complete detail, so rule faults are seen through the
  // detail's reader, as the service would cause them.
  auto rules_of = [&](std::string rule) { return detail_with("rules", "[" + rule + "]"); };
  const Fields rule = service_rule_fields();
  // The own keys are settled before any share member is judged: with "rules" missing and "id" a
  // number, the missing field is reported, and a bad "findings" wins over a bad "counts". The
  // value 4294967296 is 2^32, one more than a u32 can hold. Arrays must have the exact length:
  // "[1,2]" is too short for counts while "[1,2,null]" reads, so a value that may be null still
  // needs its place. Too short and too long have different wordings. The detail, a rule and a
  // contribution refuse the array form altogether.
  std::vector<Case> cases = {
      {"own keys only", &outcome<ShareDetail>, object_of(detail_own_fields()),
       "missing field `id`"},
      {"no rules and id a number", &outcome<ShareDetail>,
       object_of(with(without(detail, "rules"), "id", "7")), "missing field `rules`"},
      {"counts a text and findings a number", &outcome<ShareDetail>,
       object_of(with(with(detail, "counts", R"("many")"), "findings", "5")),
       "invalid type: integer `5`, expected a sequence"},
      {"no rules nor grants", &outcome<ShareDetail>,
       object_of(without(without(detail, "grants"), "rules")), "missing field `rules`"},
      {"no findings and a share key missing", &outcome<ShareDetail>,
       object_of(without(without(detail, "findings"), "slug")), "missing field `findings`"},
      {"slug and counts missing", &outcome<ShareDetail>,
       object_of(without(without(detail, "counts"), "slug")), "missing field `slug`"},
      {"cloneUrl a number and mode unknown", &outcome<ShareDetail>,
       object_of(with(with(detail, "mode", R"("x")"), "cloneUrl", "5")),
       "invalid type: integer `5`, expected a string"},
      {"blockedFindings null", &outcome<ShareDetail>, detail_with("blockedFindings", "null"),
       "invalid type: null, expected a sequence"},
      {"integration empty", &outcome<ShareDetail>, detail_with("integration", "{}"),
       "missing field `branches`"},
      {"integration of one element", &outcome<ShareDetail>,
       detail_with("integration", "[[]]"),
       "invalid length 1, expected struct ShareOwnerIntegration with 2 elements"},
      {"integration truncated null", &outcome<ShareDetail>,
       detail_with("integration", R"({"branches":[],"truncated":null})"),
       "invalid type: null, expected a boolean"},
      {"integration empty and truncated", &outcome<ShareDetail>,
       detail_with("integration", R"({"branches":[],"truncated":true})"), "read"},
      {"an array", &outcome<ShareDetail>, array_of(detail),
       "invalid type: sequence, expected struct ShareDetail"},
      {"latestRulesGeneration 2^32", &outcome<ShareDetail>,
       detail_with("latestRulesGeneration", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"recipientPushTarget null", &outcome<ShareDetail>,
       detail_with("recipientPushTarget", "null"), "invalid type: null, expected string or map"},
      {"sync an array of 7", &outcome<ShareDetail>,
       detail_with("sync", R"(["idle",null,null,null,null,null,null])"),
       "invalid length 7, expected 6 elements in sequence"},
      {"a branch an array of 8", &outcome<ShareDetail>,
       detail_with("branches",
                   "[" + array_of(with(branch_fields(), "extra", "null")) + "]"),
       "invalid length 8, expected 7 elements in sequence"},
      {"counts of two", &outcome<ShareDetail>, detail_with("counts", "[1,2]"),
       "invalid length 2, expected struct ShareCounts with 3 elements"},
      {"counts with filesApprox null", &outcome<ShareDetail>,
       detail_with("counts", "[1,2,null]"), "read"},
      {"status unit a number", &outcome<ShareDetail>, detail_with("status", R"({"paused":1})"),
       "invalid type: integer `1`, expected unit"},
      {"a bad grant fails the whole detail", &outcome<ShareDetail>,
       detail_with("grants", "[" + object_of(with(grant_fields(), "role", R"("admin")")) + "]"),
       "unknown variant `admin`, expected `read` or `write`"},
      {"rule without id nor path", &outcome<ShareDetail>,
       rules_of(object_of(without(without(rule, "path"), "id"))), "missing field `id`"},
      {"rule without path", &outcome<ShareDetail>, rules_of(object_of(without(rule, "path"))),
       "missing field `path`"},
      {"rule with only an id", &outcome<ShareDetail>, rules_of(R"({"id":"r"})"),
       "missing field `path`"},
      {"rule an array", &outcome<ShareDetail>, rules_of(array_of(rule)),
       "invalid type: sequence, expected struct ShareRule"},
      {"rule null", &outcome<ShareDetail>, rules_of("null"),
       "invalid type: null, expected struct ShareRule"},
      {"rule id a number", &outcome<ShareDetail>, rules_of(object_of(with(rule, "id", "7"))),
       "invalid type: integer `7`, expected a string"},
      {"rule kind in capitals", &outcome<ShareDetail>,
       rules_of(object_of(with(rule, "kind", R"("Include")"))),
       "unknown variant `Include`, expected `include` or `exclude`"},
      {"rule isDir a text", &outcome<ShareDetail>,
       rules_of(object_of(with(rule, "isDir", R"("true")"))),
       "invalid type: string \"true\", expected a boolean"},
      {"rule with an extra key", &outcome<ShareDetail>,
       rules_of(object_of(with(rule, "note", R"({"x":[1]})"))), "read"},
      {"rule list through its reader", &list_outcome<ShareRule>,
       "[" + object_of(rule) + R"(,{"id":"r2"}])", "missing field `path`"},

      {"contribution an array", &outcome<ShareContribution>, array_of(contribution_fields()),
       "invalid type: sequence, expected struct ShareContribution"},
      {"contribution without grantId nor branch", &outcome<ShareContribution>,
       object_of(without(without(contribution_fields(), "branch"), "grantId")),
       "missing field `grantId`"},
      {"contribution without branch", &outcome<ShareContribution>,
       object_of(without(contribution_fields(), "branch")), "missing field `branch`"},
      {"contribution with only grantId", &outcome<ShareContribution>, R"({"grantId":"g"})",
       "missing field `branch`"},
      {"contribution grantId a number", &outcome<ShareContribution>,
       object_of(with(contribution_fields(), "grantId", "5")),
       "invalid type: integer `5`, expected a string"},
      {"contribution with an extra key", &outcome<ShareContribution>,
       object_of(with(contribution_fields(), "aaa", "[null]")), "read"},
      {"contribution branch state a number", &outcome<ShareContribution>,
       object_of(with(contribution_fields(), "state", "3")),
       "invalid type: integer `3`, expected a string"},
  };
  // Rows that expect "read" matter as much as the faults: they show that extra keys and an empty
  // list of branches are accepted.
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
