// The provider model: enumeration texts, the derived account state, and the stored JSON
// documents of a connection.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/model_json.h"
#include "vantorel/provider-adapters/provider-adapters.h"
#include "vantorel/testing/testing.h"

namespace vnt::provider_adapters {
namespace {

// Every value of E, in declaration order, must have exactly `texts` as stored text and JSON
// string, and come back unchanged from both.
template <class E>
void expect_round_trips(std::string (*wire)(E), Result<E> (*parse)(std::string_view),
                        const std::vector<std::string>& texts) {
  // Stops before the loop when the enumeration has more or fewer texts than the test lists, so a
  // value added on one side cannot go unnoticed.
  ASSERT_EQ(std::size(json::Enum<E>::texts), texts.size());
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The cast relies on enumerators numbered from 0 without gaps in the order of the texts: for
    // the provider kinds, index 2 must be the value written as bitbucket.
    const E value = static_cast<E>(i);
    EXPECT_EQ(wire(value), texts[i]);
    auto stored = parse(texts[i]);
    ASSERT_OK(stored);
    EXPECT_EQ(*stored, value) << texts[i];
    // The stored text is bare and the JSON form carries quotes, so each goes back through its own
    // parser.
    const std::string as_json = json::to_json(value);
    EXPECT_EQ(as_json, "\"" + texts[i] + "\"");
    auto back = json::from_json<E>(as_json);
    ASSERT_TRUE(back) << back.error().message;
    EXPECT_EQ(*back, value) << texts[i];
  }
}

TEST(WireTexts, EveryValueRoundTripsThroughItsStoredTextAndItsJsonString) {
  expect_round_trips(provider_kind_wire_text, parse_stored_provider_kind,
                     {"github", "gitlab", "bitbucket", "azure-devops"});
  expect_round_trips(provider_auth_method_wire_text, parse_stored_auth_method,
                     {"browser-oauth", "personal-access-token"});
  expect_round_trips(provider_credential_storage_wire_text, parse_stored_credential_storage,
                     {"gateway", "local-keychain", "local-keychain-with-gateway"});
  expect_round_trips(provider_connection_health_wire_text, parse_stored_connection_state,
                     {"connected", "pending", "reconnect-required", "expired", "revoked",
                      "insufficient-scope", "sso-required", "unreachable", "tls-error"});
  // The order differs from that of the connection states: index 1 is expired here but pending
  // there. A cast between the two enumerations would give wrong states, so the mapping has to go
  // value by value.
  expect_round_trips(provider_account_state_wire_text, parse_stored_account_state,
                     {"connected", "expired", "revoked", "pending"});
  expect_round_trips(provider_repository_selection_wire_text, parse_stored_repository_selection,
                     {"all", "selected"});
}

TEST(WireTexts, AnyOtherStoredTextIsACorruptEnumValue) {
  const std::string states =
      "expected one of `connected`, `pending`, `reconnect-required`, `expired`, `revoked`, "
      "`insufficient-scope`, `sso-required`, `unreachable`, `tls-error`";
  struct Case {
    const char* name;
    // The parsers return results of different enumerations, so each call is wrapped to give
    // Result<int> and one table can hold them all.
    std::function<Result<int>()> parse;
    std::string expected;
  };
  // The rows capture this lambda by reference and run in the loop below, so it must stay in scope
  // until that loop ends.
  auto as_int = [](auto result) -> Result<int> {
    if (!result) return std::move(result).error();
    return static_cast<int>(*result);
  };
  const std::vector<Case> cases = {
      {"underscore", [&] { return as_int(parse_stored_connection_state("reconnect_required")); },
       "corrupt enum value \"reconnect_required\": unknown variant `reconnect_required`, " +
           states + " at line 1 column 20"},
      {"capital", [&] { return as_int(parse_stored_connection_state("Connected")); },
       "corrupt enum value \"Connected\": unknown variant `Connected`, " + states +
           " at line 1 column 11"},
      {"trailing blank", [&] { return as_int(parse_stored_connection_state("connected ")); },
       "corrupt enum value \"connected \": unknown variant `connected `, " + states +
           " at line 1 column 12"},
      {"connection state as account state",
       [&] { return as_int(parse_stored_account_state("reconnect-required")); },
       "corrupt enum value \"reconnect-required\": unknown variant `reconnect-required`, "
       "expected one of `connected`, `expired`, `revoked`, `pending` at line 1 column 20"},
      {"empty kind", [&] { return as_int(parse_stored_provider_kind("")); },
       "corrupt enum value \"\": unknown variant ``, expected one of `github`, `gitlab`, "
       "`bitbucket`, `azure-devops` at line 1 column 2"},
      // An escape must not spell a listed text: the stored text is quoted, not pasted.
      {"escape", [&] { return as_int(parse_stored_provider_kind("gith\\u0075b")); },
       "corrupt enum value \"gith\\u0075b\": unknown variant `gith\\u0075b`, expected one of "
       "`github`, `gitlab`, `bitbucket`, `azure-devops` at line 1 column 14"},
      {"quote inside", [&] { return as_int(parse_stored_auth_method("\"browser-oauth\"")); },
       "corrupt enum value \"\"browser-oauth\"\": unknown variant `\"browser-oauth\"`, expected "
       "`browser-oauth` or `personal-access-token` at line 1 column 19"},
      {"selection", [&] { return as_int(parse_stored_repository_selection("ALL")); },
       "corrupt enum value \"ALL\": unknown variant `ALL`, expected `all` or `selected` at line 1 "
       "column 5"},
      {"location", [&] { return as_int(parse_stored_credential_storage("local_keychain")); },
       "corrupt enum value \"local_keychain\": unknown variant `local_keychain`, expected one of "
       "`gateway`, `local-keychain`, `local-keychain-with-gateway` at line 1 column 16"},
  };
  for (const Case& c : cases) {
    auto parsed = c.parse();
    ASSERT_FALSE(parsed) << c.name;
    EXPECT_EQ(parsed.error().code, "VNT-STORE-0001") << c.name;
    EXPECT_EQ(parsed.error().what_happened, c.expected) << c.name;
  }
}

// Nine connection states fold into four account states. Connected, Pending, Revoked and Expired
// keep their names, and the other five become Expired, unreachable hosts and TLS errors included.
// The account state therefore does not tell why a connection stopped working.
TEST(AccountState, FollowsTheConnectionStateByTheFixedTable) {
  const std::vector<std::pair<ConnectionState, ProviderAccountState>> table = {
      {ConnectionState::Connected, ProviderAccountState::Connected},
      {ConnectionState::Pending, ProviderAccountState::Pending},
      {ConnectionState::ReconnectRequired, ProviderAccountState::Expired},
      {ConnectionState::Expired, ProviderAccountState::Expired},
      {ConnectionState::Revoked, ProviderAccountState::Revoked},
      {ConnectionState::InsufficientScope, ProviderAccountState::Expired},
      {ConnectionState::SsoRequired, ProviderAccountState::Expired},
      {ConnectionState::Unreachable, ProviderAccountState::Expired},
      {ConnectionState::TlsError, ProviderAccountState::Expired}};
  // A connection state added to the enumeration texts without a row here fails at this line,
  // before the mapping is checked.
  ASSERT_EQ(table.size(), std::size(json::Enum<ConnectionState>::texts));
  for (const auto& [connection, account] : table)
    EXPECT_EQ(account_state_for_connection_state(connection), account)
        << provider_connection_health_wire_text(connection);
}

// With every flag true, a difference from this text can come only from the order or spelling of
// the keys.
constexpr const char* kAllTrue =
    R"({"repositoryDiscovery":true,"pullRequests":true,"mergeRequests":true,"reviews":true,)"
    R"("comments":true,"checks":true,"pipelines":true,"write":true})";

TEST(CapabilitiesDocument, IsWrittenCompactInTheFixedKeyOrder) {
  // Fields that are not set start as false. The two set flags are neither neighbours nor mirror
  // images in the key order, so a value written under another key shows up.
  ProviderCapabilities some;
  some.merge_requests = true;
  some.write = true;
  EXPECT_EQ(provider_capabilities_json(some),
            R"({"repositoryDiscovery":false,"pullRequests":false,"mergeRequests":true,)"
            R"("reviews":false,"comments":false,"checks":false,"pipelines":false,"write":true})");

  // Read in another order, written back in the fixed one.
  auto reversed = parse_provider_capabilities_json(
      R"({"write":true,"pipelines":true,"checks":true,"comments":true,"reviews":true,)"
      R"("mergeRequests":true,"pullRequests":true,"repositoryDiscovery":true})");
  ASSERT_TRUE(reversed) << reversed.error().message;
  EXPECT_EQ(provider_capabilities_json(*reversed), kAllTrue);
}

TEST(CapabilitiesDocument, IsReadStrictly) {
  // Seven of the eight keys, with neither write nor the closing brace, so each row ends the
  // document in its own way. The values alternate from true, which lets a mix-up of neighbouring
  // fields show. It is 133 characters long, and the columns below count on from there.
  const std::string head = R"({"repositoryDiscovery":true,"pullRequests":false,)"
                           R"("mergeRequests":true,"reviews":false,"comments":true,)"
                           R"("checks":false,"pipelines":true)";
  struct Case {
    const char* name;
    std::string text;
    const char* error;  // nullptr: reads
  };
  // Columns mark where reading stopped. Closing the head at once reports the missing key at the
  // brace, 134. A repeated reviews is refused at the end of its key, 133 + 14 + 10 = 157, before
  // its value is read. Write with a capital counts as an unknown key and is skipped, so the error
  // is the missing write at column 148.
  const std::vector<Case> cases = {
      {"all eight", head + R"(,"write":false})", nullptr},
      {"unknown key skipped", head + R"(,"extra":{"deep":[1,2,{"x":null}]},"write":false})",
       nullptr},
      {"white space after", head + ",\"write\":false}  \n\t", nullptr},
      {"without write", head + "}", "missing field `write` at line 1 column 134"},
      {"key twice", head + R"(,"write":false,"reviews":true})",
       "duplicate field `reviews` at line 1 column 157"},
      {"not a boolean", head + R"(,"write":"false"})",
       "invalid type: string \"false\", expected a boolean at line 1 column 149"},
      {"capitalised key", head + R"(,"Write":false})", "missing field `write` at line 1 column 148"},
      {"trailing text", head + R"(,"write":false} x)", "trailing characters at line 1 column 150"},
  };
  for (const Case& c : cases) {
    auto read = parse_provider_capabilities_json(c.text);
    if (!c.error) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      EXPECT_TRUE(read->repository_discovery && read->merge_requests && read->comments &&
                  read->pipelines && !read->pull_requests && !read->reviews && !read->checks &&
                  !read->write)
          << c.name;
      // The rows that read have a null error text, which must not reach the message comparison
      // below.
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

TEST(StringListDocument, IsACompactArrayOfStrings) {
  EXPECT_EQ(string_list_json({}), "[]");
  EXPECT_EQ(string_list_json({"repo", "read:org", "a\"b"}), R"(["repo","read:org","a\"b"])");
  auto back = parse_string_list_json(R"(["repo","read:org","a\"b"])");
  ASSERT_TRUE(back);
  EXPECT_EQ(*back, (std::vector<std::string>{"repo", "read:org", "a\"b"}));
  // One wrong element refuses the whole list, with no partial result. The empty text is refused as
  // well, since an empty list is written as [], and so is anything left after the closing bracket.
  for (const char* refused : {"{}", "[1]", "[\"a\",null]", "\"repo\"", "", "[\"a\"] ]"})
    EXPECT_FALSE(parse_string_list_json(refused)) << refused;
}

// The flag records as the gateway reader hands them over: already parsed, so no position.
TEST(FlagRecords, ReadFromAParsedValueAsObjectOrArray) {
  // A text that does not parse is reported and replaced by a default value, so an empty result is
  // not dereferenced.
  auto value = [](std::string_view text) {
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : json::Value();
  };
  struct Case {
    const char* name;
    const char* text;
    std::string error;  // empty: reads
  };
  // Array elements follow the fixed key order, so the false at index 2 is mergeRequests and those
  // at 6 and 7 are pipelines and write. When two keys are missing, the earlier one in that order
  // is named: reviews, not write. An array that is too short and one that is too long give
  // different messages, and 0 is not taken for false.
  const std::vector<Case> capabilities = {
      {"object with extra member", R"({"repositoryDiscovery":true,"pullRequests":true,)"
                                   R"("mergeRequests":false,"reviews":true,"comments":true,)"
                                   R"("checks":true,"pipelines":false,"write":false,"x":1})",
       ""},
      {"array of eight", "[true,true,false,true,true,true,false,false]", ""},
      {"without write", R"({"repositoryDiscovery":true,"pullRequests":true,)"
                        R"("mergeRequests":false,"reviews":true,"comments":true,)"
                        R"("checks":true,"pipelines":false})",
       "missing field `write`"},
      {"without reviews and write", R"({"repositoryDiscovery":true,"pullRequests":true,)"
                                    R"("mergeRequests":false,"comments":true,)"
                                    R"("checks":true,"pipelines":false})",
       "missing field `reviews`"},
      {"array of seven", "[true,true,false,true,true,true,false]",
       "invalid length 7, expected struct ProviderCapabilities with 8 elements"},
      {"array of nine", "[true,true,false,true,true,true,false,false,true]",
       "invalid length 9, expected fewer elements in array"},
      {"null", "null", "invalid type: null, expected struct ProviderCapabilities"},
      {"string", "\"all\"", "invalid type: string \"all\", expected struct ProviderCapabilities"},
      {"element not a boolean", "[true,true,false,true,true,true,false,0]",
       "invalid type: integer `0`, expected a boolean"},
  };
  for (const Case& c : capabilities) {
    auto read = ProviderCapabilities::deserialize_json_value(value(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      // The object and the array spell the same eight flags, so one expected text serves both
      // forms, and the extra member x must be gone from it.
      EXPECT_EQ(provider_capabilities_json(*read),
                R"({"repositoryDiscovery":true,"pullRequests":true,"mergeRequests":false,)"
                R"("reviews":true,"comments":true,"checks":true,"pipelines":false,"write":false})")
          << c.name;
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }

  // Elements stand for read, write and admin in that order, so [true,true,false] denies admin. The
  // object row lists the keys in reverse with one extra, which shows that objects go by name. A
  // null or a quoted boolean is refused, not read as false.
  const std::vector<Case> permissions = {
      {"object", R"({"admin":false,"write":true,"read":true,"other":[1]})", ""},
      {"array of three", "[true,true,false]", ""},
      {"quoted boolean", R"({"read":true,"write":true,"admin":"true"})",
       "invalid type: string \"true\", expected a boolean"},
      {"null member", R"({"read":true,"write":true,"admin":null})",
       "invalid type: null, expected a boolean"},
      {"array of two", "[true,true]",
       "invalid length 2, expected struct ProviderRepositoryPermissions with 3 elements"},
      {"array of four", "[true,true,false,false]",
       "invalid length 4, expected fewer elements in array"},
      {"number", "3", "invalid type: integer `3`, expected struct ProviderRepositoryPermissions"},
  };
  for (const Case& c : permissions) {
    auto read = ProviderRepositoryPermissions::deserialize_json_value(value(c.text));
    if (c.error.empty()) {
      ASSERT_TRUE(read) << c.name << ": " << read.error().message;
      EXPECT_EQ(*read, (ProviderRepositoryPermissions{true, true, false})) << c.name;
      // Writing uses the fixed order read, write, admin, although the object row came in with
      // admin first.
      EXPECT_EQ(json::to_json(*read), R"({"read":true,"write":true,"admin":false})");
      continue;
    }
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

}  // namespace
}  // namespace vnt::provider_adapters
