// Shares and their status records: both forms of one answer, and every fault's message.
#include <gtest/gtest.h>

#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// Builds JSON from lists of member names and values, reads it into share records, and compares the
// result with known values or with the exact text of the refusal. One list is written both as an
// object, where keys find the members, and as an array, where position does, so a member out of
// place makes the two readings differ. The first four tests cover input that must be accepted:
// complete, shortened, with nulls and with unknown keys. The last runs a table of labelled inputs,
// each through the reader function its row names; `read` is the outcome of an accepted input.
const std::string kStatusTexts =
    "one of `creating`, `active`, `paused`, `quarantined`, `failed`, `deleting`, `revoked`";

// Equality of the two forms would also hold if both readers dropped the same member, so the fields
// are then checked one at a time. The texts are built from the member's own name, `v-slug` for
// `slug`, so two exchanged text members cannot pass.
TEST(ShareWireShares, ObjectAndArrayFormsReadToTheSameShare) {
  const Fields fields = share_fields();
  auto from_object = read_text<Share>(object_of(fields));
  auto from_array = read_text<Share>(array_of(fields));
  // Assertions rather than expectations, because the comparison below dereferences both results. A
  // refusal prints the reader's own message.
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, *from_array);

  // The share read from the array is the one inspected: an array has no keys, so an element read
  // one place off would land in a neighbouring member.
  const Share& share = *from_array;
  EXPECT_EQ(share.id, "v-id");
  EXPECT_EQ(share.org_id, "v-orgId");
  EXPECT_EQ(share.slug, "v-slug");
  EXPECT_EQ(share.name, "v-name");
  EXPECT_EQ(share.provider_repository_id, "v-providerRepositoryId");
  EXPECT_EQ(share.instance_origin, "v-instanceOrigin");
  EXPECT_EQ(share.provider, ProviderKind::Bitbucket);
  EXPECT_EQ(share.source_branch, "v-sourceBranch");
  EXPECT_EQ(share.root_path, "v-rootPath");
  EXPECT_EQ(share.mode, ShareMode::PrBridge);
  EXPECT_EQ(share.recipient_push_target, ShareRecipientPushTarget::Direct);
  EXPECT_EQ(share.status, ShareStatus::Paused);
  EXPECT_EQ(share.status_detail, "v-statusDetail");
  // The generations share one type and could be exchanged without a type fault, so they hold
  // distinct numbers. The last of them is 4294967295, which is 2^32 - 1, the largest a u32 can
  // hold; the table of faults shows that one more is refused.
  EXPECT_EQ(share.latest_rules_generation, 1u);
  EXPECT_EQ(share.active_rules_generation, 2u);
  EXPECT_EQ(share.policy_generation, 3u);
  EXPECT_EQ(share.authorization_generation, 4u);
  EXPECT_EQ(share.backend_generation, 5u);
  EXPECT_EQ(share.source_authority_generation, 4294967295u);
  EXPECT_EQ(share.authorization_propagation.state, ShareAuthorizationPropagationState::Pending);
  // This nested record has generations of its own. Their values 7 and 6 occur in none of the
  // share's own generations, so a value taken from the wrong level shows.
  EXPECT_EQ(share.authorization_propagation.required_generation, 7u);
  EXPECT_EQ(share.authorization_propagation.native_generation, 6u);
  EXPECT_EQ(share.authorization_propagation.error_code, "ap-errorCode");
  EXPECT_EQ(share.default_branch, "v-defaultBranch");
  EXPECT_EQ(share.clone_url, "v-cloneUrl");
  EXPECT_EQ(share.created_by, "v-createdBy");
  EXPECT_EQ(share.created_at, "v-createdAt");
  EXPECT_EQ(share.updated_at, "v-updatedAt");
  EXPECT_EQ(share.revoked_at, "v-revokedAt");
  EXPECT_EQ(share.sync.state, ShareSyncState::Behind);
  EXPECT_EQ(share.sync.last_synced_at, "sync-lastSyncedAt");
  EXPECT_EQ(share.sync.behind_by, 3u);
  EXPECT_EQ(share.sync.detail, "sync-detail");
  EXPECT_EQ(share.sync.last_checked_at, "sync-lastCheckedAt");
  EXPECT_EQ(share.sync.paused_reason, "sync-pausedReason");
  EXPECT_EQ(share.counts.rules, 12u);
  EXPECT_EQ(share.counts.grants, 4u);
  // 2^64 - 1 needs all 64 bits. Read by way of a double it would round up to 2^64, so this also
  // checks that integers are kept exact on their way to the field.
  EXPECT_EQ(share.counts.files_approx, 18446744073709551615u);
  // The size has to be certain before element 1 is indexed.
  ASSERT_EQ(share.branches.size(), 2u);
  // The second branch is inspected, not the first, so the test sees the reader move on within the
  // list. The `b2-` and `b2-sync-` prefixes tell its texts from those of the share and of the
  // share's own sync record.
  const ShareBranch& branch = share.branches[1];
  EXPECT_EQ(branch.id, "b2-id");
  EXPECT_EQ(branch.name, "b2-name");
  EXPECT_EQ(branch.source_branch, "b2-sourceBranch");
  EXPECT_TRUE(branch.primary);
  EXPECT_EQ(branch.state, ShareBranchState::Removing);
  EXPECT_EQ(branch.activated_at, "b2-activatedAt");
  EXPECT_EQ(branch.sync.paused_reason, "b2-sync-pausedReason");
}

TEST(ShareWireShares, AbsentMembersTakeTheirDefaultsOrNone) {
  // Five members may be absent, with three different results: the optional texts become none, the
  // push target takes a fixed default, and the branch list becomes empty. Leaving them all out at
  // once shows that none of them depends on another.
  Fields required = without(share_fields(), {"rootPath", "statusDetail", "revokedAt",
                                              "recipientPushTarget", "branches"});
  auto share = read_text<Share>(object_of(required));
  ASSERT_TRUE(share) << share.error().message;
  EXPECT_EQ(share->root_path, std::nullopt);
  EXPECT_EQ(share->status_detail, std::nullopt);
  EXPECT_EQ(share->revoked_at, std::nullopt);
  // The full field list gives `Direct`, as the first test shows, so `PullRequest` can come only
  // from the default. An explicit null is no substitute for absence here: the table of faults
  // refuses it.
  EXPECT_EQ(share->recipient_push_target, ShareRecipientPushTarget::PullRequest);
  EXPECT_TRUE(share->branches.empty());

  // Null optional texts are none; empty texts are present.
  Fields nulls = with(with(share_fields(), "rootPath", "null"), "statusDetail", R"("")");
  // Of the three optional texts two are null and one is an empty string. The empty string must
  // stay a present value: code that tests for emptiness instead of presence would confuse the two.
  auto with_nulls = read_text<Share>(object_of(with(nulls, "revokedAt", "null")));
  ASSERT_TRUE(with_nulls) << with_nulls.error().message;
  EXPECT_EQ(with_nulls->root_path, std::nullopt);
  EXPECT_EQ(with_nulls->status_detail, "");
  EXPECT_EQ(with_nulls->revoked_at, std::nullopt);

  // 29 elements leave "branches" off; unknown keys of any kind are skipped unread.
  auto short_array = read_text<Share>(array_of(share_fields(), 29));
  ASSERT_TRUE(short_array) << short_array.error().message;
  EXPECT_TRUE(short_array->branches.empty());
  // `Id` differs from `id` by case alone and holds an array. Were keys matched without regard to
  // case, the array would reach a text member and the read would fail; `zzz` carries nested values
  // to show that a whole subtree is skipped.
  Fields extra = with(with(share_fields(), "zzz", R"({"deep":[1,{"x":null}]})"), "Id", "[]");
  auto with_extra = read_text<Share>(object_of(with(extra, "aaa", "null")));
  ASSERT_TRUE(with_extra) << with_extra.error().message;
  // Comparison with the share read without the extra keys shows that they were not merely
  // tolerated but left no trace in any compared field.
  EXPECT_EQ(*with_extra, *read_text<Share>(object_of(share_fields())));
}

TEST(ShareWireShares, StatusRecordsReadInBothForms) {
  auto sync_object = read_text<ShareSyncStatus>(object_of(sync_fields()));
  auto sync_array = read_text<ShareSyncStatus>(array_of(sync_fields()));
  ASSERT_TRUE(sync_object && sync_array);
  EXPECT_EQ(*sync_object, *sync_array);
  // Only the first three positions must be there.
  auto sync_three = read_text<ShareSyncStatus>(R"(["idle",null,null])");
  ASSERT_TRUE(sync_three) << sync_three.error().message;
  EXPECT_EQ(*sync_three, *read_text<ShareSyncStatus>(R"({"state":"idle"})"));

  auto propagation_object =
      read_text<ShareAuthorizationPropagation>(object_of(authorization_propagation_fields()));
  auto propagation_array =
      read_text<ShareAuthorizationPropagation>(array_of(authorization_propagation_fields()));
  ASSERT_TRUE(propagation_object && propagation_array);
  EXPECT_EQ(*propagation_object, *propagation_array);

  auto counts = read_text<ShareCounts>(array_of(counts_fields()));
  ASSERT_TRUE(counts);
  EXPECT_EQ(*counts, *read_text<ShareCounts>(object_of(counts_fields())));
  // A null third element gives no file estimate, but the element itself must be there: the table
  // of faults refuses `[1,2]` with a length message.
  auto counts_null = read_text<ShareCounts>("[1,2,null]");
  ASSERT_TRUE(counts_null);
  EXPECT_EQ(counts_null->files_approx, std::nullopt);

  auto branch = read_text<ShareBranch>(array_of(branch_fields()));
  ASSERT_TRUE(branch);
  EXPECT_EQ(*branch, *read_text<ShareBranch>(object_of(branch_fields())));
  // `activatedAt` can be left out of the object form. In the array form its place has to be kept,
  // since `sync` comes after it and would otherwise be read from the wrong element.
  auto no_activation = read_text<ShareBranch>(object_of(without(branch_fields(), "activatedAt")));
  ASSERT_TRUE(no_activation);
  EXPECT_EQ(no_activation->activated_at, std::nullopt);
}

// The one order of a branch's array: state and sync after primary.
TEST(ShareWireShares, BranchArrayKeepsItsOneOrder) {
  // The array is spelled out here instead of coming from the field list, so a change made to the
  // list and to the reader together would still be caught. Its sync record is itself an array, cut
  // to the three positions that must be there: state, last sync and the count behind, 9.
  auto branch = read_text<ShareBranch>(
      R"(["id-1","name-1","source-1",false,"adding","activated-1",["error","synced-1",9]])");
  ASSERT_TRUE(branch) << branch.error().message;
  EXPECT_EQ(branch->id, "id-1");
  EXPECT_EQ(branch->name, "name-1");
  EXPECT_EQ(branch->source_branch, "source-1");
  EXPECT_FALSE(branch->primary);
  EXPECT_EQ(branch->state, ShareBranchState::Adding);
  EXPECT_EQ(branch->activated_at, "activated-1");
  EXPECT_EQ(branch->sync.state, ShareSyncState::Error);
  EXPECT_EQ(branch->sync.last_synced_at, "synced-1");
  EXPECT_EQ(branch->sync.behind_by, 9u);
}

// Faults have an order that the messages depend on. A wrong value is reported before a missing
// member, so a share without `orgId` whose `updatedAt` is false gives the boolean's message. With
// two members missing, `orgId` is named before `sync`. With two wrong values, the different
// numbers 7 and 8 reveal which was reported, as the message names no member.
TEST(ShareWireShares, FaultsGiveTheirExactMessages) {
  // Cases that alter a share start from this complete list, so nothing but the alteration can
  // cause the outcome. It is constant because many rows reuse it.
  const Fields share = share_fields();
  // Replaces one member's raw JSON and writes the result in object form. The value is JSON text,
  // not a C++ string, so a text value must bring its own quotes: `"3"` with quotes is a string,
  // without them an integer.
  auto share_with = [&](std::string_view key, std::string json) {
    return object_of(with(share, key, std::move(json)));
  };
  // Two good branches come first, and the fault sits in the state of the third one's sync record.
  // The expected message is just that of the innermost value: no branch number or path is put in
  // front of it.
  std::string third_branch_bad =
      "[" + object_of(branch_fields("a-")) + "," + object_of(branch_fields("b-")) + "," +
      object_of(with(branch_fields("c-"), "sync", R"({"state":"stalled"})")) + "]";
  // Numbers are judged by how they are written as well as by size. 4294967296 is an integer out of
  // range for u32, so its value is invalid. 5.0 and 1e3 are whole but written as floats, so their
  // type is invalid, and 1e3 is quoted back as `1000.0`. 18446744073709551616 is 2^64, too big for
  // any 64-bit integer; it is read as a float and is refused for its type, not its range.
  std::vector<Case> cases = {
      {"id a number", &outcome<Share>, share_with("id", "7"),
       "invalid type: integer `7`, expected a string"},
      {"generation -1", &outcome<Share>, share_with("policyGeneration", "-1"),
       "invalid value: integer `-1`, expected u32"},
      {"generation 2^32", &outcome<Share>, share_with("latestRulesGeneration", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"generation 2^32-1", &outcome<Share>, share_with("latestRulesGeneration", "4294967295"),
       "read"},
      {"generation 5.0", &outcome<Share>, share_with("backendGeneration", "5.0"),
       "invalid type: floating point `5.0`, expected u32"},
      {"generation 1e3", &outcome<Share>, share_with("backendGeneration", "1e3"),
       "invalid type: floating point `1000.0`, expected u32"},
      {"generation beyond 64 bits", &outcome<Share>,
       share_with("backendGeneration", "18446744073709551616"),
       "invalid type: floating point `1.8446744073709552e19`, expected u32"},
      {"generation a text", &outcome<Share>, share_with("policyGeneration", R"("3")"),
       "invalid type: string \"3\", expected u32"},
      {"orgId missing", &outcome<Share>, object_of(without(share, "orgId")),
       "missing field `orgId`"},
      {"orgId and sync missing", &outcome<Share>,
       object_of(without(without(share, "sync"), "orgId")), "missing field `orgId`"},
      {"a wrong value beats a missing member", &outcome<Share>,
       object_of(with(without(share, "orgId"), "updatedAt", "false")),
       "invalid type: boolean `false`, expected a string"},
      {"name and id numbers: id sorts first", &outcome<Share>,
       object_of(with(with(share, "name", "8"), "id", "7")),
       "invalid type: integer `7`, expected a string"},
      {"key in another case", &outcome<Share>,
       object_of(renamed(share, "providerRepositoryId", "ProviderRepositoryId")),
       "missing field `providerRepositoryId`"},
      {"key with underscores", &outcome<Share>,
       object_of(renamed(share, "providerRepositoryId", "provider_repository_id")),
       "missing field `providerRepositoryId`"},
      {"recipientPushTarget null", &outcome<Share>, share_with("recipientPushTarget", "null"),
       "invalid type: null, expected string or map"},
      {"branches null", &outcome<Share>, share_with("branches", "null"),
       "invalid type: null, expected a sequence"},
      {"sync null", &outcome<Share>, share_with("sync", "null"),
       "invalid type: null, expected struct ShareSyncStatus"},
      {"sync an array of 7 read directly", &outcome<Share>,
       share_with("sync", R"(["idle",null,null,null,null,null,null])"),
       "invalid length 7, expected fewer elements in array"},
      {"status with an empty object read directly", &outcome<Share>,
       share_with("status", R"({"paused":{}})"), "invalid type: map, expected unit"},
      {"status as a one-key object", &outcome<Share>, share_with("status", R"({"active":null})"),
       "read"},
      {"mode in capitals", &outcome<Share>, share_with("mode", R"("READ-ONLY")"),
       "unknown variant `READ-ONLY`, expected one of `read-only`, `pr-bridge`, "
       "`write-through`, `staging`"},
      {"historyPolicy unknown", &outcome<Share>, share_with("historyPolicy", R"("full")"),
       "unknown variant `full`, expected `snapshot`"},
      {"recipientPushTarget unknown", &outcome<Share>,
       share_with("recipientPushTarget", R"("branch")"),
       "unknown variant `branch`, expected `pull-request` or `direct`"},
      {"provider unknown", &outcome<Share>, share_with("provider", R"("gitea")"),
       "unknown variant `gitea`, expected one of `github`, `gitlab`, `bitbucket`, "
       "`azure-devops`"},
      {"a fault three records deep", &outcome<Share>, share_with("branches", third_branch_bad),
       "unknown variant `stalled`, expected one of `idle`, `syncing`, `behind`, `error`, "
       "`quarantined`"},
      {"a text", &outcome<Share>, R"("share")",
       "invalid type: string \"share\", expected struct Share"},
      {"null", &outcome<Share>, "null", "invalid type: null, expected struct Share"},
      {"a number", &outcome<Share>, "12", "invalid type: integer `12`, expected struct Share"},
      {"array of 28", &outcome<Share>, array_of(share, 28),
       "invalid length 28, expected struct Share with 30 elements"},
      {"array of 10: recipientPushTarget holds its place", &outcome<Share>,
       array_of(share, 10), "invalid length 10, expected struct Share with 30 elements"},
      {"array of 31", &outcome<Share>,
       array_of(with(share, "extra", "null")),
       "invalid length 31, expected fewer elements in array"},
      {"listing whose third share lacks counts", &list_outcome<Share>,
       "[" + object_of(share) + "," + array_of(share) + "," +
           object_of(without(share, "counts")) + "]",
       "missing field `counts`"},
      {"listing of two", &list_outcome<Share>, "[" + object_of(share) + "," + array_of(share) + "]",
       "read"},
      {"status Active", &outcome<Share>, share_with("status", R"("Active")"),
       "unknown variant `Active`, expected " + kStatusTexts},

      {"sync of two elements", &outcome<ShareSyncStatus>, R"(["idle",null])",
       "invalid length 2, expected struct ShareSyncStatus with 6 elements"},
      {"sync state missing", &outcome<ShareSyncStatus>, R"({"detail":"x"})",
       "missing field `state`"},
      {"sync behindBy 1.5", &outcome<ShareSyncStatus>, R"({"state":"idle","behindBy":1.5})",
       "invalid type: floating point `1.5`, expected u32"},
      {"propagation of four", &outcome<ShareAuthorizationPropagation>,
       array_of(authorization_propagation_fields(), 4),
       "invalid length 4, expected struct ShareAuthorizationPropagation with 5 elements"},
      {"propagation errorCode null", &outcome<ShareAuthorizationPropagation>,
       object_of(with(authorization_propagation_fields(), "errorCode", "null")), "read"},
      {"propagation requiredGeneration -1", &outcome<ShareAuthorizationPropagation>,
       object_of(with(authorization_propagation_fields(), "requiredGeneration", "-1")),
       "invalid value: integer `-1`, expected u32"},
      {"propagation requiredGeneration 1.5", &outcome<ShareAuthorizationPropagation>,
       object_of(with(authorization_propagation_fields(), "requiredGeneration", "1.5")),
       "invalid type: floating point `1.5`, expected u32"},
      {"counts of two", &outcome<ShareCounts>, "[1,2]",
       "invalid length 2, expected struct ShareCounts with 3 elements"},
      {"counts filesApprox negative", &outcome<ShareCounts>,
       R"({"rules":1,"grants":2,"filesApprox":-1})", "invalid value: integer `-1`, expected u64"},
      {"counts filesApprox a float", &outcome<ShareCounts>,
       R"({"rules":1,"grants":2,"filesApprox":2.5})",
       "invalid type: floating point `2.5`, expected u64"},
      {"branch without primary", &outcome<ShareBranch>,
       object_of(without(branch_fields(), "primary")), "missing field `primary`"},
      {"branch primary a text", &outcome<ShareBranch>,
       object_of(with(branch_fields(), "primary", R"("true")")),
       "invalid type: string \"true\", expected a boolean"},
      {"branch sync null", &outcome<ShareBranch>,
       object_of(with(branch_fields(), "sync", "null")),
       "invalid type: null, expected struct ShareSyncStatus"},
      {"branch sync a number", &outcome<ShareBranch>,
       object_of(with(branch_fields(), "sync", "3")),
       "invalid type: integer `3`, expected struct ShareSyncStatus"},
      {"branch sync an array of three", &outcome<ShareBranch>,
       object_of(with(branch_fields(), "sync", R"(["syncing",null,null])")), "read"},
      {"branch of six", &outcome<ShareBranch>, array_of(branch_fields(), 6),
       "invalid length 6, expected struct ShareBranch with 7 elements"},
      {"branch state unknown", &outcome<ShareBranch>,
       object_of(with(branch_fields(), "state", R"("gone")")),
       "unknown variant `gone`, expected one of `adding`, `active`, `removing`"},
  };
  // Accepted inputs stand beside refused ones: 4294967295 beside 4294967296, a status of
  // `{"active":null}` beside `{"paused":{}}`, a sync array of three beside one of two. A reader
  // that became too strict therefore fails here just as one that became too lax.
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
