#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gmock/gmock.h>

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

Result<RepositoryStatus> extras(const GitContext& ctx) {
  VNT_TRY(RepositoryStatus status, ops::capture_status(ctx));
  VNT_TRY_VOID(ops::sparse_shallow_info(ctx, status));
  return status;
}

TEST(StatusExtras, FillsListsAndFlagsOfAPlainRepository) {
  GitRepo repo;
  repo.commit("base", "f.txt", "f\n");
  repo.write("f.txt", "stashed\n");
  repo.git({"stash", "-q"});
  auto status = extras(context_for(repo));
  ASSERT_OK(status);
  EXPECT_EQ(status->stashes.size(), 1u);
  ASSERT_EQ(status->worktrees.size(), 1u);
  EXPECT_TRUE(status->worktrees[0].is_main);
  EXPECT_TRUE(status->submodules.empty());
  EXPECT_EQ(status->in_progress, std::nullopt);
  EXPECT_FALSE(status->is_shallow || status->is_partial_clone || status->sparse_checkout);
}

TEST(StatusExtras, UnmergedPathWithoutMarkerIsApply) {
  GitRepo repo;
  status_testing::make_merge_conflict(repo);
  fs::remove(repo / ".git/MERGE_HEAD");
  auto status = extras(context_for(repo));
  ASSERT_OK(status);
  ASSERT_TRUE(status->in_progress);
  EXPECT_EQ(status->in_progress->kind, InProgressKind::Apply);
  EXPECT_EQ(status->in_progress->conflicted_paths, std::vector<std::string>{"f.txt"});
  EXPECT_FALSE(status->in_progress->can_continue);
  EXPECT_EQ(status->in_progress->can_skip, std::nullopt);
}

TEST(StatusExtras, ShallowClone) {
  GitRepo origin;
  origin.commit("one", "f.txt", "1\n");
  origin.commit("two", "f.txt", "2\n");
  vnt::testing::TempDir dir;
  auto clone = vnt::testing::run_process({"git", "clone", "-q", "--depth", "1",
                                          "file://" + origin.root().string(),
                                          (dir / "shallow").string()});
  ASSERT_EQ(clone.exit_code, 0) << clone.err;
  RepositoryStatus status;
  {
    auto filled = ops::sparse_shallow_info(context_for(dir / "shallow"), status);
    ASSERT_OK(filled);
  }
  EXPECT_TRUE(status.is_shallow);
  RepositoryStatus plain;
  {
    auto filled = ops::sparse_shallow_info(context_for(origin), plain);
    ASSERT_OK(filled);
  }
  EXPECT_FALSE(plain.is_shallow);
}

// Read from the top level, the layout comes without a Git run and says what Git says; from a
// folder below it, Git is asked.
TEST(StatusExtras, TheLayoutSaysWhatGitSays) {
  struct Case {
    const char* name;
    const char* shallow;  // what the common folder's "shallow" entry is
    const char* folder;   // where the read starts, below the top level
  };
  const Case cases[] = {
      {"no shallow file", "", ""},
      {"an empty shallow file", "file", ""},
      {"a shallow folder", "folder", ""},
      {"from a folder below the top level", "file", "sub"},
  };
  for (const auto& c : cases) {
    GitRepo repo;
    repo.commit("base", "sub/f.txt", "f\n");
    const std::string kind = c.shallow;
    if (kind == "file") vnt::testing::write_file(repo / ".git/shallow", "");
    if (kind == "folder") fs::create_directories(repo / ".git/shallow");
    const fs::path start = repo.root() / c.folder;
    RecordingGit git;
    auto status = ops::repository_status(git.context(start));
    ASSERT_OK(status) << c.name;
    const std::string shallow =
        vnt::testing::run_process({"git", "-C", start.string(), "rev-parse", "--is-shallow-repository"}).out;
    EXPECT_EQ(status->is_shallow, shallow == "true\n") << c.name;
    ASSERT_EQ(status->worktrees.size(), 1u) << c.name;
    EXPECT_EQ(status->worktrees[0].path, repo.root().string()) << c.name;
    EXPECT_EQ(git.runs("rev-parse --absolute-git-dir").empty(), *c.folder == '\0') << c.name;
  }
}

TEST(StatusExtras, PartialCloneAndSparseCheckoutFlags) {
  struct Case {
    const char* name;
    std::vector<std::vector<std::string>> setup;
    bool partial;
    bool sparse;
  };
  const Case cases[] = {
      {"promisor remote only", {{"config", "remote.origin.promisor", "true"}}, true, false},
      {"partialClone extension with any value",
       {{"config", "extensions.partialClone", "whatever"}}, true, false},
      {"sparse checkout set", {{"sparse-checkout", "set", "dir"}}, false, true},
      {"sparse checkout disabled again",
       {{"sparse-checkout", "set", "dir"}, {"sparse-checkout", "disable"}}, false, false},
      {"only the patterns file", {}, false, true},
  };
  for (const auto& c : cases) {
    GitRepo repo;
    repo.commit("base", "dir/f.txt", "f\n");
    for (const auto& args : c.setup) repo.git(args);
    if (c.setup.empty()) {
      vnt::testing::write_file(repo / ".git/info/sparse-checkout", "/*\n");
    }
    RepositoryStatus status;
    {
    auto filled = ops::sparse_shallow_info(context_for(repo), status);
    ASSERT_OK(filled) << c.name;
  }
    EXPECT_EQ(status.is_partial_clone, c.partial) << c.name;
    EXPECT_EQ(status.sparse_checkout, c.sparse) << c.name;
  }
}

TEST(StatusExtras, ListingsKnownToBeEmptyAreNotRun) {
  GitRepo repo;
  repo.commit("base", "f.txt", "f\n");
  repo.write("f.txt", "changed\n");
  RecordingGit git;
  auto status = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(status);
  auto filled = ops::sparse_shallow_info(git.context(repo.root()), *status);
  ASSERT_OK(filled);
  // No stash ref and no .gitmodules: neither listing has anything to say.
  EXPECT_TRUE(git.runs("stash").empty());
  EXPECT_TRUE(git.runs("submodule").empty());
  // The worktree just captured is counted from the capture rather than read again.
  EXPECT_EQ(git.runs("status").size(), 2u);
  ASSERT_EQ(status->worktrees.size(), 1u);
  EXPECT_EQ(status->worktrees[0].dirty_files, 1u);

  // A deleted .gitmodules still names submodules through the index, so the listing runs.
  repo.write(".gitmodules", "");
  repo.git({"add", ".gitmodules"});
  repo.git({"commit", "-q", "-m", "modules"});
  fs::remove(repo / ".gitmodules");
  auto again = ops::capture_status(git.context(repo.root()));
  ASSERT_OK(again);
  auto refilled = ops::sparse_shallow_info(git.context(repo.root()), *again);
  ASSERT_OK(refilled);
  EXPECT_EQ(git.runs("submodule").size(), 1u);
}

// Every part of the completion runs while the capture does; a part whose Git run fails
// fails the whole status, whichever part it is. A key that is not set (exit 1) is no failure.
TEST(StatusExtras, AFailingPartFailsTheWhole) {
  GitRepo sub;
  sub.commit("sub", "s.txt", "s\n");
  GitRepo repo;
  repo.commit("base", "f.txt", "f\n");
  repo.git({"-c", "protocol.file.allow=always", "submodule", "add", "-q", sub.root().string(),
            "sub"});
  repo.commit_staged("add sub");
  repo.write("f.txt", "stashed\n");
  repo.git({"stash", "-q"});
  repo.write("f.txt", "changed\n");
  {
    auto whole = ops::repository_status(context_for(repo));
    ASSERT_OK(whole);
    EXPECT_EQ(whole->stashes.size(), 1u);
    EXPECT_EQ(whole->submodules.size(), 1u);
    ASSERT_EQ(whole->worktrees.size(), 1u);
    EXPECT_EQ(whole->worktrees[0].dirty_files, 1u);
    EXPECT_FALSE(whole->is_partial_clone || whole->sparse_checkout);
  }
  struct Case {
    const char* name;
    const char* pattern;
    const char* names;  // in the error's account of what happened
  };
  const Case cases[] = {
      {"stash list", "'stash list'*", "stash list"},
      {"worktree list", "'worktree list'*", "worktree list"},
      {"submodule status", "'submodule--helper status'*", "submodule--helper status"},
      // One run reads the partial-clone and sparse-checkout settings.
      {"shape settings", "'config --get-regexp '*", "config --get-regexp"},
  };
  // A linked worktree makes the listing run; an include keeps the configuration from being
  // read through the runs' guard, so that the shape settings are asked of Git.
  vnt::testing::TempDir linked;
  repo.git({"worktree", "add", "-q", "--detach", (linked / "other").string()});
  repo.git({"config", "include.path", "absent.inc"});
  for (const auto& c : cases) {
    RecordingGit git(c.pattern, "echo 'fatal: bad config line 1' >&2; exit 128");
    auto whole = ops::repository_status(git.context(repo.root()));
    ASSERT_FALSE(whole) << c.name;
    EXPECT_EQ(whole.error().code, "VNT-GIT-RUNTIME-0003") << c.name;
    EXPECT_THAT(whole.error().what_happened, ::testing::HasSubstr(c.names)) << c.name;
  }
}

// Without a linked worktree, the main one is listed from HEAD and the capture as Git lists
// it; where that takes more (an unborn branch, a branch that is a symbolic ref, core.worktree),
// Git is asked.
TEST(StatusExtras, TheMainWorktreeAloneIsListedAsGitListsIt) {
  using Setup = std::function<void(const GitRepo&, const fs::path& spare)>;
  struct Case {
    const char* name;
    Setup setup;
    bool asks_git;
  };
  const Case cases[] = {
      {"on a branch", [](const GitRepo&, const fs::path&) {}, false},
      {"detached", [](const GitRepo& r, const fs::path&) { r.git({"checkout", "-q", "--detach"}); },
       false},
      {"unborn branch",
       [](const GitRepo& r, const fs::path&) { r.git({"checkout", "-q", "--orphan", "fresh"}); },
       true},
      {"branch that is a symbolic ref",
       [](const GitRepo& r, const fs::path&) {
         r.git({"symbolic-ref", "refs/heads/alias", "refs/heads/main"});
         r.git({"symbolic-ref", "HEAD", "refs/heads/alias"});
       },
       true},
      {"core.worktree set",
       [](const GitRepo& r, const fs::path&) {
         r.git({"config", "core.worktree", r.root().string()});
       },
       true},
      {"a linked worktree",
       [](const GitRepo& r, const fs::path& spare) {
         r.git({"worktree", "add", "-q", "--detach", (spare / "linked").string()});
       },
       true},
  };
  for (const auto& c : cases) {
    vnt::testing::TempDir spare;
    GitRepo repo;
    repo.commit("base", "f.txt", "f\n");
    c.setup(repo, spare.path());
    repo.write("f.txt", "changed\n");
    RecordingGit git;
    auto status = ops::repository_status(git.context(repo.root()));
    ASSERT_OK(status) << c.name;
    auto listed = ops::list_worktrees_with_changes(context_for(repo));
    ASSERT_OK(listed) << c.name;
    ASSERT_FALSE(listed->empty()) << c.name;
    std::vector<WorktreeInfo> expected = *listed;
    expected.front().dirty_files = 1;
    EXPECT_EQ(status->worktrees, expected) << c.name;
    EXPECT_EQ(git.runs("worktree list").empty(), !c.asks_git) << c.name;
  }
}

// A status read tells a reader of the same request what it established: the Git directory,
// the final reading's output as Git printed it, whether a stash list is known to be empty and
// the main worktree when it stands alone. What it did not establish is left unsaid, and a read
// that failed says nothing.
TEST(StatusExtras, TheReadingsHoldWhatTheReadEstablishedAndNoMore) {
  vnt::testing::TempDir spare;
  GitRepo repo;
  repo.commit("one", "a.txt", "a\n");
  repo.commit("two", "b.txt", "b\n");
  // An upstream one commit behind: the branch headers carry upstream and ahead/behind too.
  repo.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  repo.git({"update-ref", "refs/remotes/origin/main", "HEAD~"});
  repo.git({"config", "branch.main.remote", "origin"});
  repo.git({"config", "branch.main.merge", "refs/heads/main"});
  repo.git({"mv", "b.txt", "moved.txt"});
  repo.write("a.txt", "changed\n");
  repo.write("dir/untracked.txt", "u\n");
  const GitContext ctx = context_for(repo);

  StatusReadings read;
  auto status = ops::repository_status(ctx, &read);
  ASSERT_OK(status);
  EXPECT_EQ(read.git_dir, fs::canonical(repo / ".git"));
  EXPECT_EQ(read.porcelain_output,
            repo.git({"status", "--porcelain=v2", "--branch", "--untracked-files=all", "-z"}));
  ASSERT_NE(read.porcelain_output.find("# branch.ab +1 -0"), std::string::npos);
  EXPECT_EQ(porcelain_records_without_branch(read.porcelain_output),
            repo.git({"status", "--porcelain=v2", "--untracked-files=all", "-z"}));
  EXPECT_TRUE(read.no_stash_ref);
  EXPECT_EQ(read.worktree_paths,
            parse_worktree_paths(repo.git({"worktree", "list", "--porcelain", "-z"})));

  repo.git({"stash", "push", "-q"});
  repo.git({"worktree", "add", "-q", "--detach", (spare / "linked").string()});
  StatusReadings more;
  auto again = ops::repository_status(ctx, &more);
  ASSERT_OK(again);
  EXPECT_FALSE(more.no_stash_ref);
  EXPECT_FALSE(more.worktree_paths);

  RecordingGit failing("*'status --porcelain=v2'*", "exit 128");
  StatusReadings none;
  ASSERT_FALSE(ops::repository_status(failing.context(repo.root()), &none));
  EXPECT_TRUE(none.git_dir.empty());
  EXPECT_TRUE(none.porcelain_output.empty());
  EXPECT_FALSE(none.no_stash_ref);
  EXPECT_FALSE(none.worktree_paths);

  // Headers only, or nothing after a header that Git cut off, leave no records.
  EXPECT_EQ(porcelain_records_without_branch(std::string("# branch.oid (initial)\0", 23)), "");
  EXPECT_EQ(porcelain_records_without_branch("# branch.head ma"), "");
  EXPECT_EQ(porcelain_records_without_branch(std::string("? x\0", 4)), std::string("? x\0", 4));
}

// The configuration is read again once a file of it changed, and asked of Git where it
// includes another file.
TEST(StatusExtras, ChangedSettingsAreReadAgain) {
  GitRepo repo;
  repo.commit("base", "dir/f.txt", "f\n");
  RecordingGit git;
  RepositoryStatus status;
  auto read = [&] { return ops::sparse_shallow_info(git.context(repo.root()), status); };
  auto filled = read();
  ASSERT_OK(filled);
  EXPECT_FALSE(status.sparse_checkout);
  repo.git({"config", "core.sparseCheckout", "true"});
  filled = read();
  ASSERT_OK(filled);
  EXPECT_TRUE(status.sparse_checkout);
  EXPECT_TRUE(git.runs("config --get-regexp").empty());

  vnt::testing::write_file(repo / ".git/extra.inc", "[core]\n\tsparseCheckout = false\n");
  repo.git({"config", "include.path", "extra.inc"});
  filled = read();
  ASSERT_OK(filled);
  EXPECT_FALSE(status.sparse_checkout);
  EXPECT_EQ(git.runs("config --get-regexp").size(), 1u);
}

// A broken ".gitmodules" is a failed submodule status: the status view says so instead of
// showing no submodules.
TEST(StatusExtras, ABrokenGitmodulesFailsTheStatus) {
  GitRepo repo;
  const std::string head = repo.commit("base", "f.txt", "f\n");
  repo.git({"update-index", "--add", "--cacheinfo", "160000," + head + ",sub"});
  repo.commit_staged("add sub");
  repo.write(".gitmodules", "[submodule \"sub\"\n\tpath = sub\n");
  auto whole = ops::repository_status(context_for(repo));
  ASSERT_FALSE(whole);
  EXPECT_THAT(whole.error().what_happened, ::testing::HasSubstr("submodule"));
}

}  // namespace
}  // namespace vnt::git
