/*
 * Checks ops::list_stashes against real stashes in temporary repositories. Expected ids, base and
 * dates are asked of Git directly, so they do not rest on the listing under test. Cases that make
 * a command fail or look at which commands ran go through a RecordingGit context instead. Together
 * they pin a split: a failed stash listing is an error, while a failed log run costs only the file
 * counts.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::context_for;
using status_testing::RecordingGit;
using status_testing::trimmed;
using vnt::testing::GitRepo;

// Three stashes, newest first: with untracked files, with a message, and a plain WIP one.
std::vector<std::string> make_stashes(GitRepo& repo) {
  repo.write("a.txt", "a\n");
  repo.write("b.txt", "b\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  // Each stash puts the tracked files back to HEAD, so every round starts from the base commit and
  // all three stashes share it as first parent. b.txt is committed beforehand because a plain
  // stash leaves untracked files out.
  repo.write("a.txt", "a1\n");
  repo.git({"stash", "-q"});
  repo.write("a.txt", "a2\n");
  repo.write("b.txt", "b2\n");
  repo.git({"stash", "push", "-q", "-m", "two files: keep"});
  repo.write("a.txt", "a3\n");
  repo.write("new1.txt", "n\n");
  repo.write("dir/new2.txt", "n\n");
  repo.git({"stash", "push", "-q", "-u", "-m", "with untracked"});
  std::vector<std::string> ids;
  for (int i = 0; i < 3; ++i) {
    // stash@{0} is the last one pushed, so ids[0] belongs to "with untracked".
    ids.push_back(trimmed(repo.git({"rev-parse", "stash@{" + std::to_string(i) + "}"})));
  }
  return ids;
}

TEST(StashListing, ListsNewestFirstWithCounts) {
  GitRepo repo;
  const std::vector<std::string> ids = make_stashes(repo);
  const std::string base = repo.head();
  auto list = ops::list_stashes(context_for(repo));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 3u);
  struct Expect {
    std::string message;
    bool untracked;
    uint32_t files;
  };
  const std::string short_base = trimmed(repo.git({"rev-parse", "--short", "HEAD"}));
  // The 3 counts a.txt plus the untracked new1.txt and dir/new2.txt. The last stash had no -m, so
  // Git's own subject "WIP on main: <short id> base" supplies the message after its first colon.
  const Expect expects[] = {
      {"with untracked", true, 3},
      {"two files: keep", false, 2},
      {short_base + " base", false, 1},
  };
  for (uint32_t i = 0; i < 3; ++i) {
    const StashEntry& e = (*list)[i];
    EXPECT_EQ(e.index, i);
    EXPECT_EQ(e.oid, ids[i]) << i;
    EXPECT_EQ(e.branch, "main") << i;
    EXPECT_EQ(e.message, expects[i].message) << i;
    EXPECT_EQ(e.includes_untracked, expects[i].untracked) << i;
    EXPECT_EQ(e.changed_files, expects[i].files) << i;
    EXPECT_EQ(e.base_oid, base) << i;
    EXPECT_EQ(e.created_at, trimmed(repo.git({"log", "-1", "--format=%cI", ids[i]}))) << i;
  }
}

TEST(StashListing, NoStashesRunNoFileListing) {
  GitRepo repo;
  repo.commit("base", "f.txt", "f\n");
  RecordingGit git;
  auto list = ops::list_stashes(git.context(repo.root()));
  ASSERT_OK(list);
  EXPECT_TRUE(list->empty());
  EXPECT_TRUE(git.runs("log").empty());
}

TEST(StashListing, FailedFileListingKeepsTheStashes) {
  GitRepo repo;
  make_stashes(repo);
  RecordingGit git("log*", "exit 1");
  auto list = ops::list_stashes(git.context(repo.root()));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 3u);
  for (const auto& e : *list) EXPECT_EQ(e.changed_files, 0u) << e.message;
  // The flag follows from the parents given by the stash listing, so losing the log run does not
  // clear it.
  EXPECT_TRUE((*list)[0].includes_untracked);
}

TEST(StashListing, FailedStashListingIsAnError) {
  GitRepo repo;
  repo.commit("base", "f.txt", "f\n");
  RecordingGit git("stash*", "echo 'fatal: broken' >&2; exit 128");
  auto list = ops::list_stashes(git.context(repo.root()));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(StashListing, CountsFilesInSha256Repositories) {
  GitRepo repo({"--object-format=sha256"});
  repo.write("a.txt", "a\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.write("a.txt", "a1\n");
  repo.write("u.txt", "u\n");
  repo.git({"stash", "push", "-q", "-u"});
  auto list = ops::list_stashes(context_for(repo));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].oid.size(), 64u);
  EXPECT_TRUE((*list)[0].includes_untracked);
  // One tracked change, a.txt, plus the untracked u.txt.
  EXPECT_EQ((*list)[0].changed_files, 2u);
}

}  // namespace
}  // namespace vnt::git
