/*
 * Checks the listing of a repository's worktrees against repositories built with the real git
 * command in temporary folders. The listing supplies path, branch, head and flags, and a status
 * run in each usable worktree supplies its count of changed files. repository_status carries the
 * same list but treats a failed count as an error, while list_worktrees_with_changes still returns
 * the entries. A shortcut, main_worktree_alone, may answer without a listing, and its answer is
 * compared with the one Git gives.
 */
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "status_test_support.h"
#include "vantorel/git-native-adapter/status.h"
#include "vantorel/git-native-adapter/worktrees.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using status_testing::context_for;
using status_testing::RecordingGit;
using vnt::testing::GitRepo;
using vnt::testing::TempDir;

// Finds an entry by exact path text and returns a reference into list, which must therefore
// outlive the result. A missing path records a failure and yields an empty record, so the checks
// after it still run.
const WorktreeInfo& at(const std::vector<WorktreeInfo>& list, const fs::path& path) {
  for (const auto& w : list)
    if (w.path == path.string()) return w;
  ADD_FAILURE() << "no worktree " << path;
  // Static because a reference to it leaves the function; a plain local would be gone by then.
  static const WorktreeInfo none;
  return none;
}

TEST(WorktreeListing, MainAndLinkedWorktreesWithChangeCounts) {
  GitRepo repo;
  const std::string head = repo.commit("base", "f.txt", "base\n");
  TempDir linked;
  repo.git({"worktree", "add", "-q", "-b", "topic", (linked / "topic").string()});
  repo.git({"worktree", "add", "-q", "--detach", (linked / "detached").string()});
  repo.git({"worktree", "add", "-q", "-b", "gone", (linked / "gone").string()});
  // Deletes the folder behind Git's back. The registration remains, so the worktree is still
  // listed, but as prunable.
  fs::remove_all(linked / "gone");
  // One path changed in the index and in the working tree counts once; plus one untracked.
  repo.write("f.txt", "staged\n");
  repo.git({"add", "f.txt"});
  repo.write("f.txt", "and more\n");
  repo.write("new.txt", "n\n");
  vnt::testing::write_file(linked / "topic/x.txt", "x\n");

  RecordingGit git;
  auto list = ops::list_worktrees_with_changes(git.context(repo.root()));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 4u);
  // The main worktree comes first, so it is taken by position; the linked ones are looked up by
  // path.
  const WorktreeInfo& main = (*list)[0];
  EXPECT_TRUE(main.is_main);
  EXPECT_EQ(main.path, repo.root().string());
  EXPECT_EQ(main.id, main.path);
  EXPECT_EQ(main.branch_ref, "refs/heads/main");
  EXPECT_EQ(main.head_oid, head);
  // f.txt and new.txt make 2. Adding the staged and unstaged changes of f.txt separately would
  // give 3.
  EXPECT_EQ(main.dirty_files, 2u);

  const WorktreeInfo& topic = at(*list, linked / "topic");
  EXPECT_FALSE(topic.is_main);
  EXPECT_EQ(topic.branch_ref, "refs/heads/topic");
  EXPECT_EQ(topic.dirty_files, 1u);

  // A detached worktree has a head commit but no branch, so branch_ref is empty while head_oid
  // equals the base commit.
  const WorktreeInfo& detached = at(*list, linked / "detached");
  EXPECT_EQ(detached.branch_ref, std::nullopt);
  EXPECT_EQ(detached.head_oid, head);
  EXPECT_EQ(detached.dirty_files, 0u);

  const WorktreeInfo& gone = at(*list, linked / "gone");
  EXPECT_EQ(gone.prunable_reason, PrunableReason::Missing);
  EXPECT_EQ(gone.dirty_files, 0u);
  // A status run in a folder that no longer exists would fail, so the missing worktree must be
  // skipped and not merely reported as 0.
  for (const auto& run : git.runs("status")) {
    EXPECT_EQ(run.find((linked / "gone").string()), std::string::npos) << run;
  }
  // One run each for main, topic and detached.
  EXPECT_EQ(git.runs("status").size(), 3u);
}

// The repository status does not show clean a worktree whose changes Git cannot count; one
// that is not checked out where it is registered has nothing to count. The bare listing,
// whose callers read no count, still lists it.
TEST(WorktreeListing, AWorktreeGitCannotCountFailsTheRepositoryStatus) {
  GitRepo repo;
  repo.commit("base", "f.txt", "base\n");
  TempDir linked;
  repo.git({"worktree", "add", "-q", "-b", "away", (linked / "away").string()});
  repo.git({"worktree", "lock", (linked / "away").string()});
  // The folder itself stays, but without its .git file it is no longer a checkout. Its count is 0
  // and the status as a whole still succeeds.
  fs::remove(linked / "away/.git");
  auto status = ops::repository_status(context_for(repo));
  ASSERT_OK(status);
  EXPECT_EQ(at(status->worktrees, linked / "away").dirty_files, 0u);
  EXPECT_TRUE(at(status->worktrees, linked / "away").locked);

  repo.git({"worktree", "add", "-q", "-b", "broken", (linked / "broken").string()});
  // Here the checkout is in place but its index is unreadable, so git status fails inside it.
  // Reporting 0 would make it look unchanged.
  vnt::testing::write_file(repo.root() / ".git/worktrees/broken/index", "not an index");
  auto failed = ops::repository_status(context_for(repo));
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, "VNT-GIT-RUNTIME-0003");
  // Git's own complaint has to reach the message, so that the user can tell which problem stopped
  // the count.
  EXPECT_NE(failed.error().what_happened.find("index"), std::string::npos)
      << failed.error().what_happened;
  auto listed = ops::list_worktrees_with_changes(context_for(repo));
  ASSERT_OK(listed);
  // Main, away and broken are all listed, from the same state that made the repository status
  // fail.
  EXPECT_EQ(listed->size(), 3u);
}

TEST(WorktreeListing, SeparateGitDirectoryIsListedByItsWorkingFolder) {
  TempDir dir;
  // Runs git directly, since neither the working folder nor the repository exists yet.
  auto init = vnt::testing::run_process(
      {"git", "init", "-q", "-b", "main", "--separate-git-dir", (dir / "store.git").string(),
       (dir / "work").string()});
  ASSERT_EQ(init.exit_code, 0) << init.err;
  auto list = ops::list_worktrees_with_changes(context_for(dir / "work"));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 1u);
  // The path must be the folder with the files and not store.git, where the repository data lies;
  // the id follows the path.
  EXPECT_EQ((*list)[0].path, (dir / "work").string());
  EXPECT_EQ((*list)[0].id, (dir / "work").string());
  EXPECT_TRUE((*list)[0].is_main);
}

// A bare repository has no working tree to count, yet it is still listed as one entry under its
// own folder.
TEST(WorktreeListing, BareRepositoryHasNoHeadOrBranch) {
  GitRepo bare({"--bare"});
  auto list = ops::list_worktrees_with_changes(context_for(bare.root()));
  ASSERT_OK(list);
  ASSERT_EQ(list->size(), 1u);
  EXPECT_EQ((*list)[0].path, bare.root().string());
  EXPECT_EQ((*list)[0].head_oid, "");
  EXPECT_EQ((*list)[0].branch_ref, std::nullopt);
  EXPECT_EQ((*list)[0].dirty_files, 0u);
}

// Where the main worktree is known to stand alone, its path is the one Git lists; everywhere
// else Git is asked.
TEST(WorktreeListing, TheMainWorktreeAloneIsWhatGitListsOrNothing) {
  struct Case {
    const char* name;
    // Builds the repository inside a fresh folder and returns the path to ask from, which need not
    // be the top of the repository.
    std::function<fs::path(const fs::path&)> make;  // the folder the context names
    // True where the shortcut must give an answer. False means it must decline, not that the
    // repository is invalid.
    bool known;
  } cases[] = {
      {"a repository with a commit",
       [](const fs::path& dir) {
         GitRepo repo = GitRepo::adopt(dir / "r");
         fs::create_directories(dir / "r");
         repo.git({"init", "-q", "-b", "main"});
         repo.commit("base", "f.txt", "f\n");
         return dir / "r";
       },
       true},
      {"an unborn branch",
       [](const fs::path& dir) {
         fs::create_directories(dir / "r");
         GitRepo::adopt(dir / "r").git({"init", "-q", "-b", "main"});
         return dir / "r";
       },
       true},
      {"a folder name that is not UTF-8",
       [](const fs::path& dir) {
         // The byte FF cannot occur in UTF-8, so the path has to pass through as bytes; any repair
         // would name a different folder.
         const fs::path folder = dir / "r\xff";
         fs::create_directories(folder);
         GitRepo::adopt(folder).git({"init", "-q", "-b", "main"});
         return folder;
       },
       true},
      {"reached through a link",
       [](const fs::path& dir) {
         fs::create_directories(dir / "r");
         GitRepo::adopt(dir / "r").git({"init", "-q", "-b", "main"});
         // The context names the link. The answer is compared with Git's listing, so it must be
         // spelled the way Git spells the folder behind the link.
         fs::create_directory_symlink(dir / "r", dir / "link");
         return dir / "link";
       },
       true},
      {"a linked worktree beside it",
       [](const fs::path& dir) {
         fs::create_directories(dir / "r");
         GitRepo repo = GitRepo::adopt(dir / "r");
         repo.git({"init", "-q", "-b", "main"});
         repo.commit("base", "f.txt", "f\n");
         // One linked worktree is enough to make the main one no longer alone.
         repo.git({"worktree", "add", "-q", "--detach", (dir / "linked").string()});
         return dir / "r";
       },
       false},
      {"a separate Git directory",
       [](const fs::path& dir) {
         // Run from the parent folder because git init creates "work" itself.
         GitRepo::adopt(dir).git({"init", "-q", "-b", "main", "--separate-git-dir",
                                  (dir / "store.git").string(), (dir / "work").string()});
         return dir / "work";
       },
       false},
      {"core.worktree set",
       [](const fs::path& dir) {
         fs::create_directories(dir / "r");
         GitRepo repo = GitRepo::adopt(dir / "r");
         repo.git({"init", "-q", "-b", "main"});
         // The setting points at the very folder the repository is in, and the shortcut still has
         // to decline: its presence counts, not its value.
         repo.git({"config", "core.worktree", (dir / "r").string()});
         return dir / "r";
       },
       false},
      {"a folder inside the repository",
       [](const fs::path& dir) {
         // Asked from a subfolder, the path given is not the worktree's top, so the shortcut
         // leaves it to Git.
         fs::create_directories(dir / "r" / "sub");
         GitRepo::adopt(dir / "r").git({"init", "-q", "-b", "main"});
         return dir / "r" / "sub";
       },
       false},
      {"a bare repository",
       [](const fs::path& dir) {
         fs::create_directories(dir / "b.git");
         GitRepo::adopt(dir / "b.git").git({"init", "-q", "--bare"});
         return dir / "b.git";
       },
       false},
  };
  for (const Case& c : cases) {
    // A new folder for each row keeps repositories from seeing one another, and it lives until the
    // end of the pass, after the last git call.
    TempDir dir;
    const GitContext ctx = context_for(c.make(dir.path()));
    const std::optional<std::vector<std::string>> alone = ops::main_worktree_alone(ctx);
    EXPECT_EQ(alone.has_value(), c.known) << c.name;
    // Without an answer there is nothing to compare; the check above has already decided whether
    // declining was right.
    if (!alone) continue;
    auto listed = ops::list_worktree_paths(ctx);
    ASSERT_OK(listed);
    // Compares the whole list, so a differently spelled path or a second entry fails as well.
    EXPECT_EQ(*alone, *listed) << c.name;
  }
}

// A folder outside any repository gives an error rather than an empty list, so a caller can tell
// it from a repository.
TEST(WorktreeListing, OutsideARepositoryIsAnError) {
  TempDir empty;
  auto list = ops::list_worktrees_with_changes(context_for(empty.path()));
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error().code, "VNT-GIT-RUNTIME-0003");
}

}  // namespace
}  // namespace vnt::git
