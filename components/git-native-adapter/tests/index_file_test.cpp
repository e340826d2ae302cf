// The index read from its own bytes against Git's listing of the same file, in each format
// Git writes, and the files it leaves to Git.
#include <gmock/gmock.h>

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
  bool plain;
};

TEST(IndexFile, ReadsWhatGitListsInEachFormat) {
  const std::vector<Format> formats = {
      {"version 2", {}, [](GitRepo&) {}, true},
      {"version 4", {}, [](GitRepo& r) { r.git({"update-index", "--index-version", "4"}); }, true},
      {"sha-256 ids", {"--object-format=sha256"}, [](GitRepo&) {}, true},
      {"skip-worktree (version 3)", {},
       [](GitRepo& r) { r.git({"update-index", "--skip-worktree", "a.txt"}); }, false},
      {"assume-unchanged", {},
       [](GitRepo& r) { r.git({"update-index", "--assume-unchanged", "a.txt"}); }, false},
      {"intent-to-add", {},
       [](GitRepo& r) {
         r.write("new.txt", "new\n");
         r.git({"add", "-N", "new.txt"});
       },
       false},
      {"unmerged stages", {},
       [](GitRepo& r) {
         const std::string blob = trimmed(r.git({"rev-parse", ":a.txt"}));
         r.git({"update-index", "--index-info"},
               "0 0000000000000000000000000000000000000000\ta.txt\n"
               "100644 " + blob + " 1\ta.txt\n100644 " + blob + " 3\ta.txt\n");
       },
       true},
  };
  for (const Format& format : formats) {
    SCOPED_TRACE(format.name);
    GitRepo repo(format.init);
    fill(repo);
    format.shape(repo);
    const auto listed = ops::list_index_entries(context_for(repo));
    ASSERT_OK(listed);
    const std::optional<ParsedIndex> parsed = parse_index_file(index_bytes(repo));
    ASSERT_TRUE(parsed.has_value());
    std::vector<IndexEntry> as_listed;
    for (const ParsedIndexEntry& entry : parsed->entries) as_listed.push_back(parsed->listed(entry));
    EXPECT_EQ(as_listed, *listed);
    EXPECT_EQ(parsed->plain, format.plain);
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

TEST(IndexFile, LeavesToGitWhatItCannotRead) {
  GitRepo repo;
  fill(repo);
  const std::string whole = index_bytes(repo);
  ASSERT_TRUE(parse_index_file(whole).has_value());
  std::string more_entries = whole;
  more_entries[11] = static_cast<char>(more_entries[11] + 1);
  const std::vector<std::pair<const char*, std::string>> unread = {
      {"empty", ""},
      {"not an index", "DIRX" + whole.substr(4)},
      {"cut short", whole.substr(0, whole.size() - 30)},
      {"an entry count past its entries", more_entries},
  };
  for (const auto& [name, bytes] : unread) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(parse_index_file(bytes).has_value());
  }

  repo.git({"update-index", "--split-index"});
  EXPECT_FALSE(parse_index_file(index_bytes(repo)).has_value());
}

}  // namespace
}  // namespace vnt::git
