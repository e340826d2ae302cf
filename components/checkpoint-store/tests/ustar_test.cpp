// The ustar codec: the writer's exact header, the reader's rules and failure texts, and an
// independent reader (Debian's tar) listing what the writer wrote.
#include <sys/stat.h>

#include <random>

#include <gmock/gmock.h>

#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/testing/testing.h"

namespace vnt::tar {
namespace {

// Takes a fixed-width slice with its NUL padding kept, so a comparison also checks the fill bytes.
// `substr` throws when the offset lies past the end, so callers check the archive first.
std::string field(const std::string& archive, std::size_t offset, std::size_t width) {
  return archive.substr(offset, width);
}

// Builds a header block with just a name, a size and a type. Checksum and magic stay zero, so the
// tests that use it also show that the reader asks for neither. An empty `size_field` leaves the
// size as NULs.
std::string header_with_size(std::string_view size_field, char type = '0') {
  std::string block(512, '\0');
  block.replace(0, 5, "a.txt");
  block.replace(124, size_field.size(), size_field);
  block[156] = type;
  return block;
}

// The ASSERT returns from this helper only, so a loop over cases goes on after a failure; `name`
// tells which case it was.
void expect_untar_failure(const std::string& archive, std::string_view detail,
                          const std::string& name) {
  auto read = read_ustar(archive);
  ASSERT_FALSE(read) << name;
  EXPECT_EQ(read.error().code, "VNT-OPERATION-0001") << name;
  EXPECT_EQ(read.error().summary, "The untar could not be completed.") << name;
  EXPECT_EQ(read.error().what_happened, detail) << name;
}

TEST(UstarWriter, EveryHeaderFieldOfTheExample) {
  auto archive = write_ustar({{"a.txt", "abc"}});
  ASSERT_OK(archive);
  // One header block, one data block and two zero blocks at the end. It must hold before the
  // slices below, which read up to byte 2048.
  ASSERT_EQ(archive->size(), 512u + 512u + 1024u);
  const std::string& a = *archive;
  EXPECT_EQ(field(a, 0, 100), std::string("a.txt") + std::string(95, '\0'));
  // The explicit length keeps the closing NUL, which a plain C string conversion would drop.
  EXPECT_EQ(field(a, 100, 8), std::string("0000644\0", 8));
  EXPECT_EQ(field(a, 108, 8), std::string("0000000\0", 8));
  EXPECT_EQ(field(a, 116, 8), std::string("0000000\0", 8));
  EXPECT_EQ(field(a, 124, 12), std::string("00000000003\0", 12));
  // The modification time is zero, so it adds nothing that changes from run to run.
  EXPECT_EQ(field(a, 136, 12), std::string("00000000000\0", 12));
  // The sum of all header bytes with these eight counted as spaces: 3535 here, octal 6717, written
  // as six digits, a NUL and a space.
  EXPECT_EQ(field(a, 148, 8), std::string("006717\0 ", 8));
  EXPECT_EQ(a[156], '0');
  EXPECT_EQ(field(a, 157, 100), std::string(100, '\0'));
  // The literal is in two pieces because "\000" in one piece would be read as a single octal
  // escape, not as a NUL and two zeros.
  EXPECT_EQ(field(a, 257, 8), std::string("ustar\0" "00", 8));
  EXPECT_EQ(field(a, 265, 247), std::string(247, '\0'));
  EXPECT_EQ(field(a, 512, 512), std::string("abc") + std::string(509, '\0'));
  EXPECT_EQ(field(a, 1024, 1024), std::string(1024, '\0'));
}

TEST(UstarWriter, BlocksAndPadding) {
  struct Case {
    std::size_t bytes;
    std::size_t archive_size;
  };
  // Data is padded up to whole blocks: 0 bytes take none, 512 exactly one with no extra padding
  // block, 513 two. The other 1024 bytes are the end marker.
  for (const Case c : {Case{0, 512 + 1024}, Case{512, 1024 + 1024}, Case{513, 1536 + 1024}}) {
    auto archive = write_ustar({{"f", std::string(c.bytes, 'x')}});
    ASSERT_OK(archive);
    EXPECT_EQ(archive->size(), c.archive_size) << c.bytes;
    EXPECT_EQ(archive->find_first_not_of('\0', 512 + c.bytes), std::string::npos) << c.bytes;
  }
  auto empty = write_ustar({});
  ASSERT_OK(empty);
  EXPECT_EQ(*empty, std::string(1024, '\0'));
}

TEST(UstarWriter, SplitsLongPathsAtTheLastUsableSlash) {
  const std::string hundred(100, 'n');
  // A path of exactly 100 bytes fills the name field with no closing NUL and needs no split, even
  // without a slash.
  auto exact = write_ustar({{hundred, "x"}});
  ASSERT_OK(exact);
  EXPECT_EQ(field(*exact, 0, 100), hundred);
  EXPECT_EQ(field(*exact, 345, 155), std::string(155, '\0'));

  const std::string long_path = std::string(120, 'p') + "/" + std::string(29, 'n');
  ASSERT_EQ(long_path.size(), 150u);
  auto split = write_ustar({{long_path, "x"}});
  ASSERT_OK(split);
  // The slash at the split is stored in neither field; the reader puts it back when it joins
  // prefix and name.
  EXPECT_EQ(field(*split, 0, 100), std::string(29, 'n') + std::string(71, '\0'));
  EXPECT_EQ(field(*split, 345, 155), std::string(120, 'p') + std::string(35, '\0'));
  auto back = read_ustar(*split);
  ASSERT_OK(back);
  ASSERT_EQ(back->size(), 1u);
  EXPECT_EQ((*back)[0].path, long_path);

  // The last slash lies past the prefix field; the one before it is used instead.
  const std::string earlier = "a/" + std::string(50, 'b') + "/" + std::string(101, 'c');
  // The slashes are at 150 and 160. Splitting at 160 would need a 160-byte prefix where 155 fit,
  // so 150 is used and the name keeps its own slash: 9 + 1 + 39 = 49 bytes.
  auto earlier_split =
      write_ustar({{std::string(150, 'd') + "/" + std::string(9, 'e') + "/" + std::string(39, 'f'), "y"}});
  ASSERT_OK(earlier_split);
  EXPECT_EQ(field(*earlier_split, 345, 155), std::string(150, 'd') + std::string(5, '\0'));
  EXPECT_EQ(field(*earlier_split, 0, 49), std::string(9, 'e') + "/" + std::string(39, 'f'));

  struct Refused {
    std::string path;
    const char* detail;
  };
  // The last path is 128 + 1 + 127 = 256 bytes. Its name part would not fit either, yet the length
  // text is expected, so the total length is checked before the split.
  const Refused refused[] = {
      {std::string(120, 'x'), "Path cannot be split for a ustar archive."},
      {std::string(10, 'x') + "/" + std::string(101, 'y'), "Path cannot be split for a ustar archive."},
      {earlier, "Path cannot be split for a ustar archive."},
      {std::string(156, 'p') + "/" + std::string(10, 'n'), "Path cannot be split for a ustar archive."},
      {std::string(128, 'p') + "/" + std::string(127, 'n'), "Path too long for a ustar archive."},
  };
  for (const Refused& r : refused) {
    // A valid entry comes first to show that one refused path fails the whole archive.
    auto written = write_ustar({{"ok", "1"}, {r.path, "x"}});
    ASSERT_FALSE(written) << r.path.size();
    EXPECT_EQ(written.error().summary, "The tar could not be completed.");
    EXPECT_EQ(written.error().what_happened, r.detail) << r.path.size();
  }
  // 155 + 1 + 99 = 255 bytes, the longest total accepted, with the prefix field full.
  auto at_limit = write_ustar({{std::string(155, 'p') + "/" + std::string(99, 'n'), "x"}});
  EXPECT_OK(at_limit);
}

TEST(UstarReader, EndsAtAZeroBlockOrShortRest) {
  // In the last input a header claims one byte that is not there. It would fail as truncated if
  // the reader went on past the zero block.
  for (const std::string& input : {std::string(), std::string(511, 'x'), std::string(1024, '\0'),
                                   std::string(512, '\0') + header_with_size("1")}) {
    auto read = read_ustar(input);
    ASSERT_OK(read);
    EXPECT_TRUE(read->empty()) << input.size();
  }
}

TEST(UstarReader, ForeignArchives) {
  // A directory entry and a file inside it; a name that is not UTF-8; a size with a sign.
  std::string dir = header_with_size("00000000000", '5');
  dir.replace(0, 100, std::string("d/") + std::string(98, '\0'));
  // One leading plus is accepted, and the twelve characters fill the size field with no
  // terminator.
  std::string file = header_with_size("+00000000003");
  file.replace(0, 100, std::string("f\xff.txt") + std::string(94, '\0'));
  file.replace(345, 155, std::string("d") + std::string(154, '\0'));
  // The 600 zeros hold one full zero block, which ends the archive; the 88 bytes left over do no
  // harm.
  const std::string archive = dir + file + "abc" + std::string(509, '\0') + std::string(600, '\0');
  auto read = read_ustar(archive);
  ASSERT_OK(read);
  ASSERT_EQ(read->size(), 1u);
  // Names are bytes: the one the archive holds is the one that comes back.
  EXPECT_EQ((*read)[0].path, "d/f\xff.txt");
  EXPECT_EQ((*read)[0].bytes, "abc");
}

TEST(UstarReader, FailureTexts) {
  struct Case {
    const char* name;
    std::string archive;
    const char* detail;
  };
  // Leading spaces give the empty-string text because the number ends at the first space or NUL.
  // Octal 1000 is 512 bytes, more than the 100 that follow, and a skipped entry has its size
  // checked against the end too.
  const Case cases[] = {
      {"leading spaces", header_with_size("   0000003"),
       "Bad octal field: cannot parse integer from empty string"},
      {"empty size", header_with_size(""), "Bad octal field: cannot parse integer from empty string"},
      {"lone sign", header_with_size("+"), "Bad octal field: invalid digit found in string"},
      {"negative", header_with_size("-1"), "Bad octal field: invalid digit found in string"},
      {"not octal", header_with_size("00000000008"), "Bad octal field: invalid digit found in string"},
      {"high byte", header_with_size("0\x80"), "Bad octal field: invalid digit found in string"},
      {"truncated file", header_with_size("00000001000") + std::string(100, 'x'),
       "Archive is truncated."},
      {"truncated skipped entry", header_with_size("00000001000", '5'), "Archive is truncated."},
      {"size past any end", header_with_size("777777777777"), "Archive is truncated."},
  };
  for (const Case& c : cases) expect_untar_failure(c.archive, c.detail, c.name);
}

TEST(UstarCodec, RoundTripOfRandomEntries) {
  // The fixed seed gives the same number sequence on each run, so a failing round can be repeated.
  std::mt19937 rng(20);
  for (int round = 0; round < 50; ++round) {
    std::vector<Entry> entries;
    const int count = static_cast<int>(rng() % 6);
    for (int i = 0; i < count; ++i) {
      std::string path;
      const int parts = 1 + static_cast<int>(rng() % 4);
      for (int p = 0; p < parts; ++p) {
        if (p) path += '/';
        path += std::string(1 + rng() % 60, static_cast<char>('a' + rng() % 26));
      }
      if (rng() % 3 == 0) path += "\xC3\xA9";
      std::string bytes(rng() % 1500, '\0');
      for (char& b : bytes) b = static_cast<char>(rng());
      entries.push_back({path, bytes});
    }
    auto archive = write_ustar(entries);
    // Four parts of 60 bytes fail, for example: the slash at 121 leaves a 121-byte name, and the
    // one at 182 is past the prefix field.
    if (!archive) continue;  // a random path may be unsplittable; others are covered above
    auto back = read_ustar(*archive);
    ASSERT_OK(back);
    EXPECT_EQ(*back, entries) << round;
  }
}

TEST(UstarCodec, DebianTarListsWhatTheWriterWrote) {
  vnt::testing::TempDir dir;
  const std::string deep = std::string(120, 'p') + "/" + std::string(29, 'n');
  auto archive = write_ustar({{"a.txt", "abc"}, {"sub/empty", ""}, {deep, std::string(513, 'z')}});
  ASSERT_OK(archive);
  vnt::testing::write_file(dir / "t.tar", *archive);
  const auto listed = vnt::testing::run_process({"tar", "-tvf", (dir / "t.tar").string()});
  ASSERT_EQ(listed.exit_code, 0) << listed.err;
  EXPECT_EQ(listed.err, "");
  // Tar prints times in the local zone, so a zero time reads like this only where that zone is
  // UTC.
  EXPECT_THAT(listed.out, ::testing::HasSubstr("-rw-r--r-- 0/0               3 1970-01-01 00:00 a.txt\n"));
  EXPECT_THAT(listed.out, ::testing::HasSubstr(" 0 1970-01-01 00:00 sub/empty\n"));
  EXPECT_THAT(listed.out, ::testing::HasSubstr(" 513 1970-01-01 00:00 " + deep + "\n"));
  // No directory entries were written; tar creates the missing parent folders itself.
  const auto extracted =
      vnt::testing::run_process({"tar", "-xf", (dir / "t.tar").string(), "-C", dir.path().string()});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  EXPECT_EQ(vnt::testing::read_file(dir / deep), std::string(513, 'z'));
}

TEST(UstarCodec, ModesLinksAndByteNamesComeBackAsTheFileSystemHadThem) {
  Entry tool{"bin/tool", "#!/bin/sh\n", true};
  Entry link{"latest", "", false, EntryKind::SymbolicLink, "bin/tool"};
  Entry odd{"caf\xff.txt", "bytes\n"};
  auto archive = write_ustar({tool, link, odd});
  ASSERT_OK(archive);
  auto back = read_ustar(*archive);
  ASSERT_OK(back);
  EXPECT_EQ(*back, (std::vector<Entry>{tool, link, odd}));

  // Debian's tar agrees on every one of them.
  vnt::testing::TempDir dir;
  vnt::testing::write_file(dir / "t.tar", *archive);
  const auto extracted =
      vnt::testing::run_process({"tar", "-xf", (dir / "t.tar").string(), "-C", dir.path().string()});
  ASSERT_EQ(extracted.exit_code, 0) << extracted.err;
  // The word `struct` is needed because `stat` is also the name of a function.
  struct stat info {};
  ASSERT_EQ(::stat((dir / "bin/tool").c_str(), &info), 0);
  EXPECT_NE(info.st_mode & S_IXUSR, 0u);
  // Reads the link's own text without following it, so the target must come back exactly as
  // stored.
  EXPECT_EQ(std::filesystem::read_symlink(dir / "latest"), "bin/tool");
  EXPECT_EQ(vnt::testing::read_file(dir / "caf\xff.txt"), "bytes\n");

  // The link target field holds 100 bytes and, unlike a path, has no prefix to take the rest, so
  // 101 is refused.
  auto too_long = write_ustar({{"l", "", false, EntryKind::SymbolicLink, std::string(101, 't')}});
  ASSERT_FALSE(too_long);
  EXPECT_EQ(too_long.error().what_happened, "Link target too long for a ustar archive.");
}

}  // namespace
}  // namespace vnt::tar
