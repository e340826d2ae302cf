// The 30 enumerations of sharing: every text written and read back at its place through the
// one table, and the messages of a value that is no text of the table.
#include <gtest/gtest.h>

#include <vector>

#include "vantorel/share-engine/share_json.h"
#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// The texts must be given in the order of the enumerators, because position i is cast to the
// enumeration and compared with text i. For ShareGrantRole, value 0 must be written as "read" and
// value 1 as "write"; swapping two texts on one side only makes the test fail.
template <class E>
void expect_table(const std::vector<std::string_view>& texts) {
  // The loop walks only the texts given here, so a text added to the table alone would go unseen
  // without this comparison of sizes.
  EXPECT_EQ(std::size(json::Enum<E>::texts), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    EXPECT_EQ(json::to_json(static_cast<E>(i)), json::quote(texts[i]));
    auto value = json::from_value<E>(json::Value(texts[i]));
    // A failed assertion leaves only this helper, so the enumerations after it are still tested.
    // Such an assertion also requires the helper to return void.
    ASSERT_TRUE(value) << texts[i] << ": " << value.error().message;
    EXPECT_EQ(static_cast<std::size_t>(*value), i) << texts[i];
    // The one-key object form, and never a position.
    json::Value unit = json::Value::object();
    // Builds the form {"active":null}, which must read to the same value as the plain text.
    unit.set(texts[i], nullptr);
    auto from_unit = json::from_value<E>(unit);
    ASSERT_TRUE(from_unit) << texts[i];
    EXPECT_EQ(*from_unit, *value);
  }
  // Zero is the position of the first text in every table, so refusing it shows that a number is
  // not taken as an index.
  auto number = json::from_value<E>(json::Value(0));
  ASSERT_FALSE(number);
  EXPECT_EQ(number.error().message, "invalid type: integer `0`, expected string or map");
}

TEST(ShareFormsEnums, EveryTextIsWrittenAndReadBackAtItsPlace) {
  expect_table<ProviderKind>({"github", "gitlab", "bitbucket", "azure-devops"});
  expect_table<ShareArtifactProvider>({"github", "gitlab"});
  // The mode of a served share has four texts, while ShareCreateMode below has only the first two.
  // The tables stay separate so that a mode can be read from the service without being one that
  // may be asked for.
  expect_table<ShareMode>({"read-only", "pr-bridge", "write-through", "staging"});
  expect_table<ShareRecipientPushTarget>({"pull-request", "direct"});
  expect_table<ShareStatus>(
      {"creating", "active", "paused", "quarantined", "failed", "deleting", "revoked"});
  expect_table<ShareHistoryPolicy>({"snapshot"});
  expect_table<ShareBranchState>({"adding", "active", "removing"});
  expect_table<ShareSyncState>({"idle", "syncing", "behind", "error", "quarantined"});
  expect_table<ShareAuthorizationPropagationState>({"current", "pending", "failed"});
  expect_table<OpaqueShareSourceAuthorityState>({"lost"});
  expect_table<OpaqueShareControl>({"revoke", "rebind-authority"});
  expect_table<ShareGrantRole>({"read", "write"});
  expect_table<ShareGrantStatus>({"invited", "active", "paused", "revoked", "expired"});
  // The longest list, with positions 0 for "create" to 13 for "branch-remove". A new kind put in
  // the middle of the enumeration shifts all later ones, so it must go into the same place here.
  expect_table<ShareOperationKind>({"create", "rules", "settings", "grant", "revoke", "rebase",
                                    "sync", "authorization-retry", "branch-retry",
                                    "invite-resend", "finding-acknowledge", "delete",
                                    "branch-add", "branch-remove"});
  expect_table<ShareOperationState>(
      {"pending", "running", "succeeded", "failed", "compensating", "compensated"});
  expect_table<ShareMutationRisk>({"safe", "caution", "destructive"});
  expect_table<ShareFindingCategory>(
      {"known-secret", "high-entropy", "unscannable", "policy-control-path"});
  expect_table<ShareFindingState>({"open", "acknowledged", "excluded", "resolved", "superseded"});
  expect_table<ShareFindingDisposition>({"blocking", "advisory"});
  expect_table<ShareOrganizationRole>({"owner", "admin", "member"});
  expect_table<ShareSourceAuthorityState>(
      {"pending", "completed", "cancelled", "failed", "expired", "consumed"});
  // Qualified because this enumeration is the one in the outer namespace, used by the inner rule
  // of a share's detail.
  expect_table<vnt::ShareRuleKind>({"include", "exclude"});
  expect_table<ShareRuleState>(
      {"not-shared", "shared-explicit", "shared-inherited", "partial", "excluded"});
  expect_table<ShareCreateMode>({"read-only", "pr-bridge"});
  // Grant and settings actions share "pause" and "resume" and differ in the third text. The table
  // of faults checks that neither accepts the third text of the other.
  expect_table<ShareGrantAction>({"pause", "resume", "revoke"});
  expect_table<ShareSettingsAction>({"pause", "resume", "rebind-authority"});
  expect_table<ShareTreeEntryKind>({"file", "dir", "symlink", "gitlink"});
  expect_table<SharePathEncoding>({"utf8", "unprojectable"});
  expect_table<SharePathProblem>({"invalid-utf8", "control-character", "portable-name-collision",
                                  "windows-incompatible-name", "protected-git-alias"});
  expect_table<ShareListEntryKind>({"full", "opaque"});
}

// Parses the text and reads it straight as one enumeration, giving "read" or the reader's message.
// Its shape, text in and outcome out, lets a row name it by address for the enumeration it needs.
template <class E>
std::string enum_outcome(std::string_view text) {
  auto value = json::parse(text);
  // No row expects this answer, so a slip in a row's JSON shows as such and is not mistaken for a
  // fault of the reader.
  if (!value) return "unparsable test text";
  // The parsed value is moved into the reader, so it must not be used after this line.
  auto read = json::from_value<E>(std::move(value).value());
  return read ? "read" : read.error().message;
}

TEST(ShareWireEnums, FaultsGiveTheirExactMessages) {
  // The common tail of the messages for an unknown status. The texts stand in table order, so a
  // reordered table changes these messages as well.
  const std::string statuses =
      "one of `creating`, `active`, `paused`, `quarantined`, `failed`, `deleting`, `revoked`";
  // The list of expected texts is worded by its size: one text stands alone, two are joined by
  // "or", and three or more follow "one of". Matching is exact, so a capital, a leading blank or
  // an underscore for the hyphen makes an unknown variant. In the object form the number of keys
  // is judged first, and with two keys neither name is reported. A known key with a wrong unit
  // fails on the unit: {"paused":1} complains of the integer, not of the variant.
  std::vector<Case> cases = {
      {"capital letter", &enum_outcome<ShareStatus>, R"("Active")",
       "unknown variant `Active`, expected " + statuses},
      {"leading blank", &enum_outcome<ShareStatus>, R"(" active")",
       "unknown variant ` active`, expected " + statuses},
      {"empty text, two texts", &enum_outcome<ShareGrantRole>, R"("")",
       "unknown variant ``, expected `read` or `write`"},
      {"one text", &enum_outcome<ShareHistoryPolicy>, R"("full")",
       "unknown variant `full`, expected `snapshot`"},
      {"empty object", &enum_outcome<ShareStatus>, "{}",
       "invalid value: map, expected map with a single key"},
      {"two keys", &enum_outcome<ShareStatus>, R"({"paused":null,"active":null})",
       "invalid value: map, expected map with a single key"},
      {"one unknown key", &enum_outcome<ShareStatus>, R"({"halted":null})",
       "unknown variant `halted`, expected " + statuses},
      {"unit a number", &enum_outcome<ShareStatus>, R"({"paused":1})",
       "invalid type: integer `1`, expected unit"},
      {"unit an empty object, read directly", &enum_outcome<ShareStatus>, R"({"paused":{}})",
       "invalid type: map, expected unit"},
      {"null", &enum_outcome<ShareStatus>, "null", "invalid type: null, expected string or map"},
      {"a number", &enum_outcome<ShareStatus>, "1",
       "invalid type: integer `1`, expected string or map"},
      {"an array", &enum_outcome<ShareStatus>, R"(["active"])",
       "invalid type: sequence, expected string or map"},
      {"true", &enum_outcome<ShareStatus>, "true",
       "invalid type: boolean `true`, expected string or map"},
      {"bitbucket as an artifact provider", &enum_outcome<ShareArtifactProvider>,
       R"("bitbucket")", "unknown variant `bitbucket`, expected `github` or `gitlab`"},
      {"bitbucket as a provider", &enum_outcome<ProviderKind>, R"("bitbucket")", "read"},
      {"a served mode asked for", &enum_outcome<ShareCreateMode>, R"("write-through")",
       "unknown variant `write-through`, expected `read-only` or `pr-bridge`"},
      {"a served mode read", &enum_outcome<ShareMode>, R"("write-through")", "read"},
      {"underscore for the hyphen", &enum_outcome<ShareCreateMode>, R"("read_only")",
       "unknown variant `read_only`, expected `read-only` or `pr-bridge`"},
      {"a settings action as a grant action", &enum_outcome<ShareGrantAction>,
       R"("rebind-authority")",
       "unknown variant `rebind-authority`, expected one of `pause`, `resume`, `revoke`"},
      {"a grant action as a settings action", &enum_outcome<ShareSettingsAction>, R"("revoke")",
       "unknown variant `revoke`, expected one of `pause`, `resume`, `rebind-authority`"},
      {"a rule kind in capitals", &enum_outcome<vnt::ShareRuleKind>, R"("Include")",
       "unknown variant `Include`, expected `include` or `exclude`"},
  };
  expect_outcomes(cases);
}

}  // namespace
}  // namespace vnt::share
