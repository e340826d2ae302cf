/*
 * Checks the readers that turn JSON parameters into string arrays, partial diff requests and
 * rebase actions, and the conversion of an error into its JSON envelope. The rejected inputs are
 * compared by full message, including line and column, so both the wording and the position at
 * which reading stops are part of the contract. Records may be written as objects or as arrays of
 * their fields in order, and both forms are covered.
 */
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::orchestrator::gitops {
namespace {

using ::testing::ElementsAre;

// The column depends on the kind of value. A wrong scalar is reported at its last character, so
// the 2 in ["a", 2] gives column 7. A wrong container is reported before it is entered, so an
// object at the very start gives column 0.
TEST(Records, StringArrays) {
  auto two = parse_json_string_array("\n[\"a\", \"b\"]\r\n\t ");
  ASSERT_TRUE(two);
  EXPECT_THAT(*two, ElementsAre("a", "b"));
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"[\"a\", 2]", "invalid type: integer `2`, expected a string at line 1 column 7"},
      {"[{}]", "invalid type: map, expected a string at line 1 column 1"},
      {"[\"a\"]]", "trailing characters at line 1 column 6"},
      {"{\"a\": 1}", "invalid type: map, expected a sequence at line 1 column 0"},
  };
  for (const Case& c : cases) {
    auto read = parse_json_string_array(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

// One selection is written as an object and the other as a two-element array, and both must read
// alike. The unknown key "extra" is skipped, and 4294967295 is the largest line index that fits in
// 32 bits; one more is rejected below.
TEST(Records, PartialDiffRequests) {
  auto request = parse_partial_diff_request(
      R"({"path":"a.txt","staged":false,"expectedStateToken":"tok","selections":)"
      R"([{"hunkId":"h1","lineIndexes":[0,4294967295]},["h2",[3]]],"extra":{"any":[1]}})");
  ASSERT_TRUE(request) << request.error().message;
  EXPECT_EQ(request->path, "a.txt");
  EXPECT_FALSE(request->staged);
  EXPECT_EQ(request->expected_state_token, "tok");
  EXPECT_EQ(request->selections,
            (std::vector<git::PartialDiffSelection>{{"h1", {0, 4294967295u}}, {"h2", {3}}}));

  // A missing field is known only at the closing brace, hence column 42. A duplicate is caught at
  // the end of the second key, column 18, before its value is read. Numbers are reported at their
  // last digit, so -1 gives 73 and the ten digits of 4294967296 give 81.
  struct Case {
    std::string text;
    std::string message;
  } cases[] = {
      {R"({"path":"a","staged":true,"selections":[]})",
       "missing field `expectedStateToken` at line 1 column 42"},
      {R"({"path":"a","staged":"true","expectedStateToken":"t","selections":[]})",
       "invalid type: string \"true\", expected a boolean at line 1 column 27"},
      {R"({"path":"a","path":"b","staged":true,"expectedStateToken":"t","selections":[]})",
       "duplicate field `path` at line 1 column 18"},
      {R"({"path":"a","staged":true,"expectedStateToken":"t","selections":[["h",[-1]]]})",
       "invalid value: integer `-1`, expected u32 at line 1 column 73"},
      {R"({"path":"a","staged":true,"expectedStateToken":"t","selections":[["h",[2.5]]]})",
       "invalid type: floating point `2.5`, expected u32 at line 1 column 74"},
      {R"({"path":"a","staged":true,"expectedStateToken":"t","selections":[["h",[4294967296]]]})",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 81"},
      {R"({"path":"a","staged":true,"expectedStateToken":"t","selections":[["h"]]})",
       "invalid length 1, expected struct PartialDiffSelection with 2 elements at line 1 column "
       "70"},
      {R"({"path":"a","staged":true,"expectedStateToken":"t","selections":[]} x)",
       "trailing characters at line 1 column 69"},
  };
  for (const Case& c : cases) {
    auto read = parse_partial_diff_request(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

// In an object the optional fields may be absent or null, and both read as nullopt. In the array
// form the positions carry the meaning, so the four places must be present:
// ["squash","c3",null,"s"] is valid while ["pick","a"] fails with length 2.
TEST(Records, RebaseActions) {
  auto actions = parse_rebase_actions(
      R"([{"action":"pick","oid":"a1"},{"action":"drop","oid":"b2","subject":null,"x":1},)"
      R"(["squash","c3",null,"s"]])");
  ASSERT_TRUE(actions) << actions.error().message;
  EXPECT_THAT(*actions, ElementsAre(RebaseAction{"pick", "a1", std::nullopt, std::nullopt},
                                    RebaseAction{"drop", "b2", std::nullopt, std::nullopt},
                                    RebaseAction{"squash", "c3", std::nullopt, "s"}));
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {R"([{"action":"pick"}])", "missing field `oid` at line 1 column 18"},
      {R"([{"action":"pick","oid":"a","action":"drop"}])",
       "duplicate field `action` at line 1 column 36"},
      {R"([["pick","a"]])",
       "invalid length 2, expected struct RebaseAction with 4 elements at line 1 column 13"},
  };
  for (const Case& c : cases) {
    auto read = parse_rebase_actions(c.text);
    // Stops on an unexpected success, since the message below can be read only from an error.
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.message) << c.text;
  }
}

TEST(Records, ErrorEnvelopeValue) {
  const VntError plain = invalid_request_error("bad");
  const json::Value without = error_envelope_value(plain);
  EXPECT_EQ(without.size(), 5u);
  EXPECT_EQ(without.find("whatHappened")->as_string(), "bad");
  // Without details the key is left out altogether instead of being written as null, which is why
  // the size is 5 here and 6 once details are set.
  EXPECT_EQ(without.find("details"), nullptr);
  // The envelope's own text keeps its key order, details last.
  EXPECT_EQ(json::parse(plain.to_json()).value(), without);

  const VntError detailed = invalid_request_error("bad").with_details(R"({"kind":"x","n":[1]})");
  const json::Value with = error_envelope_value(detailed);
  EXPECT_EQ(with.size(), 6u);
  // The details text is parsed and embedded as a nested value, so it comes back as an object and
  // not as a quoted string.
  EXPECT_EQ(with.find("details")->dump(), R"({"kind":"x","n":[1]})");
  EXPECT_THAT(detailed.to_json(), ::testing::EndsWith(R"(,"details":{"kind":"x","n":[1]}})"));
  const VntError null_details = invalid_request_error("bad").with_details("null");
  EXPECT_EQ(error_envelope_value(null_details).size(), 6u) << "null is present details";
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
