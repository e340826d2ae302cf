// The facade operations with logic of their own: status completion, ref decorations of
// history pages and the commit of a remote-tracking branch.
#include <gmock/gmock.h>

#include "engine_test_support.h"

namespace vnt::engine {
namespace {

using testing::context_for;
using vnt::testing::GitRepo;

// The stash needs a commit to build on. It also puts a.txt back to its committed text, so b.txt is
// the only change left in the working tree.
TEST(RepositoryStatus, IsCompletedWithStashesAndRepositoryShape) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write("a.txt", "changed\n");
  repo.git({"stash", "-q"});
  repo.write("b.txt", "new\n");
  auto status = repository_status(context_for(repo));
  ASSERT_OK(status);
  EXPECT_EQ(status->stashes.size(), 1u);
  EXPECT_EQ(status->untracked.size(), 1u);
  EXPECT_FALSE(status->is_shallow);
}

// Finds a ref by the commit it decorates and its short name. The result points into `page` and is
// valid only as long as the page is; it is null when the commit is not on the page or carries no
// such ref. A short name can belong to both a local and a remote-tracking branch, so callers tell
// those apart by the commit.
const git::GitRef* decoration(const std::vector<git::CommitSummary>& page, std::string_view oid,
                              std::string_view short_name) {
  for (const auto& commit : page) {
    if (commit.oid != oid) continue;
    for (const auto& ref : commit.refs)
      if (ref.short_name == short_name) return &ref;
  }
  return nullptr;
}

TEST(HistoryDecoration, LooksEveryRefUpByItsFullName) {
  GitRepo repo;
  const std::string base = repo.commit("base", "a.txt", "1\n");
  const std::string tip = repo.commit("tip", "a.txt", "2\n");
  repo.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  // update-ref creates the tracking refs directly, leaving origin/main one commit behind the local
  // main.
  repo.git({"update-ref", "refs/remotes/origin/main", base});
  repo.git({"update-ref", "refs/remotes/origin/next", base});
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});
  // Local branches whose names look like remote-tracking ones.
  repo.git({"branch", "-q", "feature/login", base});
  // From here on, "origin/next" is the short name of two refs on different commits. A lookup by
  // short name would mix them up; one by full name cannot.
  repo.git({"branch", "-q", "origin/next", tip});
  repo.git({"branch", "-q", "probe/ahead", tip});
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "probe/ahead"});
  const auto ctx = context_for(repo);

  auto log = commit_log(ctx, 0, 10);
  ASSERT_OK(log);
  // Both commits change a.txt, so the file's history holds the same two commits as the log and the
  // same checks fit both pages.
  auto history = file_history(ctx, "a.txt", 10);
  ASSERT_OK(history);
  for (const auto* page : {&*log, &*history}) {
    const git::GitRef* main = decoration(*page, tip, "main");
    ASSERT_TRUE(main);
    EXPECT_EQ(main->type, git::RefType::LocalBranch);
    EXPECT_EQ(main->upstream, "origin/main");
    // The tip is one commit past origin/main and lacks nothing from it: 1 ahead, 0 behind.
    EXPECT_EQ(main->ahead_behind, (git::AheadBehind{1, 0, false}));
    const git::GitRef* remote = decoration(*page, base, "origin/main");
    ASSERT_TRUE(remote);
    EXPECT_EQ(remote->type, git::RefType::RemoteBranch);
    EXPECT_EQ(remote->name, "refs/remotes/origin/main");
    // The slash makes this look like a branch "login" of a remote "feature". Its type has to come
    // from refs/heads/, not from the shape of the short name.
    const git::GitRef* feature = decoration(*page, base, "feature/login");
    ASSERT_TRUE(feature);
    EXPECT_EQ(feature->type, git::RefType::LocalBranch);
    EXPECT_EQ(feature->name, "refs/heads/feature/login");
    const git::GitRef* probe = decoration(*page, tip, "probe/ahead");
    ASSERT_TRUE(probe);
    EXPECT_EQ(probe->name, "refs/heads/probe/ahead");
    EXPECT_EQ(probe->upstream, "origin/main");
    EXPECT_EQ(probe->ahead_behind, (git::AheadBehind{1, 0, false}));
    // The local origin/next is on the tip, the remote-tracking one on the base.
    const git::GitRef* local_next = decoration(*page, tip, "origin/next");
    ASSERT_TRUE(local_next);
    EXPECT_EQ(local_next->name, "refs/heads/origin/next");
    EXPECT_EQ(local_next->type, git::RefType::LocalBranch);
    const git::GitRef* remote_next = decoration(*page, base, "origin/next");
    ASSERT_TRUE(remote_next);
    EXPECT_EQ(remote_next->name, "refs/remotes/origin/next");
    EXPECT_EQ(remote_next->type, git::RefType::RemoteBranch);
  }
}

TEST(HistoryDecoration, AnEmptyPageNeedsNoRefList) {
  GitRepo repo;  // unborn HEAD
  // HEAD names a branch without a commit, where a plain git log would fail. The operation answers
  // with an empty page instead of an error.
  auto log = commit_log(context_for(repo), 0, 10);
  ASSERT_OK(log);
  EXPECT_TRUE(log->empty());
}

TEST(RemoteBranchCommit, ResolvesTheRemoteTrackingRefOrAsksToFetch) {
  GitRepo repo;
  const std::string commit = repo.commit("one", "a.txt", "a\n");
  // The second commit moves the local main past the tracking ref, so an answer taken from the
  // local branch would not equal `commit`.
  repo.commit("two", "a.txt", "b\n");
  repo.git({"update-ref", "refs/remotes/origin/main", commit});
  const auto ctx = context_for(repo);
  // The branch may be given by its short name or with refs/heads/ in front; both lead to
  // refs/remotes/origin/main.
  for (const char* branch : {"main", "refs/heads/main"}) {
    auto found = remote_branch_commit(ctx, "origin", branch);
    ASSERT_OK(found) << branch;
    EXPECT_EQ(*found, commit) << branch;
  }
  auto missing = remote_branch_commit(ctx, "upstream", "main");
  ASSERT_FALSE(missing);
  // Nothing in the request is wrong: the remote has to be fetched first.
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(missing.error().what_happened,
            "\"refs/remotes/upstream/main\" is not in this repository.");
  EXPECT_EQ(missing.error().recommended_action, "Fetch \"upstream\", then open it again.");
  // Git allows no ".." in a ref name. A malformed name gets its own message, because fetching
  // could not help.
  auto bad_branch = remote_branch_commit(ctx, "origin", "a..b");
  ASSERT_FALSE(bad_branch);
  EXPECT_EQ(bad_branch.error().what_happened, "\"a..b\" is not a valid branch name");
  auto bad_remote = remote_branch_commit(ctx, "", "main");
  ASSERT_FALSE(bad_remote);
  EXPECT_EQ(bad_remote.error().what_happened, "that remote name is not usable");
}

TEST(RemoteBranchCommit, AGitRunThatFailsIsItsErrorNotARequestToFetch) {
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.write(".git/config", "[core\n");  // Git refuses to read a broken configuration
  // The remote and branch names are well formed, so the failure comes from Git being unable to run
  // here and not from the request.
  auto failed = remote_branch_commit(context_for(repo), "origin", "main");
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().code, "VNT-OPERATION-0002") << failed.error().what_happened;
}

}  // namespace
}  // namespace vnt::engine
