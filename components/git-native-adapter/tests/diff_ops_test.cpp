/*
 * Runs the diff and state token operations against real temporary repositories and compares the
 * results with what Git itself reports. A state token sums up HEAD, the index and, for unstaged
 * diffs, the worktree file, so several tests rebuild it from their own Git calls. Tests that care
 * which commands run, or need one to fail or to disturb the file, pass a context from RecordingGit
 * instead and read its log afterwards. Comparisons and commit diffs are checked for their choice
 * of parent and for renames.
 */
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "diff_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/diff.h"
#include "vantorel/git-native-adapter/partial.h"
#include "vantorel/git-native-adapter/state_token.h"
#include "vantorel/testing/testing.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;
using testing::context_of;
using testing::RecordingGit;
using testing::run_args;
using testing::trimmed;
using vnt::testing::GitRepo;

// Both ends are included, so numbered_lines(1, 30) gives thirty lines, each ended by a newline.
std::string numbered_lines(int from, int to, std::string_view tag = "line") {
  std::string out;
  for (int k = from; k <= to; ++k) out += std::string(tag) + " " + std::to_string(k) + "\n";
  return out;
}

// With --no-filters the raw bytes are hashed, without line ending conversion, which is what the
// worktree part of a token must match.
std::string blob_of(const GitRepo& repo, const std::string& rel) {
  return trimmed(repo.git({"hash-object", "--no-filters", "--", rel}));
}

// The tree id depends on the index content alone, so it changes when something different is staged
// and not when a worktree file is edited.
std::string index_tree(const GitRepo& repo) { return trimmed(repo.git({"write-tree"})); }

TEST(UntrackedFileDiff, BuildsOneAddedHunkFromTheFile) {
  GitRepo repo;  // no commits yet
  repo.write("n.txt", "x\ny\nz\n");
  auto diff = ops::file_diff_default(context_of(repo), "n.txt", false);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->kind, ChangeKind::Added);
  ASSERT_EQ(diff->hunks.size(), 1u);
  const DiffHunk& hunk = diff->hunks[0];
  EXPECT_EQ(hunk.id, "h0");
  EXPECT_EQ(hunk.header, "@@ -0,0 +1,3 @@");
  EXPECT_EQ(hunk.new_lines, 3u);
  ASSERT_EQ(hunk.lines.size(), 3u);
  for (uint64_t k = 0; k < 3; ++k) {
    EXPECT_EQ(hunk.lines[k].kind, DiffLineKind::Add);
    EXPECT_EQ(hunk.lines[k].new_line_no, k + 1);
  }
  EXPECT_EQ(hunk.lines[2].content, "z");
  // The whole-file view holds the same single hunk under an id of its own, so the ids of the two
  // lists do not clash. The display view stays unset because the default options ask for nothing
  // else.
  ASSERT_TRUE(diff->full_hunks);
  ASSERT_EQ(diff->full_hunks->size(), 1u);
  EXPECT_EQ((*diff->full_hunks)[0].id, "display-h0");
  EXPECT_FALSE(diff->display_hunks);
  // With no commit yet, "unborn" takes the place of the HEAD id. After it come the index tree and
  // the worktree state, which for a regular file is "file:" and its blob id.
  EXPECT_EQ(diff->state_token,
            "v1:unstaged:unborn:" + index_tree(repo) + ":file:" + blob_of(repo, "n.txt"));
}

TEST(UntrackedFileDiff, LimitsAndKinds) {
  GitRepo repo;
  std::string nul_at_100(200, 'a');
  nul_at_100[100] = '\0';
  struct Case {
    const char* name;
    std::string contents;
    bool too_large, binary;
    std::size_t hunks;
  };
  // The limit is 262,144 bytes and is itself allowed: 262,143 letters and a newline reach it
  // exactly, while 262,145 bytes exceed it. An oversized or binary file is still reported as
  // added, but without hunks. One zero byte at offset 100 is enough to make the file binary.
  const Case cases[] = {
      {"empty", "", false, false, 0},
      {"at the limit", std::string(262'143, 'a') + "\n", false, false, 1},
      {"one byte over", std::string(262'145, 'a'), true, false, 0},
      {"zero byte", nul_at_100, false, true, 0},
  };
  for (const Case& c : cases) {
    repo.write("u.bin", c.contents);
    auto diff = ops::file_diff_default(context_of(repo), "u.bin", false);
    ASSERT_OK(diff) << c.name;
    EXPECT_EQ(diff->kind, ChangeKind::Added) << c.name;
    EXPECT_EQ(diff->too_large.value_or(false), c.too_large) << c.name;
    // The flag is left unset for files within the limit, not stored as false, so both its value
    // and its presence are checked.
    EXPECT_EQ(diff->too_large.has_value(), c.too_large) << c.name;
    EXPECT_EQ(diff->is_binary, c.binary) << c.name;
    EXPECT_EQ(diff->hunks.size(), c.hunks) << c.name;
  }
}

TEST(UntrackedFileDiff, KeepsRawBytesAndHonoursDisplayOptions) {
  GitRepo repo;
  repo.write("w.txt", "caf\xE9\r\nok\n");
  DiffDisplayOptions options;
  // Ten lines of context differ from the default, so a display view is expected. An added file has
  // no unchanged lines to trim, which makes that view equal to the whole-file view.
  options.context_lines = 10;
  auto diff = ops::file_diff(context_of(repo), "w.txt", false, options);
  ASSERT_OK(diff);
  const auto& lines = diff->hunks.at(0).lines;
  EXPECT_EQ(lines[0].content, "caf\xEF\xBF\xBD");
  // The text in content is made valid for display, but bytes() keeps the original E9 and the
  // carriage return. Only the newline is cut off.
  EXPECT_EQ(lines[0].bytes(), "caf\xE9\r");
  EXPECT_EQ(lines[1].bytes(), "ok");
  ASSERT_TRUE(diff->display_hunks);
  EXPECT_EQ(diff->display_hunks, diff->full_hunks);
}

TEST(UntrackedFileDiff, RefusesWhatIsNotARegularFileInside) {
  GitRepo repo;
  vnt::testing::TempDir outside;
  vnt::testing::write_file(outside / "secret.txt", "secret\n");
  fs::create_symlink(outside / "secret.txt", repo / "out-link");
  // Opening a FIFO for reading normally waits for a writer, and this one never gets any.
  ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);

  auto link = ops::file_diff_default(context_of(repo), "out-link", false);
  ASSERT_FALSE(link);
  EXPECT_EQ(link.error().what_happened,
            invalid_request_error("\"out-link\" is a symbolic link that leaves this repository.")
                .what_happened);

  // A FIFO must neither block the read nor the token's hash.
  auto fifo = ops::file_diff_default(context_of(repo), "pipe", false);
  ASSERT_FALSE(fifo);
  EXPECT_EQ(fifo.error().code, "VNT-OPERATION-0001");
  EXPECT_NE(fifo.error().what_happened.find("Cannot read \"pipe\": "), std::string::npos)
      << fifo.error().what_happened;

  auto gone = ops::file_diff_default(context_of(repo), "gone.txt", false);
  ASSERT_FALSE(gone);
  EXPECT_NE(gone.error().what_happened.find("Cannot read \"gone.txt\": "), std::string::npos)
      << gone.error().what_happened;
}

TEST(FileDiff, TrackedFilesStagedAndUnstaged) {
  GitRepo repo;
  repo.commit("one", "f.txt", numbered_lines(1, 30));
  const GitContext ctx = context_of(repo);

  auto clean = ops::file_diff_default(ctx, "f.txt", false);
  ASSERT_OK(clean);
  EXPECT_TRUE(clean->hunks.empty());
  EXPECT_EQ(clean->kind, ChangeKind::Modified);
  // A clean file gives an empty diff of the default kind Modified, and no whole-file view, since
  // there is no change to put in context.
  EXPECT_FALSE(clean->full_hunks);

  std::string changed = numbered_lines(1, 30);
  changed.replace(changed.find("line 15"), 7, "LINE 15");
  repo.write("f.txt", changed);
  auto unstaged = ops::file_diff_default(ctx, "f.txt", false);
  ASSERT_OK(unstaged);
  ASSERT_EQ(unstaged->hunks.size(), 1u);
  EXPECT_EQ(unstaged->hunks[0].header.rfind("@@ -12,7 +12,7 @@", 0), 0u);
  EXPECT_FALSE(unstaged->hunks[0].staged);
  ASSERT_TRUE(unstaged->full_hunks);
  EXPECT_EQ(unstaged->full_hunks->at(0).lines.size(), 31u);  // the whole file as context
  EXPECT_EQ(unstaged->language, std::nullopt);
  // The edit is in the worktree only, so the index still equals HEAD and the staged side is empty.
  auto nothing_staged = ops::file_diff_default(ctx, "f.txt", true);
  ASSERT_OK(nothing_staged);
  EXPECT_TRUE(nothing_staged->hunks.empty());

  repo.git({"add", "f.txt"});
  auto staged = ops::file_diff_default(ctx, "f.txt", true);
  ASSERT_OK(staged);
  ASSERT_EQ(staged->hunks.size(), 1u);
  EXPECT_TRUE(staged->hunks[0].staged);
  EXPECT_TRUE(staged->full_hunks->at(0).staged);
  // A staged token ends after the index tree: the worktree file plays no part in a staged diff.
  EXPECT_EQ(staged->state_token, "v1:staged:" + repo.head() + ":" + index_tree(repo));
}

TEST(FileDiff, ViewRunsFollowTheOptions) {
  GitRepo repo;
  repo.commit("one", "f.txt", numbered_lines(1, 60));
  std::string changed = numbered_lines(1, 60);
  // One extra blank is the whole change, so it is a change to a plain diff and none to a diff that
  // ignores the amount of white space.
  changed.replace(changed.find("line 30"), 7, "line  30");
  repo.write("f.txt", changed);

  struct Case {
    const char* name;
    DiffDisplayOptions options;
    std::vector<std::string> view_runs;
  };
  DiffDisplayOptions twenty;
  twenty.context_lines = 20;
  DiffDisplayOptions space;
  space.whitespace = DiffWhitespaceMode::IgnoreSpaceChange;
  DiffDisplayOptions three;
  three.context_lines = 3;
  // The runner puts its own diff options right after the subcommand.
  const std::string head = "-c diff.autoRefreshIndex=false diff --no-textconv --no-ext-diff ";
  const std::string tail = " --no-ext-diff --src-prefix=a/ --dst-prefix=b/ -- f.txt";
  // The huge context count makes Git show the file from its first line to its last, which is how
  // the whole-file view is obtained.
  const std::string whole = head + "--unified=2000000" + tail;
  // Each case expects the whole-file run first. A second run follows only when the options differ
  // from three lines of context with white space shown, so asking for three explicitly costs no
  // extra run.
  const Case cases[] = {
      {"defaults", DiffDisplayOptions{}, {whole}},
      {"context 3 is the default", three, {whole}},
      {"context 20", twenty, {whole, head + "--unified=20" + tail}},
      {"white space only", space, {whole, head + "--unified=3 --ignore-space-change" + tail}},
  };
  for (const Case& c : cases) {
    RecordingGit git;
    auto diff = ops::file_diff(git.context(repo.root()), "f.txt", false, c.options);
    ASSERT_OK(diff) << c.name;
    // The prefix ends in --unified=, which leaves out the primary diff, whose arguments have no
    // such option.
    EXPECT_EQ(run_args(git, head + "--unified="), c.view_runs) << c.name;
    EXPECT_EQ(diff->display_hunks.has_value(), c.view_runs.size() == 2) << c.name;
  }
  // Ignoring the changed blanks leaves no change to show.
  auto ignored = ops::file_diff(context_of(repo), "f.txt", false, space);
  ASSERT_OK(ignored);
  ASSERT_TRUE(ignored->display_hunks);
  EXPECT_TRUE(ignored->display_hunks->empty());
  // The primary hunks ignore the display options, so the blank change is still there even though
  // the display view is empty.
  EXPECT_EQ(ignored->hunks.size(), 1u);
}

TEST(FileDiff, ViewsOverTwoMebibytesAreLeftOut) {
  GitRepo repo;
  const std::string big = std::string(3'000'000, 'a') + "\n";  // one huge unchanged line
  repo.commit("one", "f.txt", "head\n" + numbered_lines(1, 30) + big);
  std::string changed = "head\n" + numbered_lines(1, 30) + big;
  changed.replace(changed.find("line 2\n"), 6, "line 2!");
  repo.write("f.txt", changed);
  DiffDisplayOptions ten;
  ten.context_lines = 10;
  auto diff = ops::file_diff(context_of(repo), "f.txt", false, ten);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->hunks.size(), 1u);
  EXPECT_FALSE(diff->full_hunks);
  ASSERT_TRUE(diff->display_hunks);
  EXPECT_EQ(diff->display_hunks->size(), 1u);

  // Both views over the cap while the primary diff fits its 8 MiB.
  std::string rewritten;
  // The forty new lines add about 1.6 million bytes and the removed text about 3 million. That is
  // over two mebibytes for either view but below eight for the primary diff. The letters run from
  // b to u, so no new line matches the old line of a's.
  for (int k = 0; k < 40; ++k) rewritten += std::string(40'000, static_cast<char>('b' + k % 20)) + "\n";
  repo.write("f.txt", rewritten);
  auto both = ops::file_diff(context_of(repo), "f.txt", false, ten);
  ASSERT_OK(both);
  EXPECT_FALSE(both->hunks.empty());
  EXPECT_FALSE(both->full_hunks);
  EXPECT_FALSE(both->display_hunks);
}

TEST(FileDiff, FailingWholeFileRunFailsTheDiff) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  repo.write("f.txt", "b\n");
  RecordingGit git("*--unified=2000000*", "echo boom >&2; exit 7");
  DiffDisplayOptions twenty;
  twenty.context_lines = 20;
  auto diff = ops::file_diff(git.context(repo.root()), "f.txt", false, twenty);
  ASSERT_FALSE(diff);
  EXPECT_EQ(diff.error().code, "VNT-GIT-RUNTIME-0003");
  // The display run comes after the whole-file run and must not be started once that has failed.
  EXPECT_TRUE(
      git.runs("-c diff.autoRefreshIndex=false diff --no-textconv --no-ext-diff --unified=20 ")
          .empty());
}

TEST(FileDiff, GivesUpWhileTheFileKeepsChanging) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  repo.write("f.txt", "b\n");
  // Each diff run appends a time stamp to the file, so the state after the run never matches the
  // state before it and no attempt can settle.
  RecordingGit git("*autoRefreshIndex=false?diff*", "date +%s%N >> '" + (repo / "f.txt").string() + "'");
  auto diff = ops::file_diff_default(git.context(repo.root()), "f.txt", false);
  ASSERT_FALSE(diff);
  EXPECT_EQ(diff.error().what_happened,
            git_operation_error("diff",
                                "The index or file changed while Git was preparing this diff. "
                                "Refresh once repository activity settles.")
                .what_happened);
  // The doubled --no-ext-diff comes from the runner's option followed by the one in the arguments,
  // with no --unified between them. This prefix therefore counts primary diffs, and three of them
  // mean three attempts before giving up.
  EXPECT_EQ(
      git.runs("-c diff.autoRefreshIndex=false diff --no-textconv --no-ext-diff --no-ext-diff")
          .size(),
      3u);
}

TEST(FileDiff, PathsAreLiteralAndChecked) {
  GitRepo repo;
  repo.write("a.txt", "a\n");
  // As a pathspec, * would match a.txt too. Both files are changed below, so a diff that treated
  // the name as a pattern would pick up the wrong file.
  repo.write("*", "star\n");
  repo.git({"add", "--", "a.txt"});
  repo.git({"add", "--", "*"});
  repo.commit_staged("files");
  repo.write("a.txt", "changed\n");
  repo.write("*", "star changed\n");
  auto star = ops::file_diff_default(context_of(repo), "*", false);
  ASSERT_OK(star);
  ASSERT_EQ(star->hunks.size(), 1u);  // a.txt's change is not in it
  EXPECT_EQ(star->path, "*");

  // A backslash is part of a Linux file name: "a\b.txt" is not "a/b.txt".
  repo.write("a/b.txt", "slash\n");
  repo.write("a\\b.txt", "backslash\n");
  repo.git({"add", "--", "a/b.txt", "a\\b.txt"});
  repo.commit_staged("look-alikes");
  repo.write("a/b.txt", "slash changed\n");
  repo.write("a\\b.txt", "backslash changed\n");
  auto backslash = ops::file_diff_default(context_of(repo), "a\\b.txt", false);
  ASSERT_OK(backslash);
  EXPECT_EQ(backslash->path, "a\\b.txt");
  ASSERT_EQ(backslash->hunks.size(), 1u);

  // A path that climbs out of the repository is refused as a request error.
  auto escape = ops::file_diff_default(context_of(repo), "../x", false);
  ASSERT_FALSE(escape);
  EXPECT_EQ(escape.error().code, "VNT-OPERATION-0002");
  DiffDisplayOptions five;
  five.context_lines = 5;
  auto bad = ops::file_diff(context_of(repo), "a.txt", false, five);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().what_happened,
            invalid_request_error("diff context must be 3, 10, or 20 lines").what_happened);
}

TEST(StateToken, FollowsHeadIndexAndWorktree) {
  GitRepo repo;
  const GitContext ctx = context_of(repo);
  repo.write("f.txt", "a\n");
  auto unborn = ops::worktree_state_token(ctx, "f.txt", true);
  ASSERT_OK(unborn);
  EXPECT_EQ(unborn->rfind("v1:staged:unborn:", 0), 0u) << *unborn;

  repo.commit("one", "f.txt", "a\n");
  auto staged0 = ops::worktree_state_token(ctx, "f.txt", true);
  auto unstaged0 = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(staged0);
  ASSERT_OK(unstaged0);
  EXPECT_EQ(*unstaged0, "v1:unstaged:" + repo.head() + ":" + index_tree(repo) + ":file:" +
                            blob_of(repo, "f.txt"));
  // Nothing has changed in between, so the token must come out the same; otherwise fresh requests
  // would look stale.
  auto again = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(again);
  EXPECT_EQ(*again, *unstaged0);

  repo.write("f.txt", "b\n");
  auto staged1 = ops::worktree_state_token(ctx, "f.txt", true);
  auto unstaged1 = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(staged1);
  ASSERT_OK(unstaged1);
  // A worktree edit leaves HEAD and the index alone: the staged token stays and the unstaged one
  // changes.
  EXPECT_EQ(*staged1, *staged0);
  EXPECT_NE(*unstaged1, *unstaged0);

  repo.git({"add", "f.txt"});
  auto staged2 = ops::worktree_state_token(ctx, "f.txt", true);
  auto unstaged2 = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(staged2);
  ASSERT_OK(unstaged2);
  // Staging changes the index tree, which is part of both tokens. The unstaged token changes
  // although the file's bytes are the same as before the add.
  EXPECT_NE(*staged2, *staged1);
  EXPECT_NE(*unstaged2, *unstaged1);
}

TEST(StateToken, WorktreeStates) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  const GitContext ctx = context_of(repo);
  // Cuts off the part for HEAD and the index and returns the worktree state alone. The prefix is
  // built anew on each call. If the token fails, the empty result also fails the caller's
  // comparison.
  auto state_of = [&](const std::string& rel) {
    auto token = ops::worktree_state_token(ctx, rel, false);
    EXPECT_OK(token) << rel;
    std::string prefix = "v1:unstaged:" + repo.head() + ":" + index_tree(repo) + ":";
    return token ? token->substr(prefix.size()) : std::string();
  };
  fs::remove(repo / "f.txt");
  EXPECT_EQ(state_of("f.txt"), "missing");
  // A directory now stands where the tracked file was, which counts as a state of its own and not
  // as an error.
  fs::create_directory(repo / "f.txt");
  EXPECT_EQ(state_of("f.txt"), "non-file");
  // Missing parent directories give the same state as a missing file.
  EXPECT_EQ(state_of("no/such/dir/file"), "missing");

  repo.write("t1", "one\n");
  repo.write("t2", "two\n");
  fs::create_symlink("t1", repo / "link");
  const std::string to_t1 = state_of("link");
  // The state of a link comes from the target path it stores, so pointing it at t2 changes the
  // state.
  EXPECT_EQ(to_t1, symlink_state_text("t1"));
  repo.write("t1", "one changed\n");
  EXPECT_EQ(state_of("link"), to_t1);  // the target's content does not count
  fs::remove(repo / "link");
  fs::create_symlink("t2", repo / "link");
  EXPECT_NE(state_of("link"), to_t1);

  ASSERT_EQ(::mkfifo((repo / "pipe").c_str(), 0600), 0);
  EXPECT_EQ(state_of("pipe"), "non-file");
}

TEST(StateToken, LineEndingsAloneChangeTheToken) {
  GitRepo repo;
  // With text=auto Git turns CRLF into LF before hashing, so a filtered hash would be the same for
  // both versions. The token must differ because the diff's lines are taken from the raw bytes.
  repo.commit("attributes", ".gitattributes", "* text=auto\n");
  repo.commit("one", "f.txt", "a\nb\n");
  const GitContext ctx = context_of(repo);
  auto lf = ops::worktree_state_token(ctx, "f.txt", false);
  repo.write("f.txt", "a\r\nb\r\n");
  auto crlf = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(lf);
  ASSERT_OK(crlf);
  EXPECT_NE(*lf, *crlf);
}

TEST(StateToken, PartialSelectionStaleness) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  const GitContext ctx = context_of(repo);
  auto token = ops::worktree_state_token(ctx, "f.txt", false);
  ASSERT_OK(token);
  // The leading ./ does not make a current token stale.
  auto fresh = ops::partial_selection_is_stale(ctx, {"./f.txt", false, *token, {}});
  ASSERT_OK(fresh);
  EXPECT_FALSE(*fresh);
  // An empty token counts as stale and not as a request to skip the check.
  auto empty = ops::partial_selection_is_stale(ctx, {"f.txt", false, "", {}});
  ASSERT_OK(empty);
  EXPECT_TRUE(*empty);
  // The side is written into the token, so one taken for the unstaged diff is stale for the staged
  // diff even if nothing has changed.
  auto other_side = ops::partial_selection_is_stale(ctx, {"f.txt", true, *token, {}});
  ASSERT_OK(other_side);
  EXPECT_TRUE(*other_side);
}

TEST(CommitFileDiff, ResolvesTheCommitAndDiffsAgainstItsFirstParent) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  const std::string second = repo.commit("two", "f.txt", "a\nb\n");
  const GitContext ctx = context_of(repo);
  // HEAD, a seven-digit abbreviation and the full id must all give the same token with the full
  // id, so the token does not depend on how the commit was named.
  for (const std::string& given : {std::string("HEAD"), second.substr(0, 7), second}) {
    auto diff = ops::commit_file_diff(ctx, given, "f.txt", std::nullopt);
    ASSERT_OK(diff) << given;
    EXPECT_EQ(diff->state_token, "commit-v1:" + second + ":f.txt") << given;
    ASSERT_EQ(diff->hunks.size(), 1u) << given;
    EXPECT_EQ(diff->hunks[0].header, "@@ -1 +1,2 @@") << given;
    EXPECT_TRUE(diff->full_hunks) << given;
  }
  // This has the shape of an id but names no commit here, so the failure comes from resolving it.
  // The revision expression main~1 below gets a different message, for not being an id.
  auto unknown = ops::commit_file_diff(ctx, "deadbeef", "f.txt", std::nullopt);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().what_happened,
            invalid_request_error("Git could not resolve commit \"deadbeef\".").what_happened);
  auto not_an_id = ops::commit_file_diff(ctx, "main~1", "f.txt", std::nullopt);
  ASSERT_FALSE(not_an_id);
  EXPECT_EQ(not_an_id.error().what_happened,
            invalid_request_error("\"main~1\" is not a commit id.").what_happened);
}

TEST(CommitFileDiff, MergeCommitUsesOnlyTheFirstParent) {
  GitRepo repo;
  repo.commit("base", "shared.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "side"});
  repo.commit("side", "side.txt", "from side\n");
  repo.git({"checkout", "-q", "main"});
  // Both branches now have a commit of their own, so the merge cannot fast-forward and really has
  // two parents.
  repo.commit("main", "shared.txt", "main\n");
  repo.git({"merge", "-q", "--no-edit", "side"});
  const std::string merge = repo.head();
  auto kept = ops::commit_file_diff(context_of(repo), merge, "shared.txt", std::nullopt);
  ASSERT_OK(kept);
  // The merged shared.txt equals the first parent's version. It differs from the side branch's,
  // which would show as a change if the second parent were used.
  EXPECT_TRUE(kept->hunks.empty());
  auto brought = ops::commit_file_diff(context_of(repo), merge, "side.txt", std::nullopt);
  ASSERT_OK(brought);
  // The first parent has no side.txt, so what the merge brought in appears as an added file.
  EXPECT_EQ(brought->kind, ChangeKind::Added);
  EXPECT_EQ(brought->hunks.size(), 1u);
}

TEST(CommitFileDiff, ARenamedFileIsShownAsTheRename) {
  GitRepo repo;
  repo.commit("one", "old.txt", numbered_lines(1, 20));
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", numbered_lines(1, 20) + "one more\n");
  repo.git({"add", "new.txt"});
  const std::string renamed = repo.commit_staged("rename");
  // Only the new name is passed in. A diff limited to that path would show an added file, so the
  // old name has to be found by the operation.
  auto diff = ops::commit_file_diff(context_of(repo), renamed, "new.txt", std::nullopt);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->kind, ChangeKind::Renamed);
  EXPECT_EQ(diff->old_path, "old.txt");
  EXPECT_EQ(diff->path, "new.txt");
  ASSERT_TRUE(diff->similarity);
  EXPECT_GT(*diff->similarity, 50u);
  ASSERT_EQ(diff->hunks.size(), 1u);
  // The added last line has three lines of context before it and none after, four in all. The
  // whole-file view has the 20 old lines and the new one, 21.
  EXPECT_EQ(diff->hunks[0].new_lines, 4u);
  EXPECT_EQ(diff->state_token, "commit-v1:" + renamed + ":new.txt");
  ASSERT_TRUE(diff->full_hunks);
  EXPECT_EQ(diff->full_hunks->at(0).lines.size(), 21u);

  // A file that really is new stays an added file.
  const std::string added = repo.commit("add", "fresh.txt", "x\n");
  auto fresh = ops::commit_file_diff(context_of(repo), added, "fresh.txt", std::nullopt);
  ASSERT_OK(fresh);
  EXPECT_EQ(fresh->kind, ChangeKind::Added);
  EXPECT_FALSE(fresh->old_path || fresh->similarity);
}

TEST(CommitFileDiff, StashedUntrackedFileComesFromTheThirdParent) {
  GitRepo repo;
  repo.commit("one", "f.txt", "a\n");
  repo.write("new.txt", "fresh\n");
  // With -u the stash commit gets a third parent that holds the untracked files. The stash's own
  // tree lacks new.txt, so a diff against the first parent would find nothing.
  repo.git({"stash", "push", "-q", "-u"});
  const std::string stash = trimmed(repo.git({"rev-parse", "stash@{0}"}));
  auto diff = ops::commit_file_diff(context_of(repo), stash, "new.txt", std::nullopt);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->kind, ChangeKind::Added);
  ASSERT_EQ(diff->hunks.size(), 1u);
  EXPECT_EQ(diff->hunks[0].lines.at(0).content, "fresh");
  EXPECT_TRUE(diff->full_hunks);
}

TEST(CompareFileDiff, ThreeDotRangeShowsOnlyTheHeadSide) {
  GitRepo repo;
  repo.commit("base", "f.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  repo.git({"checkout", "-q", "-b", "topic"});
  const std::string head = repo.commit("topic", "f.txt", "1\n2\n3\n4\n5\n6\n7\n8\nnine\n");
  repo.git({"checkout", "-q", "main"});
  const std::string base = repo.commit("main", "f.txt", "one\n2\n3\n4\n5\n6\n7\n8\n9\n");
  auto diff = ops::compare_file_diff(context_of(repo), "main", "topic", "f.txt", std::nullopt);
  ASSERT_OK(diff);
  // The token names the two branch tips, not the merge base, so a new commit on either branch
  // changes it.
  EXPECT_EQ(diff->state_token, "compare-v1:" + base + ":" + head + ":f.txt");
  ASSERT_EQ(diff->hunks.size(), 1u);
  for (const DiffLine& line : diff->hunks[0].lines)
    EXPECT_NE(line.content, "one") << "a base-side change leaked into the comparison";
  auto bad = ops::compare_file_diff(context_of(repo), "", "topic", "f.txt", std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "VNT-OPERATION-0002");
}

// One rename rule for a comparison's list and its file diffs (the commit detail's), whatever
// the repository's diff.renames says: a file the list calls renamed opens as that rename.
TEST(CompareFileDiff, AFileTheListCallsRenamedOpensAsTheRename) {
  GitRepo repo;
  repo.commit("base", "old.txt", "1\n2\n3\n4\n5\n6\n7\n8\n9\n");
  // With this setting a plain git diff reports a deletion and an addition, so the rename below
  // shows that the operations do not follow it.
  repo.git({"config", "diff.renames", "false"});
  repo.git({"checkout", "-q", "-b", "topic"});
  repo.git({"mv", "old.txt", "new.txt"});
  repo.write("new.txt", "1\n2\n3\n4\n5\n6\n7\n8\nnine\n");
  repo.git({"add", "new.txt"});
  repo.commit_staged("rename");
  auto summary = ops::compare_refs(context_of(repo), "main", "topic");
  ASSERT_OK(summary);
  ASSERT_EQ(summary->changed_files.size(), 1u);
  EXPECT_EQ(summary->changed_files[0].path, "new.txt");
  EXPECT_EQ(summary->changed_files[0].old_path, "old.txt");
  auto diff = ops::compare_file_diff(context_of(repo), "main", "topic", "new.txt", std::nullopt);
  ASSERT_OK(diff);
  EXPECT_EQ(diff->kind, ChangeKind::Renamed);
  EXPECT_EQ(diff->old_path, "old.txt");
}

TEST(DiffArgs, DisplayOptionsGoAfterTheSubcommand) {
  const std::vector<std::string> base = {"diff", "--cached", "--", "p"};
  // The display options go between the subcommand and its own arguments, since anything after --
  // would be read as a path. The context option comes first, then the white space option, which
  // Show leaves out.
  EXPECT_EQ(diff_args_with_display(base, DiffWhitespaceMode::IgnoreAll, "--unified=10"),
            (std::vector<std::string>{"diff", "--unified=10", "--ignore-all-space", "--cached",
                                      "--", "p"}));
  EXPECT_EQ(diff_args_with_display(base, DiffWhitespaceMode::Show, "--unified=2000000"),
            (std::vector<std::string>{"diff", "--unified=2000000", "--cached", "--", "p"}));
  // The leading -c and its value belong to git itself, so the insertion point is after the word
  // diff and not after the first argument.
  EXPECT_EQ(diff_args_with_display({"-c", "diff.autoRefreshIndex=false", "diff", "--", "p"},
                                   DiffWhitespaceMode::IgnoreSpaceChange, "-U5"),
            (std::vector<std::string>{"-c", "diff.autoRefreshIndex=false", "diff", "-U5",
                                      "--ignore-space-change", "--", "p"}));
  EXPECT_DEATH((void)diff_args_with_display({}, DiffWhitespaceMode::Show, "-U3"),
               "a native Git invocation always has a subcommand");

  GitOutput out;
  // No output at all gives no value, while an output whose first line is blank gives an empty
  // string. Blanks and the carriage return around the text are trimmed.
  EXPECT_EQ(first_output_line(out), std::nullopt);
  out.stdout_bytes = "  abc \r\nrest";
  EXPECT_EQ(first_output_line(out), "abc");
  out.stdout_bytes = "\n";
  EXPECT_EQ(first_output_line(out), "");
}

}  // namespace
}  // namespace vnt::git
