/*
 * Exercises the probes that count, list and inspect commits, checking both their answers and the
 * exact Git argument lists they issue. Most tests build a small history in repo_, ask a probe
 * through ctx() and then read calls() to see what was run. Where real Git would not readily give
 * the wanted output or exit status, a ScriptedGit supplies it and context_for wraps it in a
 * context. The thread through the tests is that a failed run must stay distinct from a real zero
 * or an empty list; the signature probe is the exception, since it answers false on failure.
 */
#include <gmock/gmock.h>

#include <limits>

#include "orchestrator_test_support.h"

namespace vnt::orchestrator::gitops {
namespace {

using testing::answer;
using testing::answered;
using testing::Args;
using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::ProbeTest;
using testing::ScriptedAnswer;
using testing::ScriptedGit;

// Zero is both a possible value and the refusal answer, so a caller cannot tell the two apart from
// the result alone. A single leading plus and leading zeros are accepted; a minus, a second sign,
// inner space or trailing letters void the whole text. The limit is inclusive: 4294967295 passes
// for 32 bits and 4294967296 does not.
TEST(DecimalCount, WholeTextWithinItsWidth) {
  constexpr uint64_t u32 = std::numeric_limits<uint32_t>::max();
  constexpr uint64_t u64 = std::numeric_limits<uint64_t>::max();
  struct Case {
    const char* text;
    uint64_t max;
    uint64_t expected;
  } cases[] = {
      {"5", u32, 5},
      {"+5", u32, 5},
      {"007", u32, 7},
      {"4294967295", u32, u32},
      {"4294967296", u32, 0},
      {"18446744073709551615", u64, u64},
      {"18446744073709551616", u64, 0},
      {"", u32, 0},
      {"+", u32, 0},
      {"-1", u32, 0},
      {"++1", u32, 0},
      {"1 2", u32, 0},
      {"12a", u32, 0},
      {"\xd9\xa3", u32, 0},  // a digit of another script
  };
  for (const Case& c : cases) EXPECT_EQ(read_decimal_count(c.text, c.max), c.expected) << c.text;
}

class CommitProbes : public ProbeTest {
 protected:
  // Commits c1..cN on main, each changing one file; returns their ids, oldest first.
  std::vector<std::string> make_commits(int n) {
    std::vector<std::string> ids;
    // Commit i has the subject "c" plus i and lands at index i - 1, so ids[0] is c1. The
    // expectations in later tests depend on this offset.
    for (int i = 1; i <= n; ++i)
      ids.push_back(repo_.commit("c" + std::to_string(i), "f.txt", std::to_string(i) + "\n"));
    return ids;
  }
};

TEST_F(CommitProbes, CountRevisionsAndAheadBehind) {
  auto ids = make_commits(3);
  // The branch base stays on c1 while main is at c3, so base..HEAD holds c2 and c3 and the count
  // is 2.
  repo_.git({"branch", "base", ids[0]});
  EXPECT_EQ(answered(count_revisions(ctx(), "base..HEAD")), 2u);
  EXPECT_THAT(calls().back(), ElementsAre("rev-list", "--count", "--end-of-options", "base..HEAD"));
  // The pair is ahead first, then behind, seen from HEAD: main has two commits that base lacks and
  // misses none.
  EXPECT_EQ(answered(ahead_behind(ctx(), "base")), std::make_pair(2u, 0u));
  // With HEAD moved to c1 the same history is seen from the other side, so the pair flips to 0
  // ahead and 2 behind.
  repo_.git({"switch", "-q", "base"});
  EXPECT_EQ(answered(ahead_behind(ctx(), "main")), std::make_pair(0u, 2u));
  // A branch without commits has nothing of its own and lacks all of the upstream.
  EXPECT_EQ(answered(ahead_behind_of(ctx(), "refs/heads/unborn", false, "main")),
            std::make_pair(0u, 3u));

  // A clean exit that prints no decimal count of 32 bits is Git's failure, never 0.
  const Args count = {"rev-list", "--count", "--end-of-options", "x"};
  // "+5" is refused here although read_decimal_count accepts it, so count_revisions is stricter
  // about what Git may print than the parser is about text.
  for (const char* out : {"+5\n", "-1\n", "4294967296\n"}) {
    ScriptedGit scripted({answer(count, out)});
    auto counted = count_revisions(testing::context_for(scripted, repo_.root()), "x");
    ASSERT_FALSE(counted) << out;
    EXPECT_EQ(counted.error().code, "VNT-GIT-RUNTIME-0003") << out;
  }
}

// However Git fails to count or list, the probe says so: no count of 0, no empty range.
TEST_F(CommitProbes, CountsAndListingsGitCannotMakeAreErrors) {
  // origin/main resolves, but its history cannot be walked.
  const std::string unwalkable = vnt::testing::unwalkable_commit(repo_, make_commits(2).back());
  repo_.git({"update-ref", "refs/remotes/origin/main", unwalkable});
  // This pins the premise of the second case below: the name resolves, so a failure there comes
  // from walking the history and not from looking up the ref.
  ASSERT_EQ(answered(rev_parse_verify(ctx(), "origin/main")), unwalkable);

  const Args count = {"rev-list", "--count", "--end-of-options", "a..b"};
  const Args log = {"log",       "--no-textconv",    "--no-ext-diff", "--format=%H%x1f%s",
                    "--reverse", "--end-of-options", "a..b"};
  // Both answers print well-formed output beside exit code 128. A probe that parsed the text
  // without looking at the exit code would return 7, or one commit, and fail this test.
  ScriptedGit refused({answer(count, "7\n", 128), answer(log, "1111\x1fone\n", 128)});
  // The path names no executable, so the failure occurs before Git can give any exit code.
  const git::GitContext missing_git{repo_.root() / "no-such-git", repo_.root(), false};
  struct Case {
    std::string name;
    git::GitContext ctx;
    std::string base, tip;
  } cases[] = {
      {"a base that does not resolve", ctx(), "nope", "HEAD"},
      {"history that cannot be walked", ctx(), "HEAD", "origin/main"},
      {"a non-zero exit, whatever was printed", testing::context_for(refused, repo_.root()), "a",
       "b"},
      {"a git that cannot start", missing_git, "HEAD", "main"},
  };
  // Both range probes run for every row, but ahead_behind takes one name and compares it with
  // HEAD. It is therefore tried just on rows with HEAD at one end, passing the other end; the
  // "a".."b" row has none and skips it.
  for (const Case& c : cases) {
    EXPECT_FALSE(count_revisions(c.ctx, c.base + ".." + c.tip)) << c.name;
    EXPECT_FALSE(commits_in_range(c.ctx, c.base, c.tip, 10)) << c.name;
    // Either of its two counts failing fails the pair.
    if (c.base == "HEAD") {
      EXPECT_FALSE(ahead_behind(c.ctx, c.tip)) << c.name;
    }
    if (c.tip == "HEAD") {
      EXPECT_FALSE(ahead_behind(c.ctx, c.base)) << c.name;
    }
  }
}

TEST_F(CommitProbes, CommitsInRangeKeepsTheOldestOfTheRange) {
  auto ids = make_commits(25);
  // The range leaves out c1 and holds the 24 commits c2 to c25. With a limit of 10 the oldest ten
  // remain, c2 to c11.
  auto listed = answered(commits_in_range(ctx(), ids[0], "HEAD", 10));
  ASSERT_EQ(listed.size(), 10u);
  // Index 0 is ids[1] with subject c2, and index 9 is ids[10] with subject c11; the shift by one
  // comes from the excluded base.
  for (std::size_t i = 0; i < listed.size(); ++i) {
    EXPECT_EQ(listed[i].oid, ids[i + 1]);
    EXPECT_EQ(listed[i].subject, "c" + std::to_string(i + 2));
  }
  // The command has no -n because Git applies that limit before --reverse, which would select the
  // newest ten commits. The limit is applied to the printed lines instead.
  EXPECT_THAT(calls().back(),
              ElementsAre("log", "--no-textconv", "--no-ext-diff", "--format=%H%x1f%s", "--reverse",
                          "--end-of-options", ids[0] + "..HEAD"));
  // An empty range is a successful answer with no entries, unlike the failures tested above.
  EXPECT_THAT(answered(commits_in_range(ctx(), "HEAD", "HEAD", 10)), IsEmpty());

  // Only the lines within the limit are kept, so a range longer than the output cap still
  // answers.
  const Args log = {"log",       "--no-textconv",    "--no-ext-diff", "--format=%H%x1f%s",
                    "--reverse", "--end-of-options", "a..b"};
  ScriptedAnswer long_range = answer(log, "1111\x1fone\n2222\x1ftwo\n");
  // One more than the cap is enough to exceed it, while the two lines that the limit of 2 asks for
  // come first in the output.
  long_range.stdout_zero_bytes = git::kOutputCap + 1;
  ScriptedGit scripted({long_range});
  EXPECT_THAT(answered(commits_in_range(testing::context_for(scripted, repo_.root()), "a", "b", 2)),
              ElementsAre(CommitLine{"1111", "one"}, CommitLine{"2222", "two"}));
}

TEST_F(CommitProbes, CommitLinesSplitAtTheFirstSeparatorOnly) {
  const Args log = {"log",       "--no-textconv",    "--no-ext-diff", "--format=%H%x1f%s",
                    "--reverse", "--end-of-options", "a..b"};
  // The first line keeps its second separator and its trailing space as part of the subject. The
  // third line loses its carriage return and ends up with an empty subject. "3333" is the fourth
  // line and falls outside the limit. Its literal is split after the separator because the b and e
  // of "beyond" are hex digits that the escape would otherwise absorb.
  ScriptedGit scripted({answer(log,
                               "1111\x1fone\x1f"
                               "with separators \n"
                               "no separator here\r\n"
                               "2222\x1f\r\n"
                               "3333\x1f"
                               "beyond the limit\n")});
  auto listed =
      answered(commits_in_range(testing::context_for(scripted, repo_.root()), "a", "b", 3));
  // The line without a separator is skipped but counts toward the limit of 3.
  EXPECT_THAT(listed,
              ElementsAre(CommitLine{"1111", "one\x1fwith separators "}, CommitLine{"2222", ""}));
}

TEST_F(CommitProbes, UnreachableCommitsPassesNotEvenWithoutRefs) {
  auto ids = make_commits(12);
  // The total and the list come from separate runs, so the total is the full 12 while the list
  // stops at the 10 newest. Code that needs the real number must read total and not the list's
  // size.
  auto everything = answered(unreachable_commits(ctx(), "HEAD", {}, {}));
  EXPECT_EQ(everything.total, 12u);
  ASSERT_EQ(everything.commits.size(), 10u);
  EXPECT_EQ(everything.commits.front(), (CommitLine{ids[11], "c12"})) << "newest first";
  // With nothing to exclude, --not still ends both commands and simply has no names after it, so
  // everything reachable from HEAD counts.
  EXPECT_THAT(calls(), ElementsAre(Args{"rev-list", "--count", "HEAD", "--not"},
                                   Args{"log", "--no-textconv", "--no-ext-diff",
                                        "--format=%H%x1f%s", "-n", "10", "HEAD", "--not"}));

  // The branch kept covers c1 to c10. Alone it would leave c11 and c12; the extra id ids[10] also
  // excludes c11, so c12 is the one commit left.
  repo_.git({"branch", "kept", ids[9]});
  git_.clear_calls();
  auto only_tip = answered(unreachable_commits(ctx(), "HEAD", {"refs/heads/kept"}, {ids[10]}));
  EXPECT_EQ(only_tip.total, 1u);
  EXPECT_THAT(only_tip.commits, ElementsAre(CommitLine{ids[11], "c12"}));
  // Both kinds of exclusion follow the one --not, refs before ids.
  EXPECT_THAT(calls().front(),
              ElementsAre("rev-list", "--count", "HEAD", "--not", "refs/heads/kept", ids[10]));

  // A count Git could not make is no count of 0, whichever of the two runs failed.
  EXPECT_FALSE(unreachable_commits(ctx(), "nope", {}, {}));
  // Here the scripted failure is the log run, with exit code 128, whereas the unresolvable name
  // above already defeats the count.
  ScriptedGit broken({answer({"log", "--no-textconv", "--no-ext-diff", "--format=%H%x1f%s", "-n",
                              "10", "HEAD", "--not"},
                             "", 128)});
  EXPECT_FALSE(unreachable_commits(testing::context_for(broken, repo_.root()), "HEAD", {}, {}));
}

TEST_F(CommitProbes, CommitParents) {
  // rev-list --parents prints the commit's own id followed by its parents. A root commit therefore
  // yields one id, which the probe drops, leaving an empty but successful list.
  const std::string root = repo_.commit("root", "a.txt", "a\n");
  auto none = read_commit_parents(ctx(), root);
  ASSERT_OK(none);
  EXPECT_THAT(*none, IsEmpty());
  EXPECT_THAT(calls().back(),
              ElementsAre("rev-list", "--parents", "-n", "1", "--end-of-options", root));

  repo_.git({"switch", "-q", "-c", "side"});
  const std::string side = repo_.commit("side", "b.txt", "b\n");
  repo_.git({"switch", "-q", "main"});
  // Committing on main after side was created makes the two branches diverge, so the merge has two
  // real parents. Their order matters: the branch merged into comes first, then the one merged in.
  const std::string main = repo_.commit("main", "c.txt", "c\n");
  repo_.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  auto two = read_commit_parents(ctx(), repo_.head());
  ASSERT_OK(two);
  EXPECT_THAT(*two, ElementsAre(main, side));

  // The id is well formed but names no object, so the error carries the Git runtime code.
  auto unknown = read_commit_parents(ctx(), "0123456789abcdef0123456789abcdef01234567");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");

  auto option = read_commit_parents(ctx(), "-n");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().what_happened, "commit id must not start with '-'");
}

TEST_F(CommitProbes, CommitParentsRefuseAnswersThatAreNoObjectIds) {
  // Each row breaks a different position in the answer: no id at all, a bad commit id, then a bad
  // parent after a good one. The last shows that one invalid parent fails the whole read and that
  // the valid parent is not returned alone.
  const Args run = {"rev-list", "--parents", "-n", "1", "--end-of-options", "c"};
  const std::string full(40, 'a');
  struct Case {
    std::string out;
    std::string detail;
  } cases[] = {
      {"\n", "Git did not return the commit while reading its parent set."},
      {"abc " + full + "\n", "Git returned an invalid commit object id while reading parents."},
      {full + " " + full + " xyz\n", "Git returned an invalid parent object id."},
  };
  for (const Case& c : cases) {
    ScriptedGit scripted({answer(run, c.out)});
    auto parents = read_commit_parents(testing::context_for(scripted, repo_.root()), "c");
    ASSERT_FALSE(parents) << c.out;
    // Git exited cleanly in these cases, so the error has an operation code and not the runtime
    // code used for failed runs.
    EXPECT_EQ(parents.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(parents.error().summary, "The commit basis could not be completed.");
    EXPECT_EQ(parents.error().what_happened, c.detail);
  }
  // Any run of Unicode white space separates the ids.
  ScriptedGit spaced({answer(run, full + "\xe2\x80\x83\t" + std::string(64, 'B') + "\n")});
  // The wide space and the tab together act as one separator. Ids of 40 and of 64 hex digits are
  // both accepted, and upper case is returned unchanged.
  auto parents = read_commit_parents(testing::context_for(spaced, repo_.root()), "c");
  ASSERT_OK(parents);
  EXPECT_THAT(*parents, ElementsAre(std::string(64, 'B')));
}

TEST_F(CommitProbes, CommitSignatureLooksForTheHeaderLine) {
  const std::string plain = repo_.commit("plain", "a.txt", "a\n");
  EXPECT_FALSE(commit_has_signature(ctx(), plain));
  EXPECT_THAT(calls().back(), ElementsAre("cat-file", "-p", "--end-of-options", plain));

  const Args show = {"cat-file", "-p", "--end-of-options", "c"};
  // A line that begins with "gpgsig " is enough for a yes; the signature itself is cut short here,
  // so its content is not verified.
  ScriptedGit signed_commit(
      {answer(show, "tree x\ngpgsig -----BEGIN PGP SIGNATURE-----\n\nmsg\n")});
  EXPECT_TRUE(commit_has_signature(testing::context_for(signed_commit, repo_.root()), "c"));
  // The header is present but the exit code is 1, and the answer is false. A caller cannot tell an
  // unsigned commit from one that could not be read.
  ScriptedGit failed({answer(show, "gpgsig x\n", 1)});
  EXPECT_FALSE(commit_has_signature(testing::context_for(failed, repo_.root()), "c"));
  // The match needs the word at the start of a line and a space after it: the second line is
  // indented and the third runs on with an x.
  ScriptedGit indented({answer(show, "tree x\n gpgsig x\ngpgsigx\n")});
  EXPECT_FALSE(commit_has_signature(testing::context_for(indented, repo_.root()), "c"));

  git_.clear_calls();
  // An id with a leading dash is answered without running Git, which the empty call list proves.
  EXPECT_FALSE(commit_has_signature(ctx(), "--batch"));
  EXPECT_THAT(calls(), IsEmpty());
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
