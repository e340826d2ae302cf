/*
 * Tests how worktrees and submodules are found, compared and counted. The fixture links a second
 * worktree in a separate temporary folder, so lookups can be made from either side and the current
 * worktree told apart from the others. Scripted Git answers cover failed reads, which must come
 * back as errors because "no worktree found" would tell the planner that a folder or branch is
 * free. The last test takes real listings and checks the counts and filters applied to them.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "orchestrator_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::gitops {
namespace {

namespace fs = std::filesystem;
using testing::Args;
using testing::answered;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProbeTest;
using testing::TempDir;

// Two paths match when their components are equal or when both resolve to the same canonical path.
// The first rule lets paths that do not exist match each other; the second sees through links and
// "..", but needs both paths to exist.
TEST(SamePath, ComponentsThenCanonicalPaths) {
  TempDir dir;
  fs::create_directories(dir / "real/sub");
  fs::create_directory_symlink(dir / "real", dir / "link");
  const std::string real = (dir / "real/sub").string();
  EXPECT_TRUE(same_path(real, real));
  EXPECT_TRUE(same_path(real, real + "/"));
  EXPECT_TRUE(same_path(real, (dir / "real//./sub").string()));
  EXPECT_TRUE(same_path(real, (dir / "link/sub").string())) << "through a symbolic link";
  EXPECT_TRUE(same_path(real, (dir / "real/sub/../sub").string()));
  EXPECT_FALSE(same_path(real, (dir / "real").string()));
  EXPECT_FALSE(same_path(real, (dir / "missing").string())) << "cannot be made canonical";
  EXPECT_TRUE(same_path("/no/such/place", "/no/such//place")) << "equal components need no lookup";
}

class WorktreeProbes : public ProbeTest {
 protected:
  void SetUp() override {
    repo_.commit("base", "a.txt", "a\n");
    // The branch is created without being checked out, because Git refuses to add a worktree for a
    // branch that is already checked out in another one.
    repo_.git({"branch", "linked"});
    repo_.git({"worktree", "add", "-q", (elsewhere_ / "wt").string(), "linked"});
  }
  // Lies outside repo_, so the linked worktree does not show up as an untracked folder of the main
  // one.
  TempDir elsewhere_;
};

TEST_F(WorktreeProbes, FindWorktreeBySamePath) {
  // Git reports resolved paths, and the temporary folder may itself be reached through a symbolic
  // link, so the expectation is made canonical too.
  const fs::path linked = fs::canonical(elsewhere_ / "wt");
  auto found = answered(find_worktree(ctx(), (linked / ".").string()));
  ASSERT_TRUE(found);
  EXPECT_TRUE(same_path(found->path, linked.string()));
  EXPECT_EQ(found->branch_ref, "refs/heads/linked");
  // An unknown folder is a successful answer holding nullopt, which differs from the error given
  // when the listing itself fails.
  EXPECT_EQ(answered(find_worktree(ctx(), (elsewhere_ / "nowhere").string())), std::nullopt);
}

TEST_F(WorktreeProbes, WorktreeHoldingBranchSkipsTheCurrentOne) {
  // The holder is returned as the path of its worktree. The current worktree, identified by
  // `rev-parse --show-toplevel`, is skipped, so a branch held right here gives nullopt just as an
  // unknown branch does.
  EXPECT_EQ(answered(worktree_holding_branch(ctx(), "linked")),
            fs::canonical(elsewhere_ / "wt").string());
  EXPECT_EQ(answered(worktree_holding_branch(ctx(), "main")), std::nullopt)
      << "held here, not elsewhere";
  EXPECT_EQ(answered(worktree_holding_branch(ctx(), "nobody")), std::nullopt);
  EXPECT_THAT(calls(), ::testing::Contains(Args{"worktree", "list", "--porcelain", "-z"}));
  EXPECT_THAT(calls(), ::testing::Contains(Args{"rev-parse", "--show-toplevel"}));

  // Asked from the linked worktree, main is held by the main worktree.
  const git::GitContext linked = testing::context_for(git_, elsewhere_ / "wt");
  EXPECT_EQ(answered(worktree_holding_branch(linked, "main")),
            fs::canonical(repo_.root()).string());
  EXPECT_EQ(answered(worktree_holding_branch(linked, "linked")), std::nullopt);
}

TEST_F(WorktreeProbes, AWorktreeGitCannotNameGivesNoAnswer) {
  // The listing is a pinned read: a top-level folder Git cannot name keeps the listing from
  // running at all, so no worktree, the current one included, is named.
  const std::string listing = repo_.git({"worktree", "list", "--porcelain", "-z"});
  // The listing alone would name a holder for main. Only the failing `rev-parse` stands in the
  // way, so the error below shows that its exit code is respected.
  vnt::testing::ScriptedGit scripted(
      {testing::answer({"worktree", "list", "--porcelain", "-z"}, listing),
       testing::answer({"rev-parse", "--show-toplevel"}, "", 128)});
  const git::GitContext ctx = testing::context_for(scripted, repo_.root());
  auto holder = worktree_holding_branch(ctx, "main");
  ASSERT_FALSE(holder);
  EXPECT_EQ(holder.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST_F(WorktreeProbes, AListingGitCouldNotMakeIsAnError) {
  // Read as empty, it would find no worktree at a folder in use and no branch held elsewhere.
  const std::string listing = repo_.git({"worktree", "list", "--porcelain", "-z"});
  // The text is a complete, valid listing that includes the linked worktree; exit code 1 is all
  // that marks it as unusable.
  vnt::testing::ScriptedGit failing(
      {testing::answer({"worktree", "list", "--porcelain", "-z"}, listing, 1)});
  const git::GitContext ctx = testing::context_for(failing, repo_.root());
  EXPECT_FALSE(worktree_holding_branch(ctx, "linked"));
  EXPECT_FALSE(find_worktree(ctx, (elsewhere_ / "wt").string()));
}

TEST_F(WorktreeProbes, PrunableWorktreesAndDirtySubmodules) {
  auto listed = git::ops::list_worktrees_with_changes(ctx());
  ASSERT_OK(listed);
  EXPECT_EQ(count_prunable_worktrees(*listed), 0u);
  // Deleting the folder by hand leaves Git's record of the worktree in place, and Git then lists
  // that record as prunable.
  fs::remove_all(elsewhere_ / "wt");
  listed = git::ops::list_worktrees_with_changes(ctx());
  ASSERT_OK(listed);
  EXPECT_EQ(count_prunable_worktrees(*listed), 1u);
  EXPECT_EQ(count_prunable_worktrees({}), 0u);

  testing::GitRepo sub;
  sub.commit("sub", "s.txt", "s\n");
  // Git blocks the file protocol for submodule clones by default, so it is allowed for this one
  // command without changing the configuration.
  repo_.git(
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.root().string(), "mod"});
  repo_.git(
      {"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.root().string(), "clean"});
  repo_.write("mod/s.txt", "changed\n");
  auto submodules = git::ops::list_submodules(ctx());
  ASSERT_OK(submodules);
  // With nullopt every submodule is considered; a path narrows the check to that one. "clean" has
  // no changes, so naming it gives an empty list.
  EXPECT_THAT(dirty_submodules(*submodules, std::nullopt), ElementsAre("mod"));
  EXPECT_THAT(dirty_submodules(*submodules, std::string("mod")), ElementsAre("mod"));
  EXPECT_THAT(dirty_submodules(*submodules, std::string("clean")), IsEmpty());
  EXPECT_THAT(dirty_submodules(*submodules, std::string("mod/")), IsEmpty())
      << "paths match exactly";
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
