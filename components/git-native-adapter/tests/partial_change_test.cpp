/*
 * Stages, unstages and discards single lines of a diff in real temporary repositories. A diff
 * supplies a state token; the token and the chosen lines of a hunk go to prepare_partial_change,
 * which answers with a patch or an error and leaves files and index alone. The patch is then piped
 * to Git, and the index and the file on disk are compared byte for byte. Lines are counted from
 * zero within the hunk, context lines included. The later tests cover refusals: stale tokens,
 * malformed requests, files that cannot be split and a failed dry run.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diff_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

using testing::context_of;
using testing::RecordingGit;
using vnt::testing::GitRepo;

// What the executor's step does with a prepared patch.
void apply(const GitContext& ctx, const PartialPatch& patch, PartialChangeMode mode) {
  auto out = run_git_with_stdin(ctx, partial_apply_args(mode, false), patch.patch);
  // A failed assertion here leaves only this helper, and the calling test goes on to its own
  // checks.
  ASSERT_OK(out);
  ASSERT_EQ(out->exit_code, 0) << out->stderr_text << "\n" << patch.patch;
}

// The hunks of a diff text, from its first "@@" on.
std::string hunks_of(const std::string& diff) {
  // Drops the file header, whose object ids would tie the expected text to exact blobs. The search
  // includes the newline before "@@", and the added one skips it. A diff without hunks gives an
  // empty string.
  std::size_t at = diff.find("\n@@");
  return at == std::string::npos ? std::string() : diff.substr(at + 1);
}

Result<PartialPatch> prepare(const GitContext& ctx, const std::string& path, bool staged,
                             std::vector<uint32_t> lines, PartialChangeMode mode) {
  // The diff is read again on each call, so its token is current. Tests that need an old token
  // therefore call prepare_partial_change themselves.
  auto diff = ops::file_diff_default(ctx, path, staged);
  if (!diff) return std::move(diff).error();
  // Only hunk h0 is selected, so changes in a fixture must lie close enough together to form one
  // hunk.
  PartialDiffMutationRequest request{path, staged, diff->state_token, {{"h0", std::move(lines)}}};
  return ops::prepare_partial_change(ctx, request, mode);
}

// One selection with its outcome. The last two strings are the expected index copy and file on
// disk after the patch is applied. The flag stage_first also decides which side is diffed: the
// index against HEAD when set, the worktree against the index when not.
struct LineCase {
  const char* name;
  std::string base, worktree;
  bool stage_first;
  PartialChangeMode mode;
  std::vector<uint32_t> lines;
  std::string index, after_worktree;
};

// Prepares the selection, applies it as the executor would, and checks index and worktree.
void run_line_cases(const std::vector<LineCase>& cases) {
  for (const LineCase& c : cases) {
    GitRepo repo;
    repo.commit("base", "f.txt", c.base);
    repo.write("f.txt", c.worktree);
    if (c.stage_first) repo.git({"add", "f.txt"});
    const GitContext ctx = context_of(repo);
    auto patch = prepare(ctx, "f.txt", c.stage_first, c.lines, c.mode);
    // Stops the whole table, not just this case, since the assertion returns from the helper.
    ASSERT_OK(patch) << c.name;
    // Holds because each case lists its lines one by one; context lines are not among them.
    EXPECT_EQ(patch->line_count, c.lines.size()) << c.name;
    // The dry run changed nothing.
    EXPECT_EQ(vnt::testing::read_file(repo / "f.txt"), c.worktree) << c.name;
    apply(ctx, *patch, c.mode);
    // The leading colon asks for the copy in the index, not the one in a commit.
    EXPECT_EQ(repo.git({"show", ":f.txt"}), c.index) << c.name;
    EXPECT_EQ(vnt::testing::read_file(repo / "f.txt"), c.after_worktree) << c.name;
  }
}

// Two changed lines: the hunk is " a", "-b", "+B", " c", "-d", "+D", " e".
const std::string kBase = "a\nb\nc\nd\ne\n";
// Counting from zero, 1 and 2 are the change of b, and 4 and 5 the change of d.
const std::string kBoth = "a\nB\nc\nD\ne\n";
// Two added lines: the hunk is " a", "+X", "+Y", " b".
const std::string kPair = "a\nb\n";
const std::string kPairAdded = "a\nX\nY\nb\n";

TEST(PartialChange, StageLeavesTheOtherLinesUnstaged) {
  run_line_cases({
      {"b to B", kBase, kBoth, false, PartialChangeMode::Stage, {1, 2}, "a\nB\nc\nd\ne\n",
       kBoth},
      {"only the deletion of d", kBase, kBoth, false, PartialChangeMode::Stage, {4},
       "a\nb\nc\ne\n", kBoth},
      {"one of two added lines", kPair, kPairAdded, false, PartialChangeMode::Stage, {2},
       "a\nY\nb\n", kPairAdded},
  });
}

TEST(PartialChange, UnstageLeavesTheOtherLinesStaged) {
  run_line_cases({
      {"b to B", kBase, kBoth, true, PartialChangeMode::Unstage, {1, 2}, "a\nb\nc\nD\ne\n",
       kBoth},
      {"only the addition of B", kBase, kBoth, true, PartialChangeMode::Unstage, {2},
       "a\nc\nD\ne\n", kBoth},
      {"one of two added lines", kPair, kPairAdded, true, PartialChangeMode::Unstage, {1},
       "a\nY\nb\n", kPairAdded},
  });
}

// Here the worktree changes and the index stays at the base. Picking only the deletion of b brings
// b back while B remains, and the restored line must come before B, as it does in the hunk.
TEST(PartialChange, DiscardLeavesTheOtherLinesChanged) {
  run_line_cases({
      {"b to B", kBase, kBoth, false, PartialChangeMode::Discard, {1, 2}, kBase,
       "a\nb\nc\nD\ne\n"},
      {"only the deletion of b", kBase, kBoth, false, PartialChangeMode::Discard, {1}, kBase,
       "a\nb\nB\nc\nD\ne\n"},
      {"one of two added lines", kPair, kPairAdded, false, PartialChangeMode::Discard, {1}, kPair,
       "a\nY\nb\n"},
  });
}

TEST(PartialChange, DiffsAfterStagingOneLineAreByteExact) {
  GitRepo repo;
  repo.commit("base", "f.txt", "a\nb\nc\nd\ne\n");
  repo.write("f.txt", "a\nB\nc\nD\ne\n");
  const GitContext ctx = context_of(repo);
  auto patch = prepare(ctx, "f.txt", false, {1, 2}, PartialChangeMode::Stage);
  ASSERT_OK(patch);
  apply(ctx, *patch, PartialChangeMode::Stage);
  // The two diffs must divide the change exactly: B is now staged and appears as context in the
  // unstaged diff, where only d to D is left.
  EXPECT_EQ(hunks_of(repo.git({"diff", "--cached"})),
            "@@ -1,5 +1,5 @@\n a\n-b\n+B\n c\n d\n e\n");
  EXPECT_EQ(hunks_of(repo.git({"diff"})), "@@ -1,5 +1,5 @@\n a\n B\n c\n-d\n+D\n e\n");
}

TEST(PartialChange, StagesTheLineBytesOfLatinOneAndCrlfFiles) {
  GitRepo repo;
  repo.commit("base", "l.txt", "caf\xE9\r\nx\r\ny\r\n");
  repo.write("l.txt", "caf\xE9!\r\nx\r\nY\r\n");
  const GitContext ctx = context_of(repo);
  // Hunk lines: "-café", "+café!", " x", "-y", "+Y".
  auto patch = prepare(ctx, "l.txt", false, {0, 1}, PartialChangeMode::Stage);
  ASSERT_OK(patch);
  apply(ctx, *patch, PartialChangeMode::Stage);
  EXPECT_EQ(repo.git({"show", ":l.txt"}), "caf\xE9!\r\nx\r\ny\r\n");
}

TEST(PartialChange, StaleTokenChangesNothing) {
  GitRepo repo;
  repo.commit("base", "f.txt", "a\nb\n");
  repo.write("f.txt", "a\nB\n");
  const GitContext ctx = context_of(repo);
  auto diff = ops::file_diff_default(ctx, "f.txt", false);
  ASSERT_OK(diff);
  // The new text gives a hunk of the same shape and line numbers, so only a token that depends on
  // the content can tell the two apart.
  repo.write("f.txt", "a\nBB\n");
  auto patch = ops::prepare_partial_change(
      ctx, {"f.txt", false, diff->state_token, {{"h0", {}}}}, PartialChangeMode::Stage);
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(), diff_changed_error());
  EXPECT_EQ(patch.error().summary, "The diff changed after it was opened.");
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nb\n");
}

TEST(PartialChange, OtherFilesCanBeDiffedAndStagedDuringAConflictedMerge) {
  GitRepo repo;
  repo.commit("base", "conflict.txt", "base\n");
  // This file is committed before the branches part, so the merge leaves it alone and only
  // conflict.txt ends up unmerged.
  repo.commit("other base", "f.txt", kBase);
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", "conflict.txt", "side\n");
  repo.git({"checkout", "-q", "main"});
  repo.commit("main", "conflict.txt", "main\n");
  // The merge has to fail, or there would be no conflict to test beside. The result form is used
  // because the exit code is what matters.
  ASSERT_NE(repo.git_result({"merge", "-q", "side"}).exit_code, 0);
  repo.write("f.txt", kBoth);
  const GitContext ctx = context_of(repo);

  auto diff = ops::file_diff_default(ctx, "f.txt", false);
  ASSERT_OK(diff);
  ASSERT_EQ(diff->hunks.size(), 1u);
  auto patch = prepare(ctx, "f.txt", false, {1, 2}, PartialChangeMode::Stage);
  ASSERT_OK(patch);
  apply(ctx, *patch, PartialChangeMode::Stage);
  EXPECT_EQ(repo.git({"show", ":f.txt"}), "a\nB\nc\nd\ne\n");

  // The token still moves with the index: staging changed it.
  auto after = ops::file_diff_default(ctx, "f.txt", false);
  ASSERT_OK(after);
  EXPECT_NE(after->state_token, diff->state_token);
  auto stale = ops::prepare_partial_change(
      ctx, {"f.txt", false, diff->state_token, {{"h0", {4}}}}, PartialChangeMode::Stage);
  ASSERT_FALSE(stale);
  EXPECT_EQ(stale.error(), diff_changed_error());
}

TEST(PartialChange, RefusesBadRequestsBeforeRunningGit) {
  GitRepo repo;
  // No program exists at this path, so a request that got as far as starting Git would end in a
  // different error from the one expected.
  const GitContext no_git{"/nonexistent/git", repo.root(), false};
  const std::vector<PartialDiffSelection> one = {{"h0", {}}};
  struct Case {
    const char* name;
    PartialDiffMutationRequest request;
    PartialChangeMode mode;
    std::string detail;
  };
  const std::string token_text =
      "expectedStateToken must be the short-lived token returned with the displayed diff";
  const std::string count_text =
      "select between one and 256 diff hunks before applying a partial change";
  const Case cases[] = {
      {"empty token", {"f.txt", false, "", one}, PartialChangeMode::Stage, token_text},
      {"513-byte token", {"f.txt", false, std::string(513, 't'), one}, PartialChangeMode::Stage,
       token_text},
      {"no selections", {"f.txt", false, "t", {}}, PartialChangeMode::Stage, count_text},
      {"257 selections",
       {"f.txt", false, "t", std::vector<PartialDiffSelection>(257, {"h0", {}})},
       PartialChangeMode::Stage, count_text},
      {"stage of staged", {"f.txt", true, "t", one}, PartialChangeMode::Stage,
       "partial stage requires an unstaged diff"},
      {"unstage of unstaged", {"f.txt", false, "t", one}, PartialChangeMode::Unstage,
       "partial unstage requires a staged diff"},
      {"discard of staged", {"f.txt", true, "t", one}, PartialChangeMode::Discard,
       "partial discard requires an unstaged diff"},
      {"escaping path", {"../f.txt", false, "t", one}, PartialChangeMode::Stage,
       "\"../f.txt\" escapes the repository."},
  };
  for (const Case& c : cases) {
    auto patch = ops::prepare_partial_change(no_git, c.request, c.mode);
    ASSERT_FALSE(patch) << c.name;
    // The whole error is compared, so the reason is pinned too. Apart from its one defect, each
    // request is well formed, including the side that its mode requires.
    EXPECT_EQ(patch.error(), invalid_request_error(c.detail)) << c.name;
  }
  auto none = ops::stage_paths(no_git, {});
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error(), invalid_request_error("stage needs at least one path"));
}

TEST(PartialChange, RefusesFilesItCannotSplit) {
  GitRepo repo;
  // The explicit length keeps the bytes after the NUL, which are what make this file binary.
  repo.commit("base", "bin.dat", std::string("a\0b\n", 4));
  repo.commit("base", "gone.txt", "x\n");
  repo.commit("base", "tail.txt", "a\nb");
  repo.write("bin.dat", std::string("a\0c\n", 4));
  repo.write("new.txt", "n\n");
  // Removes the file from the index only, giving a staged deletion; new.txt above stays untracked.
  // Both are whole-file changes rather than edits of lines.
  repo.git({"rm", "-q", "--cached", "gone.txt"});
  repo.write("tail.txt", "a\nc");
  const GitContext ctx = context_of(repo);
  const std::string text_only =
      "partial changes are available only for normal-sized text files; use the whole-file "
      "action for this path";
  const std::string modified_only =
      "partial changes are available only for ordinary text modifications; use the whole-file "
      "action for added, deleted, renamed, or metadata-only paths";
  struct Case {
    const char* path;
    bool staged;
    std::string detail;
  };
  const Case cases[] = {
      {"bin.dat", false, text_only},
      {"new.txt", false, modified_only},
      {"gone.txt", true, modified_only},
      {"tail.txt", false,
       "partial changes are unavailable for a hunk without a final newline; use the whole-file "
       "action"},
  };
  // The diff must succeed for each file, so the refusal comes from the prepare step. The mode
  // follows the side, which keeps the check of mode against side from answering first.
  for (const Case& c : cases) {
    auto diff = ops::file_diff_default(ctx, c.path, c.staged);
    ASSERT_OK(diff) << c.path;
    auto patch = ops::prepare_partial_change(
        ctx, {c.path, c.staged, diff->state_token, {{"h0", {}}}},
        c.staged ? PartialChangeMode::Unstage : PartialChangeMode::Stage);
    ASSERT_FALSE(patch) << c.path;
    EXPECT_EQ(patch.error(), invalid_request_error(c.detail)) << c.path;
  }
}

TEST(PartialChange, FailedDryRunIsReported) {
  GitRepo repo;
  repo.commit("base", "f.txt", "a\n");
  repo.write("f.txt", "b\n");
  // The check run is made to fail although the selection itself is sound, so the error can come
  // only from the dry run's exit code.
  RecordingGit git("\"apply --check\"*", "exit 1");
  auto patch = prepare(git.context(repo.root()), "f.txt", false, {}, PartialChangeMode::Stage);
  ASSERT_FALSE(patch);
  EXPECT_EQ(patch.error(),
            git_operation_error("partial diff",
                                "Git could not apply the reviewed selection exactly. Refresh the "
                                "diff and review the current file before trying again."));
  // One run means the failed check is not retried. With --cached it tests against the index, which
  // is what staging changes, and --unidiff-zero lets Git accept hunks without context lines.
  EXPECT_EQ(git.runs("apply --check --cached --unidiff-zero").size(), 1u);
}

// As a Git pattern "*" would match both files, and both are modified, so a path that was not taken
// literally would bring a.txt into the staged names.
TEST(PartialChange, PathsAreLiteral) {
  GitRepo repo;
  repo.write("*", "star\n");
  repo.write("a.txt", "a\n");
  repo.git({"add", "-A"});
  repo.commit_staged("files");
  repo.write("*", "star\nmore\n");
  repo.write("a.txt", "a\nmore\n");
  const GitContext ctx = context_of(repo);
  auto staged = ops::stage_paths(ctx, {"*"});
  ASSERT_OK(staged);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "*\n");

  // Empties the staged set again, so the second half shows what the patch does and not what
  // stage_paths left behind. The empty line list that follows is a valid selection and still
  // stages the change.
  repo.git({"reset", "-q"});
  auto patch = prepare(ctx, "*", false, {}, PartialChangeMode::Stage);
  ASSERT_OK(patch);
  apply(ctx, *patch, PartialChangeMode::Stage);
  EXPECT_EQ(repo.git({"diff", "--cached", "--name-only"}), "*\n");
}

}  // namespace
}  // namespace vnt::git
