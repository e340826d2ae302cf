/*
 * Feeds hand-built Git output to the two stash parsers without starting Git. parse_stash_entries
 * reads one line per stash, its fields split by the 0x1f byte, while parse_stash_file_counts reads
 * chunks that each open with a NUL byte, a header of ids and then file names. The counts are keyed
 * by stash id, which is also the oid of an entry, so the two results can be matched up.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/stashes.h"

namespace vnt::git {
namespace {

// Five fields with 0x1f between them, so spaces and colons in a subject cannot split a record.
std::string record(const std::string& selector, const std::string& oid,
                   const std::string& parents, const std::string& subject,
                   const std::string& date = "2023-11-14T22:13:20+00:00") {
  return selector + '\x1f' + oid + '\x1f' + parents + '\x1f' + subject + '\x1f' + date + "\n";
}

TEST(StashParser, Entries) {
  const std::string s(40, 'a'), p1(40, 'b'), p2(40, 'c'), p3(40, 'd');
  struct Case {
    const char* name;
    std::string line;
    uint32_t index;
    std::optional<std::string> branch;
    std::string message;
    std::optional<std::string> base;
    bool untracked;
  };
  // The first parent is the base and a third one marks untracked files. The subject splits at its
  // first colon only: "WIP on main: 1234567 subject: x" gives branch "main" and keeps "subject: x"
  // in the message.
  const Case cases[] = {
      {"WIP subject", record("stash@{0}", s, p1 + " " + p2, "WIP on main: 1234567 subject: x"),
       0, "main", "1234567 subject: x", p1, false},
      {"own message", record("stash@{12}", s, p1 + " " + p2, "On feature/a: my message "), 12,
       "feature/a", "my message ", p1, false},
      {"three parents save untracked files",
       record("stash@{1}", s, p1 + " " + p2 + " " + p3, "On main: u"), 1, "main", "u", p1, true},
      {"On without a colon is all message", record("stash@{2}", s, p1, "On main without"), 2,
       std::nullopt, "On main without", p1, false},
      {"WIP without a colon", record("stash@{3}", s, p1, "WIP on main"), 3, std::nullopt,
       "WIP on main", p1, false},
      {"unreadable selector and no parents", record("stash@{x}", s, "", "plain"), 0,
       std::nullopt, "plain", std::nullopt, false},
  };
  for (const auto& c : cases) {
    auto entries = parse_stash_entries(c.line);
    ASSERT_EQ(entries.size(), 1u) << c.name;
    const StashEntry& e = entries[0];
    EXPECT_EQ(e.index, c.index) << c.name;
    EXPECT_EQ(e.oid, s) << c.name;
    EXPECT_EQ(e.branch, c.branch) << c.name;
    EXPECT_EQ(e.message, c.message) << c.name;
    EXPECT_EQ(e.base_oid, c.base) << c.name;
    EXPECT_EQ(e.includes_untracked, c.untracked) << c.name;
    EXPECT_EQ(e.created_at, "2023-11-14T22:13:20+00:00") << c.name;
    // The line holds no file count, so the parser leaves it at zero.
    EXPECT_EQ(e.changed_files, 0u) << c.name;
  }
}

TEST(StashParser, ShortLinesAreSkippedAndCarriageReturnsDropped) {
  const std::string s(40, 'a');
  std::string output = record("stash@{0}", s, "", "On main: one");
  // Selector, id, empty parents and subject, but no date: this line and the blank one after it
  // yield no entry.
  output += "stash@{1}\x1f" + s + "\x1f\x1fonly four\n\n";
  std::string crlf = record("stash@{2}", s, "", "On main: two");
  // Goes in just before the final newline, where it would otherwise end up as part of the date.
  crlf.insert(crlf.size() - 1, "\r");
  output += crlf;
  auto entries = parse_stash_entries(output);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0].message, "one");
  EXPECT_EQ(entries[1].index, 2u);
  EXPECT_EQ(entries[1].created_at, "2023-11-14T22:13:20+00:00");
}

TEST(StashParser, FileCounts) {
  const std::string s1(40, '1'), s2(40, '2'), s3(64, '3'), base(40, 'b'), idx(40, 'c'),
      untracked(40, 'd'), base256(64, 'e'), u256(64, 'f');
  std::string output;
  output += '\0' + s1 + " " + base + " " + idx + "\n\na.txt\nb.txt\n";
  // The fourth id is the untracked commit. The line of two spaces is not a file, so the count is
  // 1.
  output += '\0' + s2 + " " + base + " " + idx + " " + untracked + "\r\n\r\n c.txt\r\n  \n";
  output += '\0' + s3 + " " + base256 + " " + base256 + " " + u256 + "\n\nd\n";
  // The std::string is needed here: adding '\0' to a bare literal would be pointer arithmetic and
  // lose the NUL.
  output += '\0' + std::string("nothex header\n\nx\n");
  // Repeats s1, whose first chunk listed two files. The result is 1, not 3, and "short" is no full
  // id, so no untracked commit is recorded.
  output += '\0' + s1 + " " + base + " " + idx + " short\n\nonly.txt\n";
  auto counts = parse_stash_file_counts(output);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts.at(s1), (StashFileCount{std::nullopt, 1})) << "a later chunk replaces";
  EXPECT_EQ(counts.at(s2), (StashFileCount{untracked, 1}));
  EXPECT_EQ(counts.at(s3), (StashFileCount{u256, 1})) << "64-digit ids";
  EXPECT_TRUE(parse_stash_file_counts("").empty());
}

}  // namespace
}  // namespace vnt::git
