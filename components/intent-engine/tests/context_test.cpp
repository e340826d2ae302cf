// The context read from real repositories in the states the intents explain, and the
// resolutions built on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "recording_planner.h"
#include "vantorel/intent-engine/intent-engine.h"
#include "vantorel/testing/testing.h"

namespace vnt::intent {
namespace {

using testing::RecordingPlanner;
using vnt::testing::GitRepo;
using vnt::testing::run_process;
using vnt::testing::TempDir;

git::GitContext context_of(const GitRepo& repo) { return {"git", repo.root(), false}; }

// Git ends the output of rev-parse with a newline; left on, it would make the id differ from the
// one expected in the planner's parameters.
std::string trimmed(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  return text;
}

// For requests that must resolve: an error and an empty match are both recorded as test failures,
// and an empty resolution is returned so the test can go on. Tests that expect either outcome call
// `resolve_intent` directly.
IntentResolution resolved(const GitRepo& repo, std::string_view text, const IntentContext& context,
                          RecordingPlanner& planner) {
  auto result = resolve_intent(context_of(repo), text, context, planner);
  if (!result || !result->has_value()) {
    ADD_FAILURE() << text << ": " << (result ? "nothing matched" : result.error().fmt_display());
    return {};
  }
  return **result;
}

// The two sides part after "base": three commits on "theirs" and two on main, hence 2 ahead and 3
// behind.
TEST(IntentContextGather, ReadsAnUpstreamAheadAndBehind) {
  GitRepo repo;
  repo.commit("base", "a.txt", "base\n");
  repo.git({"checkout", "-q", "-b", "theirs"});
  for (int i = 1; i <= 3; ++i)
    repo.commit("theirs " + std::to_string(i), "t.txt", std::to_string(i) + "\n");
  repo.git({"checkout", "-q", "main"});
  // The remote's address leads nowhere, because nothing is fetched. The entry is there so that Git
  // accepts origin/main as an upstream, and the next command writes the tracking ref by hand.
  repo.git({"remote", "add", "origin", (repo.root() / "no-such-remote").string()});
  repo.git({"update-ref", "refs/remotes/origin/main", "theirs"});
  // The three commits stay reachable through refs/remotes/origin/main. The forced form is needed
  // because main does not contain them.
  repo.git({"branch", "-q", "-D", "theirs"});
  repo.commit("mine 1", "m.txt", "1\n");
  repo.commit("mine 2", "m.txt", "2\n");
  // Comes after `update-ref`, since Git refuses an upstream whose ref does not exist.
  repo.git({"branch", "-q", "--set-upstream-to=origin/main", "main"});

  const IntentContext context = IntentContext::gather(context_of(repo), {});
  EXPECT_TRUE(context.failed_probes.empty());
  EXPECT_EQ(context.upstream, "origin/main");
  EXPECT_EQ(context.ahead, 2u);
  EXPECT_EQ(context.behind, 3u);
  // The counts are unsigned, so one zero sum stands for three zero counts.
  EXPECT_EQ(context.staged + context.unstaged + context.conflicted, 0u);
  EXPECT_FALSE(context.operation_in_progress);
  // No merge, reset, rebase or pull has run in this repository, so Git has written no ORIG_HEAD.
  EXPECT_FALSE(context.orig_head);

  RecordingPlanner planner;
  EXPECT_EQ(resolved(repo, "Why am I ahead and behind?", context, planner).preview.summary,
            "Your branch is 2 ahead and 3 behind origin/main. You have local commits the upstream "
            "does not, and it has commits you do not. Integrate one side (rebase keeps history "
            "linear) and both numbers resolve.");
}

TEST(IntentContextGather, ReadsAConflictedMergeAndNamesEveryBlocker) {
  GitRepo repo;
  repo.write("c1.txt", "base\n");
  repo.write("c2.txt", "base\n");
  repo.write("other.txt", "base\n");
  repo.git({"add", "."});
  repo.commit_staged("base");
  repo.git({"checkout", "-q", "-b", "theirs"});
  repo.write("c1.txt", "theirs\n");
  repo.write("c2.txt", "theirs\n");
  repo.git({"commit", "-q", "-am", "theirs"});
  repo.git({"checkout", "-q", "main"});
  repo.write("c1.txt", "mine\n");
  repo.write("c2.txt", "mine\n");
  repo.git({"commit", "-q", "-am", "mine"});
  // Both branches rewrote the same line of c1.txt and c2.txt, so the merge stops with exit code 1,
  // Git's code for conflicts. The check is fatal because the rest of the test needs that
  // half-finished state.
  ASSERT_EQ(repo.git_result({"merge", "-q", "theirs"}).exit_code, 1);
  // Edited after the merge stopped, and in a file neither branch changed, so it counts as plainly
  // modified and not as conflicted.
  repo.write("other.txt", "edited\n");

  const IntentContext context = IntentContext::gather(context_of(repo), {});
  EXPECT_TRUE(context.failed_probes.empty());
  EXPECT_EQ(context.conflicted, 2u);
  // One, not three: the conflicted files are counted under `conflicted` alone.
  EXPECT_EQ(context.unstaged, 1u);
  EXPECT_EQ(context.staged, 0u);
  EXPECT_TRUE(context.operation_in_progress);
  // Having no upstream is a valid answer and not a failed probe, which is why `failed_probes` is
  // empty above.
  EXPECT_FALSE(context.upstream);

  RecordingPlanner planner;
  const IntentResolution r = resolved(repo, "Why can't I switch branches?", context, planner);
  EXPECT_EQ(r.preview.summary,
            "Switching is blocked by: 2 conflicted file(s), 1 modified file(s) that checkout "
            "would overwrite, an operation is in progress (merge/rebase). Commit, stash, or "
            "resolve these first.");
  // This intent is answered from the context alone, so the planner must not have been asked.
  EXPECT_TRUE(planner.calls.empty());
}

TEST(IntentContextGather, NothingStagedAsksWhichFilesToRestore) {
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  repo.write("a.txt", "two\n");

  const IntentContext context = IntentContext::gather(context_of(repo), {});
  EXPECT_TRUE(context.failed_probes.empty());
  EXPECT_EQ(context.staged, 0u);
  EXPECT_EQ(context.unstaged, 1u);
  EXPECT_FALSE(context.operation_in_progress);

  RecordingPlanner planner;
  const IntentResolution r = resolved(repo, "restore only my staged changes", context, planner);
  // With nothing staged the paths cannot be filled in, so the reply is a question with an
  // informational risk, although the entry itself is rated Caution.
  ASSERT_EQ(r.missing_parameters.size(), 1u);
  EXPECT_EQ(r.missing_parameters[0].key, "paths");
  EXPECT_EQ(r.preview.risk_level, RiskLevel::Informational);
  EXPECT_TRUE(planner.calls.empty());

  repo.git({"add", "a.txt"});
  // A context is a snapshot: the earlier one still says nothing is staged, so it has to be
  // gathered again after `add`.
  const IntentContext staged = IntentContext::gather(context_of(repo), {});
  EXPECT_EQ(staged.staged, 1u);
  const IntentResolution planned = resolved(repo, "restore only my staged changes", staged, planner);
  EXPECT_TRUE(planned.missing_parameters.empty());
  // The same planner served both requests, so a count of one also shows that the question above
  // planned nothing.
  ASSERT_EQ(planner.calls.size(), 1u);
  EXPECT_EQ(planner.calls[0].type, OperationType::Restore);
}

TEST(IntentContextGather, FindsTheOrigHeadAPullLeftAndPlansTheHardResetToIt) {
  GitRepo upstream;
  // The clone is made while this is the only commit, so the id is also the clone's HEAD just
  // before it pulls.
  const std::string before = upstream.commit("first", "a.txt", "one\n");
  TempDir dir;
  const auto clone_dir = dir / "clone";
  ASSERT_EQ(run_process({"git", "clone", "-q", upstream.root().string(), clone_dir.string()}, {},
                        upstream.env())
                .exit_code,
            0);
  GitRepo clone = GitRepo::adopt(clone_dir);
  upstream.commit("second", "a.txt", "two\n");
  // The fast-forward leaves two traces: ORIG_HEAD at the old tip, and a newest reflog entry whose
  // action begins with "pull ". `tip_before_pull` skips that entry and takes the id of the next
  // one, written by the clone, which is `before`.
  clone.git({"pull", "-q", "--ff-only"});

  const IntentContext context = IntentContext::gather(context_of(clone), {});
  EXPECT_TRUE(context.failed_probes.empty());
  EXPECT_EQ(context.orig_head, before);
  EXPECT_EQ(context.pre_pull_tip, before);
  EXPECT_EQ(context.upstream, "origin/main");
  // The pull moved origin/main and the local branch to the same commit, so both counts are zero
  // although HEAD has moved.
  EXPECT_EQ(context.ahead, 0u);
  EXPECT_EQ(context.behind, 0u);

  RecordingPlanner planner;
  const IntentResolution r = resolved(clone, "Undo the last pull.", context, planner);
  ASSERT_EQ(planner.calls.size(), 1u);
  EXPECT_EQ(planner.calls[0].type, OperationType::Reset);
  // The planner gets the full id, while the explanation shows only its first seven characters in
  // parentheses.
  EXPECT_EQ(planner.calls[0].parameters,
            (orchestrator::ParameterMap{{"mode", "hard"}, {"target", before}}));
  EXPECT_NE(r.plain_language_explanation.find("(" + before.substr(0, 7) + ")"), std::string::npos);
}

// ORIG_HEAD alone does not prove a pull, since other commands write it too. Here the newest reflog
// entry comes from the stash's own reset, so `tip_before_pull` skips nothing and returns no tip.
TEST(IntentContextGather, AStashAfterCommitsIsNoPullToUndo) {
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  repo.commit("mine", "b.txt", "two\n");
  repo.write("b.txt", "changed\n");
  repo.git({"stash", "-q"});
  repo.write("n.txt", "new\n");
  // The stash left ORIG_HEAD at HEAD itself, which a hard reset would "return" to.
  const IntentContext context = IntentContext::gather(context_of(repo), {});
  ASSERT_TRUE(context.orig_head);
  EXPECT_FALSE(context.pre_pull_tip);
  EXPECT_TRUE(context.failed_probes.empty());

  for (const char* text : {"undo the last pull", "Undo my last pull"}) {
    RecordingPlanner planner;
    auto r = resolve_intent(context_of(repo), text, context, planner);
    // The call must succeed with an empty optional: with no pull to undo the intent does not take
    // part in matching, which is different from an error.
    ASSERT_OK(r);
    EXPECT_FALSE(r->has_value()) << text;
    EXPECT_TRUE(planner.calls.empty()) << text << ": nothing is planned, no reset";
  }
}

TEST(IntentContextGather, CombineSendsThePickAndSquashesOfTheLastCommits) {
  GitRepo repo;
  std::vector<std::string> commits;
  for (int i = 0; i < 5; ++i)
    commits.push_back(repo.commit("c" + std::to_string(i), "a.txt", std::to_string(i) + "\n"));
  // Writes one action as the planner expects it: members in byte order, no blanks, and null for
  // the message and subject. The whole list is compared as a string, so any change of layout shows
  // up.
  const auto action = [](const char* verb, const std::string& oid) {
    return std::string(R"({"action":")") + verb + R"(","message":null,"oid":")" + oid +
           R"(","subject":null})";
  };
  struct Case {
    const char* text;
    std::string onto;
    std::string actions;
  };
  // `commits` runs from oldest to newest, c0 to c4. The last three are indexes 2, 3 and 4: the
  // oldest is picked, the other two are squashed into it, and HEAD~3 is c1, the commit they are
  // replayed onto. The cases also cover a count given as a word and one with a leading plus, which
  // must not appear in "onto".
  const std::vector<Case> cases = {
      {"combine the last 3 commits", "HEAD~3",
       "[" + action("pick", commits[2]) + "," + action("squash", commits[3]) + "," +
           action("squash", commits[4]) + "]"},
      {"combine the last three commits", "HEAD~3",
       "[" + action("pick", commits[2]) + "," + action("squash", commits[3]) + "," +
           action("squash", commits[4]) + "]"},
      {"combine the last +2 commits", "HEAD~2",
       "[" + action("pick", commits[3]) + "," + action("squash", commits[4]) + "]"},
      // More than the history holds: the commits there are, and the planner judges the base.
      {"combine the last 50 commits", "HEAD~50",
       "[" + action("pick", commits[0]) + "," + action("squash", commits[1]) + "," +
           action("squash", commits[2]) + "," + action("squash", commits[3]) + "," +
           action("squash", commits[4]) + "]"},
  };
  const IntentContext context = IntentContext::gather(context_of(repo), {});
  for (const Case& c : cases) {
    RecordingPlanner planner;
    const IntentResolution r = resolved(repo, c.text, context, planner);
    EXPECT_EQ(r.intent_id, "combine-commits") << c.text;
    // Each case has its own planner, so exactly one call is expected; fatal because that call is
    // read next.
    ASSERT_EQ(planner.calls.size(), 1u) << c.text;
    EXPECT_EQ(planner.calls[0].type, OperationType::InteractiveRebase) << c.text;
    EXPECT_EQ(planner.calls[0].parameters,
              (orchestrator::ParameterMap{{"actions", c.actions}, {"onto", c.onto}}))
        << c.text;
  }
}

TEST(IntentContextGather, KeepsTheRecentDeletionsForRecoveringABranch) {
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  repo.git({"branch", "feature/login"});
  // Moves main past the branch, so the deleted tip differs from HEAD and a plan that wrongly
  // started from HEAD would fail the comparison below.
  repo.commit("later", "a.txt", "two\n");
  // Read before the deletion, while the name still resolves.
  const std::string tip = trimmed(repo.git({"rev-parse", "feature/login"}));
  repo.git({"branch", "-q", "-D", "feature/login"});

  // The list comes from the caller and names the full ref; the planned "name" below is the branch
  // without "refs/heads/".
  const std::vector<RecentDeletion> deletions = {{"refs/heads/feature/login", tip}};
  const IntentContext context = IntentContext::gather(context_of(repo), deletions);
  EXPECT_EQ(context.recent_deletions, deletions);

  RecordingPlanner planner;
  const IntentResolution r = resolved(repo, "recover the branch I deleted", context, planner);
  ASSERT_EQ(planner.calls.size(), 1u);
  EXPECT_EQ(planner.calls[0].parameters,
            (orchestrator::ParameterMap{{"name", "feature/login"}, {"startPoint", tip}}));
  EXPECT_EQ(r.intent_id, "recover-deleted-branch");
}

TEST(IntentContextGather, ListsAProbeWhoseGitRunFailedAndLeavesItsFactEmpty) {
  GitRepo repo;
  repo.commit("base", "a.txt", "one\n");
  repo.write("a.txt", "two\n");
  // An index Git cannot read: status fails instead of answering a clean tree.
  vnt::testing::write_file(repo / ".git" / "index", "not an index");

  const IntentContext context = IntentContext::gather(context_of(repo), {});
  // Looks a fact up among the failures, so the test does not depend on the order of the probes.
  const auto failed = [&](ContextFact fact) {
    return std::any_of(context.failed_probes.begin(), context.failed_probes.end(),
                       [&](const ProbeFailure& f) { return f.fact == fact; });
  };
  // Only the working tree probe is listed: a broken index stops `status`, while refs can still be
  // read.
  EXPECT_TRUE(failed(ContextFact::WorkingTree));
  EXPECT_FALSE(failed(ContextFact::Upstream));
  EXPECT_FALSE(failed(ContextFact::OrigHead));
  // These zeros look just like a clean tree, so `failed_probes` is what tells "nothing changed"
  // from "not known".
  EXPECT_EQ(context.staged + context.unstaged + context.conflicted, 0u);

  // The blockers cannot be told, so the answer is Git's failure, not "nothing blocks".
  RecordingPlanner planner;
  auto why = resolve_intent(context_of(repo), "Why can't I switch branches?", context, planner);
  ASSERT_FALSE(why);
  // Only the prefix is compared, which ties the error to Git without fixing which failure it was.
  EXPECT_EQ(why.error().code.substr(0, 8), "VNT-GIT-");
  // A failed probe blocks only the entries that rely on its fact, so pushing is still planned from
  // the same context.
  auto push = resolve_intent(context_of(repo), "push my branch", context, planner);
  EXPECT_OK(push);
  // The one call belongs to the push; the failed question before it must not have reached the
  // planner.
  EXPECT_EQ(planner.calls.size(), 1u);

  // A folder that is no repository at all fails every probe.
  TempDir empty;
  const IntentContext none = IntentContext::gather({"git", empty.path(), false}, {});
  // One failure for each probe, so adding a probe to `gather` changes this number.
  EXPECT_EQ(none.failed_probes.size(), 6u);
  // The failures are copied from `none` itself, so this comparison is about the other members:
  // each must keep its empty or zero value.
  EXPECT_EQ(none, (IntentContext{{}, std::nullopt, 0, 0, 0, 0, 0, false, std::nullopt, std::nullopt,
                                 none.failed_probes}));
}

}  // namespace
}  // namespace vnt::intent
