// The list arguments "patch" of settings_write and "groups" of composer_apply.
#include <gtest/gtest.h>

#include <string>
#include <variant>
#include <vector>

#include "vantorel/requests/records.h"

namespace vnt::requests {
namespace {

// The list read from `text`, or the failure's text.
template <class T>
std::variant<std::vector<T>, std::string> read_list(
    Expected<std::vector<T>, json::ReadError> (*reader)(const json::Value&),
    const std::string& text) {
  // The text is the list itself, not a call's body around it, so the failure texts expected in
  // these tests carry no "invalid args" frame.
  auto value = json::parse(text);
  // A text that does not parse comes back as a failure with its own prefix, so a typing slip in a
  // case shows up as such and the empty result is not dereferenced.
  if (!value) return "unparsable test text: " + value.error().message;
  auto read = reader(*value);
  if (!read) return read.error().message;
  // The move takes the vector out of the local result; returning *read as it stands would copy the
  // list into the variant.
  return std::move(*read);
}

// The alternative held by expected picks the outcome: a list means the text must read to exactly
// that list, a string means it must fail with exactly that message. An empty list and a failure
// stay distinct, because variants compare equal only when they hold the same alternative.
template <class T>
struct ListCase {
  const char* name;
  std::string text;
  std::variant<std::vector<T>, std::string> expected;
};

template <class T>
void run_list_cases(Expected<std::vector<T>, json::ReadError> (*reader)(const json::Value&),
                    const std::vector<ListCase<T>>& cases) {
  for (const ListCase<T>& c : cases) {
    auto got = read_list(reader, c.text);
    // EXPECT rather than ASSERT, so one mismatch does not hide the cases after it. The message
    // shows the failure's text, but only "a list" for a success, so a wrong list must be looked up
    // by the case's name.
    EXPECT_TRUE(got == c.expected)
        << c.name << ": "
        << (std::holds_alternative<std::string>(got) ? std::get<std::string>(got) : "a list");
  }
}

// A value that is absent and one that is null both read as none, while "" stays a value. The
// object form may leave the value out, the array form may not: ["appearance","uiScale"] fails with
// length 2, and the same with null as third element reads.
TEST(SettingsWritePatchListReader, Cases) {
  using P = SettingsWritePatch;
  using L = std::vector<P>;
  run_list_cases<P>(&settings_write_patch_list_from_value, {
      {"no value", R"([{"groupId":"safety","key":"flightRetentionEvents"}])",
       L{P{"safety", "flightRetentionEvents", {}}}},
      {"value null", R"([{"groupId":"safety","key":"flightRetentionEvents","value":null}])",
       L{P{"safety", "flightRetentionEvents", {}}}},
      {"an empty text is a value", R"([{"groupId":"a","key":"k","value":""}])", L{P{"a", "k", ""}}},
      {"in order", R"([["appearance","uiScale","1.25"],{"key":"k","groupId":"g"}])",
       L{P{"appearance", "uiScale", "1.25"}, P{"g", "k", {}}}},
      {"an array of two", R"([["appearance","uiScale"]])",
       "invalid length 2, expected struct SettingsWritePatch with 3 elements"},
      {"an array of three with null", R"([["appearance","uiScale",null]])",
       L{P{"appearance", "uiScale", {}}}},
      {"one patch not in a list", R"({"groupId":"a","key":"k"})",
       "invalid type: map, expected a sequence"},
      {"the empty list", "[]", L{}},
      {"an element that is a string", R"(["a"])",
       "invalid type: string \"a\", expected struct SettingsWritePatch"},
      {"a value that is no text", R"([{"groupId":"a","key":"k","value":1.5}])",
       "invalid type: floating point `1.5`, expected a string"},
      {"no key", R"([{"groupId":"a"}])", "missing field `key`"},
  });
}

// The risk is spliced in as raw JSON, so a text needs its own quotes and an object or number can
// be passed as well. The extra part follows the last member and must start with a comma. It may
// repeat a key: with "warnings":null after "warnings":[], the case expects the later null to be
// refused.
std::string proposal(const std::string& risk = R"("low")", const std::string& extra = "") {
  return R"({"id":"g1","purpose":"p","suggestedMessage":"m","filePaths":["a"],"hunkIds":["h1"],)"
         R"("dependsOnGroupIds":[],"validationCommands":["make"],"risk":)" +
         risk + R"(,"warnings":[])" + extra + "}";
}

// The record that proposal() must read to, so its literals and those in proposal() have to change
// together. The arguments follow the record's order, where the note stands before the warnings.
CommitGroupProposal group(GroupRisk risk = GroupRisk::Low,
                          std::optional<std::string> note = std::nullopt) {
  return CommitGroupProposal{"g1", "p", "m", {"a"}, {"h1"}, {}, {"make"}, risk, note, {}};
}

TEST(CommitGroupProposalListReader, Cases) {
  using G = CommitGroupProposal;
  using L = std::vector<G>;
  // The array form with ten elements reads, nine fail, and that failure's text counts 11, so the
  // last element may be left off. One bad element fails the whole list: after a good first
  // proposal, {"id":"g2"} gives only "missing field `purpose`", with no partial list and no index.
  run_list_cases<G>(&commit_group_proposal_list_from_value, {
      {"no note", "[" + proposal() + "]", L{group()}},
      {"a note", "[" + proposal(R"("low")", R"(,"uncertaintyNote":"n")") + "]",
       L{group(GroupRisk::Low, "n")}},
      {"a risk text", "[" + proposal(R"("medium")") + "]", L{group(GroupRisk::Medium)}},
      {"a risk as a one-member object", "[" + proposal(R"({"high":null})") + "]",
       L{group(GroupRisk::High)}},
      {"an unknown risk", "[" + proposal(R"("critical")") + "]",
       "unknown variant `critical`, expected one of `low`, `medium`, `high`"},
      {"a risk as a number", "[" + proposal("2") + "]",
       "invalid type: integer `2`, expected string or map"},
      {"no warnings",
       R"([{"id":"g","purpose":"p","suggestedMessage":"m","filePaths":[],"hunkIds":[],)"
       R"("dependsOnGroupIds":[],"validationCommands":[],"risk":"low"}])",
       "missing field `warnings`"},
      {"warnings null", "[" + proposal(R"("low")", R"(,"warnings":null)") + "]",
       "invalid type: null, expected a sequence"},
      {"a hunk id that is a number", "[" + proposal(R"("low")", R"(,"hunkIds":["h",1])") + "]",
       "invalid type: integer `1`, expected a string"},
      {"the array form", R"([["g1","p","m",["a"],["h1"],[],["make"],"low",null,[]]])", L{group()}},
      {"an array of nine", R"([["g1","p","m",["a"],["h1"],[],["make"],"low",null]])",
       "invalid length 9, expected struct CommitGroupProposal with 11 elements"},
      {"the second element fails", "[" + proposal() + R"(,{"id":"g2"}])",
       "missing field `purpose`"},
      {"groups as an object", proposal(), "invalid type: map, expected a sequence"},
  });
}

}  // namespace
}  // namespace vnt::requests
