// Reading whatever a provider answers: one table of answers and the explanation each gives,
// the repair of answers cut short, and the fallback built from the commit facts.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/explanation.h"

namespace vnt::core::ai {
namespace {

// Meant for literals known to be valid JSON: the result is opened without looking at a parse
// error.
json::Value parsed(std::string_view text) { return json::parse(text).value(); }

// A merge commit with every fact the fallback reads.
json::Value merge_facts() {
  return parsed(
      "{\"authorName\":\"Ada\",\"authoredAt\":\"2024-01-02T03:04:05+00:00\",\"changedFiles\":3,"
      "\"isMerge\":true,\"oid\":\"0123456789abcdef0123456789abcdef01234567\","
      "\"shortOid\":\"0123456\",\"subject\":\"Merge topic\"}");
}

// The lists as their JSON text; an empty one is written [].
std::string lists(const std::string& summary, const std::string& observed = "",
                  const std::string& others = "") {
  // Members stand in the byte order in which to_json writes them, whatever order the answer had.
  // The arguments are pasted in raw, so texts bring their own quotes and several entries their own
  // commas. `others` fills `unknowns`, and the remaining five lists stay empty.
  return "{\"deterministicNextActions\":[],\"impact\":[],\"inference\":[],\"observed\":[" +
         observed + "],\"recommendation\":[],\"risk\":[],\"summary\":[" + summary +
         "],\"unknowns\":[" + others + "]}";
}

// The expected result when an answer yields nothing usable, for the facts of merge_facts(): the
// facts land in `observed`, with the short id preferred over the full one, the notice lands in
// `unknowns`, and `summary` stays empty.
const std::string kFallback =
    lists("",
          "\"Subject: Merge topic\",\"Authored by Ada on 2024-01-02T03:04:05+00:00\","
          "\"Commit 0123456\",\"3 file(s) changed\",\"This is a merge commit\"",
          "\"No explanation was generated for this commit. The facts above are read from the "
          "repository and are unaffected.\"");

// The surrounding object is a level too: nested(2) gives {"summary":[[]]}, three levels deep.
std::string nested(int levels) {
  return "{\"summary\":" + std::string(levels, '[') + std::string(levels, ']') + "}";
}

// Cut answers are closed where they stop: an open string keeps its text so far, a lone backslash
// at the end is dropped, and an unfinished number is left out, so `["a", 12` gives just "a". A cut
// right after a key's colon gives the fallback, even though `summary` was complete by then. In a
// whole answer, a bare value becomes a list of one, null an empty list, and members outside the
// eight lists vanish.
TEST(ExplanationAnswer, EachAnswerGivesItsExplanation) {
  // The wrapper `{"summary":["` takes 13 bytes and `"]}` takes 3, so a text 16 bytes below the
  // limit makes an answer of exactly kAnswerMaxBytes.
  const std::string big_text(kAnswerMaxBytes - 16, 'a');
  const std::string at_limit = "{\"summary\":[\"" + big_text + "\"]}";
  struct Case {
    const char* name;
    std::string answer;
    std::string expected;
  };
  // The deepest accepted case has kMaxNesting - 1 brackets plus the object. The outermost bracket
  // is the summary list itself, which lists() already writes, so the expected entry holds
  // kMaxNesting - 2 of them.
  const std::vector<Case> cases = {
      {"clean object",
       "{\"summary\":[\"s\"],\"observed\":[\"o\"],\"inference\":[\"i\"],\"impact\":[\"m\"],"
       "\"recommendation\":[\"r\"],\"risk\":[\"k\"],\"unknowns\":[\"u\"],"
       "\"deterministicNextActions\":[\"d\"]}",
       "{\"deterministicNextActions\":[\"d\"],\"impact\":[\"m\"],\"inference\":[\"i\"],"
       "\"observed\":[\"o\"],\"recommendation\":[\"r\"],\"risk\":[\"k\"],\"summary\":[\"s\"],"
       "\"unknowns\":[\"u\"]}"},
      {"object inside prose", "Here it is: {\"summary\": [\"s\"]} Hope that helps!",
       lists("\"s\"")},
      {"cut after the comma behind the second text", "{\"summary\": [\"one\", \"two\",",
       lists("\"one\",\"two\"")},
      {"cut inside a string", "{\"summary\": [\"half a sent", lists("\"half a sent\"")},
      {"cut after a backslash inside a string", "{\"summary\": [\"a \\", lists("\"a \"")},
      {"cut after a key and its colon", "{\"summary\": [\"a\"], \"risk\":", kFallback},
      {"cut inside a number", "{\"summary\": [\"a\", 12", lists("\"a\"")},
      {"brackets inside strings do not count", "{\"summary\": [\"]}{[\"], \"risk\": [\"x",
       "{\"deterministicNextActions\":[],\"impact\":[],\"inference\":[],\"observed\":[],"
       "\"recommendation\":[],\"risk\":[\"x\"],\"summary\":[\"]}{[\"],\"unknowns\":[]}"},
      {"last } before the first {", "} and then {\"summary\": [\"x\"]", lists("\"x\"")},
      {"array holding one object", "[{\"summary\": \"one\"}]", lists("\"one\"")},
      {"wrong member kinds",
       "{\"summary\": \"one\", \"risk\": null, \"impact\": 3, \"observed\": {\"a\": 1}, "
       "\"extra\": [\"x\"]}",
       "{\"deterministicNextActions\":[],\"impact\":[3],\"inference\":[],\"observed\":[{\"a\":1}]"
       ",\"recommendation\":[],\"risk\":[],\"summary\":[\"one\"],\"unknowns\":[]}"},
      {"prose without JSON", "I cannot explain this commit.", kFallback},
      {"empty text", "", kFallback},
      {"array of texts", "[\"a\", \"b\"]", kFallback},
      {"object with none of the members", "{\"foo\": 1}", kFallback},
      {"object whose members are all empty",
       "{\"summary\": [], \"observed\": null, \"risk\": [], \"extra\": [\"x\"]}", kFallback},
      {"one member filled is an answer", "{\"foo\": 1, \"unknowns\": [\"u\"]}",
       lists("", "", "\"u\"")},
      {"nothing but an opening brace", "{", kFallback},
      {"a 1 MiB answer is read", at_limit, lists("\"" + big_text + "\"")},
      {"a 2 MiB answer is not", "{\"summary\":[\"" + std::string(2 * kAnswerMaxBytes, 'a') + "\"]}",
       kFallback},
      {"200 levels deep", nested(200), kFallback},
      {"200 levels deep, cut short", "{\"summary\":" + std::string(200, '['), kFallback},
      {"as deep as the reader reads", nested(json::kMaxNesting - 1),
       lists(std::string(json::kMaxNesting - 2, '[') +
             std::string(json::kMaxNesting - 2, ']'))},
  };
  ASSERT_EQ(at_limit.size(), kAnswerMaxBytes);
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_json(parse_explanation_result(c.answer, merge_facts())), c.expected)
        << c.name;
  }
}

// Each fallback line depends on its own facts: without a date the author line ends after the name,
// without `shortOid` the full `oid` is used, a count of 0 is still reported, and a false `isMerge`
// adds nothing. When no line can be made, the facts themselves become the single observed entry,
// so null facts give [null].
TEST(ExplanationAnswer, FallbackSaysWhatTheFactsHold) {
  const std::string unknowns =
      "\"No explanation was generated for this commit. The facts above are read from the "
      "repository and are unaffected.\"";
  struct Case {
    const char* name;
    std::string facts;
    std::string observed;
  };
  // In the second case `authoredAt` is a text, yet a date without a readable author name gives no
  // line.
  const std::vector<Case> cases = {
      {"no date, no short id",
       "{\"authorName\":\"Ada\",\"oid\":\"0123abc\",\"subject\":\"s\",\"changedFiles\":0,"
       "\"isMerge\":false}",
       "\"Subject: s\",\"Authored by Ada\",\"Commit 0123abc\",\"0 file(s) changed\""},
      {"facts of the wrong kinds",
       "{\"authorName\":1,\"authoredAt\":\"t\",\"changedFiles\":-1,\"isMerge\":\"yes\","
       "\"shortOid\":null,\"subject\":[\"s\"]}",
       "{\"authorName\":1,\"authoredAt\":\"t\",\"changedFiles\":-1,\"isMerge\":\"yes\","
       "\"shortOid\":null,\"subject\":[\"s\"]}"},
      {"no facts object", "null", "null"},
      {"facts that are a text", "\"abc\"", "\"abc\""},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(json::to_json(parse_explanation_result("no JSON here", parsed(c.facts))),
              lists("", c.observed, unknowns))
        << c.name;
  }
}

TEST(ExplanationAnswer, JsonListTakesEveryKind) {
  // A bare null counts as no entries at all, whereas a null inside an array is kept as an entry.
  EXPECT_EQ(json_list(json::Value()), std::vector<json::Value>{});
  EXPECT_EQ(json_list(parsed("[1,\"a\",null]")),
            (std::vector<json::Value>{json::Value(1), json::Value("a"), json::Value()}));
  // A value that is neither null nor an array becomes the only entry, unchanged; false is a value
  // here, not an absence.
  for (const char* single : {"\"a\"", "3", "true", "false", "{\"k\":[]}"}) {
    EXPECT_EQ(json_list(parsed(single)), std::vector<json::Value>{parsed(single)}) << single;
  }
}

}  // namespace
}  // namespace vnt::core::ai
