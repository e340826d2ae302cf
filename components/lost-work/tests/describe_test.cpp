// Describing one entry from a real commit: Git's show fields, the numstat counts and the
// reasons its age and message give.
#include <gtest/gtest.h>

#include "lost_work_fixture.h"

namespace vnt::lost_work {
namespace {

using testing::trimmed;
using Texts = std::vector<std::string>;

// Adds nothing to the shared fixture; it gives these tests a suite name of their own.
class DescribeTest : public testing::LostWorkTest {};

// Builds an entry as a reflog pass would leave it, so the tests can tell what describe_candidate
// replaces (the subject) from what it appends to (the reasons).
LostWorkEntry entry_for(std::string oid) {
  LostWorkEntry entry;
  entry.oid = std::move(oid);
  entry.subject = "reflog subject";
  entry.rank_reasons = {"found in HEAD reflog"};
  return entry;
}

TEST_F(DescribeTest, AgeAndMessageReasons) {
  const auto now = static_cast<long long>(now_unix_secs());
  constexpr long long kDay = 86400;
  const std::string base = repo_.commit("base", "a.txt", "one\n");
  // The extra 60 seconds vanish in the whole-day division: (3 * 86400 + 60) / 86400 is 3. Seven
  // days is the last age that counts as recent, and a future date counts as 0 days. The fixed date
  // 1700000000 is long past, so those cases show the message reasons alone.
  struct Case {
    const char* name;
    std::string message;
    long long date;
    Texts reasons;
  } cases[] = {
      {"three days old", "fix", now - 3 * kDay - 60,
       {"recent (3 day(s) old)", "has a commit message"}},
      {"seven days old", "fix", now - 7 * kDay - 60,
       {"recent (7 day(s) old)", "has a commit message"}},
      {"eight days old", "fix", now - 8 * kDay - 60, {"has a commit message"}},
      {"dated in the future", "fix", now + kDay, {"recent (0 day(s) old)", "has a commit message"}},
      {"stash-shaped", "WIP on main: 0123456 base", 1700000000,
       {"has a commit message", "stash-shaped merge commit (WIP)"}},
      {"WIP without its blank", "WIP onmain", 1700000000, {"has a commit message"}},
      {"empty subject", "", 1700000000, {}},
  };
  for (const Case& c : cases) {
    LostWorkEntry entry = entry_for(loose_commit(c.message, base, "b.txt", "x\n", c.date));
    describe_candidate(context(), entry);
    // The reason from the scan must survive and stay first.
    Texts expected = {"found in HEAD reflog"};
    expected.insert(expected.end(), c.reasons.begin(), c.reasons.end());
    EXPECT_EQ(entry.rank_reasons, expected) << c.name;
    // Holds for the empty message too: the reflog subject is overwritten with an empty text, which
    // is why that case gets no message reason.
    EXPECT_EQ(entry.subject, c.message) << c.name << ": Git's subject replaces the reflog's";
    EXPECT_EQ(entry.author, "A U Thor") << c.name;
    EXPECT_EQ(entry.author_date, trimmed(repo_.git({"show", "-s", "--format=%aI", entry.oid})))
        << c.name;
  }
}

// The expected numbers come from c.txt alone: "2" gives way to "changed" and "added", so 2
// additions and 1 deletion. The rename leaves the content as it was, and the binary file has no
// line counts, yet both count as changed files.
TEST_F(DescribeTest, LineCountsSkipBinaryFilesAndRenameNames) {
  repo_.commit("base", "a.txt", "one\ntwo\nthree\nfour\n");
  repo_.write("c.txt", "1\n2\n");
  repo_.git({"add", "c.txt"});
  repo_.commit_staged("second");
  repo_.git({"mv", "a.txt", "moved.txt"});
  // The length is given because the text begins with a NUL byte, at which a plain C string would
  // end: 4 control bytes and 6 letters make 10.
  repo_.write("blob.bin", std::string("\0\1\2\3binary", 10));
  repo_.write("c.txt", "1\nchanged\nadded\n");
  repo_.git({"add", "-A"});
  const std::string changed = repo_.commit_staged("rename, binary and text");

  LostWorkEntry entry = entry_for(changed);
  describe_candidate(context(), entry);
  EXPECT_EQ(entry.changed_files, 3u) << "the rename, the binary file and c.txt";
  EXPECT_EQ(entry.additions, 2u);
  EXPECT_EQ(entry.deletions, 1u);
}

TEST_F(DescribeTest, AnIdGitDoesNotKnowKeepsWhatTheScanFound) {
  // Forty hexadecimal digits pass the is_hex test, so Git is really asked and has no such commit.
  LostWorkEntry entry = entry_for(std::string(40, 'e'));
  describe_candidate(context(), entry);
  EXPECT_EQ(entry.subject, "reflog subject");
  EXPECT_EQ(entry.author, "");
  EXPECT_EQ(entry.changed_files, 0u);
  // With no author date there is no age reason, while the kept reflog subject still earns the
  // message reason.
  EXPECT_EQ(entry.rank_reasons, (Texts{"found in HEAD reflog", "has a commit message"}));

  const LostWorkCandidate candidate = explain_candidate(entry, "repo-9");
  // "lw-" is followed by the first 12 of the 40 digits.
  EXPECT_EQ(candidate.id, "lw-eeeeeeeeeeee");
  EXPECT_EQ(candidate.repository_id, "repo-9");
  EXPECT_EQ(candidate.lost_at, "") << "neither a loss time nor an author date";
  EXPECT_FALSE(candidate.completeness_note);
  // Covers an oid below the twelve characters the id takes, and the note that only_dangling
  // brings.
  LostWorkEntry short_id = entry_for("abc");
  short_id.only_dangling = true;
  EXPECT_EQ(explain_candidate(short_id, "r").id, "lw-abc");
  EXPECT_EQ(explain_candidate(short_id, "r").completeness_note, std::string(kOnlyDanglingNote));
}

}  // namespace
}  // namespace vnt::lost_work
