// The index read from its own bytes against Git's listing of the same file, in each format
// Git writes; damaged copies, read as far as they go; and the files left to Git.
#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>

#include "commit_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::git {
namespace {

using testing::context_for;
using testing::trimmed;
using vnt::testing::GitRepo;

std::string index_bytes(const GitRepo& repo) {
  std::ifstream in(repo / ".git/index", std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<IndexEntry> as_listed(const ParsedIndex& parsed) {
  std::vector<IndexEntry> out;
  for (const ParsedIndexEntry& entry : parsed.entries) out.push_back(parsed.listed(entry));
  return out;
}

// A commit with a file, an executable, a link and a name that is not UTF-8, a staged
// change, and a path too long for the entry's own length field.
void fill(GitRepo& repo) {
  repo.commit("one", "a.txt", "a\n");
  repo.write("d/tool.sh", "#!/bin/sh\n");
  std::filesystem::permissions(repo / "d/tool.sh", std::filesystem::perms::owner_exec,
                               std::filesystem::perm_options::add);
  std::filesystem::create_symlink("a.txt", repo / "link");
  repo.write(std::string("caf\xe9.txt"), "odd\n");
  repo.write("a.txt", "staged\n");
  repo.git({"add", "-A"});
  const std::string blob = trimmed(repo.git({"hash-object", "-w", "a.txt"}));
  repo.git({"update-index", "--add", "--cacheinfo",
            "100644," + blob + "," + std::string(4200, 'p') + "/end.txt"});
}

struct Format {
  const char* name;
  std::vector<std::string> init;
  std::function<void(GitRepo&)> shape;
  std::uint32_t version;
  bool plain;
};

void index_version(GitRepo& repo, const char* version) { repo.git({"update-index", "--index-version", version}); }

// Both readings agree with Git: the whole-file one and the one a damaged file needs, which
// also checks the checksum and counts what it read.
TEST(IndexFile, ReadsWhatGitListsInEachFormat) {
  const std::vector<Format> formats = {
      {"version 2", {}, [](GitRepo&) {}, 2, true},
      {"version 4", {}, [](GitRepo& r) { index_version(r, "4"); }, 4, true},
      {"sha-256 ids", {"--object-format=sha256"}, [](GitRepo&) {}, 2, true},
      {"sha-256 ids, version 4", {"--object-format=sha256"}, [](GitRepo& r) { index_version(r, "4"); }, 4, true},
      {"skip-worktree (version 3)", {},
       [](GitRepo& r) { r.git({"update-index", "--skip-worktree", "a.txt"}); }, 3, false},
      {"assume-unchanged", {},
       [](GitRepo& r) { r.git({"update-index", "--assume-unchanged", "a.txt"}); }, 2, false},
      {"intent-to-add (version 3)", {},
       [](GitRepo& r) {
         r.write("new.txt", "new\n");
         r.git({"add", "-N", "new.txt"});
       },
       3, false},
      {"unmerged stages", {},
       [](GitRepo& r) {
         const std::string blob = trimmed(r.git({"rev-parse", ":a.txt"}));
         r.git({"update-index", "--index-info"},
               "0 0000000000000000000000000000000000000000\ta.txt\n"
               "100644 " + blob + " 1\ta.txt\n100644 " + blob + " 3\ta.txt\n");
       },
       2, true},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    GitRepo repo(format.init);
    fill(repo);
    format.shape(repo);
    const auto listed = ops::list_index_entries(context_for(repo));
    ASSERT_OK(listed);
    const std::string bytes = index_bytes(repo);
    const std::optional<ParsedIndex> parsed = parse_index_file(bytes);
    ASSERT_TRUE(parsed.has_value());
    EXPECT_EQ(as_listed(*parsed), *listed);
    EXPECT_EQ(parsed->plain, format.plain);

    const IndexFileRead read = read_index_file(bytes, {.id_size = parsed->id_size, .check_checksum = true});
    EXPECT_EQ(read.version, format.version);
    EXPECT_TRUE(read.whole);
    EXPECT_FALSE(read.incomplete);
    EXPECT_EQ(read.checksum_ok, true);
    EXPECT_EQ(as_listed(read.index), *listed);
    EXPECT_EQ(read.index.plain, format.plain);
    EXPECT_EQ(read.announced, listed->size());
    EXPECT_EQ(read.read, listed->size());
    EXPECT_EQ(read.unmerged, std::count_if(listed->begin(), listed->end(),
                                           [](const IndexEntry& e) { return e.stage != "0"; }));

    // Git's listing read back into the same form holds the same entries.
    const std::optional<ParsedIndex> relisted = parsed_from_listing(*listed);
    ASSERT_TRUE(relisted.has_value());
    ASSERT_EQ(relisted->entries.size(), parsed->entries.size());
    for (std::size_t i = 0; i < parsed->entries.size(); ++i) {
      EXPECT_EQ(relisted->entries[i].path, parsed->entries[i].path);
      EXPECT_TRUE(parsed->same_content(relisted->entries[i], parsed->entries[i]));
    }
  }
}

// Only the kept entries become records; every entry is still read and counted, so the
// counts, the unmerged entries past the bound and the flags are those of the whole file.
TEST(IndexFile, AKeepBoundChangesOnlyWhichEntriesBecomeRecords) {
  GitRepo repo;
  repo.commit("base", "c.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "other"});
  repo.commit("other", "c.txt", "other\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", "c.txt", "main\n");
  for (int i = 0; i < 6; ++i) repo.write("z/" + std::to_string(i), "z\n");
  repo.git({"add", "z"});
  repo.commit_staged("z");
  ASSERT_NE(repo.git_result({"merge", "-q", "other"}).exit_code, 0);
  for (const char* version : {"2", "4"}) {
    index_version(repo, version);
    const std::string bytes = index_bytes(repo);
    const std::string cut = bytes.substr(0, bytes.size() - 60);
    for (const std::string* copy : {&bytes, &cut}) {
      const IndexFileRead whole = read_index_file(*copy, {.check_checksum = true});
      ASSERT_GE(whole.index.entries.size(), 6u) << version;
      const auto unmerged = std::count_if(whole.index.entries.begin(), whole.index.entries.end(),
                                          [](const ParsedIndexEntry& e) { return e.stage != 0; });
      ASSERT_EQ(unmerged, 3) << version;
      for (std::size_t keep : {std::size_t{0}, std::size_t{2}, whole.index.entries.size()}) {
        const IndexFileRead kept = read_index_file(*copy, {.keep = keep, .check_checksum = true});
        SCOPED_TRACE(std::string(version) + (copy == &cut ? " cut" : "") + " keep " + std::to_string(keep));
        const std::vector<IndexEntry> first = as_listed(whole.index);
        EXPECT_EQ(as_listed(kept.index), std::vector<IndexEntry>(first.begin(), first.begin() + keep));
        EXPECT_EQ(kept.read, whole.index.entries.size());
        EXPECT_EQ(kept.unmerged, unmerged);
        EXPECT_EQ(kept.incomplete, copy == &cut);
        EXPECT_EQ(kept.whole, copy != &cut);
        EXPECT_EQ(kept.checksum_ok, whole.checksum_ok);
      }
    }
  }
}

// A few tracked files, one of them below a folder.
void add_files(GitRepo& repo) {
  repo.write("a.txt", "a\n");
  repo.write("dir/b.txt", "b\n");
  repo.write("dir/sub/c.txt", "c\n");
  repo.git({"add", "."});
  repo.commit_staged("files");
}

// What a damaged file still holds, and which files the whole-file reading leaves to Git
// (the caller then asks Git, which reads or refuses them).
TEST(IndexFile, DamagedCopiesAreReadAsFarAsTheyGoAndLeftToGit) {
  GitRepo repo;
  add_files(repo);
  const std::string bytes = index_bytes(repo);
  std::string flipped = bytes;
  flipped[12 + 40] ^= 0x01;  // a bit of the first entry's object id
  std::string zero_trailer = bytes;
  std::fill(zero_trailer.end() - 20, zero_trailer.end(), '\0');
  std::string version_9 = bytes;
  version_9[7] = 9;
  std::string more_entries = bytes;
  more_entries[11] = static_cast<char>(more_entries[11] + 1);
  GitRepo sha256({"--object-format=sha256"});
  add_files(sha256);

  struct Case {
    const char* name;
    std::string bytes;
    std::size_t id_size;
    std::uint32_t version;
    bool incomplete;
    std::optional<bool> checksum_ok;
    std::size_t entries;
    bool whole;
    bool parsed;  // by parse_index_file, which tries both id lengths
  };
  const Case cases[] = {
      {"as Git wrote it", bytes, 20, 2, false, true, 3, true, true},
      {"empty", "", 20, 0, false, std::nullopt, 0, false, false},
      {"truncated inside the header's count", bytes.substr(0, 10), 20, 0, false, std::nullopt, 0, false, false},
      {"31 bytes", bytes.substr(0, 31), 20, 0, false, std::nullopt, 0, false, false},
      {"no signature", "DIRX" + bytes.substr(4), 20, 0, false, std::nullopt, 0, false, false},
      {"unknown version", version_9, 20, 9, false, std::nullopt, 0, false, false},
      {"truncated inside the second entry", bytes.substr(0, 12 + 72 + 30), 20, 2, true, false, 1, false, false},
      {"cut inside its extensions", bytes.substr(0, bytes.size() - 30), 20, 2, false, false, 3, false, false},
      // The first extension's bytes pass for a fourth entry: only the checksum and the
      // whole-file reading tell.
      {"an entry count past its entries", more_entries, 20, 2, false, false, 4, false, false},
      // The bytes still hold together: only the checksum tells.
      {"bit flipped", flipped, 20, 2, false, false, 3, true, true},
      {"trailer of zeros (index.skipHash)", zero_trailer, 20, 2, false, std::nullopt, 3, true, true},
      {"sha-256 ids", index_bytes(sha256), 32, 2, false, true, 3, true, true},
      // Read with the other format's ids, which is what made such repositories look damaged.
      {"sha-256 ids read as sha-1", index_bytes(sha256), 20, 2, true, false, 1, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexFileRead read = read_index_file(c.bytes, {.id_size = c.id_size, .check_checksum = true});
    EXPECT_EQ(read.version, c.version);
    EXPECT_EQ(read.incomplete, c.incomplete);
    EXPECT_EQ(read.checksum_ok, c.checksum_ok);
    EXPECT_EQ(read.index.entries.size(), c.entries);
    EXPECT_EQ(read.whole, c.whole);
    EXPECT_EQ(parse_index_file(c.bytes).has_value(), c.parsed);
  }

  repo.git({"update-index", "--split-index"});
  EXPECT_FALSE(parse_index_file(index_bytes(repo)).has_value());
}

}  // namespace
}  // namespace vnt::git
