/*
 * Feeds hand-written `git status --porcelain=v2 -z` output to the parser and compares what comes
 * back. Small builders make the input records and the expected entries, so a table row reads as
 * bytes in and entries out. One table covers the file records and the four lists they are sorted
 * into, the other covers the `# branch.` headers that give head and upstream. `PrintTo` stands
 * outside the unnamed namespace, beside the type it prints, where GoogleTest finds it by
 * argument-dependent lookup.
 */
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/status.h"

namespace vnt::git {

// Readable failure output for the records under test.
void PrintTo(const StatusEntry& e, std::ostream* os) {
  *os << "{" << change_kind_text(e.kind) << " '" << e.path << "'";
  if (e.old_path) *os << " from '" << *e.old_path << "'";
  // The id is printed only when it differs from the path, as it does for a path that is not valid
  // UTF-8.
  if (e.id != e.path) *os << " id '" << e.id << "'";
  if (e.staged) *os << " staged";
  if (e.conflict_kind) *os << " " << conflict_kind_text(*e.conflict_kind);
  *os << "}";
}

namespace {

using namespace std::string_literals;

// Builds an expected entry whose id equals its path. Members not set here keep their defaults, so
// a comparison also fails if the parser fills one of them unexpectedly.
StatusEntry entry(ChangeKind kind, std::string path, bool staged,
                  std::optional<std::string> old_path = std::nullopt) {
  StatusEntry e;
  // The copy has to come before the next line moves `path` away.
  e.id = path;
  e.path = std::move(path);
  e.old_path = std::move(old_path);
  e.kind = kind;
  e.staged = staged;
  return e;
}

// An empty `kind` stands for an unmerged code the parser does not know, such as "XY": the entry is
// still listed as conflicted, only without a conflict kind.
StatusEntry conflict(std::string path, std::optional<ConflictKind> kind) {
  StatusEntry e = entry(ChangeKind::Conflicted, std::move(path), false);
  e.conflict_kind = kind;
  return e;
}

// A record line of type 1 with placeholder modes and ids.
std::string ordinary(const std::string& xy, const std::string& sub, const std::string& path) {
  // Eight fields come before the path, so the path is everything after the eighth space and may
  // contain spaces itself. The NUL is added as a single character because a NUL inside a plain
  // literal would cut the string short.
  return "1 " + xy + " " + sub + " 100644 100644 100644 " + std::string(40, 'a') + " " +
         std::string(40, 'b') + " " + path + '\0';
}

// Has one more mode and one more id than a type 1 record, so ten fields come before the path. A
// parser that counted as for type 1 would take the last ids as part of the path.
std::string unmerged(const std::string& xy, const std::string& sub, const std::string& path) {
  const std::string h(40, 'c');
  return "u " + xy + " " + sub + " 100644 100644 100644 100644 " + h + " " + h + " " + h + " " +
         path + '\0';
}

// All four lists are compared for each case, so an entry that lands in the wrong list fails twice:
// once where it is missing and once where it is extra.
struct ListCase {
  const char* name;
  std::string output;
  std::vector<StatusEntry> staged;
  std::vector<StatusEntry> unstaged;
  std::vector<StatusEntry> untracked;
  std::vector<StatusEntry> conflicted;
};

// Short records are not all treated alike. "1" with nothing after it adds nothing, "1 M." adds a
// staged modification with an empty path, and a lone "?" adds an untracked entry with an empty
// path. The `s` suffix on literals is needed: it keeps leading NULs, and it makes `+ '\0'` append
// a character where a bare literal would do pointer arithmetic.
TEST(StatusParser, EntryLists) {
  using K = ChangeKind;
  // Ends just before the path. In a type 2 record the source path follows as a separate NUL-ended
  // piece, which the parser must take along with the record; otherwise "old name" would be read as
  // a record of its own and "? after" would not be reached in step.
  const std::string rename_head = "2 R. N... 100644 100644 100644 " + std::string(40, 'a') +
                                  " " + std::string(40, 'a') + " R100 ";
  // The first letter of the code describes the staged side, the second the unstaged side, and a
  // dot means no change there. "MM" thus gives two entries for a.txt, and "TX" gives a staged type
  // change plus an unstaged modification, since an unexpected letter counts as modified. A sub
  // field beginning with S overrides the letters, for ordinary and unmerged records alike.
  const ListCase cases[] = {
      {"MM gives one staged and one unstaged entry with the same id",
       ordinary("MM", "N...", "a.txt"),
       {entry(K::Modified, "a.txt", true)},
       {entry(K::Modified, "a.txt", false)},
       {},
       {}},
      {".D gives only an unstaged deletion", ordinary(".D", "N...", "gone"),
       {},
       {entry(K::Deleted, "gone", false)},
       {},
       {}},
      {"A. gives only a staged addition", ordinary("A.", "N...", "new"),
       {entry(K::Added, "new", true)},
       {},
       {},
       {}},
      {"AM gives staged added and unstaged modified", ordinary("AM", "N...", "new"),
       {entry(K::Added, "new", true)},
       {entry(K::Modified, "new", false)},
       {},
       {}},
      {"T. and an unexpected letter", ordinary("TX", "N...", "t"),
       {entry(K::Typechange, "t", true)},
       {entry(K::Modified, "t", false)},
       {},
       {}},
      {"a sub field beginning with S makes a submodule entry", ordinary("M.", "SC..", "sub"),
       {entry(K::Submodule, "sub", true)},
       {},
       {},
       {}},
      {"a rename consumes its source-path piece", rename_head + "new name" + '\0' + "old name" +
                                                     '\0' + "? after" + '\0',
       {entry(K::Renamed, "new name", true, "old name")},
       {},
       {entry(K::Untracked, "after", false)},
       {}},
      {"a rename at the very end has no old path", rename_head + "last" + '\0',
       {entry(K::Renamed, "last", true)},
       {},
       {},
       {}},
      {"a copy with an unstaged change carries the source on both entries",
       "2 CM N... 100644 100644 100644 " + std::string(40, 'a') + " " + std::string(40, 'a') +
           " C75 copy" + '\0' + "orig" + '\0',
       {entry(K::Copied, "copy", true, "orig")},
       {entry(K::Modified, "copy", false, "orig")},
       {},
       {}},
      {"paths with spaces stay whole in every record type",
       ordinary("M.", "N...", "a b c") + unmerged("UU", "N...", "d e") + "? f g" + '\0',
       {entry(K::Modified, "a b c", true)},
       {},
       {entry(K::Untracked, "f g", false)},
       {conflict("d e", ConflictKind::Content)}},
      {"unmerged codes give their conflict kinds",
       unmerged("UU", "N...", "uu") + unmerged("AA", "N...", "aa") + unmerged("UD", "N...", "ud") +
           unmerged("DU", "N...", "du") + unmerged("UU", "SM..", "sm") +
           unmerged("XY", "N...", "odd"),
       {},
       {},
       {},
       {conflict("uu", ConflictKind::Content), conflict("aa", ConflictKind::AddAdd),
        conflict("ud", ConflictKind::DeleteModify), conflict("du", ConflictKind::DeleteModify),
        conflict("sm", ConflictKind::Submodule), conflict("odd", std::nullopt)}},
      {"ignored records, long type tokens and unknown types are skipped",
       "! ignored"s + '\0' + "11 x y" + '\0' + "z what" + '\0' + "? kept" + '\0',
       {},
       {},
       {entry(K::Untracked, "kept", false)},
       {}},
      {"a type-1 record with nothing after it appends nothing", "1"s + '\0', {}, {}, {}, {}},
      {"a lone ? appends an untracked entry with an empty path", "?"s + '\0',
       {},
       {},
       {entry(K::Untracked, "", false)},
       {}},
      {"a type-1 record without a path still appends its entry", "1 M."s + '\0',
       {entry(K::Modified, "", true)},
       {},
       {},
       {}},
      {"empty pieces are skipped and a last piece without NUL is read",
       "\0\0? a"s + '\0' + '\0' + "? b",
       {},
       {},
       {entry(K::Untracked, "a", false), entry(K::Untracked, "b", false)},
       {}},
      // Git's bytes are kept; the id and the byte form name them.
      {"invalid UTF-8 in a path is kept", "? bad\xff.txt"s + '\0',
       {},
       {},
       {[] {
         // Built apart because `entry` would make id and path equal. The path holds the single
         // byte 0xFF, while the id and `raw_path` hold four plain characters in its place: a
         // backslash, x, F and F.
         StatusEntry e = entry(K::Untracked, "bad\xff.txt", false);
         e.id = "bad\\xFF.txt";
         e.raw_path = e.id;
         return e;
       }()},
       {}},
  };
  for (const auto& c : cases) {
    RepositoryStatus s = parse_porcelain_v2_status(c.output);
    // Vectors are compared element by element, so entries must also keep the order of their
    // records.
    EXPECT_EQ(s.staged, c.staged) << c.name;
    EXPECT_EQ(s.unstaged, c.unstaged) << c.name;
    EXPECT_EQ(s.untracked, c.untracked) << c.name;
    EXPECT_EQ(s.conflicted, c.conflicted) << c.name;
  }
}

struct HeadCase {
  const char* name;
  std::string output;
  HeadState head;
  // Empty on an unborn branch, where Git prints "(initial)" in place of an id. On a detached head
  // the same id appears both here and inside `head`.
  std::optional<std::string> head_oid;
  std::optional<UpstreamStatus> upstream;  // last_fetched_at not compared
};

// Diverged needs both counts above zero: 3 and 0 is only ahead, 2 and 5 is diverged. The caller
// passes the full ref, since the parser is expected to turn `origin/main` into
// `refs/remotes/origin/main`.
UpstreamStatus upstream(std::string ref, uint32_t ahead, uint32_t behind) {
  return UpstreamStatus{ahead, behind, ahead > 0 && behind > 0, std::move(ref), ""};
}

// Bad counts never make the parse fail. "+x" gives 0, "++7" gives 7, and 4294967296 is one more
// than 32 bits can hold and gives 0. A second count header "+1" after "+2 -5" must give 1 and 0,
// so the old 5 may not survive. The upstream itself exists as soon as its own header is seen, with
// or without counts.
TEST(StatusParser, HeadersGiveHeadAndUpstream) {
  const std::string oid(40, 'e');
  const HeadCase cases[] = {
      {"empty output", "", DetachedHead{""}, std::nullopt, std::nullopt},
      {"unborn branch", "# branch.oid (initial)"s + '\0' + "# branch.head main" + '\0',
       BranchHead{"refs/heads/main"}, std::nullopt, std::nullopt},
      {"detached head", "# branch.oid " + oid + '\0' + "# branch.head (detached)" + '\0',
       DetachedHead{oid}, oid, std::nullopt},
      {"no branch header (status without --branch)", "? x"s + '\0', DetachedHead{""},
       std::nullopt, std::nullopt},
      {"ahead only",
       "# branch.head main"s + '\0' + "# branch.upstream origin/main" + '\0' +
           "# branch.ab +3 -0" + '\0',
       BranchHead{"refs/heads/main"}, std::nullopt, upstream("refs/remotes/origin/main", 3, 0)},
      {"diverged",
       "# branch.head main"s + '\0' + "# branch.upstream o/m" + '\0' + "# branch.ab +2 -5" + '\0',
       BranchHead{"refs/heads/main"}, std::nullopt, upstream("refs/remotes/o/m", 2, 5)},
      {"an unparsable count becomes 0",
       "# branch.head main"s + '\0' + "# branch.upstream o/m" + '\0' + "# branch.ab +x -1" + '\0',
       BranchHead{"refs/heads/main"}, std::nullopt, upstream("refs/remotes/o/m", 0, 1)},
      {"one further plus is accepted, an overflow is 0",
       "# branch.upstream o/m"s + '\0' + "# branch.ab ++7 -4294967296" + '\0', DetachedHead{""},
       std::nullopt, upstream("refs/remotes/o/m", 7, 0)},
      {"each ahead/behind header starts again from zero",
       "# branch.upstream o/m"s + '\0' + "# branch.ab +2 -5" + '\0' + "# branch.ab +1" + '\0',
       DetachedHead{""}, std::nullopt, upstream("refs/remotes/o/m", 1, 0)},
      {"an upstream without ahead/behind", "# branch.upstream o/m"s + '\0', DetachedHead{""},
       std::nullopt, upstream("refs/remotes/o/m", 0, 0)},
      {"an empty upstream value still counts", "# branch.upstream "s + '\0', DetachedHead{""},
       std::nullopt, upstream("refs/remotes/", 0, 0)},
      {"an ahead/behind header without its space is ignored",
       "# branch.upstream o/m"s + '\0' + "# branch.ab" + '\0', DetachedHead{""}, std::nullopt,
       upstream("refs/remotes/o/m", 0, 0)},
      {"a later key wins and unknown headers are ignored",
       "# branch.head one"s + '\0' + "# stash 3" + '\0' + "# branch.head two" + '\0',
       BranchHead{"refs/heads/two"}, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    RepositoryStatus s = parse_porcelain_v2_status(c.output);
    EXPECT_EQ(s.head, c.head) << c.name;
    EXPECT_EQ(s.head_oid, c.head_oid) << c.name;
    // Stops the test on a mismatch, because the block below looks into the expected upstream after
    // testing only the parsed one.
    ASSERT_EQ(s.upstream.has_value(), c.upstream.has_value()) << c.name;
    if (s.upstream) {
      // Only the length of the time stamp is checked, 20 characters being that of
      // "2024-03-01T12:00:00Z". It is then cleared to match the empty string that `upstream` puts
      // in the expected value.
      EXPECT_EQ(s.upstream->last_fetched_at.size(), 20u) << c.name;
      s.upstream->last_fetched_at.clear();
      EXPECT_EQ(*s.upstream, *c.upstream) << c.name;
    }
    // The parser leaves these two empty whatever the headers say; the operation in progress is
    // worked out separately by `build_operation_in_progress`.
    EXPECT_FALSE(s.index_tree_oid) << c.name;
    EXPECT_FALSE(s.in_progress) << c.name;
  }
}

}  // namespace
}  // namespace vnt::git
