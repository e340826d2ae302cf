#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using status_testing::context_for;
using status_testing::RecordingGit;
using status_testing::make_merge_conflict;
using vnt::testing::GitRepo;

TEST(StatusInProgress, ReadsMarkersThenUnmergedEntries) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  auto clean = ops::read_worktree_status(context_for(repo));
  ASSERT_OK(clean);
  EXPECT_EQ(*clean, std::nullopt);

  GitRepo merging;
  make_merge_conflict(merging);
  auto merge = ops::read_worktree_status(context_for(merging));
  ASSERT_OK(merge);
  EXPECT_EQ(*merge, InProgressKind::Merge);

  // Unmerged entries left behind without any marker, as after a conflicted `git stash pop`.
  std::filesystem::remove(merging / ".git/MERGE_HEAD");
  auto apply = ops::read_worktree_status(context_for(merging));
  ASSERT_OK(apply);
  EXPECT_EQ(*apply, InProgressKind::Apply);
}

TEST(StatusInProgress, AStoppedRebaseCanBeSkipped) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  repo.git({"switch", "-q", "-c", "topic"});
  repo.commit("topic", "f.txt", "topic\n");
  repo.git({"switch", "-q", "main"});
  repo.commit("main", "f.txt", "main\n");
  repo.git({"switch", "-q", "topic"});
  ASSERT_NE(repo.git_result({"rebase", "main"}).exit_code, 0);

  auto kind = ops::read_worktree_status(context_for(repo));
  ASSERT_OK(kind);
  ASSERT_EQ(*kind, InProgressKind::Rebase);
  auto status = parse_porcelain_v2_status(
      ops::status_porcelain_v2(context_for(repo), true)->stdout_bytes);
  auto op = build_operation_in_progress(*kind, status.conflicted);
  ASSERT_TRUE(op);
  EXPECT_TRUE(op->can_continue && op->can_abort);
  EXPECT_EQ(op->can_skip, true);
  EXPECT_EQ(op->conflicted_paths, std::vector<std::string>{"f.txt"});
}

TEST(StatusInProgress, PlainStatusRunsDifferOnlyInBranch) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  RecordingGit git;
  auto with = ops::status_porcelain_v2(git.context(repo.root()), true);
  auto without = ops::status_porcelain_v2(git.context(repo.root()), false);
  ASSERT_OK(with);
  ASSERT_OK(without);
  auto runs = git.runs("status");
  ASSERT_EQ(runs.size(), 2u);
  EXPECT_TRUE(runs[0].starts_with("0|"));
  EXPECT_TRUE(runs[0].ends_with("|status --porcelain=v2 --branch --untracked-files=all -z"));
  EXPECT_TRUE(runs[1].ends_with("|status --porcelain=v2 --untracked-files=all -z"));
  EXPECT_NE(with->stdout_bytes.find("# branch.head main"), std::string::npos);
  EXPECT_EQ(without->stdout_bytes.find("# branch"), std::string::npos);
}

}  // namespace
}  // namespace vnt::git
