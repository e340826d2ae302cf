// The index parser over index files that Git itself wrote, and damaged copies of them.
#include <algorithm>

#include <gtest/gtest.h>

#include "evidence_fixture.h"

namespace vnt::repair_engine::evidence {
namespace {

using testing::GitRepo;

std::string index_bytes(const GitRepo& repo) { return testing::read_file(repo / ".git/index"); }

// A repository with a few tracked files, one of them below a folder.
void add_files(GitRepo& repo) {
  // a.txt has to stay first in name order, because the damaged copies take their offsets from its
  // 5-byte name. The two names below dir share a prefix, which version 4 does not store twice.
  repo.write("a.txt", "a\n");
  repo.write("dir/b.txt", "b\n");
  repo.write("dir/sub/c.txt", "c\n");
  repo.git({"add", "."});
  repo.commit_staged("files");
}

TEST(IndexParser, ReadsWhatGitWroteInEveryVersionAndFormat) {
  struct Case {
    const char* name;
    std::vector<std::string> init;
    HashKind hash;
    std::vector<std::string> prepare;  // a git command, or none
    std::uint32_t version;
  };
  const Case cases[] = {
      {"version 2", {}, HashKind::Sha1, {}, 2},
      // An intent-to-add entry has the extended flags, which makes Git write version 3.
      {"version 3 with extended flags", {}, HashKind::Sha1, {"add", "-N", "later.txt"}, 3},
      {"version 4, prefix-compressed names", {}, HashKind::Sha1, {"update-index", "--index-version", "4"}, 4},
      {"sha256", {"--object-format=sha256"}, HashKind::Sha256, {}, 2},
      {"sha256, version 4", {"--object-format=sha256"}, HashKind::Sha256, {"update-index", "--index-version", "4"}, 4},
  };
  for (const Case& c : cases) {
    GitRepo repo(c.init);
    add_files(repo);
    repo.write("later.txt", "later\n");
    if (!c.prepare.empty()) repo.git(c.prepare);
    const ParsedIndex parsed = parse_index(index_bytes(repo), c.hash);
    EXPECT_EQ(parsed.version, c.version) << c.name;
    EXPECT_FALSE(parsed.incomplete) << c.name;
    EXPECT_EQ(parsed.checksum_ok, true) << c.name;
    EXPECT_EQ(parsed.entries, listed_entries(repo)) << c.name;
  }
}

TEST(IndexParser, ReadsNamesOfMoreThan4094Bytes) {
  GitRepo repo;
  const std::string blob = repo.git({"hash-object", "-w", "--stdin"}, "x\n");
  // Each round adds 100 bytes, so 42 rounds reach 4200 and the finished name has 4204. The length
  // field of an entry has 12 bits and stops at 4095, so the end of such a name must be found by
  // its NUL.
  std::string long_path;
  while (long_path.size() < 4200) long_path += std::string(99, 'd') + "/";
  long_path += "file";
  // --cacheinfo adds the entry without a file on disk, where a path this long may be refused. The
  // substr drops the newline after the id.
  repo.git({"update-index", "--add", "--cacheinfo", "100644," + blob.substr(0, blob.size() - 1) + "," + long_path});
  // This entry sorts after the long one, so it is read correctly only if the parser finds where
  // the long name ends.
  repo.git({"update-index", "--add", "--cacheinfo", "100644," + blob.substr(0, blob.size() - 1) + ",short"});
  for (const char* version : {"2", "4"}) {
    repo.git({"update-index", "--index-version", version});
    const ParsedIndex parsed = parse_index(index_bytes(repo));
    EXPECT_FALSE(parsed.incomplete) << version;
    EXPECT_EQ(parsed.entries, listed_entries(repo)) << version;
    ASSERT_EQ(parsed.entries.size(), 2u);
    EXPECT_EQ(parsed.entries[0].path, long_path);
  }
}

// Only the kept entries become records; every entry is still parsed and counted, so the
// counts, the unmerged entries past the bound and the flags are those of the whole file.
TEST(IndexParser, AKeepBoundChangesOnlyWhichEntriesBecomeRecords) {
  GitRepo repo;
  repo.commit("base", "c.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("other", "c.txt", "other\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", "c.txt", "main\n");
  for (int i = 0; i < 6; ++i) repo.write("z/" + std::to_string(i), "z\n");
  repo.git({"add", "z"});
  repo.commit_staged("z");
  // Both branches changed c.txt, so the merge stops with its stages 1, 2 and 3 in the index: three
  // unmerged entries, which sort before the six of z.
  ASSERT_NE(repo.git_result({"merge", "-q", "other"}).exit_code, 0);
  for (const char* version : {"2", "4"}) {
    repo.git({"update-index", "--index-version", version});
    const std::string bytes = index_bytes(repo);
    // The last 20 bytes are the checksum, so this also takes the 40 bytes in front of it.
    const std::string cut = bytes.substr(0, bytes.size() - 60);
    for (const std::string* copy : {&bytes, &cut}) {
      const ParsedIndex whole = parse_index(*copy);
      ASSERT_GE(whole.entries.size(), 6u) << version;
      const auto unmerged = static_cast<std::uint32_t>(std::count_if(
          whole.entries.begin(), whole.entries.end(), [](const IndexEntryEvidence& e) { return e.stage != 0; }));
      ASSERT_EQ(unmerged, 3u) << version;
      // Keeping 2 ends inside the conflict, with the third stage still to be counted past the
      // bound; 0 keeps no record, and the full count must give the same as no bound.
      for (std::size_t keep : {std::size_t{0}, std::size_t{2}, whole.entries.size()}) {
        const ParsedIndex kept = parse_index(*copy, HashKind::Sha1, keep);
        const std::string name = std::string(version) + (copy == &cut ? " cut" : "") + " keep " + std::to_string(keep);
        EXPECT_EQ(kept.entries, std::vector<IndexEntryEvidence>(whole.entries.begin(), whole.entries.begin() + keep))
            << name;
        EXPECT_EQ(kept.parsed, whole.entries.size()) << name;
        EXPECT_EQ(kept.unmerged, unmerged) << name;
        EXPECT_EQ(kept.incomplete, whole.incomplete) << name;
        EXPECT_EQ(kept.incomplete, copy == &cut) << name;
        EXPECT_EQ(kept.checksum_ok, whole.checksum_ok) << name;
      }
    }
  }
}

TEST(IndexParser, DamagedCopiesAreIncompleteOrFailTheirChecksum) {
  GitRepo repo;
  add_files(repo);
  const std::string bytes = index_bytes(repo);
  struct Case {
    const char* name;
    std::string bytes;
    std::uint32_t version;
    bool incomplete;
    std::optional<bool> checksum_ok;
    std::size_t entries;
  };
  std::string flipped = bytes;
  // The header takes 12 bytes, and 40 bytes of file times, numbers, mode, owner and size come
  // before the id, so this is byte 52.
  flipped[12 + 40] ^= 0x01;  // a bit of the first entry's object id
  std::string zero_trailer = bytes;
  std::fill(zero_trailer.end() - 20, zero_trailer.end(), '\0');
  std::string version_9 = bytes;
  // The version is a big-endian number in bytes 4 to 7, so changing the last of them is enough to
  // make it 9.
  version_9[7] = 9;
  // The first entry takes 62 fixed bytes and 5 of name, padded with NULs to 72, so the first copy
  // ends 30 bytes into the second entry. 31 bytes is one short of a 12-byte header plus a 20-byte
  // checksum. An unset checksum_ok means no verdict, unlike false, which is a mismatch.
  const Case cases[] = {
      {"truncated inside the second entry", bytes.substr(0, 12 + 72 + 30), 2, true, false, 1},
      {"truncated inside the header's count", bytes.substr(0, 10), 0, false, std::nullopt, 0},
      {"31 bytes", bytes.substr(0, 31), 0, false, std::nullopt, 0},
      {"bit flipped", flipped, 2, false, false, 3},
      {"trailer of zeros (index.skipHash)", zero_trailer, 2, false, std::nullopt, 3},
      {"unknown version", version_9, 9, false, std::nullopt, 0},
      {"no signature", "XXXX" + bytes.substr(4), 0, false, std::nullopt, 0},
  };
  for (const Case& c : cases) {
    const ParsedIndex parsed = parse_index(c.bytes);
    EXPECT_EQ(parsed.version, c.version) << c.name;
    EXPECT_EQ(parsed.incomplete, c.incomplete) << c.name;
    EXPECT_EQ(parsed.checksum_ok, c.checksum_ok) << c.name;
    EXPECT_EQ(parsed.entries.size(), c.entries) << c.name;
  }
  // A sha256 index read with the sha1 layout is what made every such repository look damaged.
  GitRepo sha256({"--object-format=sha256"});
  add_files(sha256);
  // sha256 ids take 32 bytes instead of 20, so the fields after the first id are sought 12 bytes
  // too early.
  EXPECT_TRUE(parse_index(index_bytes(sha256), HashKind::Sha1).incomplete);
}

}  // namespace
}  // namespace vnt::repair_engine::evidence
