// The requests the page sends, read from their JSON values: one table per record family,
// each row a value and what its reading gives, "read" or the exact message.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "vantorel/share-engine/share_json.h"
#include "wire_fields.h"

namespace vnt::share {
namespace {

using namespace testing;

// Parses the text and reads the record from the resulting value, not from the text itself. That
// matters for the tables below: the value walks its keys in byte order, so which of two faults is
// reported depends on the key names and not on their order in the row.
template <class T>
Expected<T, json::ReadError> read(std::string_view text) {
  auto value = json::parse(text);
  // A row with broken JSON gets its own prefix and comes back as an ordinary read error, so a
  // typing mistake in a test is not taken for the reader's refusal.
  if (!value) return json::ReadError{"unparsable test text: " + value.error().message};
  return read_share_request<T>(*value);
}

// Folds both results into one text, so a table row needs a single expected string whether the
// request should read or fail.
template <class T>
std::string request_outcome(std::string_view text) {
  auto record = read<T>(text);
  return record ? "read" : record.error().message;
}

// Does the same for readers that are plain functions and not record types. R is deduced from the
// reader passed in; it has to convert to bool and offer error().message.
template <class R>
std::string value_outcome(R (*reader)(const json::Value&), std::string_view text) {
  auto value = json::parse(text);
  if (!value) return "unparsable test text";
  auto read_value = reader(*value);
  return read_value ? "read" : read_value.error().message;
}
// This wrapper and the three after it fix the reader, leaving a function that takes just the text.
// That is the same shape as request_outcome<T>, so both kinds can stand in one table.
std::string mode_outcome(std::string_view text) {
  return value_outcome(&share_create_mode_from_value, text);
}
std::string rule_kind_outcome(std::string_view text) {
  return value_outcome(&share_rule_kind_from_value, text);
}
// The reader takes a whole list, so rows that test a single rule wrap it in an outer array. The
// same goes for recipients below.
std::string rules_outcome(std::string_view text) {
  return value_outcome(&share_rule_list_from_value, text);
}
std::string recipients_outcome(std::string_view text) {
  return value_outcome(&share_create_recipient_list_from_value, text);
}

// The tail of the unknown-variant message for a mode. Two names are joined with "or", longer sets
// start with "one of", as the next two constants do. Only these two modes may be requested,
// although a received share can also carry write-through or staging.
const std::string kModes = "`read-only` or `pr-bridge`";
// Settings and grants share pause and resume but differ in the third action. The tables below send
// each one the other's action to show that the sets are not mixed.
const std::string kSettingsActions = "one of `pause`, `resume`, `rebind-authority`";
const std::string kGrantActions = "one of `pause`, `resume`, `revoke`";

// A full create request with its 25 members in the order of the array form, so moving or inserting
// an entry changes what the array rows mean. text() fills a member with "v-" and its key, as the
// snapshotMessage check shows. The rules and the recipients hold one entry as an object and one as
// an array, so both nested forms are read along with the request.
Fields create_fields() {
  return {text("accountId"),
          text("orgId"),
          text("repositoryId"),
          text("requestId"),
          text("name"),
          text("slug"),
          text("sourceAuthorityEvidenceId"),
          text("sourceReviewReceiptId"),
          text("mutationPreviewId"),
          text("providerRepositoryId"),
          text("instanceOrigin"),
          text("sourceBranch"),
          text("observedSourceOid"),
          text("reviewedTreeOid"),
          text("reviewManifestDigest"),
          raw("rules", R"([{"path":"docs","kind":"include","isDir":true},["docs/x","exclude",false]])"),
          text("reviewedFindingsDigest"),
          raw("acknowledgedFindingDigests", R"(["d1","d2"])"),
          raw("recipients", R"([{"email":"a@x","role":"write"},[null,null,"read",null]])"),
          raw("mode", R"("pr-bridge")"),
          text("rootPath"),
          text("transportConsentId"),
          text("ciConsentId"),
          raw("recipientPushTarget", R"("direct")"),
          text("snapshotMessage")};
}

// The members an object may leave out, which turns 25 into the 20 required. transportConsentId is
// absent from this list although its neighbours rootPath and ciConsentId are in it: leaving it out
// is an error. An array follows narrower rules, shown by the short arrays in the table.
const std::vector<std::string_view> kCreateOptional = {"mutationPreviewId", "rootPath",
                                                       "ciConsentId", "recipientPushTarget",
                                                       "snapshotMessage"};

// Two orders decide which fault is named. Present members are checked first, in key order: with
// orgId missing, name 1 and slug 2, the message is about the integer 1. Missing members are looked
// for only afterwards, in the record's order: with name and mode both gone, name is reported
// although mode sorts first.
TEST(ShareRequestCreate, ReadingTable) {
  const Fields all = create_fields();
  Fields required = all;
  for (std::string_view key : kCreateOptional) required = without(required, key);
  auto create = &request_outcome<ShareCreateRequest>;
  // Puts one JSON text in place of one member of the full request, so the rows that use it have a
  // single possible cause of failure.
  auto same = [&](std::string_view key, std::string json) {
    return object_of(with(all, key, std::move(json)));
  };
  // An array may stop after 23 values, since the last two members can be left off, but 22 fail
  // because the place of ciConsentId must be filled. With 8 values the missing ninth,
  // mutationPreviewId, is passed over and the tenth, providerRepositoryId, is not, so the reported
  // length is 9. Unknown keys are skipped without looking at their value, and "Name" or "name "
  // with a blank count as unknown.
  expect_outcomes({
      {"every member", create, object_of(all), "read"},
      {"only the 20 required", create, object_of(required), "read"},
      {"no transport consent", create, object_of(without(all, "transportConsentId")),
       "missing field `transportConsentId`"},
      {"neither name nor mode: the earlier named", create,
       object_of(without(all, {"name", "mode"})), "missing field `name`"},
      {"a null name", create, same("name", "null"), "invalid type: null, expected a string"},
      {"rules as an object", create, same("rules", "{}"), "invalid type: map, expected a sequence"},
      {"a recipient that is a number", create, same("recipients", "[5]"),
       "invalid type: integer `5`, expected struct ShareCreateRecipient"},
      {"wrong values before a missing member", create,
       object_of(with(with(without(all, "orgId"), "name", "1"), "slug", "2")),
       "invalid type: integer `1`, expected a string"},
      {"a served mode", create, same("mode", R"("write-through")"),
       "unknown variant `write-through`, expected " + kModes},
      {"staging", create, same("mode", R"("staging")"),
       "unknown variant `staging`, expected " + kModes},
      {"a null mode", create, same("mode", "null"), "invalid type: null, expected string or map"},
      {"unknown keys whatever their value", create,
       object_of(joined(all, {raw("provider", "[1]"), raw("Name", "null"), raw("name ", "5")})),
       "read"},
      {"a third recipient with an unknown role", create,
       same("recipients", R"([{"role":"read"},{"role":"write"},{"role":"admin"}])"),
       "unknown variant `admin`, expected `read` or `write`"},
      {"a recipient without role", create, same("recipients", R"([{"email":"a@x"}])"),
       "missing field `role`"},
      {"a null push target", create, same("recipientPushTarget", "null"), "read"},
      {"a push target with a capital", create, same("recipientPushTarget", R"("Direct")"),
       "unknown variant `Direct`, expected `pull-request` or `direct`"},
      {"25 values", create, array_of(all), "read"},
      {"24 values", create, array_of(all, 24), "read"},
      {"23 values", create, array_of(all, 23), "read"},
      {"22 values", create, array_of(all, 22),
       "invalid length 22, expected struct ShareCreateRequest with 25 elements"},
      {"8 values: the preview id may be missing, the next may not", create, array_of(all, 8),
       "invalid length 9, expected struct ShareCreateRequest with 25 elements"},
      {"no value", create, "[]",
       "invalid length 0, expected struct ShareCreateRequest with 25 elements"},
      {"26 values", create, array_of(joined(all, {raw("extra", "1")})),
       "invalid length 26, expected fewer elements in array"},
      {"a string", create, R"("x")", "invalid type: string \"x\", expected struct ShareCreateRequest"},
      {"a number", create, "7", "invalid type: integer `7`, expected struct ShareCreateRequest"},
  });

  // Absent and null are the same none; an array's missing last two are none too.
  Fields nulls = required;
  // Starts from the request without optional members and adds these as explicit nulls, so any
  // difference between null and absence would make the two records unequal.
  for (std::string_view key : {"rootPath", "ciConsentId", "recipientPushTarget", "snapshotMessage"})
    nulls = with(nulls, key, "null");
  EXPECT_EQ(read<ShareCreateRequest>(object_of(nulls)).value(),
            read<ShareCreateRequest>(object_of(required)).value());
  // The array is cut just before recipientPushTarget and snapshotMessage. Both stay empty here:
  // the create record keeps "not given" as such and does not fill in PullRequest, as a received
  // share does.
  auto short_array = read<ShareCreateRequest>(array_of(all, 23)).value();
  EXPECT_EQ(short_array.recipient_push_target, std::nullopt);
  EXPECT_EQ(short_array.snapshot_message, std::nullopt);
  // The object and array forms must give equal records, after which checking one of them is
  // enough. The checks pick the members that are more than plain text, where a reader could lose
  // order, a flag or an enumeration value.
  auto full = read<ShareCreateRequest>(object_of(all)).value();
  EXPECT_EQ(full, read<ShareCreateRequest>(array_of(all)).value());
  EXPECT_EQ(full.rules, (std::vector<vnt::ShareRule>{{"docs", vnt::ShareRuleKind::Include, true},
                                                     {"docs/x", vnt::ShareRuleKind::Exclude, false}}));
  // Neither expected recipient names an expiry. The first came from an object without that key and
  // the second from an array with null in its place, so both spellings have to end as none.
  EXPECT_EQ(full.recipients,
            (std::vector<ShareCreateRecipient>{{std::nullopt, "a@x", ShareGrantRole::Write},
                                               {std::nullopt, std::nullopt, ShareGrantRole::Read}}));
  EXPECT_EQ(full.mode, ShareCreateMode::PrBridge);
  EXPECT_EQ(full.recipient_push_target, ShareRecipientPushTarget::Direct);
  EXPECT_EQ(full.snapshot_message, "v-snapshotMessage");
}

// Reads the nested parts on their own, so a fault in them is not mixed up with the rest of a
// create request, and cases too small for the larger table have a place.
TEST(ShareRequestCreate, RecipientsRulesAndModesReadAlone) {
  // For a recipient array the first two places may be missing but the role may not, so both [] and
  // [null,null] report length 2. A mode is a name or an object with one key. The number of keys is
  // checked first, then the name, then the value: {"staging":1} fails on its name, while
  // {"pr-bridge":true} gets as far as the value and fails there. Names must match exactly, so
  // capitals, a trailing blank and empty text are refused.
  expect_outcomes({
      {"recipient with only a role", &recipients_outcome, R"([{"role":"read"}])", "read"},
      {"recipient from no value", &recipients_outcome, "[[]]",
       "invalid length 2, expected struct ShareCreateRecipient with 4 elements"},
      {"recipient from two nulls", &recipients_outcome, "[[null,null]]",
       "invalid length 2, expected struct ShareCreateRecipient with 4 elements"},
      {"recipient without expiry", &recipients_outcome, R"([[null,"a@x","read"]])",
       "invalid length 3, expected struct ShareCreateRecipient with 4 elements"},
      {"recipient of four", &recipients_outcome, R"([[null,null,"write",null]])", "read"},
      {"recipient of five", &recipients_outcome, R"([[null,null,"write",null,1]])",
       "invalid length 5, expected fewer elements in array"},
      {"recipient with an unknown role", &recipients_outcome, R"([[null,null,"owner",null]])",
       "unknown variant `owner`, expected `read` or `write`"},
      {"recipients not a list", &recipients_outcome, R"({"role":"read"})",
       "invalid type: map, expected a sequence"},
      {"recipient a string", &recipients_outcome, R"(["a@x"])",
       "invalid type: string \"a@x\", expected struct ShareCreateRecipient"},
      {"no recipients", &recipients_outcome, "[]", "read"},

      {"rule as an array", &rules_outcome, R"([["src","include",true]])", "read"},
      {"rule of two", &rules_outcome, R"([["src","include"]])",
       "invalid length 2, expected struct ShareRule with 3 elements"},
      {"rule a string", &rules_outcome, R"(["src"])",
       "invalid type: string \"src\", expected struct ShareRule"},
      {"rule a number", &rules_outcome, "[5]", "invalid type: integer `5`, expected struct ShareRule"},
      {"null folder flag", &rules_outcome, R"([{"path":"a","kind":"include","isDir":null}])",
       "invalid type: null, expected a boolean"},
      {"folder flag a string", &rules_outcome, R"([["a","include","true"]])",
       "invalid type: string \"true\", expected a boolean"},
      {"kind with a capital", &rules_outcome, R"([["a","Include",true]])",
       "unknown variant `Include`, expected `include` or `exclude`"},
      {"rules null", &rules_outcome, "null", "invalid type: null, expected a sequence"},
      {"no rules", &rules_outcome, "[]", "read"},

      {"pr-bridge", &mode_outcome, R"("pr-bridge")", "read"},
      {"one-member pr-bridge", &mode_outcome, R"({"pr-bridge":null})", "read"},
      {"write-through", &mode_outcome, R"("write-through")",
       "unknown variant `write-through`, expected " + kModes},
      {"capitals", &mode_outcome, R"("READ-ONLY")", "unknown variant `READ-ONLY`, expected " + kModes},
      {"a trailing blank", &mode_outcome, R"("read-only ")",
       "unknown variant `read-only `, expected " + kModes},
      {"empty", &mode_outcome, R"("")", "unknown variant ``, expected " + kModes},
      {"a unit that is true", &mode_outcome, R"({"pr-bridge":true})",
       "invalid type: boolean `true`, expected unit"},
      {"an unknown key with a value", &mode_outcome, R"({"staging":1})",
       "unknown variant `staging`, expected " + kModes},
      {"an empty object", &mode_outcome, "{}",
       "invalid value: map, expected map with a single key"},
      {"both modes", &mode_outcome, R"({"read-only":null,"pr-bridge":null})",
       "invalid value: map, expected map with a single key"},
      {"null", &mode_outcome, "null", "invalid type: null, expected string or map"},
      {"an array", &mode_outcome, R"(["read-only"])", "invalid type: sequence, expected string or map"},
      {"exclude", &rule_kind_outcome, R"({"exclude":null})", "read"},
      {"a null kind", &rule_kind_outcome, "null", "invalid type: null, expected string or map"},
  });
}

// Settings are read in two steps: the request's own members first, then the change that lies
// beside them in the same object. That is why a missing requestId is reported even though the mode
// staging is wrong too, the reverse of a create request, where a wrong value comes before a
// missing member.
TEST(ShareRequestSettings, ReadingTable) {
  auto settings = &request_outcome<ShareSettingsUpdate>;
  // This record has no array form, so ["r1"] is refused for its type and not for its length. An
  // action may be a name or a one-key object whose value is null or an empty object; true in that
  // place is an error, and so are two actions at once.
  expect_outcomes({
      {"an empty change", settings, R"({"requestId":"r1"})", "read"},
      {"as an array", settings, R"(["r1"])",
       "invalid type: sequence, expected struct ShareSettingsUpdate"},
      {"no request id, before the change is read", settings, R"({"mode":"staging"})",
       "missing field `requestId`"},
      {"a request id of the wrong type first", settings, R"({"mode":"staging","requestId":5})",
       "invalid type: integer `5`, expected a string"},
      {"a served mode", settings, R"({"requestId":"r1","mode":"write-through"})",
       "unknown variant `write-through`, expected " + kModes},
      {"a one-member action", settings, R"({"requestId":"r1","action":{"pause":null}})", "read"},
      {"a one-member action holding an empty object", settings,
       R"({"requestId":"r1","action":{"rebind-authority":{}}})", "read"},
      {"two actions", settings, R"({"requestId":"r1","action":{"pause":null,"resume":null}})",
       "invalid value: map, expected map with a single key"},
      {"a unit that is true", settings, R"({"requestId":"r1","action":{"pause":true}})",
       "invalid type: boolean `true`, expected unit"},
      {"a grant action", settings, R"({"requestId":"r1","action":"revoke"})",
       "unknown variant `revoke`, expected " + kSettingsActions},
      {"an action with a capital", settings, R"({"requestId":"r1","action":"Pause"})",
       "unknown variant `Pause`, expected " + kSettingsActions},
      {"a push target in a list", settings, R"({"requestId":"r1","recipientPushTarget":["direct"]})",
       "invalid type: sequence, expected string or map"},
      {"a name of the wrong type", settings, R"({"requestId":"r1","name":1})",
       "invalid type: integer `1`, expected a string"},
  });

  // A record with only a request id stands for a change that touches nothing. A null name or mode
  // must equal it, so null cannot be used to clear these members, and "Name" is skipped as an
  // unknown key.
  ShareSettingsUpdate bare{"r1"};
  EXPECT_EQ(read<ShareSettingsUpdate>(R"({"requestId":"r1","name":null,"mode":null})").value(), bare);
  EXPECT_EQ(read<ShareSettingsUpdate>(R"({"requestId":"r1","Name":"x"})").value(), bare);
  // The members of the change are written at the top level beside requestId, although the record
  // keeps them in an inner struct. The mode uses the one-key object form and the action the plain
  // name, so both spellings pass through the same reading.
  auto full = read<ShareSettingsUpdate>(
                  R"({"requestId":"r1","name":"n","mode":{"pr-bridge":{}},"action":"resume",)"
                  R"("sourceAuthorityEvidenceId":"ev","ciConsentId":"ci",)"
                  R"("recipientPushTarget":"direct","mutationPreviewId":"p1"})")
                  .value();
  // The inner braces are the change, and the preview id follows outside them. The list is
  // positional, so a reordered member in either struct has to be moved here as well.
  EXPECT_EQ(full, (ShareSettingsUpdate{"r1",
                                       {"n", ShareCreateMode::PrBridge, ShareSettingsAction::Resume,
                                        "ev", "ci", ShareRecipientPushTarget::Direct},
                                       "p1"}));
}

// The generation must fit 32 unsigned bits: 4294967295 reads and 4294967296 does not. Out-of-range
// integers, negative ones among them, are an invalid value, while 3.0 is an invalid type: a
// floating number is not turned into an integer even when it is whole.
TEST(ShareRequestRules, ReadingTable) {
  auto rules = &request_outcome<ShareRulesUpdate>;
  // The array form has four places and only the last may be left off, so three values read and two
  // do not. With requestId 6 and mutationPreviewId 5 the message names 5, because
  // mutationPreviewId sorts first, although requestId is written first. A wrong value is also
  // reported before the members that are missing.
  expect_outcomes({
      {"an object", rules, R"({"requestId":"r1","rules":[],"expectedLatestGeneration":0})", "read"},
      {"null rules", rules, R"({"requestId":"r1","rules":null,"expectedLatestGeneration":0})",
       "invalid type: null, expected a sequence"},
      {"no generation", rules, R"({"requestId":"r1","rules":[]})",
       "missing field `expectedLatestGeneration`"},
      {"the largest generation", rules,
       R"({"requestId":"r1","rules":[],"expectedLatestGeneration":4294967295})", "read"},
      {"one more", rules, R"({"requestId":"r1","rules":[],"expectedLatestGeneration":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"a negative generation", rules,
       R"({"requestId":"r1","rules":[],"expectedLatestGeneration":-1})",
       "invalid value: integer `-1`, expected u32"},
      {"a floating generation", rules,
       R"({"requestId":"r1","rules":[],"expectedLatestGeneration":3.0})",
       "invalid type: floating point `3.0`, expected u32"},
      {"three values", rules, R"(["r1",[],7])", "read"},
      {"five values", rules, R"(["r1",[],7,null,1])",
       "invalid length 5, expected fewer elements in array"},
      {"two values", rules, R"(["r1",[]])",
       "invalid length 2, expected struct ShareRulesUpdate with 4 elements"},
      {"null rules in an array", rules, R"(["r1",null,7])", "invalid type: null, expected a sequence"},
      {"two wrong values: the first key wins", rules,
       R"({"requestId":6,"mutationPreviewId":5,"rules":[],"expectedLatestGeneration":0})",
       "invalid type: integer `5`, expected a string"},
      {"a wrong value before a missing member", rules, R"({"requestId":6})",
       "invalid type: integer `6`, expected a string"},
  });
  // The expected record gives no preview id, so this also shows that a left-off fourth element
  // reads as none. The rule inside is in array form.
  auto update = read<ShareRulesUpdate>(R"(["r1",[["a","exclude",false]],7])").value();
  EXPECT_EQ(update, (ShareRulesUpdate{"r1", {{"a", vnt::ShareRuleKind::Exclude, false}}, 7}));
}

// Covers three records with different rules: adding a grant and acknowledging a finding accept
// arrays, updating a grant does not. The update splits into its own members and a change, as the
// settings do, so a missing requestId is named before the wrong role 7.
TEST(ShareRequestGrants, ReadingTable) {
  auto add = &request_outcome<ShareGrantAdd>;
  auto update = &request_outcome<ShareGrantUpdate>;
  auto finding = &request_outcome<FindingAcknowledgement>;
  // For the two records with an array form just the last place may be left off: five of six values
  // read for an added grant, four of five for a finding. A role given as a number is answered with
  // "expected string or map", because an enumeration accepts both a name and a one-key object.
  expect_outcomes({
      {"an address", add, R"({"requestId":"r1","email":"x","role":"write"})", "read"},
      {"an unknown role", add, R"({"requestId":"r1","role":"admin"})",
       "unknown variant `admin`, expected `read` or `write`"},
      {"no role", add, R"({"requestId":"r1"})", "missing field `role`"},
      {"four values", add, R"(["r1",null,"x","read"])",
       "invalid length 4, expected struct ShareGrantAdd with 6 elements"},
      {"five values", add, R"(["r1",null,"x","read",null])", "read"},

      {"an expiry removed", update, R"({"requestId":"r1","grantId":"g1","expiresAt":null})", "read"},
      {"nothing changed", update, R"({"requestId":"r1","grantId":"g1"})", "read"},
      {"no grant", update, R"({"requestId":"r1","role":"read"})", "missing field `grantId`"},
      {"no request id, before the role", update, R"({"grantId":"g1","role":7})",
       "missing field `requestId`"},
      {"an unknown action", update, R"({"requestId":"r1","grantId":"g1","action":"delete"})",
       "unknown variant `delete`, expected " + kGrantActions},
      {"a settings action", update,
       R"({"requestId":"r1","grantId":"g1","action":"rebind-authority"})",
       "unknown variant `rebind-authority`, expected " + kGrantActions},
      {"a role that is a number", update, R"({"requestId":"r1","grantId":"g1","role":1})",
       "invalid type: integer `1`, expected string or map"},
      {"an expiry that is a number", update, R"({"requestId":"r1","grantId":"g1","expiresAt":5})",
       "invalid type: integer `5`, expected a string"},
      {"as an array", update, R"(["r1","g1"])",
       "invalid type: sequence, expected struct ShareGrantUpdate"},

      {"no risk digest", finding, R"({"requestId":"r1","findingId":"f","expectedSubjectDigest":"s"})",
       "missing field `riskPreviewDigest`"},
      {"a null finding", finding,
       R"({"requestId":"r1","findingId":null,"expectedSubjectDigest":"s","riskPreviewDigest":"s"})",
       "invalid type: null, expected a string"},
      {"four values", finding, R"(["r1","f","s","s"])", "read"},
      {"three values", finding, R"(["r1","f","s"])",
       "invalid length 3, expected struct FindingAcknowledgement with 5 elements"},
  });

  // The expiry's three states.
  auto expiry = [](std::string_view member) {
    // The member text brings its own leading comma, or is empty, and is placed just before the
    // closing brace. The three calls below therefore send the same request apart from the expiry.
    return read<ShareGrantUpdate>(R"({"requestId":"r1","grantId":"g1")" + std::string(member) + "}")
        .value()
        .change.expires_at;
  };
  // The outer optional says whether the key was sent, the inner one what it held. Without the key
  // the outer one is empty, which means the expiry is left as it is.
  EXPECT_EQ(expiry(""), std::nullopt);
  // An explicit null gives a filled outer optional around an empty inner one, which is how a
  // removal is told apart from no change. make_optional is needed for that extra layer, since
  // nullopt alone would stand for the absent key.
  EXPECT_EQ(expiry(R"(,"expiresAt":null)"), std::make_optional(std::optional<std::string>()));
  EXPECT_EQ(expiry(R"(,"expiresAt":"t9")"), std::optional<std::optional<std::string>>("t9"));
  // The middle member of the expected change is the expiry, empty here because the key was not
  // sent. The role comes in the one-key object form and must equal the plain name.
  EXPECT_EQ(read<ShareGrantUpdate>(
                R"({"requestId":"r1","grantId":"g1","role":{"write":{}},"action":"pause"})")
                .value()
                .change,
            (ShareGrantChange{ShareGrantRole::Write, std::nullopt, ShareGrantAction::Pause}));
}

// Shared by the records that hold a required requestId and an optional mutationPreviewId in last
// place, so an array of one or two values reads while none or three fail. The name is passed as
// text because it appears in the reader's message, so it has to match the type given as T.
template <class T>
void expect_confirmation(std::string_view name) {
  // Only the empty array reaches this text. An array that is too long reports its length without
  // naming the struct, so its row needs no name in the expected message.
  const std::string with_elements = "struct " + std::string(name) + " with 2 elements";
  expect_outcomes({
      {std::string(name) + " of none", &request_outcome<T>, "[]",
       "invalid length 0, expected " + with_elements},
      {std::string(name) + " of one", &request_outcome<T>, R"(["r1"])", "read"},
      {std::string(name) + " with a null preview", &request_outcome<T>, R"(["r1",null])", "read"},
      {std::string(name) + " of three", &request_outcome<T>, R"(["r1",null,"p"])",
       "invalid length 3, expected fewer elements in array"},
      {std::string(name) + " as an object", &request_outcome<T>,
       R"({"requestId":"r1","mutationPreviewId":"p1"})", "read"},
      {std::string(name) + " without request id", &request_outcome<T>, "{}",
       "missing field `requestId`"},
  });
}

// The five records with the same two members go through the shared table. Delete and delivery
// retry each have a third member and get their own rows below.
TEST(ShareRequestConfirmations, ReadingTable) {
  expect_confirmation<ShareRevokeRequest>("ShareRevokeRequest");
  expect_confirmation<ShareSyncRequest>("ShareSyncRequest");
  expect_confirmation<ShareBranchRemoveRequest>("ShareBranchRemoveRequest");
  expect_confirmation<ShareInvitationResendRequest>("ShareInvitationResendRequest");
  expect_confirmation<ShareAccessTokenRevokeRequest>("ShareAccessTokenRevokeRequest");

  auto remove = &request_outcome<ShareDeleteRequest>;
  auto retry = &request_outcome<ShareDeliveryRetryRequest>;
  // removeRetired may be absent but not null, since a boolean has no empty state to map null to. A
  // delete array may hold just the request id, while a retry array of one value is too short,
  // because the branch is required in both forms.
  expect_outcomes({
      {"delete, retiring", remove, R"({"requestId":"r1"})", "read"},
      {"a null removal", remove, R"({"requestId":"r1","removeRetired":null})",
       "invalid type: null, expected a boolean"},
      {"removal as text", remove, R"(["r1",null,"x"])", "invalid type: string \"x\", expected a boolean"},
      {"delete of four", remove, R"(["r1",null,true,1])",
       "invalid length 4, expected fewer elements in array"},
      {"retry without branch", retry, R"({"requestId":"r1"})", "missing field `branch`"},
      {"retry of one", retry, R"(["r1"])",
       "invalid length 1, expected struct ShareDeliveryRetryRequest with 3 elements"},
  });
  // Leaving the flag out reads as false, so retired material is removed only on an explicit true.
  // An array has to put a value or null in the place of the preview id to reach the flag.
  EXPECT_FALSE(read<ShareDeleteRequest>(R"(["r1"])")->remove_retired);
  EXPECT_TRUE(read<ShareDeleteRequest>(R"(["r1",null,true])")->remove_retired);
  EXPECT_EQ(read<ShareSyncRequest>(R"(["r1","p1"])")->mutation_preview_id, "p1");
}

// Eleven members in the order of the array form, the two optional ones last. The review receipt
// stands before the authority evidence here, the other way round from the create request, so
// entries cannot be copied between the two lists without checking their order.
Fields branch_add_fields() {
  return {text("requestId"),
          text("sourceBranch"),
          text("observedSourceOid"),
          text("reviewedTreeOid"),
          text("reviewManifestDigest"),
          text("reviewedFindingsDigest"),
          raw("acknowledgedFindingDigests", "[]"),
          text("sourceReviewReceiptId"),
          text("sourceAuthorityEvidenceId"),
          text("mutationPreviewId"),
          text("snapshotMessage")};
}

TEST(ShareRequestBranchAdd, ReadingTable) {
  // Because the optional members come last, the first nine entries are exactly the required ones.
  // The object with nine members and the array cut to nine values are therefore the same request
  // in two forms.
  const Fields all = branch_add_fields();
  const Fields required = without(all, {"mutationPreviewId", "snapshotMessage"});
  auto add = &request_outcome<ShareBranchAddRequest>;
  // Eight values fail at the place of sourceAuthorityEvidenceId, the last required one, and twelve
  // exceed the eleven known places. The digests have to be a list of texts: a single text in place
  // of the list is refused, and so is one number among the elements.
  expect_outcomes({
      {"the nine required", add, object_of(required), "read"},
      {"no authority evidence", add, object_of(without(all, "sourceAuthorityEvidenceId")),
       "missing field `sourceAuthorityEvidenceId`"},
      {"neither request id nor branch", add, object_of(without(all, {"requestId", "sourceBranch"})),
       "missing field `requestId`"},
      {"digests as text", add, object_of(with(all, "acknowledgedFindingDigests", R"("a")")),
       "invalid type: string \"a\", expected a sequence"},
      {"a digest that is a number", add,
       object_of(with(all, "acknowledgedFindingDigests", R"(["a",1])")),
       "invalid type: integer `1`, expected a string"},
      {"nine values", add, array_of(all, 9), "read"},
      {"eight values", add, array_of(all, 8),
       "invalid length 8, expected struct ShareBranchAddRequest with 11 elements"},
      {"twelve values", add, array_of(joined(all, {raw("x", "1")})),
       "invalid length 12, expected fewer elements in array"},
  });
  // An explicit null for the snapshot message has to give the same record as leaving it out.
  EXPECT_EQ(read<ShareBranchAddRequest>(object_of(with(required, "snapshotMessage", "null"))).value(),
            read<ShareBranchAddRequest>(object_of(required)).value());
}

// Four records about a source tree are read here. They treat rules differently: a page or a search
// may leave them out, a manifest may not, and a null is refused for the page and the search alike.
TEST(ShareRequestTree, ReadingTable) {
  auto tree = &request_outcome<ShareTreeRequest>;
  auto search = &request_outcome<ShareTreeSearchRequest>;
  auto manifest = &request_outcome<ShareManifestRequest>;
  auto review = &request_outcome<ShareSourceReviewRequest>;
  // An object left open after its two required members. Rows append further members and the
  // closing brace, so this text alone is not valid JSON.
  const std::string page = R"({"sourceOid":"c","requestId":"q",)";
  // A page array needs five of its six values, because the request id stands fifth and only the
  // rules after it may be left off. With limit "9" and cursor 5 the cursor is reported, since it
  // sorts before limit, although it is written second. The limit follows the same 32-bit rule as
  // the generation above: 4294967295 reads, 4294967296 is out of range, and 10.0 or "9" has the
  // wrong type.
  expect_outcomes({
      {"a page's two required", tree, R"({"sourceOid":"c","requestId":"q"})", "read"},
      {"null rules", tree, page + R"("rules":null})", "invalid type: null, expected a sequence"},
      {"an empty object", tree, "{}", "missing field `sourceOid`"},
      {"no request id", tree, R"({"sourceOid":"c"})", "missing field `requestId`"},
      {"a negative limit", tree, page + R"("limit":-1})", "invalid value: integer `-1`, expected u32"},
      {"the largest limit", tree, page + R"("limit":4294967295})", "read"},
      {"one more", tree, page + R"("limit":4294967296})",
       "invalid value: integer `4294967296`, expected u32"},
      {"a floating limit", tree, page + R"("limit":10.0})",
       "invalid type: floating point `10.0`, expected u32"},
      {"a limit as text", tree, page + R"("limit":"9"})", "invalid type: string \"9\", expected u32"},
      {"a cursor sorts before the limit", tree, page + R"("limit":"9","cursor":5})",
       "invalid type: integer `5`, expected a string"},
      {"five values", tree, R"(["c",null,null,null,"q"])", "read"},
      {"four values", tree, R"(["c",null,null,null])",
       "invalid length 4, expected struct ShareTreeRequest with 6 elements"},
      {"seven values", tree, R"(["c",null,null,null,"q",[],1])",
       "invalid length 7, expected fewer elements in array"},
      {"a string", tree, R"("c")", "invalid type: string \"c\", expected struct ShareTreeRequest"},

      {"a search's two required", search, R"({"sourceOid":"c","query":"read"})", "read"},
      {"an empty search", search, "{}", "missing field `sourceOid`"},
      {"two values", search, R"(["c","q"])",
       "invalid length 2, expected struct ShareTreeSearchRequest with 4 elements"},
      {"null search rules", search, R"({"sourceOid":"c","query":"q","rules":null})",
       "invalid type: null, expected a sequence"},

      {"a manifest without rules", manifest, R"({"sourceOid":"c"})", "missing field `rules`"},
      {"a manifest of no rules", manifest, R"({"sourceOid":"c","rules":[],"sampleLimit":0})", "read"},
      {"a manifest of two values", manifest, R"(["c",[]])",
       "invalid length 2, expected struct ShareManifestRequest with 3 elements"},

      {"an empty review", review, "{}", "missing field `requestId`"},
  });
  // repoId and Rules are unknown keys, so the 5 given for Rules does no harm, while a null dir
  // reads as none. What remains equals a page request with nothing but its two required members
  // and an empty rule list.
  auto defaults = read<ShareTreeRequest>(page + R"("repoId":"x","Rules":5,"dir":null})").value();
  EXPECT_EQ(defaults, (ShareTreeRequest{"c", std::nullopt, std::nullopt, std::nullopt, "q", {}}));
  // Left-off rules become an empty list, not a missing one, so the caller can walk them without a
  // check.
  EXPECT_EQ(read<ShareTreeSearchRequest>(R"(["c","q",null])")->rules.size(), 0u);
  // The reader keeps the sample limit as it was sent; the bound it applies to such a number is
  // that of the 32-bit type.
  EXPECT_EQ(read<ShareManifestRequest>(R"(["c",[],5000])")->sample_limit, 5000u);

  // Fourteen members in the order of the array form. They are built here and not in a function
  // because only the next table uses them.
  Fields review_fields = {text("requestId"), text("sourceAuthorityEvidenceId"),
                          text("providerRepositoryId"), text("instanceOrigin"),
                          raw("mode", R"("read-only")"), text("draftNonce"),
                          text("localFetchOperationId"), text("fetchStartedAt"),
                          text("fetchCompletedAt"), text("remoteName"), text("sourceBranch"),
                          text("sourceOid"), text("treeOid"), text("fetchedAt")};
  // Thirteen values lack just fetchedAt, which is required, so unlike the records with an optional
  // last member this array cannot be shortened at all. The mode is limited to the same two names
  // as in a create request.
  expect_outcomes({
      {"a review", review, object_of(review_fields), "read"},
      {"a review of fourteen", review, array_of(review_fields), "read"},
      {"a review of thirteen", review, array_of(review_fields, 13),
       "invalid length 13, expected struct ShareSourceReviewRequest with 14 elements"},
      {"a served mode", review, object_of(with(review_fields, "mode", R"("write-through")")),
       "unknown variant `write-through`, expected " + kModes},
  });
}

// Collects the records around organizations, invitations, access tokens and source authority. Most
// are small, so the rows concentrate on which member is named first and how short an array may be.
TEST(ShareRequestOrganizations, ReadingTable) {
  auto create = &request_outcome<ShareOrganizationCreate>;
  auto accept = &request_outcome<ShareInvitationAcceptRequest>;
  auto mint = &request_outcome<ShareAccessTokenMintRequest>;
  auto start = &request_outcome<ShareSourceAuthorityStart>;
  auto cancel = &request_outcome<ShareSourceAuthorityCancel>;
  // Nine members in the order of the array form. requestId comes last here, unlike in the records
  // where it leads, which is why an empty start is reported as missing accountId.
  Fields start_fields = {text("accountId"), text("orgId"), text("repositoryId"),
                         text("providerConnectionId"), text("providerRepositoryId"),
                         text("instanceOrigin"), text("repositoryLinkEvidenceDigest"),
                         raw("mode", R"("pr-bridge")"), text("requestId")};
  // Array elements are read in turn and a surplus is noticed only afterwards: [1,"n","x"] fails on
  // the integer 1, ["r","n","x"] on its length 3. A name of two blanks reads, since the reader
  // checks the type of a text and not its content. A mint needs three of its four values, a cancel
  // exactly one, and the attemptId inside a cancel object is skipped as unknown even though it is
  // a number.
  expect_outcomes({
      {"an empty organization", create, "{}", "missing field `requestId`"},
      {"no name", create, R"({"requestId":"r1"})", "missing field `name`"},
      {"a blank name is read", create, R"({"requestId":"r1","name":"  "})", "read"},
      {"a wrong first value before the surplus", create, R"([1,"n","x"])",
       "invalid type: integer `1`, expected a string"},
      {"three texts", create, R"(["r","n","x"])", "invalid length 3, expected fewer elements in array"},

      {"an empty acceptance", accept, "{}", "missing field `requestId`"},
      {"an acceptance of two", accept, R"(["r1","tok"])", "read"},
      {"an acceptance of one", accept, R"(["r1"])",
       "invalid length 1, expected struct ShareInvitationAcceptRequest with 3 elements"},

      {"a mint without label", mint, R"({"requestId":"r1"})", "missing field `label`"},
      {"a mint's two required", mint, R"({"requestId":"r1","label":"ci"})", "read"},
      {"a preview id that is a number", mint, R"({"requestId":"r1","label":"ci","mutationPreviewId":5})",
       "invalid type: integer `5`, expected a string"},
      {"an expiry that is a number", mint, R"({"requestId":"r1","label":"ci","expiresAt":5})",
       "invalid type: integer `5`, expected a string"},
      {"a mint of three", mint, R"(["r1","ci",null])", "read"},
      {"a mint of two", mint, R"(["r1","ci"])",
       "invalid length 2, expected struct ShareAccessTokenMintRequest with 4 elements"},

      {"an empty start", start, "{}", "missing field `accountId`"},
      {"a start", start, object_of(start_fields), "read"},
      {"a start of nine", start, array_of(start_fields), "read"},
      {"a staging start", start, object_of(with(start_fields, "mode", R"("staging")")),
       "unknown variant `staging`, expected " + kModes},

      {"a cancel of one", cancel, R"(["r1"])", "read"},
      {"a cancel of none", cancel, "[]",
       "invalid length 0, expected struct ShareSourceAuthorityCancel with 1 element"},
      {"a cancel of two", cancel, R"(["r1","x"])", "invalid length 2, expected fewer elements in array"},
      {"an attempt id inside is ignored", cancel, R"({"requestId":"r1","attemptId":5})", "read"},
  });
}

// An invitation token sent where the request belongs is never quoted back.
TEST(ShareRequestOrganizations, AnInvitationFailureQuotesNoString) {
  // A recognizable text, so that a search for it in a message cannot match by chance.
  const std::string token = "inv_9f8e7d6c5b4a";
  // The bare string is the plainest way to leak the token, since other records quote a string
  // found in place of a struct, as the create request does with "x".
  EXPECT_EQ(request_outcome<ShareInvitationAcceptRequest>(json::quote(token)),
            "invalid type: string \"<redacted>\", expected struct ShareInvitationAcceptRequest");
  // The token is in its proper member here, but the request id is absent. The message names the
  // missing field and nothing that was found.
  EXPECT_EQ(request_outcome<ShareInvitationAcceptRequest>(R"({"token":")" + token + R"("})"),
            "missing field `requestId`");
  // The fault lies in another member than the token. Only the absence of the token is checked, not
  // the wording, so the message may change as long as it does not repeat it.
  std::string message = request_outcome<ShareInvitationAcceptRequest>(
      R"({"requestId":"r1","token":")" + token + R"(","mutationPreviewId":{"x":1}})");
  EXPECT_EQ(message.find(token), std::string::npos) << message;
}

}  // namespace
}  // namespace vnt::share
