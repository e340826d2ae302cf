// Opaque shares, operations and previews, organizations, source authority attempts and
// review receipts, and audit pages.
#include <gtest/gtest.h>

#include "vantorel/testing/testing.h"
#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// Reads one set of fields as T from both wire forms, the JSON object with keys and the bare array
// that goes by position, and requires equal records. Equality alone would still pass if both
// readings lost the same member, so callers also compare members by value. T needs an operator==
// for this.
template <class T>
void expect_same_both_ways(const Fields& fields) {
  auto from_object = read_text<T>(object_of(fields));
  auto from_array = read_text<T>(array_of(fields));
  // Each result must hold a record before it is dereferenced for the comparison below. A fatal
  // failure here leaves this helper alone and the calling test runs on, so a test that goes on to
  // dereference a reading of its own needs its own assert.
  ASSERT_TRUE(from_object) << from_object.error().message;
  ASSERT_TRUE(from_array) << from_array.error().message;
  EXPECT_EQ(*from_object, *from_array);
}

// The expected texts carry a prefix and the wire key, such as "opaque-orgId". A text that lands in
// a neighbouring member therefore shows in the failure output which key it came from.
TEST(ShareWireOpaque, ObjectAndArrayFormsReadToTheSameOpaqueShare) {
  expect_same_both_ways<OpaqueShare>(opaque_share_fields());
  // The member checks run on the array form, where position alone decides which member a value
  // goes to. The object form is covered through the equality above.
  auto opaque = read_text<OpaqueShare>(array_of(opaque_share_fields()));
  ASSERT_TRUE(opaque);
  EXPECT_EQ(opaque->id, "opaque-id");
  EXPECT_EQ(opaque->org_id, "opaque-orgId");
  EXPECT_EQ(opaque->status, ShareStatus::Revoked);
  EXPECT_EQ(opaque->mode, ShareMode::WriteThrough);
  EXPECT_EQ(opaque->source_authority.state, OpaqueShareSourceAuthorityState::Lost);
  EXPECT_EQ(opaque->authorization_propagation.state, ShareAuthorizationPropagationState::Pending);
  EXPECT_EQ(opaque->authorization_propagation.required_generation, 7u);
  // Controls are read as a sequence, not a set: Revoke comes through twice and RebindAuthority
  // stays in front. A reader that sorted the list or dropped duplicates would fail here.
  EXPECT_EQ(opaque->available_controls,
            (std::vector<OpaqueShareControl>{OpaqueShareControl::RebindAuthority,
                                             OpaqueShareControl::Revoke,
                                             OpaqueShareControl::Revoke}));
  EXPECT_EQ(opaque->created_at, "opaque-createdAt");
  EXPECT_EQ(opaque->updated_at, "opaque-updatedAt");
  EXPECT_EQ(opaque->revoked_at, "opaque-revokedAt");
}

// Each case gives a label, the function that reads the text as one type, the JSON text and the
// expected outcome, which is "read" for success or else the whole error message. Rewording a
// message in the reader therefore breaks these tables.
TEST(ShareWireOpaque, FaultsGiveTheirExactMessages) {
  const Fields opaque = opaque_share_fields();
  // Puts one raw JSON value into an otherwise valid share, so the outcome of a case comes from
  // that member alone. The value is JSON source, not a C++ string: "5" gives the number 5, and a
  // JSON string needs its own quotes inside the raw literal.
  auto opaque_with = [&](std::string_view key, std::string json) {
    return object_of(with(opaque, key, std::move(json)));
  };
  // The wording for an unknown variant follows the number of choices: one is named alone (`lost`),
  // two are joined by "or", and longer lists in the later tables begin with "one of". Null and
  // absent also differ: availableControls gives a type error for null and a missing field error
  // when left out, while revokedAt accepts null. Nested records take the array form too, so
  // ["lost"] is a valid source authority, but [] is one element short.
  std::vector<Case> cases = {
      {"no controls", &outcome<OpaqueShare>, opaque_with("availableControls", "[]"), "read"},
      {"an unknown control", &outcome<OpaqueShare>,
       opaque_with("availableControls", R"(["revoke","pause"])"),
       "unknown variant `pause`, expected `revoke` or `rebind-authority`"},
      {"controls null", &outcome<OpaqueShare>, opaque_with("availableControls", "null"),
       "invalid type: null, expected a sequence"},
      {"controls absent", &outcome<OpaqueShare>, object_of(without(opaque, "availableControls")),
       "missing field `availableControls`"},
      {"revokedAt null", &outcome<OpaqueShare>, opaque_with("revokedAt", "null"), "read"},
      {"revokedAt a number", &outcome<OpaqueShare>, opaque_with("revokedAt", "5"),
       "invalid type: integer `5`, expected a string"},
      {"source authority as an array", &outcome<OpaqueShare>,
       opaque_with("sourceAuthority", R"(["lost"])"), "read"},
      {"source authority empty", &outcome<OpaqueShare>, opaque_with("sourceAuthority", "{}"),
       "missing field `state`"},
      {"source authority kept", &outcome<OpaqueShare>,
       opaque_with("sourceAuthority", R"({"state":"kept"})"),
       "unknown variant `kept`, expected `lost`"},
      {"source authority null", &outcome<OpaqueShare>, opaque_with("sourceAuthority", "null"),
       "invalid type: null, expected struct OpaqueShareSourceAuthority"},
      {"source authority an empty array", &outcome<OpaqueShare>,
       opaque_with("sourceAuthority", "[]"),
       "invalid length 0, expected struct OpaqueShareSourceAuthority with 1 element"},
      {"propagation null", &outcome<OpaqueShare>,
       opaque_with("authorizationPropagation", "null"),
       "invalid type: null, expected struct OpaqueShareAuthorizationPropagation"},
      {"propagation with an error code", &outcome<OpaqueShare>,
       opaque_with("authorizationPropagation",
                   object_of(authorization_propagation_fields())),
       "read"},
      {"propagation of three", &outcome<OpaqueShare>,
       opaque_with("authorizationPropagation", R"(["current",1,1])"),
       "invalid length 3, expected struct OpaqueShareAuthorizationPropagation with 4 elements"},
      {"propagation generation 2^32", &outcome<OpaqueShare>,
       opaque_with("authorizationPropagation",
                   object_of(with(authorization_propagation_fields(), "nativeGeneration",
                                  "4294967296"))),
       "invalid value: integer `4294967296`, expected u32"},
      {"array of 9", &outcome<OpaqueShare>, array_of(opaque, 9),
       "invalid length 9, expected struct OpaqueShare with 10 elements"},
      {"array of 11", &outcome<OpaqueShare>, array_of(with(opaque, "extra", "1")),
       "invalid length 11, expected fewer elements in array"},
  };
  // Array length is strict in both directions, with different messages. A share has 10 elements: 9
  // gives an error that names the struct and the count it needs, while 11 gives "expected fewer
  // elements in array". In the object form of other records below, an extra key is accepted.
  expect_outcomes(cases);
  // The list reader takes values that are already parsed, not text. One list may mix the two
  // forms, here an object followed by an array of the same share.
  auto listed = opaque_share_list_from_json_array(
      json::Value::Array{*json::parse(object_of(opaque)), *json::parse(array_of(opaque))});
  ASSERT_TRUE(listed) << listed.error().message;
  EXPECT_EQ(listed->size(), 2u);
}

// Both records hold optional members, which makes position matter: in the array form an optional
// member keeps its place even when it has no value.
TEST(ShareWireOperations, ObjectAndArrayFormsReadToTheSameRecords) {
  expect_same_both_ways<ShareOperation>(operation_fields());
  auto operation = read_text<ShareOperation>(array_of(operation_fields()));
  ASSERT_TRUE(operation);
  EXPECT_EQ(operation->id, "op-id");
  EXPECT_EQ(operation->org_id, "op-orgId");
  EXPECT_EQ(operation->share_id, "op-shareId");
  EXPECT_EQ(operation->kind, ShareOperationKind::AuthorizationRetry);
  EXPECT_EQ(operation->state, ShareOperationState::Compensated);
  EXPECT_EQ(operation->result_code, "op-resultCode");
  EXPECT_EQ(operation->error_code, "op-errorCode");
  EXPECT_EQ(operation->created_at, "op-createdAt");
  EXPECT_EQ(operation->updated_at, "op-updatedAt");
  // A finished operation carries a completion time; the table in the next test shows that an
  // operation without one is read as well.
  EXPECT_EQ(operation->completed_at, "op-completedAt");

  // The one order of a preview's array: the subject digest after the five generations.
  expect_same_both_ways<ShareMutationPreview>(preview_fields());
  auto preview = read_text<ShareMutationPreview>(array_of(preview_fields()));
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->id, "preview-id");
  EXPECT_EQ(preview->org_id, "preview-orgId");
  EXPECT_EQ(preview->share_id, "preview-shareId");
  EXPECT_EQ(preview->action, ShareOperationKind::Revoke);
  EXPECT_EQ(preview->risk, ShareMutationRisk::Destructive);
  EXPECT_EQ(preview->request_digest, "preview-requestDigest");
  EXPECT_EQ(preview->impact_digest, "preview-impactDigest");
  EXPECT_EQ(preview->expected_source_oid, "preview-expectedSourceOid");
  // Zero is a real generation and must not be taken for an absent one. An empty optional compares
  // unequal to 0u, so this fails if the reader treats 0 as nothing.
  EXPECT_EQ(preview->expected_rules_generation, 0u);
  EXPECT_EQ(preview->expected_policy_generation, 11u);
  EXPECT_EQ(preview->expected_authorization_generation, 12u);
  EXPECT_EQ(preview->expected_backend_generation, 13u);
  // This is 2^32 - 1, the largest value a u32 holds, and it must arrive unchanged. The fault table
  // shows that the next integer, 4294967296, is refused.
  EXPECT_EQ(preview->expected_source_authority_generation, 4294967295u);
  EXPECT_EQ(preview->subject_digest, "preview-subjectDigest");
  EXPECT_EQ(preview->issued_at, "preview-issuedAt");
  EXPECT_EQ(preview->expires_at, "preview-expiresAt");

  // Each generation present or absent on its own.
  Fields some = with(without(preview_fields(), "expectedPolicyGeneration"),
                     "expectedBackendGeneration", "null");
  // The policy generation is left out and the backend generation is null, and both must end as
  // nullopt while their neighbours keep 0 and 12. This works in the object form only: leaving a
  // field out of the array would shift the later values and cut it to 15 elements, which is
  // refused.
  auto partial = read_text<ShareMutationPreview>(object_of(some));
  ASSERT_TRUE(partial);
  EXPECT_EQ(partial->expected_rules_generation, 0u);
  EXPECT_EQ(partial->expected_policy_generation, std::nullopt);
  EXPECT_EQ(partial->expected_authorization_generation, 12u);
  EXPECT_EQ(partial->expected_backend_generation, std::nullopt);
}

TEST(ShareWireOperations, FaultsGiveTheirExactMessages) {
  // The smallest operation that reads as an object: 6 of the 10 members. The other four, shareId,
  // resultCode, errorCode and completedAt, may be absent. Because the base is valid without them,
  // a case that adds or removes one member tests that member alone.
  const Fields minimal = {text("id"),           text("orgId"),          raw("kind", R"("sync")"),
                          raw("state", R"("running")"), text("createdAt"), text("updatedAt")};
  const Fields preview = preview_fields();
  // Works on a full preview as opaque_with does on a share. Since the value is raw JSON, 7 and "7"
  // reach the reader as different types, which the generation cases depend on.
  auto preview_with = [&](std::string_view key, std::string json) {
    return object_of(with(preview, key, std::move(json)));
  };
  // When several members are missing, the one that comes first in the record is reported, whatever
  // order the case removed them in: without createdAt and kind, the error names `kind`. Keys are
  // case sensitive, so `Kind` counts as an extra key and `kind` as missing. A null enum gives
  // "expected string or map" because a variant may also be written as a map with one key. In the
  // array of ten, the nulls stand at the places of shareId, the two codes and completedAt.
  std::vector<Case> cases = {
      {"six required members", &outcome<ShareOperation>, object_of(minimal), "read"},
      {"shareId null", &outcome<ShareOperation>, object_of(with(minimal, "shareId", "null")),
       "read"},
      {"state missing", &outcome<ShareOperation>, object_of(without(minimal, "state")),
       "missing field `state`"},
      {"state unknown", &outcome<ShareOperation>,
       object_of(with(minimal, "state", R"("done")")),
       "unknown variant `done`, expected one of `pending`, `running`, `succeeded`, `failed`, "
       "`compensating`, `compensated`"},
      {"createdAt a number", &outcome<ShareOperation>, object_of(with(minimal, "createdAt", "5")),
       "invalid type: integer `5`, expected a string"},
      {"an extra member", &outcome<ShareOperation>,
       object_of(with(minimal, "progress", R"({"a":[1]})")), "read"},
      {"Kind for kind", &outcome<ShareOperation>, object_of(renamed(minimal, "kind", "Kind")),
       "missing field `kind`"},
      {"kind and createdAt missing", &outcome<ShareOperation>,
       object_of(without(without(minimal, "createdAt"), "kind")), "missing field `kind`"},
      {"id null", &outcome<ShareOperation>, object_of(with(minimal, "id", "null")),
       "invalid type: null, expected a string"},
      {"kind null", &outcome<ShareOperation>, object_of(with(minimal, "kind", "null")),
       "invalid type: null, expected string or map"},
      {"array of 10 with nulls", &outcome<ShareOperation>,
       R"(["i","o",null,"sync","running",null,null,"c","u",null])", "read"},
      {"array of 9", &outcome<ShareOperation>, array_of(operation_fields(), 9),
       "invalid length 9, expected struct ShareOperation with 10 elements"},
      {"array of 11", &outcome<ShareOperation>, array_of(with(operation_fields(), "x", "null")),
       "invalid length 11, expected fewer elements in array"},

      {"generation 2^32-1", &outcome<ShareMutationPreview>,
       preview_with("expectedRulesGeneration", "4294967295"), "read"},
      {"generation 2^32", &outcome<ShareMutationPreview>,
       preview_with("expectedRulesGeneration", "4294967296"),
       "invalid value: integer `4294967296`, expected u32"},
      {"generation -1", &outcome<ShareMutationPreview>,
       preview_with("expectedPolicyGeneration", "-1"), "invalid value: integer `-1`, expected u32"},
      {"generation 1.5", &outcome<ShareMutationPreview>,
       preview_with("expectedAuthorizationGeneration", "1.5"),
       "invalid type: floating point `1.5`, expected u32"},
      {"generation a text of digits", &outcome<ShareMutationPreview>,
       preview_with("expectedSourceAuthorityGeneration", R"("7")"),
       "invalid type: string \"7\", expected u32"},
      {"optional members absent", &outcome<ShareMutationPreview>,
       object_of(without(preview, {"shareId", "expectedSourceOid", "subjectDigest",
                                   "expectedRulesGeneration", "expectedPolicyGeneration",
                                   "expectedAuthorizationGeneration",
                                   "expectedBackendGeneration",
                                   "expectedSourceAuthorityGeneration"})),
       "read"},
      {"impactDigest missing", &outcome<ShareMutationPreview>,
       object_of(without(preview, "impactDigest")), "missing field `impactDigest`"},
      {"risk unknown", &outcome<ShareMutationPreview>, preview_with("risk", R"("low")"),
       "unknown variant `low`, expected one of `safe`, `caution`, `destructive`"},
      {"array of 15", &outcome<ShareMutationPreview>, array_of(preview, 15),
       "invalid length 15, expected struct ShareMutationPreview with 16 elements"},
  };
  // The messages separate range from type. 4294967296 and -1 are integers outside u32 and give
  // "invalid value", while 1.5 and the text "7" give "invalid type", so digits in quotes are not
  // converted. An object preview still reads with 8 of its 16 members left out, but an array of 15
  // is refused.
  expect_outcomes(cases);
}

// from_service_answer takes a parsed value and turns a reading failure into an error with a cloud
// code. Its what_happened text is a fixed sentence naming the record, followed by the reader's own
// message, so a change to either part shows up here.
TEST(ShareWireOperations, ServiceAnswersFailAsTheCloudError) {
  auto operation = ShareOperation::from_service_answer(json::Value("queued"));
  ASSERT_FALSE(operation);
  EXPECT_EQ(operation.error().code, "VNT-CLOUD-0510");
  EXPECT_EQ(operation.error().what_happened,
            "the sharing service answered with something that is not a share operation: "
            "invalid type: string \"queued\", expected struct ShareOperation");

  // A default constructed json::Value is JSON null, as the end of the expected message shows.
  auto preview = ShareMutationPreview::from_service_answer(json::Value());
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error().what_happened,
            "the sharing service answered with something that is not a share mutation "
            "preview: invalid type: null, expected struct ShareMutationPreview");

  // One element too few: the length message appears after the sentence exactly as the reader gives
  // it for an array of 9 in the source authority table.
  auto attempt = ShareSourceAuthorityAttempt::from_service_answer(
      *json::parse(array_of(attempt_fields(), 9)));
  ASSERT_FALSE(attempt);
  EXPECT_EQ(attempt.error().what_happened,
            "the sharing service answered with something that is not a source authority "
            "attempt: invalid length 9, expected struct ShareSourceAuthorityAttempt with 10 "
            "elements");

  // The same entry point must also let a good answer through and return the record itself.
  auto read = ShareOperation::from_service_answer(*json::parse(object_of(operation_fields())));
  ASSERT_OK(read);
  EXPECT_EQ(read->id, "op-id");
}

TEST(ShareWireOrganizations, ObjectAndArrayFormsReadToTheSameRecords) {
  // The one order of a summary's array: name before slug.
  expect_same_both_ways<ShareOrganizationSummary>(organization_summary_fields());
  auto summary = read_text<ShareOrganizationSummary>(array_of(organization_summary_fields()));
  ASSERT_TRUE(summary);
  EXPECT_EQ(summary->id, "org-id");
  EXPECT_EQ(summary->name, "org-name");
  EXPECT_EQ(summary->slug, "org-slug");
  EXPECT_EQ(summary->role, ShareOrganizationRole::Admin);

  // A member record is also four elements long, like a summary, but its places mean different
  // things: the user id and email come first, then the display name, which may be null, then the
  // role.
  expect_same_both_ways<ShareOrganizationMember>(organization_member_fields());
  auto member = read_text<ShareOrganizationMember>(array_of(organization_member_fields()));
  ASSERT_TRUE(member);
  EXPECT_EQ(member->user_id, "member-userId");
  EXPECT_EQ(member->email, "member-email");
  EXPECT_EQ(member->display_name, "member-displayName");
  EXPECT_EQ(member->role, ShareOrganizationRole::Owner);

  // The detail: members of both forms, the summary's keys beside them.
  Fields detail = joined(
      {raw("members", "[" + object_of(organization_member_fields("m1-")) + "," +
                          array_of(organization_member_fields("m2-")) + "]")},
      organization_summary_fields());
  // In a detail, the summary's keys lie at the top level beside `members`; there is no nested
  // summary object on the wire. The reader gathers them into read->summary, which must equal the
  // summary read on its own above.
  auto read = read_text<ShareOrganizationDetail>(object_of(detail));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->summary, *summary);
  ASSERT_EQ(read->members.size(), 2u);
  // The prefixes m1- and m2- tell the two members apart, which shows that the order is kept and
  // that the second one, written as an array, is read in full.
  EXPECT_EQ(read->members[0].user_id, "m1-userId");
  EXPECT_EQ(read->members[1].user_id, "m2-userId");
  // A role may be written as a map whose single key is the variant and whose value is empty, so
  // {"member":{}} must mean the same as "member". Here it replaces the admin role of the detail.
  auto unit_role =
      read_text<ShareOrganizationDetail>(object_of(with(detail, "role", R"({"member":{}})")));
  ASSERT_TRUE(unit_role) << unit_role.error().message;
  EXPECT_EQ(unit_role->summary.role, ShareOrganizationRole::Member);
}

TEST(ShareWireOrganizations, FaultsGiveTheirExactMessages) {
  const Fields summary = organization_summary_fields();
  const Fields member = organization_member_fields();
  // An organization with an empty member list is a valid detail. The cases below rely on it as
  // their base, so their faults come from what they change.
  const Fields detail = joined({raw("members", "[]")}, summary);
  // In a detail, `members` is reported before the summary's keys: with both id and members gone
  // the error names `members`, and with id 3 and members null the error is about the null. Once
  // members reads, the summary's keys are checked, and {"members":[]} fails on `id`. Unlike the
  // other records, a detail has no array form, so an array is refused by type and not by length.
  std::vector<Case> cases = {
      {"summary with an extra key", &outcome<ShareOrganizationSummary>,
       object_of(with(summary, "plan", R"({"tier":[1]})")), "read"},
      {"summary slug null", &outcome<ShareOrganizationSummary>,
       object_of(with(summary, "slug", "null")), "invalid type: null, expected a string"},
      {"summary role unknown", &outcome<ShareOrganizationSummary>,
       object_of(with(summary, "role", R"("boss")")),
       "unknown variant `boss`, expected one of `owner`, `admin`, `member`"},
      {"summary of three", &outcome<ShareOrganizationSummary>, array_of(summary, 3),
       "invalid length 3, expected struct ShareOrganizationSummary with 4 elements"},
      {"summary of five", &outcome<ShareOrganizationSummary>,
       array_of(with(summary, "x", R"("y")")),
       "invalid length 5, expected fewer elements in array"},
      {"summary id a number", &outcome<ShareOrganizationSummary>,
       object_of(with(summary, "id", "3")), "invalid type: integer `3`, expected a string"},
      {"member without displayName", &outcome<ShareOrganizationMember>,
       object_of(without(member, "displayName")), "read"},
      {"member without email", &outcome<ShareOrganizationMember>,
       object_of(without(member, "email")), "missing field `email`"},
      {"member array with a null name", &outcome<ShareOrganizationMember>,
       R"(["u","e",null,"member"])", "read"},
      {"member of three", &outcome<ShareOrganizationMember>, array_of(member, 3),
       "invalid length 3, expected struct ShareOrganizationMember with 4 elements"},
      {"detail with no members", &outcome<ShareOrganizationDetail>, object_of(detail), "read"},
      {"detail members null", &outcome<ShareOrganizationDetail>,
       object_of(with(detail, "members", "null")), "invalid type: null, expected a sequence"},
      {"detail without members nor id", &outcome<ShareOrganizationDetail>,
       object_of(without(without(detail, "id"), "members")), "missing field `members`"},
      {"detail id a number and members null", &outcome<ShareOrganizationDetail>,
       object_of(with(with(detail, "id", "3"), "members", "null")),
       "invalid type: null, expected a sequence"},
      {"detail id a number", &outcome<ShareOrganizationDetail>, object_of(with(detail, "id", "3")),
       "invalid type: integer `3`, expected a string"},
      {"detail an array", &outcome<ShareOrganizationDetail>, array_of(detail),
       "invalid type: sequence, expected struct ShareOrganizationDetail"},
      {"detail with only members", &outcome<ShareOrganizationDetail>, R"({"members":[]})",
       "missing field `id`"},
      {"detail Role for role", &outcome<ShareOrganizationDetail>,
       object_of(renamed(detail, "role", "Role")), "missing field `role`"},
      {"detail with a bad member", &outcome<ShareOrganizationDetail>,
       object_of(with(detail, "members", "[" + array_of(member, 3) + "]")),
       "invalid length 3, expected struct ShareOrganizationMember with 4 elements"},
      {"organization listing", &list_outcome<ShareOrganizationSummary>,
       "[" + object_of(summary) + "," + array_of(summary) + "]", "read"},
  };
  // displayName may be left out of a member object, but a member array of three is refused; null
  // has to hold its place there. The listing case goes through list_outcome, which reads a whole
  // JSON array of records, and mixes both forms.
  expect_outcomes(cases);
}

// Attempts and receipts both name a provider, but through different enums: ShareArtifactProvider
// for an attempt and ProviderKind for a receipt. The sets differ, so a provider valid in a receipt
// may be refused in an attempt.
TEST(ShareWireSourceAuthority, ObjectAndArrayFormsReadToTheSameRecords) {
  // The one order of an attempt's array: provider before the repository id.
  expect_same_both_ways<ShareSourceAuthorityAttempt>(attempt_fields());
  auto attempt = read_text<ShareSourceAuthorityAttempt>(array_of(attempt_fields()));
  ASSERT_TRUE(attempt);
  EXPECT_EQ(attempt->attempt_id, "attempt-attemptId");
  EXPECT_EQ(attempt->org_id, "attempt-orgId");
  EXPECT_EQ(attempt->provider, ShareArtifactProvider::Gitlab);
  EXPECT_EQ(attempt->instance_origin, "attempt-instanceOrigin");
  EXPECT_EQ(attempt->provider_repository_id, "attempt-providerRepositoryId");
  EXPECT_EQ(attempt->state, ShareSourceAuthorityState::Consumed);
  // The reader takes `usable` as sent and does not work it out from the state: an attempt that is
  // Consumed and marked usable is still read.
  EXPECT_TRUE(attempt->usable);
  EXPECT_EQ(attempt->created_at, "attempt-createdAt");
  EXPECT_EQ(attempt->expires_at, "attempt-expiresAt");
  EXPECT_EQ(attempt->completed_at, "attempt-completedAt");

  // The one order of a receipt's array, every text at its own place.
  expect_same_both_ways<ShareSourceReviewReceipt>(receipt_fields());
  // Nine of the twelve receipt members besides id, org and provider are plain texts, so two
  // swapped places would not cause a type error. Their distinct values are what reveals a swap.
  auto receipt = read_text<ShareSourceReviewReceipt>(array_of(receipt_fields()));
  ASSERT_TRUE(receipt);
  EXPECT_EQ(receipt->id, "receipt-id");
  EXPECT_EQ(receipt->org_id, "receipt-orgId");
  EXPECT_EQ(receipt->provider, ProviderKind::AzureDevops);
  EXPECT_EQ(receipt->instance_origin, "receipt-instanceOrigin");
  EXPECT_EQ(receipt->provider_repository_id, "receipt-providerRepositoryId");
  EXPECT_EQ(receipt->provider_resolved_at, "receipt-providerResolvedAt");
  EXPECT_EQ(receipt->expires_at, "receipt-expiresAt");
  EXPECT_EQ(receipt->remote_name, "receipt-remoteName");
  EXPECT_EQ(receipt->source_branch, "receipt-sourceBranch");
  EXPECT_EQ(receipt->source_oid, "receipt-sourceOid");
  EXPECT_EQ(receipt->tree_oid, "receipt-treeOid");
  EXPECT_EQ(receipt->fetched_at, "receipt-fetchedAt");
}

TEST(ShareWireSourceAuthority, FaultsGiveTheirExactMessages) {
  const Fields attempt = attempt_fields();
  const Fields receipt = receipt_fields();
  // `usable` must be a JSON boolean; 1 and "true" are not converted. Times are kept as text and
  // not parsed here, so an expiresAt of "soon" reads, and a caller that needs a real time must
  // check it. The provider bitbucket is refused for an attempt, which knows github and gitlab, but
  // accepted for a receipt.
  std::vector<Case> cases = {
      {"usable a text", &outcome<ShareSourceAuthorityAttempt>,
       object_of(with(attempt, "usable", R"("true")")),
       "invalid type: string \"true\", expected a boolean"},
      {"usable 1", &outcome<ShareSourceAuthorityAttempt>, object_of(with(attempt, "usable", "1")),
       "invalid type: integer `1`, expected a boolean"},
      {"usable null", &outcome<ShareSourceAuthorityAttempt>,
       object_of(with(attempt, "usable", "null")), "invalid type: null, expected a boolean"},
      {"usable missing", &outcome<ShareSourceAuthorityAttempt>,
       object_of(without(attempt, "usable")), "missing field `usable`"},
      {"completedAt null", &outcome<ShareSourceAuthorityAttempt>,
       object_of(with(attempt, "completedAt", "null")), "read"},
      {"completedAt absent", &outcome<ShareSourceAuthorityAttempt>,
       object_of(without(attempt, "completedAt")), "read"},
      {"repository id a number", &outcome<ShareSourceAuthorityAttempt>,
       object_of(with(attempt, "providerRepositoryId", "5")),
       "invalid type: integer `5`, expected a string"},
      {"status for state", &outcome<ShareSourceAuthorityAttempt>,
       object_of(renamed(attempt, "state", "status")), "missing field `state`"},
      {"provider bitbucket", &outcome<ShareSourceAuthorityAttempt>,
       object_of(with(attempt, "provider", R"("bitbucket")")),
       "unknown variant `bitbucket`, expected `github` or `gitlab`"},
      {"array of 9", &outcome<ShareSourceAuthorityAttempt>, array_of(attempt, 9),
       "invalid length 9, expected struct ShareSourceAuthorityAttempt with 10 elements"},
      {"array with a null tenth", &outcome<ShareSourceAuthorityAttempt>,
       array_of(with(attempt, "completedAt", "null")), "read"},
      {"receipt without providerResolvedAt", &outcome<ShareSourceReviewReceipt>,
       object_of(without(receipt, "providerResolvedAt")), "missing field `providerResolvedAt`"},
      {"receipt providerResolvedAt null", &outcome<ShareSourceReviewReceipt>,
       object_of(with(receipt, "providerResolvedAt", "null")),
       "invalid type: null, expected a string"},
      {"receipt expiresAt no time", &outcome<ShareSourceReviewReceipt>,
       object_of(with(receipt, "expiresAt", R"("soon")")), "read"},
      {"receipt provider bitbucket", &outcome<ShareSourceReviewReceipt>,
       object_of(with(receipt, "provider", R"("bitbucket")")), "read"},
      {"receipt of 13", &outcome<ShareSourceReviewReceipt>, array_of(with(receipt, "x", R"("y")")),
       "invalid length 13, expected fewer elements in array"},
      {"receipt of 11", &outcome<ShareSourceReviewReceipt>, array_of(receipt, 11),
       "invalid length 11, expected struct ShareSourceReviewReceipt with 12 elements"},
      {"receipt with extra keys", &outcome<ShareSourceReviewReceipt>,
       object_of(with(receipt, "zz", "[{}]")), "read"},
  };
  // completedAt may be null or absent in an attempt object, but the array form needs all ten
  // places, with null as the tenth. providerResolvedAt has no such freedom in a receipt: null is a
  // type error and absence is a missing field.
  expect_outcomes(cases);
}

// Covers a page and a single entry, since entries inside a page may also come in either form.
TEST(ShareWireAudit, ObjectAndArrayFormsReadToTheSamePage) {
  expect_same_both_ways<ShareAuditPage>(audit_page_fields());
  expect_same_both_ways<ShareAuditEntry>(audit_entry_fields());
  auto page = read_text<ShareAuditPage>(array_of(audit_page_fields()));
  ASSERT_TRUE(page);
  // An empty cursor is a cursor.
  EXPECT_EQ(page->next_cursor, "");
  ASSERT_EQ(page->entries.size(), 2u);
  // The second entry is checked, so the reader must have moved past the first one. The reference
  // points into the page, which has to outlive it.
  const ShareAuditEntry& entry = page->entries[1];
  EXPECT_EQ(entry.id, "e2-id");
  EXPECT_EQ(entry.org_id, "e2-orgId");
  EXPECT_EQ(entry.user_id, "e2-userId");
  EXPECT_EQ(entry.device_id, "e2-deviceId");
  EXPECT_EQ(entry.repo_alias, "e2-repoAlias");
  // The operation type and the result are open texts, not enums. A kind this code has no name for
  // is kept as sent, whereas an unknown enum variant elsewhere fails the whole record.
  EXPECT_EQ(entry.operation_type, "share.some-new-kind");
  EXPECT_EQ(entry.result, "partly");
  EXPECT_EQ(entry.created_at, "e2-createdAt");

  // The end of the listing has no cursor, and that is nullopt, distinct from the empty text above.
  // A caller that tests for an empty string instead of a missing value would confuse the two.
  auto last = read_text<ShareAuditPage>(R"({"entries":[]})");
  ASSERT_TRUE(last);
  EXPECT_EQ(last->next_cursor, std::nullopt);
  // Three spellings of the same last page must give equal records: the key left out, the key null,
  // and null as the second array element. The array cannot drop that element, as the case [[]] in
  // the next test shows.
  EXPECT_EQ(*last, *read_text<ShareAuditPage>(R"({"entries":[],"nextCursor":null})"));
  EXPECT_EQ(*last, *read_text<ShareAuditPage>(R"([[],null])"));
}

TEST(ShareWireAudit, FaultsGiveTheirExactMessages) {
  const Fields entry = audit_entry_fields();
  // One bad entry fails the whole page. With two good entries followed by one lacking `result`, no
  // partial page comes back, and the message is the entry's own, without its position in the list.
  // A null entry is refused too and is not skipped.
  std::vector<Case> cases = {
      {"entries absent", &outcome<ShareAuditPage>, "{}", "missing field `entries`"},
      {"entries null", &outcome<ShareAuditPage>, R"({"entries":null})",
       "invalid type: null, expected a sequence"},
      {"cursor a number", &outcome<ShareAuditPage>, R"({"entries":[],"nextCursor":5})",
       "invalid type: integer `5`, expected a string"},
      {"third entry without result", &outcome<ShareAuditPage>,
       "{\"entries\":[" + object_of(entry) + "," + array_of(entry) + "," +
           object_of(without(entry, "result")) + "]}",
       "missing field `result`"},
      {"entry without user, device and alias", &outcome<ShareAuditEntry>,
       object_of(without(entry, {"userId", "deviceId", "repoAlias"})), "read"},
      {"entry userId null", &outcome<ShareAuditEntry>, object_of(with(entry, "userId", "null")),
       "read"},
      {"entry createdAt null", &outcome<ShareAuditEntry>,
       object_of(with(entry, "createdAt", "null")), "invalid type: null, expected a string"},
      {"page of one", &outcome<ShareAuditPage>, "[[]]",
       "invalid length 1, expected struct ShareAuditPage with 2 elements"},
      {"entry array with three nulls", &outcome<ShareAuditEntry>,
       R"(["i","o",null,null,null,"t","r","c"])", "read"},
      {"entry of seven", &outcome<ShareAuditEntry>, array_of(entry, 7),
       "invalid length 7, expected struct ShareAuditEntry with 8 elements"},
      {"entry null in a page", &outcome<ShareAuditPage>, R"({"entries":[null]})",
       "invalid type: null, expected struct ShareAuditEntry"},
  };
  // An audit entry has eight places. User, device and alias may be absent from the object, and in
  // the array they are nulls at the third to fifth places. Seven elements are refused, because
  // nothing would tell which one was left out.
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
