/*
 * Pins down how patch text becomes a FileDiff and what later steps do with that record.
 * parse_unified_diff reads header lines into path, kind and flags, then turns hunk bodies into
 * DiffLines, whose entries offer both repaired UTF-8 text and the bytes the patch held. Further
 * down, mark_moved_blocks writes block ids into parsed lines in place, and display_copy_of_hunks
 * carries those ids along, so marking comes before copying. Many cases sit in local tables whose
 * name or input is printed on failure, and many size checks use ASSERT so that a short list ends
 * the test before it is indexed.
 */
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git {
namespace {

// With no header to read, path stays the fallback argument, and the language is derived from it:
// "dir/file.rs" ends in .rs, hence "rust". The kind defaults to Modified, so a caller gets a
// usable record without checking for empty text first.
TEST(UnifiedDiffParse, EmptyTextGivesFallbackRecord) {
  FileDiff diff = parse_unified_diff("", "dir/file.rs", false);
  EXPECT_TRUE(diff.hunks.empty());
  EXPECT_EQ(diff.kind, ChangeKind::Modified);
  EXPECT_EQ(diff.path, "dir/file.rs");
  EXPECT_EQ(diff.language, "rust");
  EXPECT_FALSE(diff.old_path);
  EXPECT_FALSE(diff.too_large);
  EXPECT_FALSE(diff.full_hunks);
  EXPECT_TRUE(diff.state_token.empty());
}

// Each row feeds header text with the fallback "fb" or the file's own name. Where a row expects
// "fb" back, the headers gave no usable new path; where it expects something else, the headers
// must have overridden the fallback.
TEST(UnifiedDiffParse, HeaderLines) {
  struct Case {
    const char* name;
    std::string patch;
    std::string fallback;
    std::string path;
    // Filled for the rename row alone; the other kinds expect no old path even when a "---" line
    // names one.
    std::optional<std::string> old_path;
    ChangeKind kind;
    bool binary;
  };
  // In the deleted row "+++ /dev/null" names no file, so the path stays "fb" and is not taken from
  // "--- a/old.txt". In the renamed row the old path comes from "rename from", which holds against
  // the differing "--- a/other". An unquoted path ends at a tab, not at a blank, so "x y.txt"
  // survives while the time stamp goes. The octal escapes \303\251 are the two UTF-8 bytes C3 A9.
  const Case cases[] = {
      {"added", "diff --git a/new.txt b/new.txt\nnew file mode 100644\nindex 0000000..e69de29\n"
                "--- /dev/null\n+++ b/new.txt\n@@ -0,0 +1 @@\n+a\n",
       "fb", "new.txt", std::nullopt, ChangeKind::Added, false},
      {"deleted", "diff --git a/old.txt b/old.txt\ndeleted file mode 100644\n--- a/old.txt\n"
                  "+++ /dev/null\n@@ -1 +0,0 @@\n-a\n",
       "fb", "fb", std::nullopt, ChangeKind::Deleted, false},
      {"renamed", "diff --git a/a b.txt b/c.txt\nsimilarity index 90%\nrename from a b.txt\n"
                  "rename to c.txt\n--- a/other\n+++ b/c.txt\n",
       "fb", "c.txt", "a b.txt", ChangeKind::Renamed, false},
      {"modified keeps no old path", "diff --git a/m.txt b/m.txt\n--- a/m.txt\n+++ b/m.txt\n",
       "fb", "m.txt", std::nullopt, ChangeKind::Modified, false},
      {"quoted octal path",
       "diff --git \"a/caf\\303\\251.txt\" \"b/caf\\303\\251.txt\"\n"
       "--- \"a/caf\\303\\251.txt\"\n+++ \"b/caf\\303\\251.txt\"\n",
       "fb", "caf\xC3\xA9.txt", std::nullopt, ChangeKind::Modified, false},
      {"tab and time stamp", "--- a/x y.txt\t2024-01-01 10:00:00\n+++ b/x y.txt\t2024-01-02\n",
       "fb", "x y.txt", std::nullopt, ChangeKind::Modified, false},
      {"binary", "diff --git a/x.png b/x.png\nindex 1..2 100644\nBinary files a/x.png and "
                 "b/x.png differ\n",
       "x.png", "x.png", std::nullopt, ChangeKind::Modified, true},
      {"binary patch data lines skipped",
       "diff --git a/x.bin b/x.bin\nGIT binary patch\nliteral 3\nKcmZQzU|;3F\n\nliteral 0\n",
       "x.bin", "x.bin", std::nullopt, ChangeKind::Modified, true},
      {"later kind line wins", "new file mode 100644\ndeleted file mode 100644\n", "fb", "fb",
       std::nullopt, ChangeKind::Deleted, false},
      {"crlf header lines", "--- a/w.txt\r\n+++ b/w.txt\r\n", "fb", "w.txt", std::nullopt,
       ChangeKind::Modified, false},
  };
  for (const Case& c : cases) {
    FileDiff diff = parse_unified_diff(c.patch, c.fallback, false);
    EXPECT_EQ(diff.path, c.path) << c.name;
    EXPECT_EQ(diff.old_path, c.old_path) << c.name;
    EXPECT_EQ(diff.kind, c.kind) << c.name;
    EXPECT_EQ(diff.is_binary, c.binary) << c.name;
  }
  // Index 6 is the "binary" row for x.png, so a row inserted above it shifts this lookup. The file
  // is flagged as an image and has no language; being binary, it yields no hunks.
  FileDiff image = parse_unified_diff(cases[6].patch, "x.png", false);
  EXPECT_TRUE(image.hunks.empty());
  EXPECT_TRUE(image.is_image);
  EXPECT_FALSE(image.language);
}

// Covers the four numbers of a hunk header, first through whole headers and then through
// parse_hunk_range, which reads a single side. Malformed input still gives a hunk, with zeros
// where a number could not be read, instead of dropping it.
TEST(UnifiedDiffParse, HunkRangesAndNumbering) {
  struct Case {
    const char* name;
    const char* header;
    uint64_t old_start, old_lines, new_start, new_lines;
  };
  // A count left out means 1, but a count that is present and unreadable means 0: "-x,3 +1,y"
  // gives 0,3 and 1,0. A side missing altogether gives 0,0. Signs after the closing marker belong
  // to the heading, so "-1" and "+9" must not replace 3,2 and 4,5.
  const Case cases[] = {
      {"counts of one left out", "@@ -1 +1 @@", 1, 1, 1, 1},
      {"full ranges", "@@ -12,7 +12,8 @@ int main()", 12, 7, 12, 8},
      {"signs in the heading", "@@ -3,2 +4,5 @@ x = -1 + y +9", 3, 2, 4, 5},
      {"no closing marker", "@@ -2,4 +6,1", 2, 4, 6, 1},
      {"missing new range", "@@ -5,2 @@", 5, 2, 0, 0},
      {"unreadable numbers", "@@ -x,3 +1,y @@", 0, 3, 1, 0},
  };
  for (const Case& c : cases) {
    // The header stands alone with no body, which is enough to open a hunk. Passing true for the
    // staged argument is what the staged check below observes.
    FileDiff diff = parse_unified_diff(std::string(c.header) + "\n", "f", true);
    ASSERT_EQ(diff.hunks.size(), 1u) << c.name;
    const DiffHunk& h = diff.hunks[0];
    EXPECT_EQ(h.header, c.header) << c.name;
    EXPECT_EQ(h.id, "h0") << c.name;
    EXPECT_TRUE(h.staged) << c.name;
    // Comparing the four numbers as one vector makes a failure print all of them together.
    EXPECT_EQ(std::vector<uint64_t>({h.old_start, h.old_lines, h.new_start, h.new_lines}),
              std::vector<uint64_t>({c.old_start, c.old_lines, c.new_start, c.new_lines}))
        << c.name;
  }

  // Paired by position with inputs, so both arrays must keep the same length and order. "5" gives
  // {5,1} because the count is absent, while "4," gives {4,0} because it is there but empty. In
  // "+7,-2" the leading plus is accepted and the negative count reads as 0. The twenty nines
  // exceed 64 bits, so the start becomes 0 rather than a wrapped number, and the absent count is
  // still 1.
  const HunkRange expected[] = {{12, 7}, {5, 1}, {0, 0}, {0, 3}, {7, 0}, {0, 1}, {4, 0}};
  const char* inputs[] = {"12,7", "5", "0,0", "x,3", "+7,-2", "99999999999999999999", "4,"};
  for (std::size_t k = 0; k < std::size(inputs); ++k)
    EXPECT_EQ(parse_hunk_range(inputs[k]), expected[k]) << inputs[k];
}

// Follows the two line counters through one body. Starting from 4 and 4, a context line advances
// both, a deletion the old one, an addition the new one, and the "No newline" remark neither.
TEST(UnifiedDiffParse, BodyLines) {
  const std::string patch =
      "diff --git a/f.txt b/f.txt\n"
      "--- a/f.txt\n"
      "+++ b/f.txt\n"
      "@@ -4,3 +4,3 @@ heading\n"
      " keep\n"
      "-old\n"
      "\\ No newline at end of file\n"
      "+new\n"
      "\n"
      "@@ -20 +20,2 @@\n"
      "+x\n";
  FileDiff diff = parse_unified_diff(patch, "f.txt", false);
  ASSERT_EQ(diff.hunks.size(), 2u);
  // A reference into diff, not a copy, so diff has to stay alive and its hunks unmoved while these
  // checks run.
  const auto& lines = diff.hunks[0].lines;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].kind, DiffLineKind::Context);
  EXPECT_EQ(lines[0].content, "keep");
  EXPECT_EQ(lines[0].old_line_no, 4u);
  EXPECT_EQ(lines[0].new_line_no, 4u);
  EXPECT_EQ(lines[1].kind, DiffLineKind::Del);
  EXPECT_EQ(lines[1].old_line_no, 5u);
  EXPECT_FALSE(lines[1].new_line_no);
  // The backslash is taken off as the prefix just like a blank, plus or minus, which is why the
  // content begins with a blank.
  EXPECT_EQ(lines[2].kind, DiffLineKind::Meta);
  EXPECT_EQ(lines[2].content, " No newline at end of file");
  EXPECT_FALSE(lines[2].old_line_no);
  EXPECT_FALSE(lines[2].new_line_no);
  EXPECT_EQ(lines[3].kind, DiffLineKind::Add);
  EXPECT_EQ(lines[3].new_line_no, 5u);
  EXPECT_EQ(lines[4].kind, DiffLineKind::Context);
  EXPECT_EQ(lines[4].content, "");
  EXPECT_EQ(lines[4].old_line_no, 6u);
  EXPECT_EQ(lines[4].new_line_no, 6u);
  // Ids run from h0 in order of appearance, while line numbers restart from each hunk's own
  // header, here 20.
  EXPECT_EQ(diff.hunks[1].id, "h1");
  EXPECT_EQ(diff.hunks[1].lines[0].new_line_no, 20u);
}

// An old range of 0,0 must not lead to old line numbers: the three additions are numbered 1, 2, 3
// on the new side and carry nothing on the old side.
TEST(UnifiedDiffParse, AddedFileNumbersOnlyNewSide) {
  FileDiff diff = parse_unified_diff("@@ -0,0 +1,3 @@\n+a\n+b\n+c\n", "n.txt", false);
  ASSERT_EQ(diff.hunks.size(), 1u);
  ASSERT_EQ(diff.hunks[0].lines.size(), 3u);
  for (uint64_t i = 0; i < 3; ++i) {
    EXPECT_EQ(diff.hunks[0].lines[i].new_line_no, i + 1);
    EXPECT_FALSE(diff.hunks[0].lines[i].old_line_no);
  }
}

TEST(UnifiedDiffParse, TwoFilesInOneText) {
  const std::string patch =
      "diff --git a/one.c b/one.c\n--- a/one.c\n+++ b/one.c\n@@ -1,2 +1,2 @@\n-a\n+b\n"
      "diff --git a/two.py b/two.py\nnew file mode 100644\n--- /dev/null\n+++ b/two.py\n"
      "@@ -0,0 +1 @@\n+c\n";
  FileDiff diff = parse_unified_diff(patch, "fb", false);
  // The body of the first hunk stops at the second "diff --git" line despite its counts.
  ASSERT_EQ(diff.hunks.size(), 2u);
  // The header promises two lines on each side, but the body supplies one deletion and one
  // addition before the next file starts. Reading on to satisfy the counts would swallow the
  // second file's headers as content.
  EXPECT_EQ(diff.hunks[0].lines.size(), 2u);
  EXPECT_EQ(diff.hunks[1].id, "h1");
  // Both files share one record: hunks accumulate and their ids go on counting, while path, kind
  // and language end up as those of the last file.
  EXPECT_EQ(diff.path, "two.py");
  EXPECT_EQ(diff.kind, ChangeKind::Added);
  EXPECT_EQ(diff.language, "python");
}

// Display needs valid UTF-8, whereas rebuilding a patch needs the exact bytes, so a line gives
// content for the first and bytes() for the second. The two differ for a carriage return before
// the line feed and for bytes that are not UTF-8.
TEST(UnifiedDiffParse, KeepsRawBytesBesideDecodedText) {
  const std::string patch =
      "@@ -1,3 +1,3 @@\n"
      " ctx\r\n"
      "-caf\xE9\n"
      "+cafe\r\n"
      "\r\n"
      "+plain\n";
  FileDiff diff = parse_unified_diff(patch, "f", false);
  const auto& lines = diff.hunks.at(0).lines;
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_EQ(lines[0].content, "ctx");
  EXPECT_EQ(lines[0].bytes(), "ctx\r");
  // A lone E9 byte is not valid UTF-8, so the text shows the replacement character EF BF BD while
  // bytes() still returns E9.
  EXPECT_EQ(lines[1].content, "caf\xEF\xBF\xBD");
  EXPECT_EQ(lines[1].bytes(), "caf\xE9");
  EXPECT_EQ(lines[2].bytes(), "cafe\r");
  // This patch line holds nothing but a carriage return. It reads as an empty context line, and
  // the return is not mistaken for a prefix character.
  EXPECT_EQ(lines[3].content, "");
  EXPECT_EQ(lines[3].bytes(), "\r");
  EXPECT_EQ(lines[4].bytes(), "plain");
  EXPECT_FALSE(lines[0].raw_bytes);  // no copy where the bytes are the text
  // The flag alone is enough to rebuild "ctx\r" from "ctx", which is how raw_bytes can stay unset
  // for a line whose only difference is its ending.
  EXPECT_TRUE(lines[0].cr_before_lf);
  EXPECT_FALSE(lines[4].cr_before_lf);

  // In a patch that is all UTF-8, a line whose first character is not ASCII loses its first
  // byte as the prefix; the rest is repaired, not passed on broken.
  FileDiff odd = parse_unified_diff("@@ -1 +1 @@\n\xC3\xA9t\xC3\xA9\n", "f", false);
  // C3 A9 is one character. Taking C3 as the prefix leaves A9 without its lead byte, so it becomes
  // one replacement character, and the intact C3 A9 after the "t" passes through unchanged.
  ASSERT_EQ(odd.hunks.at(0).lines.size(), 1u);
  EXPECT_EQ(odd.hunks[0].lines[0].content, "\xEF\xBF\xBDt\xC3\xA9");
  EXPECT_EQ(odd.hunks[0].lines[0].bytes(), "\xA9t\xC3\xA9");
}

TEST(UnifiedDiffParse, LinesKeptInThePatchTextReadBackExactlyAndGrow) {
  // Read in place between a repaired line and a last line with neither line feed nor a
  // carriage return taken off; the patch's own text or a copy of it gives the same record.
  const std::string patch = "@@ -1,2 +1,3 @@\n ctx\r\n-caf\xE9\r\n+\n+last\r";
  FileDiff viewed = parse_unified_diff(patch, "f", false);
  // The owned variant gets a temporary copy of the text, so patch itself stays intact and the
  // record must not depend on the caller's string.
  FileDiff owned = parse_unified_diff_owned(std::string(patch), "f", false);
  EXPECT_EQ(owned, viewed);
  // Deliberately not const: the appends further down change owned through this reference while
  // viewed stays as the untouched yardstick.
  DiffLines& lines = owned.hunks.at(0).lines;
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(lines[0].bytes(), "ctx\r");
  EXPECT_EQ(lines[1].content, "caf\xEF\xBF\xBD");
  EXPECT_EQ(lines[1].bytes(), "caf\xE9\r");
  EXPECT_EQ(lines[2].bytes(), "");
  // With no line feed after it, the final carriage return is ordinary content. It stays in the
  // text and the flag stays false; setting the flag as well would make bytes() return it twice.
  EXPECT_EQ(lines[3].content, "last\r");
  EXPECT_FALSE(lines[3].cr_before_lf);

  // Lines added to a list read from a patch, and to a copy of it, leave the other alone.
  const DiffLines before = lines;
  // append takes the text without a prefix character, and the text may itself contain a line feed
  // without being split into two entries.
  lines.append(DiffLineKind::Add, "two\nparts", false);
  lines.append(DiffLineKind::Context, "tail", true);
  ASSERT_EQ(lines.size(), 6u);
  for (std::size_t k = 0; k < before.size(); ++k) EXPECT_EQ(lines[k], before[k]) << k;
  EXPECT_EQ(lines[4].content, "two\nparts");
  // Numbering goes on where the parsed lines stopped. The new side has used 1 for "ctx", 2 for the
  // empty addition and 3 for "last", so this is 4; the old side has used 1 and 2, so the context
  // line after it is 3.
  EXPECT_EQ(lines[4].new_line_no, 4u);
  EXPECT_EQ(lines[5].bytes(), "tail\r");
  EXPECT_EQ(lines[5].old_line_no, 3u);
  EXPECT_EQ(before, viewed.hunks[0].lines);
}

// Access by index and access by iterator must agree on text, kind and line numbers. The expected
// contents are built beside the patch, so the check does not lean on the parser's own output.
TEST(UnifiedDiffParse, EveryLineReadsTheSameByIndexAsInAWalk) {
  // Hunks of many lengths, so that lists begin and end on every side of the store's
  // numbering marks; odd prefixes and a last line without a line feed among them.
  std::string patch = "diff --git a/f b/f\n--- a/f\n+++ b/f\n";
  const char* bodies[] = {" c", "-d", "+a", "\\ No newline at end of file", "", "xodd", "-"};
  std::vector<std::vector<std::string>> expected_contents;
  // The lengths sit just below, at and above 16, with shorter and longer hunks around them, so
  // that list boundaries fall at uneven offsets.
  for (std::size_t length : {1u, 7u, 15u, 16u, 17u, 33u, 2u, 40u}) {
    // The counts of 99 exceed each body, so a hunk is ended by the next header or by the end of
    // the text and not by its counts.
    patch += "@@ -10,99 +20,99 @@\n";
    std::vector<std::string> contents;
    for (std::size_t k = 0; k < length; ++k) {
      // Stepping by 5 through 7 bodies reaches each of them within seven lines, and adding the
      // length makes hunks start at different ones.
      const std::string body = bodies[(k * 5 + length) % std::size(bodies)];
      // Each fourth line ends in a carriage return and line feed. The expected text leaves the
      // return out, since content does not include it.
      patch += body + (k % 4 == 3 ? "\r\n" : "\n");
      contents.push_back(body.empty() ? "" : body.substr(1));
    }
    expected_contents.push_back(contents);
  }
  // Extends the last hunk from 40 to 41 lines, which is why the expected text goes into the back
  // entry instead of a new one.
  patch += "+unended";
  expected_contents.back().push_back("unended");

  const FileDiff diff = parse_unified_diff_owned(std::string(patch), "f", false);
  ASSERT_EQ(diff.hunks.size(), expected_contents.size());
  for (std::size_t h = 0; h < diff.hunks.size(); ++h) {
    const DiffLines& lines = diff.hunks[h].lines;
    ASSERT_EQ(lines.size(), expected_contents[h].size()) << h;
    // Independent counters that start at the header's 10 and 20. The conditional expressions below
    // advance a counter only when the line belongs to that side, so one wrong number throws off
    // the following comparisons too.
    uint64_t old_no = 10, new_no = 20;
    std::size_t k = 0;
    for (const DiffLine& line : lines) {
      EXPECT_EQ(line, lines[k]) << h << "/" << k;
      EXPECT_EQ(line.content, expected_contents[h][k]) << h << "/" << k;
      const bool old_side = line.kind == DiffLineKind::Context || line.kind == DiffLineKind::Del;
      const bool new_side = line.kind == DiffLineKind::Context || line.kind == DiffLineKind::Add;
      EXPECT_EQ(line.old_line_no, old_side ? std::optional<uint64_t>(old_no++) : std::nullopt);
      EXPECT_EQ(line.new_line_no, new_side ? std::optional<uint64_t>(new_no++) : std::nullopt);
      ++k;
    }
  }
  // Hunk 1 has 7 lines, and at k = 3 the index is (15 + 7) % 7 = 1, the "-d" body; 3 % 4 == 3 also
  // gives it the carriage return.
  EXPECT_EQ(diff.hunks[1].lines[3].bytes(), "d\r");
  EXPECT_EQ(diff.hunks.back().lines.back().kind, DiffLineKind::Add);
}

TEST(UnifiedDiffParse, AppendedLinesReadBackAsGiven) {
  struct Case {
    DiffLineKind kind;
    std::string bytes;
    bool cr_before_lf;
    std::string content;
  };
  // A carriage return inside the given text and the flag are separate facts. "ends in\r" with the
  // flag set must read back as content "ends in\r" and bytes "ends in\r\r", so neither may be
  // folded into the other.
  const Case cases[] = {
      {DiffLineKind::Context, "", false, ""},
      {DiffLineKind::Add, "ends in\r", false, "ends in\r"},
      {DiffLineKind::Add, "ends in\r", true, "ends in\r"},
      {DiffLineKind::Del, "two\nlines", true, "two\nlines"},
      {DiffLineKind::Del, "caf\xE9", false, "caf\xEF\xBF\xBD"},
      {DiffLineKind::Meta, " No newline at end of file", false, " No newline at end of file"},
      {DiffLineKind::HunkHeader, "@@ -1 +1 @@", false, "@@ -1 +1 @@"},
  };
  // The arguments are the first old and new line numbers. The context line takes 5 and 7, the two
  // additions 8 and 9, and the first deletion 6, which the checks after the loop rely on.
  DiffLines lines(5, 7);
  for (const Case& c : cases) lines.append(c.kind, c.bytes, c.cr_before_lf);
  ASSERT_EQ(lines.size(), std::size(cases));
  for (std::size_t k = 0; k < std::size(cases); ++k) {
    const DiffLine line = lines[k];
    EXPECT_EQ(line.kind, cases[k].kind) << k;
    EXPECT_EQ(line.content, cases[k].content) << k;
    EXPECT_EQ(line.cr_before_lf, cases[k].cr_before_lf) << k;
    EXPECT_EQ(line.bytes(), cases[k].bytes + (cases[k].cr_before_lf ? "\r" : "")) << k;
  }
  EXPECT_EQ(lines[3].old_line_no, 6u);
  EXPECT_EQ(lines[2].new_line_no, 9u);

  // Marks on a copy stay off the original.
  DiffLines copy = lines;
  // Takes an index and an id. The copy and the original must not share marks, or marking one view
  // would show up in the other.
  copy.set_moved_block_id(1, 4);
  EXPECT_EQ(copy[1].moved_block_id, 4u);
  EXPECT_FALSE(lines[1].moved_block_id);
  copy.append(DiffLineKind::Add, "more", false);
  EXPECT_EQ(lines.size(), std::size(cases));
  // A line appended to a list that already has marks starts without one and does not inherit a
  // neighbour's.
  EXPECT_FALSE(copy.back().moved_block_id);
}

TEST(UnifiedDiffParse, UnquotePatchPath) {
  struct Case {
    std::string input;
    std::string expected;
  };
  // Escapes are decoded only inside a leading quote; an unquoted path is merely cut at a tab.
  // Octal escapes take up to three digits, so \101 is 65, "A", and \7 followed by "x" stops after
  // one digit. \777 is 511, too large for a byte, and becomes "?". An unknown escape loses its
  // backslash, a backslash at the very end is kept, and text after the closing quote is dropped.
  const Case cases[] = {
      {"plain/path.txt", "plain/path.txt"},
      {"with blank\t2024-01-01", "with blank"},
      {"\"b/caf\\303\\251.txt\"", "b/caf\xC3\xA9.txt"},
      {"\"q\\\"uote\\\\back\"", "q\"uote\\back"},
      {"\"\\a\\b\\f\\n\\r\\t\\v\"", "\a\b\f\n\r\t\v"},
      {"\"\\101\\7x\"", "A\ax"},
      {"\"big\\777\"", "big?"},
      {"\"odd\\q\"", "oddq"},
      {"\"end\\", "end\\"},
      {"\"unterminated", "unterminated"},
      {"\"after\" rest", "after"},
      {"\"\\377\"", "\xFF"},  // Git's bytes, kept
  };
  for (const Case& c : cases) EXPECT_EQ(unquote_patch_path(c.input), c.expected) << c.input;
}

TEST(DiffClassify, Languages) {
  struct Case {
    const char* path;
    std::optional<std::string> language;
  };
  // Whole file names such as Dockerfile are recognized without an extension, and extensions match
  // in either case (MJS, R). Only the last extension counts, so a.tar.gz is looked up as gz. A dot
  // in a folder name or at the very end gives no extension.
  const Case cases[] = {
      {"src/Dockerfile", "dockerfile"}, {"Containerfile", "dockerfile"},
      {"GNUmakefile", "makefile"},      {"CMakeLists.txt", "cmake"},
      {"x.MJS", "javascript"},          {"a/b.hpp", "cpp"},
      {"lib.R", "r"},                   {"deploy.fish", "shellscript"},
      {"icon.svg", "xml"},              {"notes.markdown", "markdown"},
      {"a.tar.gz", std::nullopt},       {"README", std::nullopt},
      {"dir.d/file", std::nullopt},     {"trailing.", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(language_for_path(c.path), c.language) << c.path;
}

TEST(DiffClassify, Images) {
  for (const char* yes : {"a.png", "b/C.JPG", "x.jpeg", "i.svg", "p.tiff", "q.avif", "r.icns"})
    EXPECT_TRUE(is_image_path(yes)) << yes;
  // Near misses: "tif" is not accepted although "tiff" is, a bare "png" or "apng" has no dot to
  // mark an extension, and in a.png.txt the last extension decides.
  for (const char* no : {"a.tif", "png", "a.png.txt", "apng", "x.pdf"})
    EXPECT_FALSE(is_image_path(no)) << no;
}

// Parses with a fixed fallback path, unstaged. The result carries no block ids until the caller
// runs mark_moved_blocks on it.
FileDiff diff_of(const std::string& patch) { return parse_unified_diff(patch, "f.txt", false); }

// Gives one entry for each line, context included, so positions match the hunk's own indexes and
// an unmarked line shows as nullopt.
std::vector<std::optional<uint32_t>> ids_of(const DiffHunk& hunk) {
  std::vector<std::optional<uint32_t>> ids;
  for (const DiffLine& line : hunk.lines) ids.push_back(line.moved_block_id);
  return ids;
}

// Indentation and trailing blanks or tabs are ignored when lines are compared, so "    a" pairs
// with "a". Both ends of a move get the same id, which is how a viewer can link the deleted block
// to the added one.
TEST(MovedBlocks, MatchesTrimmedRunsAcrossHunks) {
  FileDiff diff = diff_of(
      "@@ -1,4 +1,1 @@\n ctx\n-a\n-b\n-c\n"
      "@@ -40,1 +37,4 @@\n ctx\n+    a\n+b\n+c  \t\n");
  mark_moved_blocks(diff);
  using Ids = std::vector<std::optional<uint32_t>>;
  EXPECT_EQ(ids_of(diff.hunks[0]), (Ids{std::nullopt, 1u, 1u, 1u}));
  EXPECT_EQ(ids_of(diff.hunks[1]), (Ids{std::nullopt, 1u, 1u, 1u}));
}

TEST(MovedBlocks, ShortOrBrokenMatchesStayUnmarked) {
  struct Case {
    const char* name;
    const char* patch;
  };
  // A match needs three lines in a row. In the second row the blank line splits a, b, c into
  // stretches of 1 and 2; in the third the context line splits the deletions into runs of 2 and 1,
  // although the additions form a run of 3.
  const Case cases[] = {
      {"two lines only", "@@ -1,2 +1,0 @@\n-a\n-b\n@@ -9,0 +7,2 @@\n+a\n+b\n"},
      {"blank line ends a match",
       "@@ -1,4 +1,0 @@\n-a\n-\n-b\n-c\n@@ -9,0 +5,4 @@\n+a\n+\n+b\n+c\n"},
      {"run shorter than three", "@@ -1,3 +1,3 @@\n-a\n-b\n ctx\n-c\n+a\n+b\n+c\n"},
  };
  for (const Case& c : cases) {
    FileDiff diff = diff_of(c.patch);
    mark_moved_blocks(diff);
    for (const DiffHunk& hunk : diff.hunks)
      for (const DiffLine& line : hunk.lines) EXPECT_FALSE(line.moved_block_id) << c.name;
  }
}

TEST(MovedBlocks, LongestMatchWinsAndIdsFollowDeletedRuns) {
  // First deleted run p,q,r,s matches the added run twice: three lines early, four later.
  FileDiff diff = diff_of(
      "@@ -1,4 +1,0 @@\n-p\n-q\n-r\n-s\n"
      "@@ -10,3 +6,0 @@\n-x\n-y\n-z\n"
      "@@ -20,0 +13,3 @@\n+q\n+r\n+s\n ctx\n+p\n+q\n+r\n+s\n ctx\n+x\n+y\n+z\n");
  mark_moved_blocks(diff);
  // Context lines occupy indexes 3 and 8, so the added runs are 0 to 2 (q,r,s), 4 to 7 (p,q,r,s)
  // and 9 to 11 (x,y,z).
  const auto& added = diff.hunks[2].lines;
  EXPECT_FALSE(added[0].moved_block_id);  // the shorter q,r,s lost to p,q,r,s
  for (int k : {4, 5, 6, 7}) EXPECT_EQ(added[k].moved_block_id, 1u) << k;
  // The run x,y,z is the second deleted run and therefore gets id 2. Ids follow the order of
  // deletions in the patch.
  for (int k : {9, 10, 11}) EXPECT_EQ(added[k].moved_block_id, 2u) << k;
  for (const DiffLine& line : diff.hunks[1].lines) EXPECT_EQ(line.moved_block_id, 2u);
}

TEST(MovedBlocks, HugeRewriteStopsAtTheBudgetKeepingEarlierBlocks) {
  // A real move comes first; then a rewrite of 20,000 identical lines whose exhaustive
  // comparison (about 2e8 steps) exceeds the budget.
  std::string patch = "@@ -1,3 +1,0 @@\n-alpha\n-beta\n-gamma\n@@ -10,20001 +5,20004 @@\n";
  // The loops add 20,000 lines to each side. With one context line the old count is 20,001, and
  // with the three moved lines as well the new count is 20,004, as the header says.
  for (int k = 0; k < 20000; ++k) patch += "-}\n";
  for (int k = 0; k < 20000; ++k) patch += "+}\n";
  patch += " ctx\n+alpha\n+beta\n+gamma\n";
  FileDiff diff = diff_of(patch);
  ASSERT_EQ(diff.hunks.size(), 2u);
  mark_moved_blocks(diff);
  // The alpha run is the first deleted run, so it is matched before the rewrite uses up the
  // budget, even though its added lines come last in the patch.
  for (const DiffLine& line : diff.hunks[0].lines) EXPECT_EQ(line.moved_block_id, 1u);
  std::size_t moved = 0, unmarked = 0;
  for (const DiffLine& line : diff.hunks[1].lines) {
    if (line.content == "}") {
      // Adds 1 for each "}" line without an id, deletions and additions alike, hence 40,000 in
      // total.
      unmarked += !line.moved_block_id;
    } else if (line.kind == DiffLineKind::Add) {
      EXPECT_EQ(line.moved_block_id, 1u) << line.content;
      ++moved;
    }
  }
  EXPECT_EQ(moved, 3u);
  EXPECT_EQ(unmarked, 40000u) << "the rewrite past the budget stays unmarked";
}

TEST(DisplayCopy, RenumbersAndKeepsEverythingElse) {
  FileDiff diff = diff_of(
      "@@ -1,3 +1,0 @@\n-a\n-b\n-c\n@@ -9,0 +7,3 @@\n+a\n+b\n+c\n");
  // diff_of parses as unstaged, so the flag is set by hand to show that the copy carries it over.
  for (auto& h : diff.hunks) h.staged = true;
  mark_moved_blocks(diff);
  // Taken after marking, because the copy reflects the ids present at this moment. The "display-"
  // prefix keeps its hunk ids distinct from the source's, which must remain h0 and h1.
  std::vector<DiffHunk> copy = display_copy_of_hunks(diff.hunks);
  ASSERT_EQ(copy.size(), 2u);
  EXPECT_EQ(copy[0].id, "display-h0");
  EXPECT_EQ(copy[1].id, "display-h1");
  EXPECT_TRUE(copy[1].staged);
  EXPECT_EQ(copy[1].lines, diff.hunks[1].lines);
  EXPECT_EQ(copy[1].lines[0].moved_block_id, 1u);
  EXPECT_EQ(diff.hunks[0].id, "h0");
}

}  // namespace
}  // namespace vnt::git
