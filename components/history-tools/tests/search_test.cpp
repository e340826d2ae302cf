// Searching a real app.db: what matches, in which order, and that no value reaches the SQL.
#include <gtest/gtest.h>

#include "history_fixture.h"

namespace vnt::history_tools::indexer {
namespace {

class SearchTest : public testing::StoreTest {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    // oid, author, e-mail, subject, message, date
    add("aaaa000000000000000000000000000000000001", "Ann Lee", "ann@example.com", "Fix crash",
        "in the parser", "2024-05-01T14:03:07+02:00");
    add("bbbb000000000000000000000000000000000002", "Bob", "bob@corp.example",
        "Add 50% faster path", "", "2024-04-30T23:59:59+00:00");
    add("cccc000000000000000000000000000000000003", "Cy", "cy@example.com", "O'Brien's fix",
        "x'); DROP TABLE indexed_commits; --", "2024-05-02T08:00:00-07:00");
    add("dddd000000000000000000000000000000000004", "ANN", "a@x", "other repo", "",
        "2024-06-01T00:00:00+00:00", "repo-2");
  }

  void add(const std::string& oid, const std::string& author, const std::string& email,
           const std::string& subject, const std::string& message, const std::string& date,
           const std::string& repo = "repo-1") {
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    auto ran = guard->connection().execute(
        "INSERT INTO indexed_commits VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9)", repo, oid,
        author, email, subject, message, date, std::string(64, '0'), "2024-07-01T00:00:00Z");
    ASSERT_TRUE(ran) << ran.error().message;
  }

  // The first four characters of each hit's id, in order.
  std::vector<std::string> hits(std::string_view text, int32_t limit = 100) {
    auto found = search(store_, "repo-1", parse_query(text), limit);
    EXPECT_OK(found);
    std::vector<std::string> out;
    if (found)
      for (const IndexedCommit& c : *found) out.push_back(c.oid.substr(0, 4));
    return out;
  }
};

using Hits = std::vector<std::string>;

TEST_F(SearchTest, MatchesAndOrder) {
  const std::vector<std::pair<std::string, Hits>> cases = {
      {"", {"cccc", "aaaa", "bbbb"}},  // newest date text first, one repository only
      {"author:ann", {"aaaa"}},
      {"author:EXAMPLE.COM", {"cccc", "aaaa"}},  // ASCII case-insensitive, e-mail too
      {"author:", {"cccc", "aaaa", "bbbb"}},
      {"fix", {"cccc", "aaaa"}},
      {"fix parser", {"aaaa"}},  // every term must match
      {"author:bob fix", {}},    // author and terms together
      {"PARSER", {"aaaa"}},      // the first body line
      {"bbbb0000", {"bbbb"}},    // the commit id
      {"50%", {"bbbb"}},
      {"5_%", {"bbbb"}},                // user wildcards are not escaped
      {"before:2024-05-01", {"bbbb"}},  // 1 May itself is later text
      {"after:2024-05-01", {"cccc", "aaaa"}},
      {"before:", {}},
      {"branch:main path:x agent:y pr:3 fix", {"cccc", "aaaa"}},  // no effect
      {"O'Brien's", {"cccc"}},
      {"x');", {"cccc"}},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(hits(text), expected) << text;
  EXPECT_EQ(hits("", 2), (Hits{"cccc", "aaaa"}));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM indexed_commits"), (std::vector<std::string>{"4"}));
}

TEST_F(SearchTest, ReturnsEveryColumn) {
  auto found = search(store_, "repo-1", parse_query("crash"), 100);
  ASSERT_OK(found);
  ASSERT_EQ(found->size(), 1u);
  EXPECT_EQ(found->front(),
            (IndexedCommit{"aaaa000000000000000000000000000000000001", "Ann Lee", "ann@example.com",
                           "Fix crash", "in the parser", "2024-05-01T14:03:07+02:00"}));
}

TEST_F(SearchTest, StoreFailuresCarryTheirTexts) {
  sql("ALTER TABLE indexed_commits RENAME TO kept");
  auto unprepared = search(store_, "repo-1", SearchQuery{}, 100);
  ASSERT_FALSE(unprepared);
  EXPECT_EQ(unprepared.error().code, "VNT-STORE-0001");
  EXPECT_TRUE(unprepared.error().what_happened.starts_with("bad search query: "))
      << unprepared.error().what_happened;

  // A row whose read fails while stepping: the view raises for each row it yields.
  sql("CREATE VIEW indexed_commits AS SELECT repo_id, oid, author_name, author_email, subject, "
      "message, date FROM kept WHERE abs(-9223372036854775807 - 1 + length(oid) - length(oid)) > "
      "0");
  auto unread = search(store_, "repo-1", SearchQuery{}, 100);
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().what_happened.starts_with("bad index row: "))
      << unread.error().what_happened;
}

}  // namespace
}  // namespace vnt::history_tools::indexer
