/*
 * Rehearses cherry-picks, reverts, merges and pulls on temporary Git repositories and checks the
 * preview that comes back: conflicted files, wording, confidence and commands. A test builds its
 * history through repo_, calls begin(), passes a request to rehearse_operation and in most cases
 * closes with expect_untouched(), so history is laid down before begin(). Failures come either
 * from real bad input, such as an unknown commit, or from a ScriptedGit program that stands in for
 * Git in one request. The pull tests add a bare origin whose main has moved ahead of the local
 * one.
 */
#include "simulator_test_support.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::safeops_simulator::testing {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;

// JSON names of the fields a pick rehearsal may change. json_without drops them from both the
// result and the plan, so the comparison of what is left fails as soon as a pick writes some other
// field that is not listed here.
const std::vector<std::string> kPickFields = {"filesConflicted", "workingTreeImplication",
                                              "simulationConfidence", "exactCommands"};

class Picks : public RehearsalTest {
 protected:
  // A branch off main with one commit that writes `file`; main stays checked out.
  void side_branch(const std::string& name, const std::string& file, const std::string& text) {
    // Naming main as the start point makes branches created one after another siblings: "topic"
    // and "other" in the merge-tree test both fork from "base" instead of stacking on each other.
    repo_.git({"checkout", "-q", "-b", name, "main"});
    repo_.commit(name, file, text);
    repo_.git({"checkout", "-q", "main"});
  }
};

// Commits one and two add files that main does not have, so they apply. The commit clash turns
// a.txt from "base" into "topic" while main turned it into "main", so picking it has to conflict.
TEST_F(Picks, CherryPicksThatApplyAndThatConflict) {
  repo_.commit("base", "a.txt", "base\n");
  repo_.git({"checkout", "-q", "-b", "topic"});
  const std::string one = repo_.commit("one", "b.txt", "b\n");
  const std::string two = repo_.commit("two", "c.txt", "c\n");
  const std::string clash = repo_.commit("clash", "a.txt", "topic\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "a.txt", "main\n");
  begin();

  // The ids are joined with a comma and a space, so the list must be split and trimmed before Git
  // sees it; the "2 commit(s)" expected below depends on that.
  const auto clean = request(OperationType::CherryPick, {{"oids", one + ", " + two}},
                             std::nullopt, one_step({"cherry-pick", one, two}));
  auto picked = rehearse_operation(clean);
  ASSERT_OK(picked);
  EXPECT_EQ(picked->working_tree_implication,
            "Rehearsed: 2 commit(s) apply cleanly (no commit made).");
  EXPECT_THAT(picked->files_conflicted, IsEmpty());
  EXPECT_EQ(picked->simulation_confidence, SimulationConfidence::Deterministic);
  EXPECT_THAT(picked->exact_commands, ElementsAre("git cherry-pick " + one + " " + two));
  // Everything outside the four pick fields has to come through from the plan unchanged.
  EXPECT_EQ(json_without(*picked, kPickFields), json_without(clean.preview, kPickFields));
  expect_untouched();

  auto conflicting = rehearse_operation(request(OperationType::CherryPick, {{"oids", clash}},
                                                std::nullopt, one_step({"cherry-pick", clash})));
  ASSERT_OK(conflicting);
  EXPECT_EQ(conflicting->working_tree_implication,
            "Rehearsed: the pick conflicts (see conflicted files).");
  EXPECT_THAT(conflicting->files_conflicted, ElementsAre("a.txt"));
  expect_untouched();
}

// Each case makes Git fail without leaving an unmerged path. Reporting those as conflicts would
// give a preview with an empty file list, so they have to surface as errors instead.
TEST_F(Picks, ASandboxCommandThatFailsWithoutConflictsIsAnError) {
  repo_.commit("base", "a.txt", "a\n");
  side_branch("side", "s.txt", "s\n");
  repo_.commit("main", "m.txt", "m\n");
  repo_.git({"merge", "-q", "--no-ff", "-m", "merge", "side"});
  // The id is read before the reset, because afterwards no branch leads to the merge commit.
  const std::string merge = repo_.head();
  // HEAD~1 follows the first parent, so main returns to its own commit "main". The merge commit's
  // object stays in the repository, and its id can still be picked.
  repo_.git({"reset", "-q", "--hard", "HEAD~1"});
  // Well-formed, but no such object.
  const std::string missing(40, 'e');
  struct Case {
    const char* name;
    OperationType type;
    ParameterMap params;
  };
  // Git refuses to pick a merge commit without a mainline, since it cannot tell which parent to
  // compare with. The other three name an object or a branch that does not exist.
  const std::vector<Case> cases = {
      {"a merge commit picked without mainline", OperationType::CherryPick, {{"oids", merge}}},
      {"a missing commit picked", OperationType::CherryPick, {{"oids", missing}}},
      {"a missing commit reverted", OperationType::Revert, {{"oids", missing}}},
      {"a merge of nothing Git can merge", OperationType::Merge, {{"ref", "no-such-branch"}}},
  };
  for (const Case& c : cases) {
    begin();
    auto preview = rehearse_operation(request(c.type, c.params, std::nullopt, one_step({"x"})));
    // The message reads the preview's value, which works because it is evaluated only when the
    // assertion fails, that is, when a value exists.
    ASSERT_FALSE(preview) << c.name << ": " << preview->working_tree_implication;
    EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003") << c.name;
    // The error path removed its sandbox too.
    expect_untouched();
  }
}

// A status that cannot be read says nothing about conflicts.
TEST_F(Picks, AStatusGitCannotReadIsAnErrorNotACleanMerge) {
  // The topic branch only adds b.txt, so the merge has no conflict of its own and the scripted
  // status failure is what decides the outcome.
  repo_.commit("base", "a.txt", "base\n");
  side_branch("topic", "b.txt", "topic\n");
  vnt::testing::ScriptedGit git({{{"status", "--porcelain=v2", "-z"}, "", 0, "fatal: index file corrupt\n", 128}});
  begin();
  auto r = request(OperationType::Merge, {{"ref", "topic"}}, std::nullopt, one_step({"merge"}));
  // Only this request is pointed at the scripted program.
  r.repository.git_executable = git.program();
  auto preview = rehearse_operation(r);
  ASSERT_FALSE(preview);
  EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003");
  expect_untouched();

  // Asked directly about a folder that is no repository, conflicted_paths must fail too: an empty
  // list would read as "no conflicts".
  TempDir not_a_repository;
  EXPECT_FALSE(conflicted_paths({"git", not_a_repository.path(), false}));
}

// Reverting "add" means deleting a.txt, but "change" has edited it since, so Git meets a deletion
// on one side and a modification on the other and stops.
TEST_F(Picks, ARevertThatNoLongerAppliesKeepsThePlannedCommands) {
  const std::string added = repo_.commit("add", "a.txt", "one\n");
  repo_.commit("change", "a.txt", "two\n");
  begin();
  // No step list is passed here; the result must still carry the commands r.preview already had,
  // even though the revert conflicts.
  const auto r = request(OperationType::Revert, {{"oids", added}});
  auto preview = rehearse_operation(r);
  ASSERT_OK(preview);
  EXPECT_EQ(preview->working_tree_implication,
            "Rehearsed: the revert conflicts (see conflicted files).");
  EXPECT_THAT(preview->files_conflicted, ElementsAre("a.txt"));
  EXPECT_EQ(preview->exact_commands, r.preview.exact_commands);
  expect_untouched();

  // HEAD is still "change", the newest commit, so undoing it just turns "two" back into "one" and
  // nothing stands in the way.
  auto clean = rehearse_operation(request(OperationType::Revert, {{"oids", repo_.head()}}));
  ASSERT_OK(clean);
  EXPECT_EQ(clean->working_tree_implication, "Rehearsed: reverting 1 commit(s) applies cleanly.");
  expect_untouched();
}

// Both branches change both files after the fork, so each file conflicts. ElementsAre also checks
// the order, a.txt before b/c.txt, and the message must list the paths in that same order.
TEST_F(Picks, AMergeWithConflictsNamesThemInGitsOrder) {
  repo_.commit("base", "a.txt", "base\n");
  repo_.commit("base b", "b/c.txt", "base\n");
  repo_.git({"checkout", "-q", "-b", "topic"});
  repo_.commit("t1", "a.txt", "topic\n");
  repo_.commit("t2", "b/c.txt", "topic\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("m1", "a.txt", "main\n");
  repo_.commit("m2", "b/c.txt", "main\n");
  begin();
  auto preview = rehearse_operation(request(OperationType::Merge, {{"ref", "topic"}}, std::nullopt,
                                            one_step({"merge", "--no-ff", "topic"})));
  ASSERT_OK(preview);
  EXPECT_THAT(preview->files_conflicted, ElementsAre("a.txt", "b/c.txt"));
  EXPECT_EQ(preview->working_tree_implication,
            "Rehearsed in an isolated worktree: conflicts in 2 file(s): a.txt, b/c.txt.");
  // Unlike the pick tests, a merge is expected to replace the summary as well, naming the ref as
  // it was given in the request.
  EXPECT_EQ(preview->summary, "Rehearsal confirms the merge of topic stops with conflicts in 2 "
                              "file(s).");
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Deterministic);
  expect_untouched();
}

TEST_F(Picks, AMergeWithoutSandboxIsPredictedFromTheTrees) {
  repo_.commit("base", "a.txt", "base\n");
  side_branch("topic", "a.txt", "topic\n");
  repo_.commit("m", "a.txt", "main\n");
  begin();
  // Kept in a variable so that the summary and commands can be compared later: the fallback must
  // pass both through from the plan.
  const auto planned_preview = made_preview(OperationType::Merge);
  auto r = request(OperationType::Merge, {{"ref", "topic"}}, planned_preview,
                   one_step({"merge", "topic"}));
  // A file where the scratch folder should be: no sandbox can be made.
  r.scratch_dir = scratch_ / "blocked" / "inner";
  // A directory cannot be created below a regular file, so making "inner" fails whatever the
  // user's permissions are.
  vnt::testing::write_file(scratch_ / "blocked", "x");
  auto preview = rehearse_operation(r);
  ASSERT_OK(preview);
  // Nothing was run in a worktree, so the confidence drops from the Deterministic of a sandboxed
  // merge to Advisory.
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::Advisory);
  EXPECT_THAT(preview->files_conflicted, ElementsAre("a.txt"));
  EXPECT_EQ(preview->simulation_limitations,
            "Sandbox creation failed; conflicts predicted via merge-tree (tree-level only, no "
            "file-level detail).");
  EXPECT_EQ(preview->summary, planned_preview.summary);
  EXPECT_EQ(preview->exact_commands, planned_preview.exact_commands);
  // Git cannot merge trees of a revision it does not know: that is no prediction.
  r.parameters = {{"ref", "no-such-branch"}};
  // The scratch folder is still blocked, so this request takes the fallback too, and a failing
  // merge-tree must end in an error instead of a prediction.
  auto unknown = rehearse_operation(r);
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");
  // The blocking file lies in scratch_ and is cleared away before the closing check.
  fs::remove(scratch_ / "blocked");
  expect_untouched();
}

// git merge-tree exits with 0 for a clean merge, 1 for conflicts and another status when it fails.
// Reading every nonzero status as a conflict would turn the unknown branch below into a false
// prediction.
TEST_F(Picks, TheTreePredictionTakesOnlyExitOneForConflicts) {
  repo_.commit("base", "a.txt", "base\n");
  side_branch("topic", "a.txt", "topic\n");
  side_branch("other", "o.txt", "other\n");
  repo_.commit("m", "a.txt", "main\n");
  auto conflicting = predict_merge_tree(ctx(), "HEAD", "topic");
  ASSERT_OK(conflicting);
  // The first member is true for a clean merge, the second holds the conflicted paths.
  EXPECT_EQ(*conflicting, (MergeTreePrediction{false, {"a.txt"}}));
  auto clean = predict_merge_tree(ctx(), "HEAD", "other");
  ASSERT_OK(clean);
  EXPECT_EQ(*clean, (MergeTreePrediction{true, {}}));
  auto unknown = predict_merge_tree(ctx(), "HEAD", "no-such-branch");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-GIT-RUNTIME-0003");
}

// Leaves main and origin/main diverged: three incoming commits that touch n.txt and one local
// commit that touches l.txt. A pull therefore needs a real merge, and that merge is clean.
class Pulls : public RehearsalTest {
 protected:
  // A bare origin three commits ahead of the clone the tests pull in.
  void SetUp() override {
    RehearsalTest::SetUp();
    repo_.commit("base", "a.txt", "base\n");
    // Cloned while main is still at "base", which becomes the fork point. It is bare because Git
    // by default refuses a push to a branch that is checked out in the target.
    vnt::testing::run_process({"git", "clone", "-q", "--bare", repo_.root().string(),
                               origin_.path().string() + "/o.git"});
    repo_.git({"remote", "add", "origin", (origin_ / "o.git").string()});
    repo_.git({"fetch", "-q", "origin"});
    repo_.git({"branch", "-q", "--set-upstream-to=origin/main"});
    // The incoming commits are made on a helper branch and pushed as origin's main, so the local
    // main never contains them.
    repo_.git({"checkout", "-q", "-b", "ahead"});
    for (int i = 0; i < 3; ++i) repo_.commit("in " + std::to_string(i), "n.txt", std::to_string(i));
    repo_.git({"push", "-q", "origin", "ahead:main"});
    repo_.git({"checkout", "-q", "main"});
    // Brings origin/main up to the pushed commits, so that HEAD..origin/main counts 3.
    repo_.git({"fetch", "-q", "origin"});
    repo_.commit("local", "l.txt", "l\n");
  }
  TempDir origin_;
};

TEST_F(Pulls, ABehindBranchIsMergedInTheSandbox) {
  begin();
  auto preview = rehearse_operation(
      request(OperationType::Pull, {}, std::nullopt, one_step({"pull", "--no-rebase"})));
  ASSERT_OK(preview);
  EXPECT_EQ(preview->working_tree_implication, "Rehearsed: the 3 incoming commit(s) merge cleanly.");
  // High instead of Deterministic, because a real pull fetches first and may merge other commits
  // than the ones rehearsed.
  EXPECT_EQ(preview->simulation_confidence, SimulationConfidence::High);
  EXPECT_EQ(preview->simulation_limitations,
            "The merge/rebase part is rehearsed locally; the fetch may bring different commits "
            "by execution time.");
  EXPECT_THAT(preview->exact_commands, ElementsAre("git pull --no-rebase"));
  expect_untouched();

  // With keepForDebug the sandbox stays behind, so no expect_untouched() follows this request.
  auto kept = rehearse_operation(request(OperationType::Pull, {{"keepForDebug", "1"}},
                                         std::nullopt, one_step({"pull"})));
  ASSERT_OK(kept);
  EXPECT_TRUE(kept->simulation_limitations->starts_with("Sandbox kept for debugging at "));
}

// Rebase mode, a branch without upstream and a detached HEAD all succeed, but keep the planned
// working-tree text instead of a "Rehearsed" one.
TEST_F(Pulls, RebaseModeAndNoUpstreamAreNotRehearsed) {
  begin();
  const auto r = request(OperationType::Pull, {{"mode", "rebase"}}, std::nullopt,
                         one_step({"pull", "--rebase"}));
  auto rebase = rehearse_operation(r);
  ASSERT_OK(rebase);
  EXPECT_EQ(rebase->working_tree_implication, r.preview.working_tree_implication);
  EXPECT_EQ(rebase->simulation_confidence, SimulationConfidence::High);
  expect_untouched();

  repo_.git({"branch", "-q", "--unset-upstream"});
  begin();
  auto none = rehearse_operation(request(OperationType::Pull, {}, std::nullopt, one_step({"pull"})));
  ASSERT_OK(none);
  // The text of the first request, r, serves as the reference here and below, since these requests
  // also leave their plan to request().
  EXPECT_EQ(none->working_tree_implication, r.preview.working_tree_implication);
  expect_untouched();

  repo_.git({"checkout", "-q", "--detach"});
  auto detached = rehearse_operation(request(OperationType::Pull, {}, std::nullopt, one_step({"pull"})));
  ASSERT_OK(detached);
  EXPECT_EQ(detached->working_tree_implication, r.preview.working_tree_implication);
}

// Fails, one at a time, the three questions a pull asks Git: which branch is checked out, what its
// upstream is and how many commits come in.
TEST_F(Pulls, AnUpstreamOrCountGitCannotReadIsAnError) {
  // These argument lists repeat the rehearsal's own Git calls, so a change to one of those calls
  // has to be made here as well. An exit status of 1 from symbolic-ref --quiet just means a
  // detached HEAD, which the test above accepts; 128 must stay an error.
  const std::vector<std::vector<std::string>> failing = {
      {"symbolic-ref", "--quiet", "HEAD"},
      {"for-each-ref", "--format=%(upstream) %(upstream:short)", "refs/heads/main"},
      {"rev-list", "--count", "--end-of-options", "HEAD..origin/main"},
  };
  for (const auto& args : failing) {
    vnt::testing::ScriptedGit git({{args, "", 0, "fatal: bad object\n", 128}});
    begin();
    auto r = request(OperationType::Pull, {}, std::nullopt, one_step({"pull"}));
    r.repository.git_executable = git.program();
    auto preview = rehearse_operation(r);
    ASSERT_FALSE(preview) << args[0];
    EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003") << args[0];
    expect_untouched();
  }
}

}  // namespace
}  // namespace vnt::safeops_simulator::testing
