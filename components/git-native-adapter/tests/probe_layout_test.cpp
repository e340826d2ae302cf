// Git version detection and the repository layout probe, against real repositories.
#include <gmock/gmock.h>

#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/testing/fake_git.h"
#include "vantorel/testing/scripted_git.h"
#include "cli/cli.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

TEST(ProbeVersion, ParseTable) {
  struct Case {
    const char* input;
    std::optional<std::string> version;
  };
  const Case cases[] = {
      {"git version 2.43.0.windows.1\n", "2.43.0.windows.1"},
      {"git version 2.45.1 (build 7)", "2.45.1"},
      {"  git version  2.39.5\t\n", "2.39.5"},
      {"git version", std::nullopt},
      {"git version ", std::nullopt},
      {"Git version 2.4", std::nullopt},
      {"git version x.y", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_git_version(c.input), c.version) << c.input;
}

TEST(ProbeVersion, DetectsTheInstalledGit) {
  auto version = detect_git_version("git");
  ASSERT_OK(version);
  EXPECT_TRUE(version->front() >= '0' && version->front() <= '9') << *version;
  EXPECT_EQ(detect_context_git_version({"git", "/nonexistent", false}).value_or(""), *version);
}

TEST(ProbeVersion, UnrecognisedAnswerAndMissingProgram) {
  vnt::testing::FakeGitBehaviour b;
  b.stdout_text = "Git version 2.4\n";
  vnt::testing::FakeGit fake(b);
  auto odd = detect_git_version(fake.program());
  ASSERT_FALSE(odd);
  EXPECT_EQ(odd.error().code, "VNT-GIT-RUNTIME-0002");
  EXPECT_THAT(odd.error().what_happened, HasSubstr("\"Git version 2.4\""));

  auto missing = detect_git_version("/nonexistent/git");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST(ProbeLayout, TopAndSubfolderOfAWorkingTree) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a/b/file.txt", "x\n");
  for (const char* rel : {"", "a/b"}) {
    auto layout = probe_repository_layout({"git", repo.root() / rel, false});
    ASSERT_OK(layout);
    EXPECT_EQ(layout->git_dir, repo.root() / ".git") << rel;
    EXPECT_EQ(layout->common_dir, repo.root() / ".git") << rel;
    EXPECT_EQ(layout->top_level, repo.root()) << rel;
    EXPECT_FALSE(layout->is_bare) << rel;
  }
}

TEST(ProbeLayout, LinkedWorktree) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "x\n");
  vnt::testing::TempDir outside;
  const fs::path linked = outside / "linked";
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  auto layout = probe_repository_layout({"git", linked, false});
  ASSERT_OK(layout);
  EXPECT_EQ(layout->git_dir, repo.root() / ".git/worktrees/linked");
  EXPECT_EQ(layout->common_dir, repo.root() / ".git");
  EXPECT_EQ(layout->top_level, linked);
  EXPECT_FALSE(layout->is_bare);
}

TEST(ProbeLayout, BareRepository) {
  vnt::testing::GitRepo bare({"--bare"});
  auto layout = probe_repository_layout({"git", bare.root(), false});
  ASSERT_OK(layout);
  EXPECT_TRUE(layout->is_bare);
  EXPECT_FALSE(layout->top_level.has_value());
  EXPECT_EQ(layout->git_dir, bare.root());
  EXPECT_EQ(layout->common_dir, bare.root());
}

TEST(ProbeLayout, FolderOutsideAnyRepository) {
  vnt::testing::TempDir outside;
  auto layout = probe_repository_layout({"git", outside.path(), false});
  ASSERT_FALSE(layout);
  EXPECT_EQ(layout.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_THAT(layout.error().what_happened,
              HasSubstr("`git rev-parse --absolute-git-dir` exited with exit code 128"));
}

TEST(ProbeLayout, ResolveGitDirAsGitPrintsIt) {
  vnt::testing::GitRepo repo;
  fs::create_directories(repo.root() / "sub");
  auto dir = resolve_git_dir({"git", repo.root() / "sub", false});
  ASSERT_OK(dir);
  EXPECT_EQ(*dir, repo.root() / ".git");
}

// A guarded run has asked Git where the repository is; both probes then answer from that
// reading, as Git itself would answer them, without a child of their own. A folder that is
// not a top level (a subfolder, a bare repository) is asked of Git as before.
TEST(ProbeLayout, TheGuardsReadingAnswersWhereGitWouldSayTheSame) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a/file.txt", "x\n");
  vnt::testing::TempDir outside;
  const fs::path linked = outside / "linked";
  repo.git({"worktree", "add", "-q", "-b", "side", linked.string()});
  const fs::path through_link = outside / "link";
  fs::create_directory_symlink(repo.root(), through_link);
  vnt::testing::GitRepo bare({"--bare"});
  struct Case {
    const char* name;
    fs::path folder;
    bool from_reading;
  } cases[] = {
      {"top level", repo.root(), true},
      {"linked worktree", linked, true},
      {"top level through a link", through_link, true},
      {"subfolder", repo.root() / "a", false},
      {"bare", bare.root(), false},
  };
  for (const Case& c : cases) {
    const std::string printed = repo.git({"-C", c.folder.string(), "rev-parse", "--absolute-git-dir"});
    vnt::testing::ScriptedGit git;
    const GitContext ctx{git.program(), c.folder, false};
    auto guarded = run_git_checked(ctx, {"rev-parse", "HEAD"});
    ASSERT_OK(guarded);
    git.clear_calls();
    auto dir = resolve_git_dir(ctx);
    ASSERT_OK(dir);
    EXPECT_EQ(dir->native() + "\n", printed) << c.name;
    auto layout = probe_repository_layout(ctx);
    ASSERT_OK(layout);
    auto asked = probe_repository_layout({"git", c.folder, false});
    ASSERT_OK(asked);
    EXPECT_EQ(layout->git_dir, asked->git_dir) << c.name;
    EXPECT_EQ(layout->common_dir, asked->common_dir) << c.name;
    EXPECT_EQ(layout->top_level, asked->top_level) << c.name;
    EXPECT_EQ(layout->is_bare, asked->is_bare) << c.name;
    EXPECT_EQ(git.calls().empty(), c.from_reading) << c.name;
  }
}

// What makes a folder a Git directory to Git is not in the configuration the guard watches:
// once HEAD is gone, both probes are Git's failure, not the reading kept from before.
TEST(ProbeLayout, AFolderGitNoLongerTakesForARepositoryIsAskedOfGit) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "x\n");
  const GitContext ctx{"git", repo.root(), false};
  auto before = resolve_git_dir(ctx);
  ASSERT_OK(before);
  fs::remove(repo.root() / ".git/HEAD");
  auto dir = resolve_git_dir(ctx);
  ASSERT_FALSE(dir);
  EXPECT_EQ(dir.error().code, "VNT-GIT-RUNTIME-0003");
  EXPECT_FALSE(probe_repository_layout(ctx));
}

}  // namespace
}  // namespace vnt::git
