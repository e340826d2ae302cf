// Looking up and reading one argument of an IPC call.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/requests/requests.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/git-domain/records_json.h"

namespace vnt::requests {
namespace {

// Uses EXPECT because a gtest ASSERT cannot stand in a function that returns a value. A text that
// does not parse is therefore reported and the test goes on with a default value.
json::Value body(const char* text) {
  auto parsed = json::parse(text);
  EXPECT_TRUE(parsed) << text;
  return parsed ? *parsed : json::Value();
}

// Gives the failure text of reading one required argument as T. A read that succeeds gives "read",
// which equals none of the expected texts, so the comparison fails instead of error() being called
// on a success.
template <class T>
std::string failure(const char* command, const char* text, const char* key) {
  // Kept in a named local because CommandCall holds only a pointer to it, which has to stay valid
  // through the read.
  json::Value args = body(text);
  auto read = from_command_arg<T>(CommandCall{command, &args}, key);
  return read ? "read" : read.error().text;
}

TEST(CommandArguments, LookupFailures) {
  EXPECT_EQ(failure<CommitRequest>("repository_commit", "{}", "request"),
            "invalid args `request` for command `repository_commit`: command repository_commit "
            "missing required key request");
  // The key is present here, so the lookup passes and the record's reader refuses the null. The
  // text therefore names the expected struct instead of a missing key.
  EXPECT_EQ(failure<CommitRequest>("repository_commit", R"({"request":null})", "request"),
            "invalid args `request` for command `repository_commit`: invalid type: null, "
            "expected struct CommitRequest");
  // A body that is no object has no members.
  EXPECT_EQ(failure<std::string>("repository_status", R"(["r"])", "repoId"),
            "invalid args `repoId` for command `repository_status`: command repository_status "
            "missing required key repoId");
  // Keys match exactly.
  EXPECT_EQ(failure<std::string>("repository_status", R"({"repoid":"r","RepoId":"r"})", "repoId"),
            "invalid args `repoId` for command `repository_status`: command repository_status "
            "missing required key repoId");

  // A null arguments pointer stands for the raw byte payload. The lookup refuses it before any key
  // is searched.
  auto bytes = from_command_arg<CommitRequest>(CommandCall{"repository_commit", nullptr}, "request");
  ASSERT_FALSE(bytes);
  EXPECT_EQ(bytes.error().text,
            "invalid args `request` for command `repository_commit`: command repository_commit "
            "expected a value for key request but the IPC call used a bytes payload");
  // Being optional excuses a missing key or a null, but not a byte payload: the result is a
  // failure, not an empty optional.
  auto optional_bytes =
      from_optional_command_arg<DiffDisplayOptions>(CommandCall{"repository_diff", nullptr}, "displayOptions");
  EXPECT_FALSE(optional_bytes);
}

TEST(CommandArguments, ReadsTheKeyAndIgnoresTheRest) {
  // The neighbours are chosen to go wrong if touched: "repoId2" starts with the wanted key but
  // holds a number, and "other" is an object. Neither affects the read of "repoId".
  json::Value args = body(R"({"repoId":"r-1","other":{"x":[1]},"repoId2":5})");
  auto read = from_command_arg<std::string>(CommandCall{"repository_status", &args}, "repoId");
  ASSERT_TRUE(read) << read.error().text;
  EXPECT_EQ(*read, "r-1");
  // The failure value the entry point answers with is the text as one JSON string.
  EXPECT_EQ(argument_error(CommandCall{"c", &args}, "k", "say \"no\"").to_json(),
            R"("invalid args `k` for command `c`: say \"no\"")");
}

// The limits of u32 are tried from both sides: 4294967295 (2^32 - 1) and 0 read, while 4294967296
// and -1 are refused by value. 5.0 is refused by type although it is whole, so a number written
// with a fraction never becomes an integer here.
TEST(CommandArguments, WholeNumberArgumentsAreRangeChecked) {
  struct Case {
    const char* body;
    const char* reason;  // nullptr: reads
  } cases[] = {
      {R"({"limit":4294967295})", nullptr},
      {R"({"limit":0})", nullptr},
      {R"({"limit":4294967296})", "invalid value: integer `4294967296`, expected u32"},
      {R"({"limit":-1})", "invalid value: integer `-1`, expected u32"},
      {R"({"limit":5.0})", "invalid type: floating point `5.0`, expected u32"},
      {R"({"limit":"5"})", "invalid type: string \"5\", expected u32"},
      {R"({"limit":null})", "invalid type: null, expected u32"},
  };
  for (const Case& c : cases) {
    json::Value args = body(c.body);
    auto read = from_command_arg<uint32_t>(CommandCall{"repository_log", &args}, "limit");
    if (!c.reason) {
      EXPECT_TRUE(read) << c.body;
      continue;
    }
    // ASSERT ends the test at a case that wrongly reads, so error() below is called only on a real
    // failure. The streamed body tells which row it was.
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(read.error().text,
              std::string("invalid args `limit` for command `repository_log`: ") + c.reason)
        << c.body;
  }
  // The signed widths have their own bounds.
  json::Value wide = body(R"({"n":2147483648,"m":-2147483648})");
  // 2147483648 is 2^31, one more than int32_t holds, while -2147483648 is exactly its lowest
  // value. The same "n" reads below as int64_t, so the target type sets the bound, not the JSON
  // text.
  EXPECT_FALSE(from_command_arg<int32_t>(CommandCall{"c", &wide}, "n"));
  EXPECT_TRUE(from_command_arg<int32_t>(CommandCall{"c", &wide}, "m"));
  EXPECT_TRUE(from_command_arg<int64_t>(CommandCall{"c", &wide}, "n"));
}

// A verdict may come as a plain text or as an object with that text as its only key and null as
// its value, so "skip" and {"good":null} both read. Objects with no key or two keys share one
// failure text, and a value other than null, such as true, is refused even under a known key.
TEST(CommandArguments, EnumerationArguments) {
  struct Case {
    const char* body;
    const char* reason;  // nullptr: reads
  } cases[] = {
      {R"({"verdict":"skip"})", nullptr},
      {R"({"verdict":{"good":null}})", nullptr},
      {R"({"verdict":"GOOD"})", "unknown variant `GOOD`, expected one of `good`, `bad`, `skip`"},
      {R"({"verdict":""})", "unknown variant ``, expected one of `good`, `bad`, `skip`"},
      {R"({"verdict":{}})", "invalid value: map, expected map with a single key"},
      {R"({"verdict":{"skip":null,"bad":null}})",
       "invalid value: map, expected map with a single key"},
      {R"({"verdict":{"skip":true}})", "invalid type: boolean `true`, expected unit"},
      {R"({"verdict":null})", "invalid type: null, expected string or map"},
      {R"({"verdict":["good"]})", "invalid type: sequence, expected string or map"},
  };
  for (const Case& c : cases) {
    json::Value args = body(c.body);
    auto read = from_command_arg<BisectVerdict>(CommandCall{"bisect_next", &args}, "verdict");
    if (!c.reason) {
      EXPECT_TRUE(read) << c.body;
      continue;
    }
    ASSERT_FALSE(read) << c.body;
    EXPECT_EQ(read.error().text,
              std::string("invalid args `verdict` for command `bisect_next`: ") + c.reason)
        << c.body;
  }
  // This is the hosting providers' enumeration from the enclosing namespace; the assistant's
  // enumeration of the same name sits in a nested namespace and is not found by the bare name.
  EXPECT_EQ(failure<ProviderKind>("provider_connect_start", R"({"kind":3})", "kind"),
            "invalid args `kind` for command `provider_connect_start`: invalid type: integer "
            "`3`, expected string or map");
  EXPECT_EQ(failure<ProviderKind>("provider_connect_start", R"({"kind":"Github"})", "kind"),
            "invalid args `kind` for command `provider_connect_start`: unknown variant "
            "`Github`, expected one of `github`, `gitlab`, `bitbucket`, `azure-devops`");
  // The hyphenated spelling is right for other enumerations, such as "azure-devops" above, but
  // this one spells the text "accountDevices".
  EXPECT_EQ(failure<ExternalLink>("external_link_open", R"({"target":"account-devices"})", "target"),
            "invalid args `target` for command `external_link_open`: unknown variant "
            "`account-devices`, expected one of `website`, `onboarding`, `releases`, "
            "`security`, `accountDevices`");
  // With just two accepted texts the message joins them with "or" instead of listing them after
  // "one of".
  EXPECT_EQ(failure<ShareGrantRole>("share_grant_add", R"({"role":"admin"})", "role"),
            "invalid args `role` for command `share_grant_add`: unknown variant `admin`, "
            "expected `read` or `write`");
}

TEST(CommandArguments, FoundTextsOfStrings) {
  // Quotes, backslashes and the named controls escaped; other controls braced.
  EXPECT_EQ(failure<bool>("c", R"({"flag":"a\"b\\c\nd\re\tf\u001bg\u0000"})", "flag"),
            "invalid args `flag` for command `c`: invalid type: string "
            "\"a\\\"b\\\\c\\nd\\re\\tf\\u{1b}g\\u{0}\", expected a boolean");
}

}  // namespace
}  // namespace vnt::requests
