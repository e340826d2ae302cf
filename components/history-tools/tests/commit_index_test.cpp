// Refreshing the index from real repositories into a real app.db.
#include <gtest/gtest.h>

#include <algorithm>

#include "history_fixture.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/testing/linear_history.h"
#include "vantorel/testing/scripted_git.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::history_tools::indexer {
namespace {

using testing::commit_dated;
using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;
using Rows = std::vector<std::string>;

// A date well after every imported and fixture commit.
constexpr long long kLater = 1800000000;

class CommitIndexTest : public testing::StoreTest {
 protected:
  uint64_t refresh(const GitRepo& repo, std::string_view repo_id = "repo-1") {
    auto indexed = index_commits(store_, context_for(repo), repo_id);
    EXPECT_OK(indexed);
    return indexed ? *indexed : 0;
  }
  std::string indexed_count(std::string_view repo_id = "repo-1") {
    return rows("SELECT COUNT(*) FROM indexed_commits WHERE repo_id = '" + std::string(repo_id) +
                "'")
        .at(0);
  }
  static std::string commit_total(const GitRepo& repo) {
    return trimmed(repo.git({"rev-list", "--count", "--all"}));
  }
};

// 1,200 commits on two branches: "main" with 800, and "side" forked at main's 600th with 400
// dated after all of main.
class TwoBranchHistory : public CommitIndexTest {
 protected:
  static void SetUpTestSuite() {
    repo_ = new GitRepo();
    vnt::testing::import_linear_history(repo_->root(), 800, "refs/heads/main");
    const std::string fork = trimmed(repo_->git({"rev-parse", "main~200"}));
    vnt::testing::import_linear_history(repo_->root(), 400, "refs/heads/side", 801, fork);
  }
  static void TearDownTestSuite() {
    delete repo_;
    repo_ = nullptr;
  }
  static GitRepo* repo_;
};
GitRepo* TwoBranchHistory::repo_ = nullptr;

TEST_F(TwoBranchHistory, FirstRefreshIndexesEveryCommitAndARepeatAddsNothing) {
  ASSERT_EQ(commit_total(*repo_), "1200");
  EXPECT_EQ(refresh(*repo_), 1200u);
  EXPECT_EQ(indexed_count(), "1200");
  const std::string newest = trimmed(repo_->git({"rev-parse", "side"}));
  EXPECT_EQ(rows("SELECT last_indexed_oid FROM indexer_state WHERE repo_id = 'repo-1'"),
            Rows{newest});

  // The first listing stops at its first record, and the index is full: no backfill.
  EXPECT_EQ(refresh(*repo_), 0u);
  EXPECT_EQ(indexed_count(), "1200");
  // Another repository id has an index of its own.
  EXPECT_EQ(refresh(*repo_, "repo-2"), 1200u);
}

TEST_F(CommitIndexTest, NewCommitsOnEitherBranchAndOlderOnesByTheBackfill) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 450, "refs/heads/main");
  repo.git({"checkout", "-q", "-f", "main"});
  ASSERT_EQ(refresh(repo), 450u);

  // Newer commits on main and on a new branch come first in the listing.
  const std::string on_main = commit_dated(repo, "newer on main", "a.txt", "a", kLater);
  repo.git({"checkout", "-q", "-b", "side", "main~5"});
  const std::string on_side = commit_dated(repo, "newer on side", "b.txt", "b", kLater + 60);
  // An older-dated commit sorts below the stored newest id and behind the whole first page.
  repo.git({"checkout", "-q", "-b", "old", "main~440"});
  const std::string old = commit_dated(repo, "older", "c.txt", "c", 1000000000);

  const uint64_t inserted = refresh(repo);
  EXPECT_EQ(indexed_count(), "453");
  EXPECT_EQ(indexed_count(), commit_total(repo));
  // The first batch inserts the two newer ones; the backfill reads from the row count (452),
  // where the older one is listed last.
  EXPECT_EQ(inserted, 3u);
  for (const std::string& id : {on_main, on_side, old})
    EXPECT_EQ(rows("SELECT subject FROM indexed_commits WHERE oid = '" + id + "'").size(), 1u)
        << id;
  EXPECT_EQ(rows("SELECT last_indexed_oid FROM indexer_state"), Rows{on_side});
}

TEST_F(CommitIndexTest, BackfillPagesOfKnownCommitsCountUntilThePassesRunOut) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 10, "refs/heads/main");
  ASSERT_EQ(refresh(repo), 10u);
  // Dated between the 5th and 6th commits, it is listed in the middle: the first batch stops
  // at the newest commit, and every backfill page from the row count (10) holds the oldest
  // commit alone, already indexed, which still counts.
  repo.git({"checkout", "-q", "-f", "-b", "middle", "main~8"});
  commit_dated(repo, "middle", "m.txt", "m", 1700000000 + 5 * 60 + 30);
  EXPECT_EQ(refresh(repo), uint64_t{kMaxBackfillPasses});
  EXPECT_EQ(indexed_count(), "10");
}

// Another writer (a second refresh of the same repository) puts in a row that this refresh
// has not reached yet. The next page starts after the rows this refresh wrote, not after
// the table's count, which would pass over a commit for good.
TEST_F(CommitIndexTest, ARowAnotherWriterPutAheadMakesTheBackfillSkipNoCommit) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 1000, "refs/heads/main");
  // "Change i" is listed at position 1000 - i. While the second page is written, the row of
  // "Change 100" (position 900, in the third page) arrives beside it.
  const std::string ahead = trimmed(repo.git({"rev-parse", "main~900"}));
  sql("CREATE TRIGGER beside AFTER INSERT ON indexed_commits WHEN NEW.subject = 'Change 500' "
      "BEGIN INSERT OR IGNORE INTO indexed_commits SELECT NEW.repo_id, '" + ahead +
      "', 'Other', 'o@example.com', 'Change 100', '', NEW.date, NEW.paths_hash, "
      "NEW.indexed_at; END");
  vnt::testing::ScriptedGit scripted;
  git::GitContext ctx = context_for(repo);
  ctx.git_executable = scripted.program();
  auto indexed = index_commits(store_, ctx, "repo-1");
  ASSERT_OK(indexed);
  EXPECT_EQ(*indexed, 1000u);
  EXPECT_EQ(indexed_count(), "1000");

  std::vector<std::string> skips;
  for (const std::vector<std::string>& call : scripted.calls()) {
    if (std::find(call.begin(), call.end(), "log") == call.end()) continue;
    skips.push_back(call.back().starts_with("--skip=") ? call.back() : "none");
  }
  EXPECT_EQ(skips, (Rows{"none", "--skip=400", "--skip=800"}));
}

TEST_F(CommitIndexTest, RowsCarryTheRecordFields) {
  GitRepo repo;
  repo.commit("root", "r.txt", "r");
  repo.write("x.txt", "x");
  repo.write("dir/y.txt", "y");
  repo.git({"add", "."});
  repo.git({"commit", "-q", "-m", "Subject line\n\nfirst body line\n\n  second body\n\nthird\n"});
  const std::string id = trimmed(repo.git({"rev-parse", "HEAD"}));
  EXPECT_EQ(refresh(repo), 2u);

  const std::string date = trimmed(repo.git({"log", "-1", "--format=%aI", "HEAD"}));
  EXPECT_EQ(rows("SELECT author_name, author_email, subject, message, date, paths_hash FROM "
                 "indexed_commits WHERE oid = '" +
                 id + "'"),
            Rows{"A U Thor|author@example.com|Subject line|first body line|" + date + "|" +
                 crypto::sha256_hex("  second body\nthird\ndir/y.txt\nx.txt")});
  // An empty body: an empty message, and the file names alone in the hash.
  EXPECT_EQ(rows("SELECT message, paths_hash FROM indexed_commits WHERE subject = 'root'"),
            Rows{"|" + crypto::sha256_hex("r.txt")});
  const Rows stamped = rows("SELECT indexed_at FROM indexed_commits");
  for (const std::string& at : stamped) EXPECT_EQ(at.size(), 20u) << at;
}

TEST_F(CommitIndexTest, EmptyRepositoryIndexesNothingAndWritesNoState) {
  GitRepo repo;
  EXPECT_EQ(refresh(repo), 0u);
  EXPECT_EQ(rows("SELECT COUNT(*) FROM indexer_state"), Rows{"0"});
  auto found = search(store_, "repo-1", SearchQuery{}, 100);
  ASSERT_OK(found);
  EXPECT_TRUE(found->empty());
}

TEST_F(CommitIndexTest, AForgedRecordInAMessageAddsNoRow) {
  GitRepo repo;
  repo.commit("base", "a.txt", "a");
  const std::string fake_id(40, 'f');
  const std::string body = "Innocent\n\n\x1e" + fake_id + "\x1fMallory\x1fm@evil\x1f" +
                           "2099-01-01T00:00:00+00:00\x1f" + "forged\x1f" + "x\n\x1e" + fake_id +
                           "\x1f" + "a\x1f" + "b\x1f" + "c\x1f" + "d\n";
  repo.write("b.txt", "b");
  repo.git({"add", "b.txt"});
  repo.git({"commit", "-q", "--cleanup=verbatim", "-F", "-"}, body);
  const std::string id = trimmed(repo.git({"rev-parse", "HEAD"}));

  refresh(repo);
  EXPECT_EQ(indexed_count(), commit_total(repo));
  EXPECT_EQ(rows("SELECT COUNT(*) FROM indexed_commits WHERE oid = '" + fake_id + "'"), Rows{"0"});
  EXPECT_EQ(rows("SELECT author_name, subject FROM indexed_commits WHERE oid = '" + id + "'"),
            Rows{"A U Thor|Innocent"});
}

TEST_F(CommitIndexTest, StoreFailuresCarryTheirTextsAndKeepEarlierRows) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 20, "refs/heads/main");

  // The listing is newest first: the inserts of Change 20 to 11 stay.
  sql("CREATE TRIGGER refuse BEFORE INSERT ON indexed_commits WHEN NEW.subject = 'Change 10' "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  auto failed = index_commits(store_, context_for(repo), "repo-1");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-STORE-0001");
  EXPECT_EQ(failed.error().what_happened, "cannot index commit: refused by test");
  EXPECT_EQ(indexed_count(), "10");
  EXPECT_EQ(rows("SELECT COUNT(*) FROM indexer_state"), Rows{"1"});
  sql("DROP TRIGGER refuse");

  sql("CREATE TRIGGER refuse BEFORE UPDATE ON indexer_state "
      "BEGIN SELECT RAISE(ABORT, 'no update'); END");
  auto not_updated = index_commits(store_, context_for(repo), "repo-1");
  ASSERT_FALSE(not_updated);
  EXPECT_EQ(not_updated.error().what_happened, "cannot update indexer state: no update");
  sql("DROP TRIGGER refuse");

  // A view that fails as soon as it is read: the inserts run, the count cannot.
  sql("ALTER TABLE indexed_commits RENAME TO kept;"
      "CREATE VIEW indexed_commits AS SELECT * FROM kept WHERE abs(-9223372036854775807 - 1) > 0;"
      "CREATE TRIGGER into_kept INSTEAD OF INSERT ON indexed_commits BEGIN "
      "INSERT OR IGNORE INTO kept VALUES (NEW.repo_id, NEW.oid, NEW.author_name, "
      "NEW.author_email, NEW.subject, NEW.message, NEW.date, NEW.paths_hash, NEW.indexed_at); END");
  auto uncounted = index_commits(store_, context_for(repo), "repo-2");
  ASSERT_FALSE(uncounted);
  EXPECT_TRUE(uncounted.error().what_happened.starts_with("cannot count index: "))
      << uncounted.error().what_happened;
  EXPECT_EQ(rows("SELECT COUNT(*) FROM kept WHERE repo_id = 'repo-2'"), Rows{"20"});

  sql("DROP TABLE indexer_state");
  auto unread = index_commits(store_, context_for(repo), "repo-1");
  ASSERT_FALSE(unread);
  EXPECT_TRUE(unread.error().what_happened.starts_with("cannot read indexer state: "))
      << unread.error().what_happened;
}

// The index's rows are written at a relaxed sync level and with checkpoints further apart;
// every other writer of the connection must find the settings it had, after a refresh and
// after one that failed alike.
TEST_F(CommitIndexTest, ARefreshLeavesTheConnectionsSettingsAsItFoundThem) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 5, "refs/heads/main");
  const auto settings = [this] {
    return Rows{rows("PRAGMA synchronous").at(0), rows("PRAGMA wal_autocheckpoint").at(0)};
  };
  const Rows before = settings();
  ASSERT_EQ(before, (Rows{"2", "1000"}));
  auto indexed = index_commits(store_, context_for(repo), "repo-1");
  ASSERT_OK(indexed);
  EXPECT_EQ(settings(), before);

  sql("CREATE TRIGGER refuse BEFORE INSERT ON indexed_commits "
      "BEGIN SELECT RAISE(ABORT, 'refused by test'); END");
  ASSERT_FALSE(index_commits(store_, context_for(repo), "repo-2"));
  EXPECT_EQ(settings(), before);
  sql("DROP TRIGGER refuse");
  sql("CREATE TRIGGER refuse BEFORE UPDATE ON indexer_state "
      "BEGIN SELECT RAISE(ABORT, 'no update'); END");
  ASSERT_FALSE(index_commits(store_, context_for(repo), "repo-1"));
  EXPECT_EQ(settings(), before);
}

TEST_F(CommitIndexTest, AFailedGitRunIsAnErrorAndKeepsTheRows) {
  GitRepo repo;
  vnt::testing::import_linear_history(repo.root(), 5, "refs/heads/main");

  // The commit count fails after the first listing was inserted.
  vnt::testing::ScriptedGit scripted(
      {{{"rev-list", "--count", "--all"}, "", 0, "fatal: bad revision\n", 128}});
  git::GitContext ctx = context_for(repo);
  ctx.git_executable = scripted.program();
  auto uncounted = index_commits(store_, ctx, "repo-1");
  ASSERT_FALSE(uncounted);
  EXPECT_EQ(uncounted.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_EQ(indexed_count(), "5");

  // A listing Git cannot finish (a ref to a missing object) is no empty history.
  vnt::testing::write_file(repo / ".git/refs/heads/broken", std::string(40, '1') + "\n");
  auto unlisted = index_commits(store_, context_for(repo), "repo-1");
  ASSERT_FALSE(unlisted);
  EXPECT_EQ(unlisted.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_EQ(indexed_count(), "5");
}

TEST(InsertCommits, ListingRecordsThatDoNotCount) {
  vnt::testing::TempDir dir;
  auto opened = store::open_app_db(dir / "app.db");
  ASSERT_OK(opened);
  const std::string a(40, 'a');
  const std::string b(64, 'b');
  const std::string c(40, 'c');
  const std::string listing =
      "\x1eM" + a + "\x1f" + "Ann\x1f" + "a@x\x1f" + "2024-01-01T00:00:00+00:00\x1fOne\r\n\nf\n" +
      "\x1eM" + "nothex\x1f" + "N\x1fn\x1f" + "d\x1fs\x1f" + "b\n" +  // not an id
      "\x1eM" + a + "\x1f" + "four\x1f" + "fields\x1f" + "only\n" +   // too few fields
      "\x1e" + c + "\x1f" + "No\x1fmarker\x1f" +
      "d\x1fs\n" +    // no marker: part of the record before
      "\x1eM   \n" +  // blank
      "\x1eM" + b + "\x1f" + "Bo\x1f" + "b@x\x1f" + "2024-01-02T00:00:00+00:00\x1fTwo\x1f" +
      "body\x1f" + "extra\n\n" + "\x1eM" + a + "\x1f" + "Ann\x1f" + "a@x\x1f" + "d\x1f" +
      "again\n";  // a duplicate
  auto inserted = insert_commits(*opened, "r", listing, "M", std::nullopt);
  ASSERT_OK(inserted);
  EXPECT_EQ(*inserted, 3u);
  EXPECT_EQ(::vnt::testing::sql_rows(*opened,
                                     "SELECT oid, subject, message FROM indexed_commits "
                                     "ORDER BY date"),
            (Rows{a + "|One|", b + "|Two|body"}));

  auto stopped = insert_commits(*opened, "s", listing, "M", b);
  ASSERT_OK(stopped);
  EXPECT_EQ(*stopped, 1u);
}

}  // namespace
}  // namespace vnt::history_tools::indexer
