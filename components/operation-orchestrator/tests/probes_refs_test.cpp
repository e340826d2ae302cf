/*
 * Exercises the probes that resolve names, branches, upstreams, remotes, ancestry and stashes.
 * Many of them have three outcomes: a value, a successful "nothing there" as nullopt, and an error
 * when Git itself fails. answered() takes the value out of a successful result, so a check without
 * it tests for success or failure of the probe. Real history in repo_ covers the first two
 * outcomes, and ScriptedGit supplies most of the failures. calls() accumulates across a test, so
 * clear_calls() comes before checks that count runs or expect none.
 */
#include <gmock/gmock.h>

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

class RefProbes : public ProbeTest {};

TEST_F(RefProbes, RevParseVerifyAnswersOnlyACleanNonEmptyOutput) {
  const std::string head = repo_.commit("one", "a.txt", "a\n");
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "HEAD")), head);
  // An unknown name is a successful answer holding nothing, not an error, so callers must check
  // for both.
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "no-such-name")), std::nullopt);
  EXPECT_THAT(
      calls(),
      ElementsAre(Args{"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"},
                  Args{"rev-parse", "--verify", "--quiet", "--end-of-options", "no-such-name"}));

  // Git reports success here but prints just a newline. After trimming nothing is left, and the
  // probe gives nullopt instead of an empty id.
  ScriptedAnswer empty =
      answer({"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"}, "\n");
  ScriptedGit silent({empty});
  EXPECT_EQ(answered(rev_parse_verify(testing::context_for(silent, repo_.root()), "HEAD")), std::nullopt);
}

TEST_F(RefProbes, CurrentBranchAndHeadRefName) {
  // A branch without commits still has its name.
  EXPECT_EQ(answered(current_branch(ctx())), "main");
  EXPECT_EQ(answered(head_ref_name(ctx())), "refs/heads/main");
  // symbolic-ref reads the name stored in HEAD and needs no commit behind it, which is why the
  // probe works before the first commit.
  EXPECT_THAT(calls().front(), ElementsAre("symbolic-ref", "--quiet", "--short", "HEAD"));

  repo_.commit("one", "a.txt", "a\n");
  repo_.git({"switch", "-q", "-c", "feature/x"});
  EXPECT_EQ(answered(head_ref_name(ctx())), "refs/heads/feature/x");
  // Without a branch the two probes differ: current_branch has no answer, while head_ref_name
  // falls back to the text "HEAD" and so still gives a usable name.
  repo_.git({"switch", "-q", "--detach"});
  EXPECT_EQ(answered(current_branch(ctx())), std::nullopt);
  EXPECT_EQ(answered(head_ref_name(ctx())), "HEAD");
}

TEST_F(RefProbes, UpstreamsAndLocalBranches) {
  const std::string head = repo_.commit("one", "a.txt", "a\n");
  EXPECT_EQ(answered(branch_upstream(ctx(), "main")), std::nullopt);
  EXPECT_EQ(answered(current_branch_upstream(ctx())), std::nullopt);

  // The tracking ref is written directly, so no fetch or network access is needed to give main an
  // upstream.
  repo_.git({"update-ref", "refs/remotes/origin/main", head});
  repo_.git({"config", "branch.main.remote", "origin"});
  repo_.git({"config", "branch.main.merge", "refs/heads/main"});
  // Adding the remote also writes its default fetch refspec. Git needs that mapping to turn
  // refs/heads/main on origin into the tracking name origin/main; the two branch settings alone do
  // not suffice.
  repo_.git({"remote", "add", "origin", "https://example.invalid/r.git"});
  // The earlier probes already left entries, and the next check expects exactly one run.
  git_.clear_calls();
  EXPECT_EQ(answered(branch_upstream(ctx(), "main")), "origin/main");
  EXPECT_THAT(calls(),
              ElementsAre(Args{"rev-parse", "--verify", "--quiet", "--abbrev-ref",
                               "--symbolic-full-name", "--end-of-options", "main@{upstream}"}));
  EXPECT_EQ(answered(current_branch_upstream(ctx())), "origin/main");
  EXPECT_EQ(answered(branch_upstream(ctx(), "no-such-branch")), std::nullopt);

  // A detached HEAD has no current branch, so there is no upstream to report even though main
  // still has one.
  repo_.git({"switch", "-q", "--detach"});
  EXPECT_EQ(answered(current_branch_upstream(ctx())), std::nullopt);

  EXPECT_TRUE(answered(local_branch_exists(ctx(), "main")));
  // origin/main exists as a remote-tracking ref, yet it does not count as a local branch.
  EXPECT_FALSE(answered(local_branch_exists(ctx(), "origin/main")));
}

TEST_F(RefProbes, AGitFailureIsAnErrorAndNeverAnAbsentAnswer) {
  repo_.commit("one", "a.txt", "a\n");
  // Builds an answer with no output, exit code 128 and a message on stderr, the shape of a fatal
  // Git error as opposed to a quiet "not found".
  const auto fails = [](Args args, std::string err) {
    ScriptedAnswer a = answer(std::move(args), "", 128);
    a.stderr_text = std::move(err);
    return a;
  };
  // Four scripted failures serve seven probes because some share a command: both branch name
  // probes read symbolic-ref, and both remote probes ask remote get-url.
  ScriptedGit broken({
      fails({"rev-parse", "--verify", "--quiet", "--end-of-options", "HEAD"},
            "fatal: bad object HEAD\n"),
      fails({"symbolic-ref", "--quiet", "--short", "HEAD"}, "fatal: unable to read HEAD\n"),
      fails({"rev-parse", "--verify", "--quiet", "--abbrev-ref", "--symbolic-full-name",
             "--end-of-options", "main@{upstream}"},
            "fatal: bad config line 3\n"),
      fails({"remote", "get-url", "--end-of-options", "origin"}, "fatal: bad config line 3\n"),
  });
  const git::GitContext failing = testing::context_for(broken, repo_.root());
  struct Case {
    const char* name;
    bool failed;
  };
  // Each entry records whether the result is an error. A probe that turned the failure into
  // nullopt would count as successful, store false and be named in the output.
  const Case cases[] = {
      {"rev-parse", !rev_parse_verify(failing, "HEAD")},
      {"branch", !current_branch(failing)},
      {"head ref", !head_ref_name(failing)},
      {"upstream", !branch_upstream(failing, "main")},
      {"current upstream", !current_branch_upstream(failing)},
      {"remote url", !remote_url(failing, "origin", false)},
      {"remote exists", !remote_exists(failing, "origin")},
  };
  for (const Case& c : cases) EXPECT_TRUE(c.failed) << c.name;
  auto head = rev_parse_verify(failing, "HEAD");
  ASSERT_FALSE(head);
  EXPECT_EQ(head.error().code, "VNT-GIT-RUNTIME-0003");
}

TEST_F(RefProbes, ACorruptCommitIsAGitFailureNotAMissingOne) {
  const std::string head = repo_.commit("one", "a.txt", "a\n");
  // A loose object is stored under the first two hex digits of its id as the directory and the
  // remaining digits as the file name.
  const std::filesystem::path object =
      repo_.root() / ".git" / "objects" / head.substr(0, 2) / head.substr(2);
  // Git creates object files read-only, so the owner needs write permission before the content can
  // be replaced.
  std::filesystem::permissions(object, std::filesystem::perms::owner_write,
                               std::filesystem::perm_options::add);
  repo_.write(".git/objects/" + head.substr(0, 2) + "/" + head.substr(2), "junk");
  // HEAD still holds the id, but peeling it to a commit has to read the damaged object. The
  // runtime code keeps this apart from VNT-OPERATION-0002, which resolve_commit gives for a name
  // that does not resolve.
  auto resolved = resolve_commit(ctx(), "HEAD");
  ASSERT_FALSE(resolved);
  EXPECT_EQ(resolved.error().code, "VNT-GIT-RUNTIME-0003");
  // Names that Git says do not resolve stay absent, quiet reflog ends included.
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "no-such-name^{commit}")), std::nullopt);
  // One commit leaves far fewer than 99 reflog entries, so this asks past the end of the log and
  // gets nullopt.
  EXPECT_EQ(answered(rev_parse_verify(ctx(), "HEAD@{99}")), std::nullopt);
}

TEST_F(RefProbes, ResolveCommitChecksTheArgumentFirst) {
  repo_.commit("one", "a.txt", "a\n");
  repo_.git({"tag", "-a", "-m", "t", "v1"});
  EXPECT_CALL_OK(resolve_commit(ctx(), "v1"));  // an annotated tag peels to its commit
  EXPECT_THAT(calls().back(),
              ElementsAre("rev-parse", "--verify", "--quiet", "--end-of-options", "v1^{commit}"));

  // rev_parse_verify treats a missing name as an answer, but resolve_commit must deliver a commit
  // and so turns the same case into an error that quotes the name.
  auto missing = resolve_commit(ctx(), "nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(missing.error().what_happened, "\"nope\" does not resolve to a commit");

  // Clearing first lets the empty list at the end prove that the leading dash was refused before
  // any run.
  git_.clear_calls();
  auto option = resolve_commit(ctx(), "--all");
  ASSERT_FALSE(option);
  EXPECT_EQ(option.error().what_happened, "reference must not start with '-'");
  EXPECT_THAT(calls(), IsEmpty());
}

TEST_F(RefProbes, RemoteUrlsAndExistence) {
  repo_.git({"remote", "add", "origin", "https://example.invalid/fetch.git"});
  // The two URLs differ so that mixing up fetch and push would show; passing true as the last
  // argument selects the push URL.
  repo_.git({"remote", "set-url", "--push", "origin", "https://example.invalid/push.git"});
  EXPECT_EQ(answered(remote_url(ctx(), "origin", false)), "https://example.invalid/fetch.git");
  EXPECT_EQ(answered(remote_url(ctx(), "origin", true)), "https://example.invalid/push.git");
  EXPECT_TRUE(answered(remote_exists(ctx(), "origin")));
  // remote_exists asks Git for the URL of a remote that is not configured, just as the next line
  // does, hence two identical entries for upstream in the call list.
  EXPECT_FALSE(answered(remote_exists(ctx(), "upstream")));
  EXPECT_EQ(answered(remote_url(ctx(), "upstream", false)), std::nullopt);
  // A configured fetch URL comes from the configuration the runs' guard read; the push URL
  // and a remote the configuration does not name are Git's to answer.
  EXPECT_THAT(calls(),
              ElementsAre(Args{"remote", "get-url", "--push", "--end-of-options", "origin"},
                          Args{"remote", "get-url", "--end-of-options", "upstream"},
                          Args{"remote", "get-url", "--end-of-options", "upstream"}));
}

TEST_F(RefProbes, OtherRefNamesKeepGitsOrderWithoutTheExcludedOne) {
  const std::string head = repo_.commit("one", "a.txt", "a\n");
  repo_.git({"branch", "topic"});
  repo_.git({"tag", "v1"});
  // The excluded ref is given by its full name. The command itself lists every ref, so leaving out
  // topic is done by the probe on the output.
  EXPECT_THAT(answered(other_ref_names(ctx(), "refs/heads/topic")),
              ElementsAre("refs/heads/main", "refs/tags/v1"));
  EXPECT_THAT(calls(), ElementsAre(Args{"for-each-ref", "--format=%(refname)"}));

  // One ref is printed before the exit code of 1, and it must not be returned as a partial list.
  ScriptedGit failing({answer({"for-each-ref", "--format=%(refname)"}, "refs/heads/main\n", 1)});
  EXPECT_FALSE(other_ref_names(testing::context_for(failing, repo_.root()), ""))
      << "a failed listing is no listing";
}

TEST_F(RefProbes, RemoteRefContainingStopsAtTheFirstHit) {
  const std::string first = repo_.commit("one", "a.txt", "a\n");
  const std::string second = repo_.commit("two", "a.txt", "b\n");
  // for-each-ref sorts by name, so the search order is a-old, b-new, c-new. The first commit is
  // contained in all three refs, the second just in the last two.
  repo_.git({"update-ref", "refs/remotes/origin/a-old", first});
  repo_.git({"update-ref", "refs/remotes/origin/b-new", second});
  repo_.git({"update-ref", "refs/remotes/upstream/c-new", second});

  // The first ref already contains the commit, so the search ends after the listing and one
  // ancestry run.
  EXPECT_EQ(answered(remote_ref_containing(ctx(), first)), "refs/remotes/origin/a-old");
  EXPECT_THAT(calls(), ElementsAre(Args{"for-each-ref", "--format=%(refname)", "refs/remotes/"},
                                   Args{"merge-base", "--is-ancestor", "--end-of-options", first,
                                        "refs/remotes/origin/a-old"}));
  git_.clear_calls();
  EXPECT_EQ(answered(remote_ref_containing(ctx(), second)), "refs/remotes/origin/b-new");
  // The three runs are the listing, a miss on a-old and a hit on b-new; c-new would also match but
  // is not asked.
  EXPECT_EQ(calls().size(), 3u) << "one ancestry run per ref until the first hit";

  git_.clear_calls();
  // An empty id gets nullopt without even listing the refs.
  EXPECT_EQ(answered(remote_ref_containing(ctx(), "")), std::nullopt);
  EXPECT_THAT(calls(), IsEmpty());

  // The third commit moves main alone, so each remote ref is checked in vain and the result is
  // nullopt.
  repo_.commit("three", "a.txt", "c\n");
  EXPECT_EQ(answered(remote_ref_containing(ctx(), repo_.head())), std::nullopt);

  // A listing or an ancestry run that fails is no "not published".
  const auto fails = [](Args args) {
    ScriptedAnswer a = answer(std::move(args), "", 128);
    a.stderr_text = "fatal: bad object\n";
    return a;
  };
  const Args listing = {"for-each-ref", "--format=%(refname)", "refs/remotes/"};
  const Args ancestry = {"merge-base", "--is-ancestor", "--end-of-options", first,
                         "refs/remotes/origin/a-old"};
  // Each pass makes one of the two steps fail, so neither error can hide behind the other.
  for (const Args& failing : {listing, ancestry}) {
    ScriptedGit broken({fails(failing)});
    EXPECT_FALSE(remote_ref_containing(testing::context_for(broken, repo_.root()), first))
        << failing.front();
  }
}

TEST_F(RefProbes, AncestryAndStashes) {
  const std::string first = repo_.commit("one", "a.txt", "a\n");
  const std::string second = repo_.commit("two", "a.txt", "b\n");
  // answered() makes these two checks about a yes and a no. The check on "nope" below leaves it
  // out and so tests that the probe returned an error.
  EXPECT_TRUE(answered(is_ancestor(ctx(), first, second)));
  EXPECT_FALSE(answered(is_ancestor(ctx(), second, first)));
  // Git cannot say whether a name that does not resolve is an ancestor: no "no".
  EXPECT_FALSE(is_ancestor(ctx(), "nope", second));

  // The file is already tracked, so changing it gives stash push something to save; without a
  // change no stash would be created.
  repo_.write("a.txt", "dirty\n");
  repo_.git({"stash", "push", "-q"});
  const std::string stash = repo_.git({"rev-parse", "stash@{0}"});
  // The captured output ends in a newline, which would keep the id from matching a listed one.
  const std::string id = stash.substr(0, stash.find('\n'));
  EXPECT_TRUE(stash_contains(ctx(), id));
  std::string upper = id;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF, and char may be signed.
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  EXPECT_FALSE(stash_contains(ctx(), upper)) << "ids compare byte for byte";
  // A seven-digit prefix is refused too: the id must equal a listed one in full, so callers have
  // to pass complete ids.
  EXPECT_FALSE(stash_contains(ctx(), id.substr(0, 7)));
  EXPECT_THAT(calls().back(), ElementsAre("stash", "list", "--format=%H"));
}

}  // namespace
}  // namespace vnt::orchestrator::gitops
