/*
 * Pins the texts that policy decisions and diff display options are written as, and the errors
 * given for option values that are refused. A decision goes out in two forms, a JSON value for
 * details and one summary line per decision. Diff options pass two separate gates: reading JSON
 * checks the type, the variant name and the u8 range, while validate holds the context count to 3,
 * 10, 20 or none.
 */
#include <gtest/gtest.h>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-domain/policy_json.h"
#include "vantorel/testing/testing.h"

namespace vnt {
namespace {

// The name holds parentheses and a comma and the rule id a semicolon, characters that also occur
// in the summary line's own layout. The description is empty, which shows how both output forms
// treat a blank text.
PolicyDecision decision(std::optional<std::string> note) {
  return PolicyDecision{"pol-1", "Protect (main), always", "rule; 2", PolicyEffect::ApprovalRequired,
                        "", "organization policy", PolicyScope::Team, std::move(note)};
}

TEST(PolicyDecision, DetailsFormHasKeysInByteOrder) {
  // An empty description is still written as "", but an absent precedence note leaves its key out.
  // When present, the note sorts between policyName and ruleId.
  EXPECT_EQ(PolicyDecision::to_json_value({decision(std::nullopt), decision("wins over local")}).dump(),
            R"([{"description":"","effect":"approval-required","policyId":"pol-1",)"
            R"("policyName":"Protect (main), always","ruleId":"rule; 2","scope":"team",)"
            R"("source":"organization policy"},)"
            R"({"description":"","effect":"approval-required","policyId":"pol-1",)"
            R"("policyName":"Protect (main), always","precedenceNote":"wins over local",)"
            R"("ruleId":"rule; 2","scope":"team","source":"organization policy"}])");
  EXPECT_EQ(PolicyDecision::to_json_value({}).dump(), "[]");
}

TEST(PolicyDecision, SummaryLinesPutTextsInUnchanged) {
  PolicyDecision described = decision(std::nullopt);
  described.description = "needs two reviews";
  // A blank description does not shorten the layout: the comma and space before it stay, giving ",
  // )" at the end.
  EXPECT_EQ(PolicyDecision::summary_lines({decision(std::nullopt), described}),
            (std::vector<std::string>{"rule; 2 (Protect (main), always, )",
                                      "rule; 2 (Protect (main), always, needs two reviews)"}));
  EXPECT_TRUE(PolicyDecision::summary_lines({}).empty());
}

TEST(PolicyDecision, EffectsAndScopesAsTexts) {
  EXPECT_EQ(json::to_json(std::vector<PolicyEffect>{PolicyEffect::Advisory, PolicyEffect::Warning,
                                                    PolicyEffect::ApprovalRequired,
                                                    PolicyEffect::Blocking}),
            R"(["advisory","warning","approval-required","blocking"])");
  EXPECT_EQ(json::to_json(std::vector<PolicyScope>{PolicyScope::Organization, PolicyScope::Team,
                                                   PolicyScope::Workspace, PolicyScope::Repository}),
            R"(["organization","team","workspace","repository"])");
}

TEST(DiffDisplayOptions, ValidateAcceptsOnlyTheOfferedContextCounts) {
  for (std::optional<uint8_t> lines : {std::optional<uint8_t>(), std::optional<uint8_t>(3),
                                       std::optional<uint8_t>(10), std::optional<uint8_t>(20)}) {
    DiffDisplayOptions options{DiffWhitespaceMode::IgnoreAll, lines};
    auto checked = DiffDisplayOptions::validate(options);
    ASSERT_OK(checked);
    EXPECT_EQ(*checked, options);
  }
  for (uint8_t lines : {0, 1, 5, 11, 255}) {
    auto checked = DiffDisplayOptions::validate({DiffWhitespaceMode::Show, lines});
    // The cast makes a failure print the number, since a uint8_t would be streamed as a character.
    ASSERT_FALSE(checked) << int(lines);
    EXPECT_EQ(checked.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(checked.error().what_happened, "diff context must be 3, 10, or 20 lines");
  }
}

TEST(DiffDisplayOptions, ReadsDefaultsAndRefusesOutOfRangeCounts) {
  auto empty = json::from_json<DiffDisplayOptions>("{}");
  ASSERT_TRUE(empty);
  EXPECT_EQ(*empty, DiffDisplayOptions{});
  auto with_null = json::from_json<DiffDisplayOptions>(R"({"contextLines":null,"whitespace":"ignore-all"})");
  ASSERT_TRUE(with_null);
  EXPECT_EQ(*with_null, (DiffDisplayOptions{DiffWhitespaceMode::IgnoreAll, std::nullopt}));

  // Columns count from 1 and point at the last character of the refused value. In
  // {"contextLines":256} the number fills columns 17 to 19, so the error names 19; 256 fails here,
  // before validate could see it, because it does not fit a u8.
  struct Case {
    const char* text;
    const char* expected;
  } cases[] = {
      {R"({"whitespace":"tabs"})",
       "unknown variant `tabs`, expected one of `show`, `ignore-space-change`, `ignore-all` at line 1 column 20"},
      {R"({"contextLines":-1})", "invalid value: integer `-1`, expected u8 at line 1 column 18"},
      {R"({"contextLines":2.5})", "invalid type: floating point `2.5`, expected u8 at line 1 column 19"},
      {R"({"contextLines":256})", "invalid value: integer `256`, expected u8 at line 1 column 19"},
  };
  for (const Case& c : cases) {
    auto read = json::from_json<DiffDisplayOptions>(c.text);
    ASSERT_FALSE(read) << c.text;
    EXPECT_EQ(read.error().message, c.expected) << c.text;
  }
  // Direct writing keeps declaration order, so whitespace comes before contextLines, unlike the
  // key-sorted decisions above.
  EXPECT_EQ(json::to_json(DiffDisplayOptions{DiffWhitespaceMode::IgnoreSpaceChange, 10}),
            R"({"whitespace":"ignore-space-change","contextLines":10})");
}

}  // namespace
}  // namespace vnt
