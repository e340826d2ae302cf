// Clone, init, commit, fetch and sparse paths: the exact command lines against a recording
// fake git, and the behaviour against real repositories.
#include <gmock/gmock.h>

#include <atomic>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "adapter_test_support.h"
#include "vantorel/testing/remote_daemon.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/clone.h"
#include "vantorel/git-native-adapter/remotes.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using ::testing::SizeIs;
using vnt::testing::ScopedEnv;
using testing::context_for;
using vnt::testing::FakeGit;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;
namespace fs = std::filesystem;

std::string stripped(std::string text) {
  return std::string(vnt::text::trim_ascii_whitespace(text));
}

TEST(Clone, CommandLineFollowsTheOptions) {
  ScopedEnv off(kAllowLocalCloneSourceEnv, nullptr);
  const std::string url = "https://host/org/repo.git";
  {
    FakeGit fake;
    auto cloned = ops::clone(context_for(fake), url, "/dest", {}, nullptr, {});
    ASSERT_OK(cloned);
    EXPECT_THAT(fake.argv(), ElementsAre("clone", "--progress", "--", url, "/dest"));
    EXPECT_EQ(fake.env()["GIT_LFS_SKIP_SMUDGE"], "1");
  }
  {
    FakeGit fake;
    CloneOptions all{.depth = 1, .partial = true, .sparse = true, .submodules = true, .lfs = true};
    auto cloned = ops::clone(context_for(fake), url, "-dest", all, nullptr, {});
    ASSERT_OK(cloned);
    EXPECT_THAT(fake.argv(),
                ElementsAre("clone", "--progress", "--depth", "1", "--filter=blob:none", "--sparse",
                            "--recurse-submodules", "--", url, "-dest"));
    EXPECT_EQ(fake.env().count("GIT_LFS_SKIP_SMUDGE"), 0u);
  }
  {
    ScopedEnv on(kAllowLocalCloneSourceEnv, "1");
    FakeGit fake;
    auto cloned = ops::clone(context_for(fake), "file:///srv/repo", "/dest", {}, nullptr, {});
    ASSERT_OK(cloned);
    EXPECT_THAT(fake.argv(), ElementsAre("-c", "protocol.file.allow=always", "clone", "--progress",
                                         "--", "file:///srv/repo", "/dest"));
  }
}

TEST(Clone, RefusedUrlsNeverReachGit) {
  ScopedEnv off(kAllowLocalCloneSourceEnv, "true");
  for (const char* url : {"file:///srv/repo", "/srv/repo", "ext::sh", "fd::3", "-u",
                          "https://user:token@host/x", "ssh://u:pw@host/x", ""}) {
    FakeGit fake;
    auto result = ops::clone(context_for(fake), url, "/dest", {}, nullptr, {});
    ASSERT_FALSE(result) << url;
    EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << url;
    EXPECT_FALSE(fake.started()) << url;
  }
}

TEST(Clone, LocalSourceClonesOnlyWithTheSwitch) {
  GitRepo source;
  const std::string head = source.commit("first", "a.txt", "a\n");
  const std::string url = "file://" + source.root().string();
  TempDir dest;
  GitContext ctx{"git", dest.path(), false};
  {
    ScopedEnv on(kAllowLocalCloneSourceEnv, "1");
    std::vector<std::string> lines;
    auto cloned = ops::clone(ctx, url, (dest / "copy").string(), {}, nullptr,
                         [&](const std::string& line) { lines.push_back(line); });
    ASSERT_OK(cloned);
    EXPECT_EQ(stripped(GitRepo::adopt(dest / "copy").git({"rev-parse", "HEAD"})), head);
    EXPECT_THAT(lines, ::testing::Not(IsEmpty()));
  }
  {
    ScopedEnv on(kAllowLocalCloneSourceEnv, "true");
    auto refused = ops::clone(ctx, url, (dest / "second").string(), {}, nullptr, {});
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().what_happened, "\"file://\" is not allowed in a clone URL");
    EXPECT_FALSE(fs::exists(dest / "second"));
  }
}

TEST(Clone, ShallowCloneFromADaemonAndCancellation) {
  GitRepo source;
  source.commit("one", "a.txt", "1\n");
  const std::string head = source.commit("two", "a.txt", "2\n");
  vnt::testing::RemoteDaemon daemon;
  vnt::testing::publish_bare(daemon, source, "src.git");
  TempDir dest;
  GitContext ctx{"git", dest.path(), false};

  CloneOptions shallow;
  shallow.depth = 1;
  auto cloned = ops::clone(ctx, daemon.url("src.git"), (dest / "shallow").string(), shallow, nullptr,
                       {});
  ASSERT_OK(cloned);
  GitRepo copy = GitRepo::adopt(dest / "shallow");
  EXPECT_EQ(stripped(copy.git({"rev-parse", "HEAD"})), head);
  EXPECT_EQ(stripped(copy.git({"rev-list", "--count", "HEAD"})), "1");

  std::atomic<bool> cancel{true};
  auto cancelled =
      ops::clone(ctx, daemon.url("src.git"), (dest / "cancelled").string(), {}, &cancel, {});
  ASSERT_FALSE(cancelled);
  EXPECT_EQ(cancelled.error().code, "VNT-OPERATION-0010");
}

TEST(Clone, LfsSwitchChoosesBetweenPointersAndContent) {
  // Git LFS's filter lives in this test's own HOME.
  TempDir home;
  ScopedEnv home_env("HOME", home.path().c_str());
  ScopedEnv on(kAllowLocalCloneSourceEnv, "1");
  ASSERT_EQ(vnt::testing::run_process({"git", "lfs", "install", "--skip-repo"}, home.path()).exit_code, 0);

  GitRepo source;
  source.git({"lfs", "track", "*.bin"});
  source.git({"add", ".gitattributes"});
  source.commit("big", "big.bin", "large content\n");
  const std::string url = "file://" + source.root().string();
  TempDir dest;
  GitContext ctx{"git", dest.path(), false};

  CloneOptions pointers;
  auto with_pointers = ops::clone(ctx, url, (dest / "pointers").string(), pointers, nullptr, {});
  ASSERT_OK(with_pointers);
  EXPECT_TRUE(vnt::testing::read_file(dest / "pointers" / "big.bin").starts_with("version https://git-lfs"));

  CloneOptions content;
  content.lfs = true;
  auto with_content = ops::clone(ctx, url, (dest / "content").string(), content, nullptr, {});
  ASSERT_OK(with_content);
  EXPECT_EQ(vnt::testing::read_file(dest / "content" / "big.bin"), "large content\n");
}

TEST(Init, CreatesTheBranchAndRefusesBadNames) {
  TempDir dir;
  GitContext ctx{"git", dir.path(), false};
  auto initialised = ops::init(ctx, "trunk");
  ASSERT_OK(initialised);
  EXPECT_EQ(stripped(GitRepo::adopt(dir.path()).git({"symbolic-ref", "HEAD"})), "refs/heads/trunk");

  for (const char* name : {"-x", "a b", "a..b", ""}) {
    FakeGit fake;
    auto refused = ops::init(context_for(fake), name);
    ASSERT_FALSE(refused) << name;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002") << name;
    EXPECT_FALSE(fake.started()) << name;
  }
}

class CommitTest : public ::testing::Test {
 protected:
  CommitTest() {
    repo_.git({"config", "user.name", "A U Thor"});
    repo_.git({"config", "user.email", "author@example.com"});
  }
  std::string committed_files() {
    return repo_.git({"show", "--name-only", "--format=", "HEAD"});
  }
  GitRepo repo_;
  GitContext ctx_{"git", repo_.root(), false};
};

TEST_F(CommitTest, AddsTheListedPathsLiterally) {
  repo_.write("a.txt", "a");
  repo_.write("x.txt", "x");
  repo_.write("[x].txt", "bracket");
  auto committed = ops::commit(ctx_, {"a.txt", "[x].txt"}, "-m is just text");
  ASSERT_OK(committed);
  EXPECT_EQ(committed_files(), "[x].txt\na.txt\n");
  EXPECT_EQ(stripped(repo_.git({"log", "-1", "--format=%s"})), "-m is just text");
}

TEST_F(CommitTest, EmptyListCommitsWhatIsStaged) {
  repo_.commit("base", "tracked.txt", "1");
  repo_.write("staged.txt", "s");
  repo_.git({"add", "staged.txt"});
  repo_.write("tracked.txt", "2");
  auto committed = ops::commit(ctx_, {}, "staged only");
  ASSERT_OK(committed);
  EXPECT_EQ(committed_files(), "staged.txt\n");
}

TEST_F(CommitTest, FailedAddStopsTheCommit) {
  const std::string before = repo_.commit("base", "tracked.txt", "1");
  repo_.write("new.txt", "n");
  auto failed = ops::commit(ctx_, {"new.txt", "missing.txt"}, "never");
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_EQ(repo_.head(), before);
}

TEST(Fetch, FetchesFromTheRemoteGitChooses) {
  GitRepo source;
  source.commit("one", "a.txt", "1\n");
  vnt::testing::RemoteDaemon daemon;
  vnt::testing::publish_bare(daemon, source, "src.git");
  TempDir dir;
  ASSERT_EQ(vnt::testing::run_process({"git", "clone", "-q", daemon.url("src.git"), "local"},
                                      dir.path(), source.env())
                .exit_code,
            0);
  GitRepo local = GitRepo::adopt(dir / "local");
  const std::string next = source.commit("two", "a.txt", "2\n");
  source.git({"push", "-q", (daemon.base() / "src.git").string(), "main"});

  std::vector<std::string> lines;
  auto fetched = ops::fetch({"git", local.root(), false},
                       [&](const std::string& line) { lines.push_back(line); });
  ASSERT_OK(fetched);
  EXPECT_EQ(stripped(local.git({"rev-parse", "refs/remotes/origin/main"})), next);
  EXPECT_THAT(lines, ::testing::Not(IsEmpty()));
}

TEST(SparsePaths, NormalisesAndChecksBeforeRunning) {
  {
    FakeGit fake;
    auto narrowed = ops::set_sparse_paths(context_for(fake), {"/src/", " docs ", "/"});
    ASSERT_OK(narrowed);
    EXPECT_THAT(fake.argv(), ElementsAre("sparse-checkout", "set", "--", "src/", "docs"));
  }
  struct Case {
    const char* name;
    std::vector<std::string> paths;
    std::optional<std::string> refused_with;
  } nothing_runs[] = {
      {"parent component", {"ok", "a/../b"}, "\"a/../b\" is not a usable sparse-checkout path"},
      {"option", {"-x"}, "\"-x\" is not a usable sparse-checkout path"},
      {"option after slash", {"/-x"}, "\"-x\" is not a usable sparse-checkout path"},
      {"trailing parent", {"a/.."}, "\"a/..\" is not a usable sparse-checkout path"},
      {"nothing left", {"/", " "}, std::nullopt},
      {"empty list", {}, std::nullopt},
  };
  for (const auto& c : nothing_runs) {
    FakeGit fake;
    auto result = ops::set_sparse_paths(context_for(fake), c.paths);
    if (c.refused_with) {
      ASSERT_FALSE(result) << c.name;
      EXPECT_EQ(result.error().what_happened, *c.refused_with) << c.name;
    } else {
      EXPECT_OK(result) << c.name;
    }
    EXPECT_FALSE(fake.started()) << c.name;
  }
  EXPECT_THAT(normalize_sparse_paths({"..x", "a..b"}), ElementsAre("..x", "a..b"));
}

TEST(SparsePaths, NarrowsARealCheckout) {
  GitRepo repo;
  repo.write("src/a", "1");
  repo.write("docs/b", "2");
  repo.write("other/c", "3");
  repo.git({"add", "."});
  repo.commit_staged("tree");
  auto narrowed = ops::set_sparse_paths({"git", repo.root(), false}, {"/src/"});
  ASSERT_OK(narrowed);
  EXPECT_TRUE(fs::exists(repo / "src/a"));
  EXPECT_FALSE(fs::exists(repo / "docs/b"));
  EXPECT_FALSE(fs::exists(repo / "other/c"));
}

}  // namespace
}  // namespace vnt::git
