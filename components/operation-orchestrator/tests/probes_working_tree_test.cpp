/*
 * Exercises the probes that describe a working tree for the planner: status counts, path lists,
 * hook counts and the check for an unfinished merge or bisect. The two status parsers are fed
 * hand-written output, so odd entries need no repository. The fixture tests then run the probes
 * against a temporary repository, and the failure cases swap in a fake Git, a damaged index or a
 * folder that is no repository. Those cases check that a failed read stays distinguishable from an
 * empty result; the plain in-progress probe is the exception, since it answers false.
 */
#include <gmock/gmock.h>

#include <filesystem>

#include "orchestrator_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/testing/fake_git.h"

namespace vnt::orchestrator::gitops {
namespace {

namespace fs = std::filesystem;
using testing::Args;
using ::testing::ElementsAre;
using testing::ProbeTest;
using testing::answered;

// Ends every part with a NUL, the way `git status --porcelain=v2 -z` ends its fields, so {"a",
// "b"} becomes four bytes. The NUL is added as a single char because appending it as a C string
// would add nothing.
std::string fields(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view part : parts) {
    out += part;
    out += '\0';
  }
  return out;
}

// A rename spans two NUL-ended fields, so the parser has to consume the origin field together with
// the "2" entry. If it read that field as an entry of its own, the four rename cases would each
// gain a second count.
TEST(StatusCounts, EntriesOfEachKind) {
  const std::string ordinary = "1 M. N... 100644 100644 100644 aaaa bbbb staged.txt";
  const std::string both = "1 MM N... 100644 100644 100644 aaaa bbbb both.txt";
  const std::string worktree = "1 .M N... 100644 100644 100644 aaaa bbbb worktree.txt";
  // The origin field of a rename looks like an entry of every kind; it is never one.
  const std::string rename = "2 R. N... 100644 100644 100644 aaaa bbbb R100 new.txt";
  const std::string unmerged = "u UU N... 100644 100644 100644 100644 aaaa bbbb cccc c.txt";
  struct Case {
    std::string name;
    std::string output;
    // The four numbers are staged, modified in the worktree, untracked and conflicted, in that
    // order. An "MM" entry adds to the first two, giving {1, 1, 0, 0}, while "u" entries stay out
    // of both and give {0, 0, 0, 1}.
    WorkingTreeCounts expected;
  } cases[] = {
      {"empty", "", {}},
      {"staged only", fields({ordinary}), {1, 0, 0, 0}},
      {"staged and modified again", fields({both}), {1, 1, 0, 0}},
      {"worktree only", fields({worktree}), {0, 1, 0, 0}},
      {"rename from a path like 1", fields({rename, "1 M. weird"}), {1, 0, 0, 0}},
      {"rename from a path like 2", fields({rename, "2 R. x"}), {1, 0, 0, 0}},
      {"rename from a path like ?", fields({rename, "? looks-untracked"}), {1, 0, 0, 0}},
      {"rename from a path like u", fields({rename, "u UU conflict"}), {1, 0, 0, 0}},
      {"unmerged counts only as conflicted", fields({unmerged}), {0, 0, 0, 1}},
      {"untracked", fields({"? new.txt", "? other.txt"}), {0, 0, 2, 0}},
      {"ignored and headers", fields({"! ignored.o", "# branch.oid x"}), {}},
      {"short fields", fields({"1", "?", "1 "}), {}},
      {"three bytes", fields({"1 M"}), {1, 0, 0, 0}},
      {"no final NUL", std::string("? a.txt"), {0, 0, 1, 0}},
  };
  for (const Case& c : cases) EXPECT_EQ(count_status_entries(c.output), c.expected) << c.name;
}

// An unmerged entry has ten space-separated fields before its path: the "u", the XY pair, the
// submodule field, four modes and three object ids. Whatever follows the tenth space is the path,
// which is why "dir/with space.txt" survives whole and an entry cut after its first mode yields
// nothing.
TEST(StatusCounts, UnmergedPathsAreTheirOwnEntriesOnly) {
  const std::string unmerged = "u UU N... 100644 100644 100644 100644 aaaa bbbb cccc c.txt";
  const std::string spaced = "u AA N... 000000 100644 100644 100644 0000 bbbb cccc dir/with space.txt";
  // The origin used with this rename has all ten leading fields of an unmerged entry, so checking
  // its shape could not reject it; it is left out because it follows a "2" entry.
  const std::string rename = "2 R. N... 100644 100644 100644 aaaa bbbb R100 new.txt";
  struct Case {
    std::string name;
    std::string output;
    std::vector<std::string> expected;
  } cases[] = {
      {"none", fields({"1 M. N... 100644 100644 100644 aaaa bbbb a.txt", "? n.txt"}), {}},
      {"one among others", fields({"? n.txt", unmerged, "1 .M N... 100644 100644 100644 a b m.txt"}), {"c.txt"}},
      {"a path with a space", fields({spaced}), {"dir/with space.txt"}},
      {"the origin of a rename is never one", fields({rename, "u UU N... 1 2 3 4 a b c looks.txt"}), {}},
      {"a cut entry", fields({"u UU N... 100644"}), {}},
  };
  for (const Case& c : cases) EXPECT_EQ(unmerged_status_paths(c.output), c.expected) << c.name;
}

class WorkingTreeProbes : public ProbeTest {};

TEST_F(WorkingTreeProbes, CountsAndPathListsOfARealRepository) {
  repo_.commit("base", "a.txt", "a\n");
  repo_.commit("more", "b.txt", "b\n");
  repo_.write("a.txt", "staged\n");
  repo_.git({"add", "a.txt"});
  // The index keeps "staged" while the file moves on, so a.txt differs on both sides and is
  // counted once as staged and once as modified.
  repo_.write("a.txt", "and modified again\n");
  repo_.write("b.txt", "modified\n");
  // `git mv` carries the old index content to c.txt, and the edit just made stays in the worktree.
  // The result is a staged rename that is also modified, which brings both counts to 2.
  repo_.git({"mv", "b.txt", "c.txt"});
  repo_.write("new dir/n.txt", "n\n");

  // a.txt staged and modified again, b.txt renamed to c.txt and modified, one new file.
  EXPECT_EQ(working_tree_counts(ctx()).value(), (WorkingTreeCounts{2, 2, 1, 0}));
  // The rename is listed under its new name alone; b.txt does not appear as a deleted path.
  EXPECT_THAT(answered(staged_paths(ctx())), ElementsAre("a.txt", "c.txt"));
  EXPECT_THAT(answered(unstaged_paths(ctx())), ElementsAre("a.txt", "c.txt"));
  EXPECT_THAT(answered(git::ops::list_outside_index(ctx(), git::ops::OutsideIndex::Untracked)),
              ElementsAre("new dir/n.txt"));
  EXPECT_THAT(calls(), ::testing::Contains(Args{"diff", "--no-textconv", "--no-ext-diff",
                                                "--cached", "--name-only", "-z"}));
}

// The fake Git prints a valid untracked entry and then exits with 128. A probe that parsed the
// output without looking at the exit code would report one untracked file here instead of an
// error.
TEST_F(WorkingTreeProbes, NoAnswerFromGitIsAnErrorAndNeverAnEmptyAnswer) {
  vnt::testing::FakeGitBehaviour failing;
  failing.exit_code = 128;
  // The explicit length of 8 keeps the final NUL; without it the string would end at the "t" of
  // a.txt.
  failing.stdout_text = std::string("? a.txt\0", 8);
  vnt::testing::FakeGit broken(failing);
  const git::GitContext ctx{broken.program(), repo_.root(), false};
  // Counts feed the plan's risks: zeros would read as a clean tree; empty lists would
  // preview nothing to overwrite, delete or commit; no hooks would drop their warning.
  struct Case {
    const char* name;
    // Holds the negated result, so true means that the probe returned an error. The probes run
    // while the table is being built, before the loop starts.
    bool failed;
  };
  const Case cases[] = {
      {"counts", !working_tree_counts(ctx)},
      {"staged", !staged_paths(ctx)},
      {"unstaged", !unstaged_paths(ctx)},
      {"added", !git::ops::paths_added_to_index_since(ctx, "HEAD")},
      {"hooks", !count_repo_hooks(ctx)},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.name;
}

TEST_F(WorkingTreeProbes, AnIndexGitCannotReadGivesNoPathLists) {
  repo_.commit("base", "a.txt", "a\n");
  repo_.write("a.txt", "changed\n");
  // Git refuses an index whose header it does not recognise. Staged, unstaged and untracked
  // listings each need the index, so this one write makes the three of them fail.
  repo_.write(".git/index", "not an index");
  struct Case {
    const char* name;
    Result<std::vector<std::string>> listed;
  };
  const Case cases[] = {
      {"staged", staged_paths(ctx())},
      {"unstaged", unstaged_paths(ctx())},
      {"untracked", git::ops::list_outside_index(ctx(), git::ops::OutsideIndex::Untracked)},
  };
  for (const Case& c : cases) {
    // Stops the test on an unexpected success, because the next line reads the error, which exists
    // only when there is no value.
    ASSERT_FALSE(c.listed) << c.name;
    EXPECT_EQ(c.listed.error().code, "VNT-GIT-RUNTIME-0003") << c.name;
  }
}

// Three of the six entries created below count: pre-commit, .hook and the commit-msg link, which
// leads to a regular file. The pre-push folder, the .sample file and the dangling link do not. A
// name like .hook has no extension under std::filesystem, since its leading dot starts the name.
TEST_F(WorkingTreeProbes, HooksWithoutAnExtensionThatAreFiles) {
  const fs::path hooks = repo_.root() / ".git/hooks";
  // Git's template may have put sample hooks here, so the folder is cleared to start from a known
  // state.
  fs::remove_all(hooks);
  EXPECT_EQ(answered(count_repo_hooks(ctx())), 0u) << "no hooks folder";
  repo_.write(".git/hooks", "a file, not a folder");
  EXPECT_EQ(answered(count_repo_hooks(ctx())), 0u) << "a file in place of the folder";
  // The file has to go first, because create_directories cannot make a folder below a regular
  // file.
  fs::remove(hooks);
  fs::create_directories(hooks / "pre-push");  // a folder is no hook
  repo_.write(".git/hooks/pre-commit", "#!/bin/sh\n");
  repo_.write(".git/hooks/pre-commit.sample", "#!/bin/sh\n");
  repo_.write(".git/hooks/.hook", "#!/bin/sh\n");
  repo_.write("elsewhere", "#!/bin/sh\n");
  fs::create_symlink(repo_.root() / "elsewhere", hooks / "commit-msg");
  fs::create_symlink(repo_.root() / "missing", hooks / "post-commit");  // a dangling link
  EXPECT_EQ(answered(count_repo_hooks(ctx())), 3u);

  // Only the Git directory's own folder counts, not a configured hooks path.
  repo_.git({"config", "core.hooksPath", (repo_.root() / "custom").string()});
  repo_.write("custom/pre-rebase", "#!/bin/sh\n");
  EXPECT_EQ(answered(count_repo_hooks(ctx())), 3u);
}

TEST_F(WorkingTreeProbes, OperationInProgressAndItsPrecondition) {
  repo_.commit("base", "f.txt", "base\n");
  EXPECT_FALSE(operation_in_progress(ctx()));
  EXPECT_EQ(no_operation_in_progress_precondition(ctx()),
            (Precondition{"No merge/rebase/cherry-pick is already in progress", true}));

  // A bisect is under way although the description names only three operations.
  repo_.commit("next", "f.txt", "next\n");
  repo_.git({"bisect", "start", "HEAD", "HEAD~1"});
  EXPECT_TRUE(operation_in_progress(ctx()));
  EXPECT_FALSE(no_operation_in_progress_precondition(ctx()).satisfied);
  // Clears the bisect state, so that the merge below is what the later checks detect.
  repo_.git({"bisect", "reset"});

  // The branch starts at "base", one commit behind main. Both sides then change the single line of
  // f.txt, which guarantees a conflict.
  repo_.git({"switch", "-q", "-c", "other", "HEAD~1"});
  repo_.commit("other", "f.txt", "other\n");
  // The merge is expected to stop on the conflict with a non-zero exit. Its result is left unread
  // because the state it leaves behind is what matters.
  repo_.git_result({"merge", "main"});
  EXPECT_TRUE(operation_in_progress(ctx()));
  EXPECT_FALSE(no_operation_in_progress_precondition(ctx()).satisfied);
}

TEST_F(WorkingTreeProbes, AFailedCheckIsNoProofThatNothingIsUnderWay) {
  // Not a repository: the check cannot find a Git directory.
  vnt::testing::TempDir outside;
  const git::GitContext lost = testing::context_for(git_, outside.path());
  EXPECT_FALSE(check_operation_in_progress(lost));
  // Callers of the plain probe cannot tell a failed check from a quiet repository. The
  // precondition must therefore follow check_operation_in_progress and come out unsatisfied when
  // that check fails.
  EXPECT_FALSE(operation_in_progress(lost)) << "the plain probe still answers false";
  const Precondition precondition = no_operation_in_progress_precondition(lost);
  EXPECT_EQ(precondition.description, "No merge/rebase/cherry-pick is already in progress");
  EXPECT_FALSE(precondition.satisfied);
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
