// The pull-request records: the written form, and the list reader's rules over tables of
// JSON texts.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/json/json.h"
#include "vantorel/provider-adapters/provider-adapters.h"
#include "vantorel/provider-adapters/pull_requests_json.h"

namespace vnt::provider_adapters {
namespace {

// Sets the milestone, the change set id and the author's colour, and gives the other members
// values that differ from the defaults seen in kBareMembers. A member that the writer or the
// reader dropped would therefore fall back to its default and fail the comparison, instead of
// matching by accident.
PullRequest full_pull_request() {
  PullRequest pr;
  pr.id = "gh-pr-901";
  pr.repository_id = "repo-1";
  pr.number = 42;
  pr.provider = ProviderKind::Gitlab;
  pr.title = "Fix \"quoted\" paths";
  pr.state = PullRequestState::Draft;
  pr.author = Person{"ann", "", std::string("#aabbcc")};
  pr.base_ref = "main";
  pr.head_ref = "topic";
  pr.head_oid = "0123abcd";
  pr.created_at = "2026-01-02T03:04:05+01:00";
  pr.updated_at = "2026-01-03T00:00:00Z";
  pr.url = "https://gitlab.example/x/-/merge_requests/42";
  pr.is_draft = true;
  pr.mergeable = PullRequestMergeability::Checking;
  pr.review_decision = ReviewDecision::ChangesRequested;
  pr.reviewers = {PrReviewer{Person{"bob", "", std::nullopt}, ReviewDecision::ReviewRequired}};
  // The empty label is a real entry: the written form must be ["bug",""], not a list with the
  // blank one left out.
  pr.labels = {"bug", ""};
  pr.milestone = "v1";
  pr.linked_issue_keys = {"#7", "ABC-12"};
  // One check carries a duration, a url and a cache time, the other has none of them. Together
  // they pin both written forms: a present optional becomes a member, an absent one is omitted
  // rather than written as null.
  pr.checks = {CheckRun{"gh-check-1", "build", CheckRunState::Success, 93, "https://ci/1",
                        std::string("2026-01-04T00:00:00Z")},
               CheckRun{"gh-status-2", "lint", CheckRunState::Skipped, std::nullopt, std::nullopt,
                        std::nullopt}};
  // 4294967295 is the largest value of 32 bits. The refusal table holds the other side of this
  // edge, where 4294967296 is turned down for commitsCount.
  pr.commits_count = 4294967295u;
  // 2^64 - 1 must survive digit for digit. A detour through a double would round it to
  // 18446744073709551616, so this value shows that the number is written and read as an integer.
  pr.additions = 18446744073709551615ull;
  // 2^32 would become 0 if the count were cut to 32 bits on its way through the writer or the
  // reader.
  pr.deletions = 4294967296ull;
  pr.changed_files = 3;
  pr.comment_count = 9;
  pr.depends_on_pr_numbers = {3, 18446744073709551615ull};
  pr.change_set_id = "cs-1";
  pr.unread_activity = true;
  pr.details_partial = true;
  return pr;
}

// Fills in just the id, repository, number, title and author; the rest stays as PullRequest
// initialises it. kBareMembers spells out those defaults, so changing a default in the struct
// means changing that list, bare_as_array() and the expected columns too.
PullRequest bare_pull_request() {
  PullRequest pr;
  pr.id = "gh-pr-1";
  pr.repository_id = "r";
  pr.number = 1;
  pr.title = "t";
  pr.author = Person{"a", "", std::nullopt};
  return pr;
}

// The written form of bare_pull_request(), one member per line for reading; the tests join
// the lines and change single members.
const std::vector<std::string> kBareMembers = {
    R"("id":"gh-pr-1")",       R"("repositoryId":"r")",      R"("number":1)",
    R"("provider":"github")",  R"("title":"t")",             R"("state":"open")",
    R"("author":{"name":"a","email":""})",                    R"("baseRef":"")",
    R"("headRef":"")",         R"("headOid":"")",            R"("createdAt":"")",
    R"("updatedAt":"")",       R"("url":"")",                R"("isDraft":false)",
    R"("mergeable":"unknown")", R"("reviewDecision":"none")", R"("reviewers":[])",
    R"("labels":[])",          R"("linkedIssueKeys":[])",    R"("checks":[])",
    R"("commitsCount":0)",     R"("additions":0)",           R"("deletions":0)",
    R"("changedFiles":0)",     R"("commentCount":0)",        R"("dependsOnPrNumbers":[])",
    R"("unreadActivity":false)", R"("detailsPartial":false)"};

std::string object_of(const std::vector<std::string>& members) {
  std::string out = "{";
  // The text starts as "{", so a length above 1 means a member has already been added and a comma
  // is due. An empty list gives "{}".
  for (const std::string& m : members) out += (out.size() > 1 ? "," : "") + m;
  return out + "}";
}

// kBareMembers with the member of `key` replaced by `member` (left out when empty), and
// `extra` members added at the end.
std::string bare_with(std::string_view key, std::string_view member,
                      const std::vector<std::string>& extra = {}) {
  std::vector<std::string> members;
  // Quotes and colon belong to the prefix so that a key matches as a whole: "id": does not match
  // the start of "isDraft":false.
  const std::string prefix = "\"" + std::string(key) + "\":";
  for (const std::string& m : kBareMembers) {
    // A replacement takes the place of the old member, which keeps the members before it at the
    // same columns. With an empty key nothing is replaced and the bare members stay as they are,
    // ready for `extra`.
    if (!key.empty() && m.rfind(prefix, 0) == 0) {
      if (!member.empty()) members.emplace_back(member);
      continue;
    }
    members.push_back(m);
  }
  // Extra members come after the complete bare record, so one that repeats a key, such as a second
  // title, is met by the reader as the later of the two.
  members.insert(members.end(), extra.begin(), extra.end());
  return "[" + object_of(members) + "]";
}

// The bare pull request as an array of its values in field order; `count` of them.
std::string bare_as_array(std::size_t count) {
  // Position alone names a value here, so the absent milestone and changeSetId need a null to hold
  // their places, which the object form does without. The last of the 30 values is detailsPartial,
  // set to true so that a test can tell it was read from the default false.
  const std::vector<std::string> values = {
      R"("gh-pr-1")", R"("r")", "1", R"("github")", R"("t")", R"("open")",
      R"(["a","",null])", R"("")", R"("")", R"("")", R"("")", R"("")", R"("")", "false",
      R"("unknown")", R"("none")", "[]", "[]", "null", "[]", "[]", "0", "0", "0", "0", "0",
      "[]", "null", "false", "true"};
  std::string out = "[[";
  // `count` may be at most 30, the size of the table, since nothing checks the index. Smaller
  // counts cut values off the end: 29 loses detailsPartial, and 28 loses unreadActivity as well.
  for (std::size_t i = 0; i < count; ++i) out += (i ? "," : "") + values[i];
  return out + "]]";
}

TEST(PullRequestRecords, WriteTheOneFormAndReadItBackEqual) {
  const std::vector<PullRequest> list = {full_pull_request(), bare_pull_request()};
  const std::string text = pull_requests_to_json(list);
  // Comparing with a literal text fixes the form itself. The round trip below could not do that
  // alone, because a member renamed in both the writer and the reader would still read back equal.
  EXPECT_EQ(text,
            R"([{"id":"gh-pr-901","repositoryId":"repo-1","number":42,"provider":"gitlab",)"
            R"("title":"Fix \"quoted\" paths","state":"draft",)"
            R"("author":{"name":"ann","email":"","avatarColor":"#aabbcc"},"baseRef":"main",)"
            R"("headRef":"topic","headOid":"0123abcd","createdAt":"2026-01-02T03:04:05+01:00",)"
            R"("updatedAt":"2026-01-03T00:00:00Z",)"
            R"("url":"https://gitlab.example/x/-/merge_requests/42","isDraft":true,)"
            R"("mergeable":"checking","reviewDecision":"changes-requested",)"
            R"("reviewers":[{"person":{"name":"bob","email":""},"state":"review-required"}],)"
            R"("labels":["bug",""],"milestone":"v1","linkedIssueKeys":["#7","ABC-12"],)"
            R"("checks":[{"id":"gh-check-1","name":"build","state":"success","durationSec":93,)"
            R"("url":"https://ci/1","cachedAt":"2026-01-04T00:00:00Z"},)"
            R"({"id":"gh-status-2","name":"lint","state":"skipped"}],)"
            R"("commitsCount":4294967295,"additions":18446744073709551615,)"
            R"("deletions":4294967296,"changedFiles":3,"commentCount":9,)"
            R"("dependsOnPrNumbers":[3,18446744073709551615],"changeSetId":"cs-1",)"
            R"("unreadActivity":true,"detailsPartial":true},)" +
                object_of(kBareMembers) + "]");
  auto back = pull_requests_from_json(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, list);

  // Each record alone has the same form as inside the list.
  EXPECT_EQ(json::to_json(bare_pull_request()), object_of(kBareMembers));
  // checks[1] is the entry without duration, url and cache time, so the three members must be
  // missing here as well.
  EXPECT_EQ(json::to_json(full_pull_request().checks[1]),
            R"({"id":"gh-status-2","name":"lint","state":"skipped"})");
}

TEST(PullRequestRecords, ReaderAcceptsTheLenientForms) {
  struct Case {
    const char* name;
    std::string text;
    // A plain function pointer is enough because the lambdas below capture nothing; a case that
    // needed a local variable would not convert to it.
    void (*check)(const PullRequest&);
  };
  const std::vector<Case> cases = {
      {"no detailsPartial", bare_with("detailsPartial", ""),
       [](const PullRequest& pr) { EXPECT_FALSE(pr.details_partial); }},
      {"milestone and changeSetId null",
       bare_with("", "", {R"("milestone":null)", R"("changeSetId":null)"}),
       [](const PullRequest& pr) {
         EXPECT_FALSE(pr.milestone);
         EXPECT_FALSE(pr.change_set_id);
         // Null and absent are the same when read, and writing gives the shorter form: the two
         // null members from the input do not come back.
         EXPECT_EQ(json::to_json(pr), object_of(kBareMembers));
       }},
      {"one-key enumeration object", bare_with("mergeable", R"("mergeable":{"checking":null})"),
       [](const PullRequest& pr) { EXPECT_EQ(pr.mergeable, PullRequestMergeability::Checking); }},
      {"additions past u32", bare_with("additions", R"("additions":4294967296)"),
       [](const PullRequest& pr) { EXPECT_EQ(pr.additions, 4294967296ull); }},
      {"u32 maximum", bare_with("commitsCount", R"("commitsCount":4294967295)"),
       [](const PullRequest& pr) { EXPECT_EQ(pr.commits_count, 4294967295u); }},
      {"check without durationSec, with null url",
       bare_with("checks", R"("checks":[{"id":"c","name":"n","state":"neutral","url":null}])"),
       [](const PullRequest& pr) {
         // The size is asserted before the first element is used, as indexing an empty vector is
         // undefined. The assertion leaves just this lambda, not the whole test.
         ASSERT_EQ(pr.checks.size(), 1u);
         EXPECT_FALSE(pr.checks[0].duration_sec);
         EXPECT_FALSE(pr.checks[0].url);
         EXPECT_EQ(json::to_json(pr.checks[0]), R"({"id":"c","name":"n","state":"neutral"})");
       }},
      {"check with durationSec null",
       bare_with("checks", R"("checks":[["c","n","failure",null,null,null]])"),
       [](const PullRequest& pr) {
         ASSERT_EQ(pr.checks.size(), 1u);
         EXPECT_EQ(pr.checks[0].state, CheckRunState::Failure);
         EXPECT_FALSE(pr.checks[0].duration_sec);
       }},
      {"reviewer and person as arrays",
       bare_with("reviewers", R"("reviewers":[[["bo","b@x",null],"approved"]])"),
       [](const PullRequest& pr) {
         ASSERT_EQ(pr.reviewers.size(), 1u);
         EXPECT_EQ(pr.reviewers[0].person, (Person{"bo", "b@x", std::nullopt}));
         EXPECT_EQ(pr.reviewers[0].state, ReviewDecision::Approved);
       }},
      {"unknown keys skipped, even nested deep",
       bare_with("", "", {R"("later":{"a":[[[{"b":[1,2,{"c":null}]}]]]})", R"("x":1.5e3)"}),
       [](const PullRequest& pr) { EXPECT_EQ(pr, bare_pull_request()); }},
      {"keys in another order", "[" + object_of({kBareMembers.rbegin(), kBareMembers.rend()}) + "]",
       [](const PullRequest& pr) { EXPECT_EQ(pr, bare_pull_request()); }},
      {"array of 29", bare_as_array(29),
       [](const PullRequest& pr) {
         // With 29 values the array ends before detailsPartial, and the reader fills in false. Of
         // the trailing values this is the one that may be left out; the refusal table shows that
         // 28 are too few.
         EXPECT_FALSE(pr.details_partial);
         EXPECT_EQ(pr, bare_pull_request());
       }},
      {"array of 30", bare_as_array(30),
       [](const PullRequest& pr) { EXPECT_TRUE(pr.details_partial); }},
      {"white space around", " \n[" + object_of(kBareMembers) + "]\r\n\t ",
       [](const PullRequest& pr) { EXPECT_EQ(pr, bare_pull_request()); }},
  };
  for (const Case& c : cases) {
    auto read = pull_requests_from_json(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    ASSERT_EQ(read->size(), 1u) << c.name;
    // The checks print no case name of their own, so the trace must be set before they run for a
    // failure to say which text it came from.
    SCOPED_TRACE(c.name);
    c.check(read->front());
  }
  auto empty = pull_requests_from_json("[]");
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->empty());
}

TEST(PullRequestRecords, ReaderRefusesWithTheTextAndItsPlace) {
  struct Case {
    const char* name;
    std::string text;
    std::string error;
  };
  // Columns count from the opening bracket that bare_with() adds. The whole bare list has its
  // closing brace at column 476; without "unreadActivity":false and its comma, 23 characters, the
  // brace moves to 453, where the missing field is reported. A repeated key is reported at the end
  // of the key, before its value: the second title closes at column 483. Any change to
  // kBareMembers shifts most of these numbers.
  const std::vector<Case> cases = {
      {"detailsPartial null", bare_with("detailsPartial", R"("detailsPartial":null)"),
       "invalid type: null, expected a boolean at line 1 column 474"},
      {"no unreadActivity", bare_with("unreadActivity", ""),
       "missing field `unreadActivity` at line 1 column 453"},
      {"no title and no labels",
       [] {
         // bare_with() changes one key at a time, so the labels are cut out by hand; 12 is the
         // length of "labels":[], with its comma. When both are missing, the error names title,
         // the earlier field.
         std::string t = bare_with("title", "");
         return t.replace(t.find(R"("labels":[],)"), 12, "");
       }(),
       "missing field `title` at line 1 column 452"},
      {"title null", bare_with("title", R"("title":null)"),
       "invalid type: null, expected a string at line 1 column 79"},
      {"state capitalised", bare_with("state", R"("state":"Open")"),
       "unknown variant `Open`, expected one of `open`, `draft`, `merged`, `closed` at line 1 "
       "column 93"},
      {"enumeration object with a value", bare_with("state", R"("state":{"open":1})"),
       "invalid type: integer `1`, expected unit at line 1 column 96"},
      {"commitsCount past u32", bare_with("commitsCount", R"("commitsCount":4294967296)"),
       "invalid value: integer `4294967296`, expected u32 at line 1 column 352"},
      {"number negative", bare_with("number", R"("number":-1)"),
       "invalid value: integer `-1`, expected u64 at line 1 column 47"},
      {"number with a fraction", bare_with("number", R"("number":1.0)"),
       "invalid type: floating point `1.0`, expected u64 at line 1 column 48"},
      {"number past u64", bare_with("number", R"("number":18446744073709551616)"),
       "invalid type: floating point `1.8446744073709552e19`, expected u64 at line 1 column 65"},
      {"title twice", bare_with("", "", {R"("title":"t")"}),
       "duplicate field `title` at line 1 column 483"},
      {"milestone twice, null first", bare_with("", "", {R"("milestone":null)", R"("milestone":null)"}),
       "duplicate field `milestone` at line 1 column 504"},
      {"array of 28", bare_as_array(28),
       "invalid length 28, expected struct PullRequest with 30 elements at line 1 column 128"},
      {"array of 31", bare_as_array(30).insert(bare_as_array(30).size() - 2, ",1"),
       "trailing characters at line 1 column 140"},
      {"person of two", bare_with("author", R"("author":["a",""])"),
       "invalid length 2, expected struct Person with 3 elements at line 1 column 111"},
      {"reviewer of one", bare_with("reviewers", R"("reviewers":[[["a","",null]]])"),
       "invalid length 1, expected struct PrReviewer with 2 elements at line 1 column 295"},
      {"check of five", bare_with("checks", R"("checks":[["c","n","success",1,null]])"),
       "invalid length 5, expected struct CheckRun with 6 elements at line 1 column 351"},
      {"record as a string", R"(["pr"])",
       "invalid type: string \"pr\", expected struct PullRequest at line 1 column 5"},
      {"not an array", object_of(kBareMembers),
       "invalid type: map, expected a sequence at line 1 column 0"},
      {"trailing text", "[" + object_of(kBareMembers) + "] []",
       "trailing characters at line 1 column 479"},
      {"trailing comma", "[" + object_of(kBareMembers) + ",]",
       "trailing comma at line 1 column 478"},
      {"second line", "[\n" + object_of(kBareMembers) + ",\n\"x\"]",
       "invalid type: string \"x\", expected struct PullRequest at line 3 column 3"},
  };
  for (const Case& c : cases) {
    auto read = pull_requests_from_json(c.text);
    // The error may be read only once the result is known to be a failure, hence the assertion
    // before the comparison of the full message.
    ASSERT_FALSE(read) << c.name;
    EXPECT_EQ(read.error().message, c.error) << c.name;
  }
}

TEST(PullRequestRecords, NestingIsLimitedTo127Levels) {
  // The list is level 1 and the record level 2; an unknown member may add 125 more.
  auto nested = [](int levels) {
    // Gives `levels` opening brackets followed by as many closing ones, so nested(2) is [[]].
    return std::string(levels, '[') + std::string(levels, ']');
  };
  // 1 for the list, 1 for the record and 125 for the member make 127, the deepest text still
  // accepted. The limit counts inside unknown members too, although their values are skipped.
  auto within = pull_requests_from_json(bare_with("", "", {"\"deep\":" + nested(125)}));
  ASSERT_TRUE(within) << within.error().message;
  auto beyond = pull_requests_from_json(bare_with("", "", {"\"deep\":" + nested(126)}));
  ASSERT_FALSE(beyond);
  // The value of "deep" starts at column 484, so its 126th bracket, the one that would open level
  // 128, stands at 484 + 125 = 609. The reader stops there and not at the end of the text.
  EXPECT_EQ(beyond.error().message, "recursion limit exceeded at line 1 column 609");
}

}  // namespace
}  // namespace vnt::provider_adapters
