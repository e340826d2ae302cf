// Grants, their recipients and tokens, minted tokens, and received shares.
#include <gtest/gtest.h>

#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// The one grant fixture is read twice, as a keyed object and as a positional array, and the two
// records must be equal. Equality alone would pass if both forms misplaced a member in the same
// way, so the fields are then checked one by one. The texts name their own field, so a value that
// landed in a neighbour's place shows in the failure.
TEST(ShareWireGrants, ObjectAndArrayFormsReadToTheSameGrant) {
  auto from_object = read_text<ShareGrant>(object_of(grant_fields()));
  auto from_array = read_text<ShareGrant>(array_of(grant_fields()));
  // Both readings must have succeeded before they are dereferenced below, so these stop the test
  // and print the reader's message.
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, *from_array);
  const ShareGrant& grant = *from_array;
  EXPECT_EQ(grant.id, "grant-id");
  EXPECT_EQ(grant.share_id, "grant-shareId");
  EXPECT_EQ(grant.recipient.user_id, "recipient-userId");
  EXPECT_EQ(grant.recipient.email, "recipient-email");
  EXPECT_EQ(grant.recipient.display_name, "recipient-displayName");
  EXPECT_EQ(grant.role, ShareGrantRole::Write);
  EXPECT_EQ(grant.status, ShareGrantStatus::Expired);
  EXPECT_EQ(grant.expires_at, "grant-expiresAt");
  EXPECT_EQ(grant.created_by, "grant-createdBy");
  EXPECT_EQ(grant.created_at, "grant-createdAt");
  EXPECT_EQ(grant.revoked_at, "grant-revokedAt");
  EXPECT_EQ(grant.last_access_at, "grant-lastAccessAt");
  // The size has to be settled before index 1 is used. Looking at the second token, whose texts
  // start with t2-, also shows that the list keeps its order.
  ASSERT_EQ(grant.tokens.size(), 2u);
  const ShareGrantToken& token = grant.tokens[1];
  EXPECT_EQ(token.id, "t2-id");
  EXPECT_EQ(token.label, "t2-label");
  EXPECT_EQ(token.created_at, "t2-createdAt");
  EXPECT_EQ(token.last_used_at, "t2-lastUsedAt");
  EXPECT_EQ(token.expires_at, "t2-expiresAt");
  EXPECT_EQ(token.revoked_at, "t2-revokedAt");

  // A successful reading keeps the token in full, as the check of its value shows. Hiding the text
  // is a matter of failure messages alone, which the next test covers.
  auto minted_object = read_text<ShareAccessTokenMinted>(object_of(minted_fields()));
  auto minted_array = read_text<ShareAccessTokenMinted>(array_of(minted_fields()));
  ASSERT_TRUE(minted_object && minted_array);
  EXPECT_EQ(*minted_object, *minted_array);
  EXPECT_EQ(minted_array->token_id, "mint-tokenId");
  EXPECT_EQ(minted_array->token, "vnt_secret_token_value");
  EXPECT_EQ(minted_array->label, "mint-label");
  EXPECT_EQ(minted_array->created_at, "mint-createdAt");
  EXPECT_EQ(minted_array->expires_at, "mint-expiresAt");
}

// The token is put where a careless message would repeat it: as the whole value, as a surplus
// element, as the sole element and inside a list. Two further rows drop a member, one that is
// required and one that may be absent.
TEST(ShareWireGrants, AMintFailureNeverQuotesTheToken) {
  // This is the same text the minted fixture carries in its token member, so the rows built from
  // minted_fields() hold it too and the search after the table is meaningful for them.
  const std::string token = "vnt_secret_token_value";
  // Strings alone are hidden: the number 5 given as tokenId is still quoted. Array faults name a
  // count and no element. Five fields plus the extra one give length 6, and the array holding only
  // the token fills the first position and fails at the second, hence length 1. The last row reads
  // because expiresAt may be absent.
  std::vector<Case> cases = {
      {"the bare token", &outcome<ShareAccessTokenMinted>, json::quote(token),
       "invalid type: string \"<redacted>\", expected struct ShareAccessTokenMinted"},
      {"tokenId a number", &outcome<ShareAccessTokenMinted>,
       object_of(with(minted_fields(), "tokenId", "5")),
       "invalid type: integer `5`, expected a string"},
      {"an array too long whose extra element is the token", &outcome<ShareAccessTokenMinted>,
       array_of(with(minted_fields(), "extra", json::quote(token))),
       "invalid length 6, expected fewer elements in array"},
      {"an array holding only the token", &outcome<ShareAccessTokenMinted>,
       "[" + json::quote(token) + "]",
       "invalid length 1, expected struct ShareAccessTokenMinted with 5 elements"},
      {"label holding a list", &outcome<ShareAccessTokenMinted>,
       object_of(with(minted_fields(), "label", "[" + json::quote(token) + "]")),
       "invalid type: sequence, expected a string"},
      {"without token", &outcome<ShareAccessTokenMinted>,
       object_of(without(minted_fields(), "token")), "missing field `token`"},
      {"without expiresAt", &outcome<ShareAccessTokenMinted>,
       object_of(without(minted_fields(), "expiresAt")), "read"},
  };
  expect_outcomes(cases);
  // The exact comparison above would accept a quoted token if a row's expected text held it. This
  // second pass rejects such a row, so a case added later cannot make the leak the expected
  // result.
  for (const Case& c : cases) EXPECT_EQ(c.outcome.find(token), std::string::npos) << c.name;
  // The option belongs to the minted token alone: other records quote what they found.
  EXPECT_EQ(outcome<ShareGrantToken>(json::quote(token)),
            "invalid type: string \"vnt_secret_token_value\", expected struct ShareGrantToken");
}

// The rows start from a complete grant and damage one part of it, so the message can be traced to
// that part. The row that drops two members shows which is named: createdBy sorts before
// recipient, yet recipient is reported, so missing fields are looked for in the record's order and
// not in key order.
TEST(ShareWireGrants, FaultsGiveTheirExactMessages) {
  const Fields grant = grant_fields();
  // A list may be empty but neither absent nor null, while expiresAt may be null. Arrays are
  // stricter than objects: a recipient object with only an email reads, but [null,"e"] fails at
  // length 2 because the place of displayName must be filled. The grant has eleven fields, so one
  // extra element gives length 12. Key names match by exact case, which is why shareID leaves
  // shareId missing.
  std::vector<Case> cases = {
      {"tokens empty", &outcome<ShareGrant>, object_of(with(grant, "tokens", "[]")), "read"},
      {"tokens missing", &outcome<ShareGrant>, object_of(without(grant, "tokens")),
       "missing field `tokens`"},
      {"tokens null", &outcome<ShareGrant>, object_of(with(grant, "tokens", "null")),
       "invalid type: null, expected a sequence"},
      {"expiresAt null", &outcome<ShareGrant>, object_of(with(grant, "expiresAt", "null")),
       "read"},
      {"recipient and createdBy missing", &outcome<ShareGrant>,
       object_of(without(without(grant, "createdBy"), "recipient")),
       "missing field `recipient`"},
      {"shareId in another case", &outcome<ShareGrant>,
       object_of(renamed(grant, "shareId", "shareID")), "missing field `shareId`"},
      {"recipient null", &outcome<ShareGrant>, object_of(with(grant, "recipient", "null")),
       "invalid type: null, expected struct ShareGrantRecipient"},
      {"status unknown", &outcome<ShareGrant>, object_of(with(grant, "status", R"("gone")")),
       "unknown variant `gone`, expected one of `invited`, `active`, `paused`, `revoked`, "
       "`expired`"},
      {"a token of five elements", &outcome<ShareGrant>,
       object_of(with(grant, "tokens", "[" + array_of(grant_token_fields(), 5) + "]")),
       "invalid length 5, expected struct ShareGrantToken with 6 elements"},
      {"a grant of twelve elements", &outcome<ShareGrant>,
       array_of(with(grant, "extra", "{}")),
       "invalid length 12, expected fewer elements in array"},
      {"recipient with only email", &outcome<ShareGrantRecipient>, R"({"email":"e"})", "read"},
      {"recipient with only userId", &outcome<ShareGrantRecipient>, R"({"userId":"u"})",
       "missing field `email`"},
      {"recipient displayName a number", &outcome<ShareGrantRecipient>,
       R"({"email":"e","displayName":5})", "invalid type: integer `5`, expected a string"},
      {"recipient of two elements", &outcome<ShareGrantRecipient>, R"([null,"e"])",
       "invalid length 2, expected struct ShareGrantRecipient with 3 elements"},
  };
  expect_outcomes(cases);
}

TEST(ShareWireReceived, ObjectAndArrayFormsReadToTheSameReceivedShare) {
  auto from_object = read_text<ReceivedShare>(object_of(received_share_fields()));
  auto from_array = read_text<ReceivedShare>(array_of(received_share_fields()));
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, *from_array);
  const ReceivedShare& received = *from_array;
  EXPECT_EQ(received.share_id, "rs-shareId");
  EXPECT_EQ(received.grant_id, "rs-grantId");
  EXPECT_EQ(received.org_id, "rs-orgId");
  EXPECT_EQ(received.name, "rs-name");
  EXPECT_EQ(received.slug, "rs-slug");
  EXPECT_EQ(received.clone_url, "rs-cloneUrl");
  EXPECT_EQ(received.default_branch, "rs-defaultBranch");
  EXPECT_EQ(received.mode, ShareMode::Staging);
  // The fixture says Direct, which differs from the default PullRequest, so this proves the member
  // was read. The check at the end of the test relies on the same difference.
  EXPECT_EQ(received.recipient_push_target, ShareRecipientPushTarget::Direct);
  EXPECT_EQ(received.share_status, ShareStatus::Deleting);
  // serving is true and expired is false, so a reader that swapped the two booleans would be
  // caught.
  EXPECT_TRUE(received.serving);
  EXPECT_EQ(received.role, ShareGrantRole::Read);
  EXPECT_EQ(received.grant_status, ShareGrantStatus::Invited);
  EXPECT_EQ(received.expires_at, "rs-expiresAt");
  EXPECT_FALSE(received.expired);
  EXPECT_EQ(received.granted_at, "rs-grantedAt");
  EXPECT_EQ(received.last_access_at, "rs-lastAccessAt");
  ASSERT_EQ(received.tokens.size(), 1u);
  EXPECT_EQ(received.tokens[0].id, "rt-id");
  // One branch from an object, one from an array.
  ASSERT_EQ(received.integration.branches.size(), 2u);
  const ReceivedShareBranch& branch = received.integration.branches[1];
  EXPECT_EQ(branch.branch, "rb2-branch");
  // The branch state is kept as free text, unlike the share and grant statuses, which are read
  // into enumerations. A state nobody has listed must therefore still read.
  EXPECT_EQ(branch.state, "any text the service chose");
  EXPECT_EQ(branch.pushed_at, "rb2-pushedAt");
  EXPECT_EQ(branch.updated_at, "rb2-updatedAt");
  EXPECT_EQ(branch.reason_code, "rb2-reasonCode");
  EXPECT_EQ(branch.provider_pr_url, "rb2-providerPrUrl");

  // Leaving the member out gives PullRequest. This holds for absence only: the table in the next
  // test shows that an explicit null is refused.
  auto defaulted =
      read_text<ReceivedShare>(object_of(without(received_share_fields(), "recipientPushTarget")));
  ASSERT_TRUE(defaulted);
  EXPECT_EQ(defaulted->recipient_push_target, ShareRecipientPushTarget::PullRequest);
}

TEST(ShareWireReceived, FaultsGiveTheirExactMessages) {
  const Fields received = received_share_fields();
  // Takes the complete received share, puts the given JSON text in place of one member and writes
  // the object out, so these rows differ from a readable share in that member alone.
  auto received_with = [&](std::string_view key, std::string json) {
    return object_of(with(received, key, std::move(json)));
  };
  // Booleans are strict: 0, 1, null and the text "true" are all refused. The array of 8 ends just
  // before recipientPushTarget, which has a default, so reading goes on and stops at the next
  // position, reporting length 9 and not 8. The array of 18 lacks just its last element and fails
  // there. In a listing one bad element fails the whole list, even after a good one.
  std::vector<Case> cases = {
      {"recipientPushTarget null", &outcome<ReceivedShare>,
       received_with("recipientPushTarget", "null"),
       "invalid type: null, expected string or map"},
      {"serving a text", &outcome<ReceivedShare>, received_with("serving", R"("true")"),
       "invalid type: string \"true\", expected a boolean"},
      {"serving 1", &outcome<ReceivedShare>, received_with("serving", "1"),
       "invalid type: integer `1`, expected a boolean"},
      {"serving null", &outcome<ReceivedShare>, received_with("serving", "null"),
       "invalid type: null, expected a boolean"},
      {"expired 0", &outcome<ReceivedShare>, received_with("expired", "0"),
       "invalid type: integer `0`, expected a boolean"},
      {"expiresAt null and lastAccessAt absent", &outcome<ReceivedShare>,
       object_of(without(with(received, "expiresAt", "null"), "lastAccessAt")), "read"},
      {"integration null", &outcome<ReceivedShare>, received_with("integration", "null"),
       "invalid type: null, expected struct ReceivedShareIntegration"},
      {"integration empty", &outcome<ReceivedShare>, received_with("integration", "{}"),
       "missing field `branches`"},
      {"integration with no branches", &outcome<ReceivedShare>,
       received_with("integration", R"({"branches":[]})"), "read"},
      {"integration an empty array", &outcome<ReceivedShare>, received_with("integration", "[]"),
       "invalid length 0, expected struct ReceivedShareIntegration with 1 element"},
      {"tokens absent", &outcome<ReceivedShare>, object_of(without(received, "tokens")),
       "missing field `tokens`"},
      {"a branch without updatedAt", &outcome<ReceivedShare>,
       received_with("integration",
                     "{\"branches\":[" +
                         object_of(without(received_branch_fields(), "updatedAt")) + "]}"),
       "missing field `updatedAt`"},
      {"array of 18", &outcome<ReceivedShare>, array_of(received, 18),
       "invalid length 18, expected struct ReceivedShare with 19 elements"},
      {"array of 8 takes the default", &outcome<ReceivedShare>, array_of(received, 8),
       "invalid length 9, expected struct ReceivedShare with 19 elements"},
      {"listing with a bad element", &list_outcome<ReceivedShare>,
       "[" + object_of(received) + "," + received_with("mode", R"("mirror")") + "]",
       "unknown variant `mirror`, expected one of `read-only`, `pr-bridge`, `write-through`, "
       "`staging`"},
      {"branch without reasonCode and providerPrUrl", &outcome<ReceivedShareBranch>,
       object_of(without(without(received_branch_fields(), "reasonCode"), "providerPrUrl")),
       "read"},
      {"branch of five", &outcome<ReceivedShareBranch>, array_of(received_branch_fields(), 5),
       "invalid length 5, expected struct ReceivedShareBranch with 6 elements"},
  };
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
