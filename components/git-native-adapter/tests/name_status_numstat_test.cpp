/*
 * Feeds recorded NUL-separated listings to the name-status and numstat parsers and compares the
 * complete list of entries, order included. Both tables share one case type and one entry builder:
 * the first parser fills in the change kind, the second the line counts. Broken or cut-off input
 * never gives an error here; the entry concerned is left out and the complete ones are kept.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/git-native-adapter/commit.h"

namespace vnt::git {
namespace {

using namespace std::string_literals;

// Absent counts mean unknown, as for a binary file, and are not the same as zero.
DiffstatEntry entry(std::string path, std::optional<std::string> old_path = std::nullopt,
                    std::optional<uint64_t> additions = std::nullopt,
                    std::optional<uint64_t> deletions = std::nullopt) {
  return DiffstatEntry{additions, deletions, std::move(path), std::move(old_path)};
}

struct ListingCase {
  const char* name;
  // Holds NUL bytes, so literals with a NUL inside need the s suffix. Without it the string would
  // end at the first NUL.
  std::string listing;
  std::vector<DiffstatEntry> expected;
};

DiffstatEntry kinded(std::string path, std::string kind,
                     std::optional<std::string> old_path = std::nullopt) {
  DiffstatEntry out = entry(std::move(path), std::move(old_path));
  out.change_kind = std::move(kind);
  return out;
}

// R and C take two paths, the old one first, and the number after the letter is not kept. A
// missing new path drops the entry but still uses up its tokens, so the M after it is read
// correctly. A missing old path only leaves that field unset, and an unknown letter leaves the
// kind unset.
TEST(NameStatusListing, RecordedOutput) {
  const ListingCase cases[] = {
      {"modify, delete, rename, add with a TAB in the name",
       "M\0bin.dat\0D\0gone.txt\0R100\0old.txt\0new.txt\0A\0tab\tname.txt\0"s,
       {kinded("bin.dat", "modified"), kinded("gone.txt", "deleted"),
        kinded("new.txt", "renamed", "old.txt"), kinded("tab\tname.txt", "added")}},
      {"copy", "C075\0a.txt\0b.txt\0"s, {kinded("b.txt", "copied", "a.txt")}},
      {"type change", "T\0link\0"s, {kinded("link", "type-change")}},
      {"a letter of no kind (unmerged, unknown)", "U\0u.txt\0X\0x.txt\0"s, {entry("u.txt"), entry("x.txt")}},
      {"empty listing", "", {}},
      {"stops after a status token", "M\0a.txt\0M\0"s, {kinded("a.txt", "modified")}},
      {"stops inside a rename", "R100\0old.txt\0"s, {}},
      {"rename without new path dropped", "R100\0old.txt\0\0M\0b.txt\0"s, {kinded("b.txt", "modified")}},
      {"rename without old path", "R100\0\0new.txt\0"s, {kinded("new.txt", "renamed")}},
      {"empty tokens between entries", "\0\0M\0a.txt\0\0"s, {kinded("a.txt", "modified")}},
      // A path is Git's bytes: one that is not UTF-8 is kept as it is, not replaced.
      {"ill-formed bytes kept", "A\0caf\xe9.txt\0"s, {kinded("caf\xe9.txt", "added")}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_name_status_z(c.listing), c.expected) << c.name;
}

// Only the first two TABs separate fields, so later ones belong to the path. An empty path marks a
// rename, whose old and new paths follow as two tokens. Counts reach 2^64-1; one more makes that
// count absent while the path stays. Literals are split after \0 before a digit, which would
// otherwise join the octal escape.
TEST(NumstatListing, RecordedOutput) {
  const ListingCase cases[] = {
      {"binary, delete, rename, text",
       "-\t-\tbin.dat\0" "0\t1\tgone.txt\0" "0\t0\t\0old.txt\0new.txt\0" "1\t0\ttab\tname.txt\0"s,
       {entry("bin.dat"), entry("gone.txt", std::nullopt, 0, 1),
        entry("new.txt", "old.txt", 0, 0), entry("tab\tname.txt", std::nullopt, 1, 0)}},
      {"rename with counts", "3\t2\t\0a/old.c\0b/new.c\0"s, {entry("b/new.c", "a/old.c", 3, 2)}},
      {"plus sign and large counts", "+7\t18446744073709551615\tbig.txt\0"s,
       {entry("big.txt", std::nullopt, 7, 18446744073709551615ull)}},
      {"overflow and junk make counts absent", "18446744073709551616\tx\tf.txt\0"s,
       {entry("f.txt")}},
      {"token without two TABs skipped", "12 f.txt\0" "1\t1\tg.txt\0"s,
       {entry("g.txt", std::nullopt, 1, 1)}},
      {"rename without new path dropped", "1\t1\t\0old.txt\0\0"s, {}},
      {"stops inside a rename", "1\t1\t\0old.txt"s, {}},
      {"empty listing", "", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_numstat_z(c.listing), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::git
