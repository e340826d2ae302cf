// The scanners of issue keys and dependencies in pull-request texts, as tables of texts.
#include "vantorel/provider-adapters/issues.h"

#include <gtest/gtest.h>

namespace vnt::provider_adapters {
namespace {

// In these rows a key is two to ten capitals, a hyphen and digits: ABCDEFGHIJ-1 passes with ten,
// A-1 and the eleven capitals do not. An ASCII letter or digit touching either end spoils it,
// while a following underscore or a neighbouring non-ASCII byte does not. The # form has no such
// guard on its left, so abc#5 yields #5.
TEST(IssueReferences, LinkedIssueKeys) {
  struct Case {
    std::string_view text;
    std::vector<std::string> keys;
  };
  const std::vector<Case> cases = {
      {"Fixes #12 and #12, see PROJ-7.", {"#12", "PROJ-7"}},
      {"xPROJ-7", {}},
      {"PROJ-7x", {}},
      {"(PROJ-7)", {"PROJ-7"}},
      {"PROJ-7.", {"PROJ-7"}},
      {"9PROJ-7", {}},
      {"A-1", {}},
      {"ABCDEFGHIJK-1", {}},
      {"ABCDEFGHIJ-1", {"ABCDEFGHIJ-1"}},
      {"PROJ-", {}},
      {"PROJ-x AB-2", {"AB-2"}},
      {"abc#5", {"#5"}},
      {"#", {}},
      {"#x", {}},
      {"https://example.test/issues#123", {"#123"}},
      {"see #1#2 then ZZ-9-3", {"#1", "#2", "ZZ-9"}},
      {"PROJ-7_ PROJ-8é", {"PROJ-7", "PROJ-8"}},
      {"éPROJ-7", {"PROJ-7"}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(linked_issue_keys(c.text), c.keys) << c.text;
}

// Blanks, # and : may stand between phrase and number, but a tab, a newline, a no-break space or a
// word may not. The twenty nines overflow uint64_t and are dropped without ending the scan, so the
// 5 after them is still found.
TEST(IssueReferences, DependsOnNumbers) {
  struct Case {
    std::string_view text;
    std::vector<uint64_t> numbers;
  };
  const std::vector<Case> cases = {
      {"Depends on #12", {12}},
      {"depends on: 12", {12}},
      {"DEPENDS ON ##:12", {12}},
      {"depends on   #12", {12}},
      {"depends on\t12", {}},
      {"depends on\n12", {}},
      {"depends on PR 12", {}},
      {"depends on #3 and depends on #3 and depends on #4", {3, 4}},
      {"depends on 99999999999999999999 and depends on 5", {5}},
      {"depends on 18446744073709551615", {18446744073709551615u}},
      {"depends on 1, depends on", {1}},
      {"depends on 2 depends on\xc2\xa0" "7", {2}},
      {"dependson 3", {}},
      {"depends on depends on 8", {8}},
  };
  for (const auto& c : cases) EXPECT_EQ(depends_on_pr_numbers(c.text), c.numbers) << c.text;
}

// Case keeps proj-1 and PROJ-1 apart, and a repeat leaves the first entry at its place.
TEST(IssueReferences, PushUniqueComparesBytes) {
  std::vector<std::string> list{"#1"};
  push_unique(list, "#1");
  push_unique(list, "proj-1");
  push_unique(list, "PROJ-1");
  push_unique(list, "proj-1");
  EXPECT_EQ(list, (std::vector<std::string>{"#1", "proj-1", "PROJ-1"}));
}

}  // namespace
}  // namespace vnt::provider_adapters
