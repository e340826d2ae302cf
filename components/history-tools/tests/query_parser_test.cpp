// Query texts and the SearchQuery they give.
#include <gtest/gtest.h>

#include "vantorel/history-tools/history-tools.h"

namespace vnt::history_tools::indexer {
namespace {

using Terms = std::vector<std::string>;

// One table row; `name` is printed when its comparison fails.
struct QueryCase {
  const char* name;
  std::string text;
  SearchQuery expected;
};

SearchQuery with_terms(Terms terms) {
  SearchQuery query;
  query.terms = std::move(terms);
  return query;
}

TEST(ParseQuery, QualifiersAndTerms) {
  // Builds an expected query by setting just the fields a case is about. The others keep their
  // defaults, and since whole queries are compared, a field the parser sets by mistake also fails
  // the case.
  const auto q = [](auto&& set) {
    SearchQuery query;
    set(query);
    return query;
  };
  // For `pr:`, 18446744073709551615 (2^64 - 1) is the largest number accepted; one more leaves
  // `pr` unset. An unreadable value is dropped rather than kept as a term, and it also clears an
  // earlier one: "pr:12 pr:x" equals an empty query.
  const std::vector<QueryCase> cases = {
      {"empty", "", SearchQuery{}},
      {"only white space", " \t\n\u3000", SearchQuery{}},
      {"terms split at unicode white space", "fix\u00a0crash\u2003now",
       with_terms({"fix", "crash", "now"})},
      {"every qualifier",
       "branch:main author:ann path:src/a.c before:2024-05-01 after:2024-01-01 agent:bot pr:12 x",
       q([](SearchQuery& s) {
         s.branch = "main";
         s.author = "ann";
         s.path = "src/a.c";
         s.before = "2024-05-01";
         s.after = "2024-01-01";
         s.agent = "bot";
         s.pr = 12;
         // Qualifiers leave the term list, so of the eight words just "x" remains.
         s.terms = {"x"};
       })},
      {"empty values are present", "author: before:", q([](SearchQuery& s) {
         // An empty value is not the same as a missing qualifier: the search tests expect no hits
         // for "before:" but every commit of the repository for an empty text.
         s.author = "";
         s.before = "";
       })},
      {"value keeps later colons", "author:a:b", q([](SearchQuery& s) { s.author = "a:b"; })},
      {"a later qualifier replaces", "author:a author:b",
       q([](SearchQuery& s) { s.author = "b"; })},
      {"prefixes are case-sensitive", "Author:ann BRANCH:x",
       with_terms({"Author:ann", "BRANCH:x"})},
      {"pr with plus", "pr:+7", q([](SearchQuery& s) { s.pr = 7; })},
      {"pr unreadable clears an earlier one", "pr:12 pr:x", SearchQuery{}},
      {"pr empty", "pr:", SearchQuery{}},
      {"pr negative", "pr:-1", SearchQuery{}},
      {"pr past 64 bits", "pr:18446744073709551616", SearchQuery{}},
      {"pr largest", "pr:18446744073709551615",
       q([](SearchQuery& s) { s.pr = 18446744073709551615ULL; })},
      {"quotes have no meaning", "\"fix the crash\" 'x'",
       with_terms({"\"fix", "the", "crash\"", "'x'"})},
      {"wildcards stay", "50% a_b", with_terms({"50%", "a_b"})},
      {"qualifier inside a word is a term", "xauthor:ann", with_terms({"xauthor:ann"})},
  };
  // EXPECT_EQ does not stop the loop, so one run reports every failing case.
  for (const QueryCase& c : cases) EXPECT_EQ(parse_query(c.text), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::history_tools::indexer
