#include <gmock/gmock.h>

#include "plan_test_support.h"
#include "stopped_operations.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::GitRepo;
using testing::planned;
using testing::Stopped;

constexpr const char* kInProgress = "No merge/rebase/cherry-pick is already in progress";
constexpr const char* kLight = "Light checkpoint: refs, HEAD, index metadata, staged + working patches";

class HistoryPlans : public testing::PlanTest {
 protected:
  void SetUp() override {
    PlanTest::SetUp();
    base_ = repo_.commit("base", "a.txt", "a\n");
    repo_.git({"checkout", "-q", "-b", "feature"});
    for (int i = 0; i < 25; ++i)
      feature_.push_back(repo_.commit("f" + std::to_string(i), "f.txt", std::to_string(i)));
    repo_.git({"checkout", "-q", "main"});
  }
  std::string base_;
  std::vector<std::string> feature_;
};

TEST_F(HistoryPlans, MergeCountsEveryIncomingCommitAndTellsFastForwardApart) {
  OperationPreview ff = planned(plan(OperationType::Merge, {{"ref", "feature"}}));
  EXPECT_EQ(ff.summary, "Fast-forward: 25 incoming commit(s); your branch simply moves forward.");
  EXPECT_EQ(ff.risk_level, RiskLevel::Caution);
  EXPECT_EQ(ff.checkpoint_scope, kLight);
  EXPECT_EQ(ff.simulation_confidence, SimulationConfidence::High);
  EXPECT_EQ(ff.confidence, Confidence::High);
  EXPECT_FALSE(ff.simulation_limitations);
  EXPECT_THAT(ff.preconditions, ElementsAre(Precondition{kInProgress, true},
                                            Precondition{"\"feature\" resolves to a commit", true}));
  EXPECT_THAT(ff.ref_movements,
              ElementsAre(RefMovement{"refs/heads/main", base_, std::nullopt}));
  EXPECT_EQ(ff.working_tree_implication, "Working tree is updated to the merge result.");

  repo_.commit("main", "m.txt", "m\n");
  repo_.write("m.txt", "staged\n");
  repo_.git({"add", "m.txt"});
  OperationPreview merge = planned(plan(OperationType::Merge, {{"ref", "feature"}}));
  EXPECT_EQ(merge.summary,
            "Merge commit: 25 incoming commit(s) are merged into main. Conflicts are possible.");
  EXPECT_EQ(merge.working_tree_implication, "Working tree is updated to the merge result.")
      << "staged entries do not count";
  EXPECT_EQ(merge.simulation_confidence, SimulationConfidence::Advisory);
  EXPECT_EQ(merge.confidence, Confidence::Medium);
  EXPECT_EQ(merge.simulation_limitations, "Conflict outcome depends on the actual file contents.");
  EXPECT_THAT(merge.rollback_plan.steps,
              ElementsAre("Abort the merge (if conflicts) or reset to the pre-merge tip from the "
                          "checkpoint"));

  repo_.write("a.txt", "modified\n");
  EXPECT_EQ(planned(plan(OperationType::Merge, {{"ref", "feature"}})).working_tree_implication,
            "You have uncommitted changes; the merge refuses to touch conflicting files.");
}

TEST_F(HistoryPlans, RebaseListsTwentyRewrittenCommitsAndCountsThemAll) {
  const std::string main_tip = repo_.commit("main", "m.txt", "m\n");
  repo_.git({"checkout", "-q", "feature"});
  OperationPreview rebase = planned(plan(OperationType::Rebase, {{"onto", "main"}}));
  EXPECT_EQ(rebase.summary, "25 commit(s) are replayed onto " + main_tip.substr(0, 7) +
                                " and get new ids. Conflicts are possible mid-run.");
  ASSERT_EQ(rebase.commits_rewritten.size(), 20u);
  EXPECT_EQ(rebase.commits_rewritten.front(), (RewrittenCommit{feature_[0], "(new id)", "f0"}));
  EXPECT_EQ(rebase.commits_rewritten.back(), (RewrittenCommit{feature_[19], "(new id)", "f19"}));
  EXPECT_THAT(rebase.commits_unreachable, IsEmpty());
  EXPECT_THAT(rebase.preconditions, ElementsAre(Precondition{kInProgress, true},
                                                Precondition{"\"main\" resolves to a commit", true}));
  EXPECT_EQ(rebase.ref_movements.at(0).before, feature_.back());
  EXPECT_EQ(rebase.simulation_limitations, "Conflict outcome depends on the actual file contents.");
  EXPECT_EQ(rebase.risk_level, RiskLevel::Caution);
}

TEST_F(HistoryPlans, InteractiveRebaseNamesItsDroppedCommitsUnreachable) {
  repo_.git({"checkout", "-q", "feature"});
  const std::string actions =
      "[{\"action\":\"pick\",\"oid\":\"" + feature_[22] + "\"},{\"action\":\"drop\",\"oid\":\"" +
      feature_[23] + "\",\"subject\":\"f23\"},{\"action\":\"drop\",\"oid\":\"" + feature_[24] +
      "\"}]";
  OperationPreview preview =
      planned(plan(OperationType::InteractiveRebase, {{"onto", feature_[21]}, {"actions", actions}}));
  EXPECT_THAT(preview.commits_unreachable,
              ElementsAre(UnreachableCommit{feature_[23], "f23", false},
                          UnreachableCommit{feature_[24], "", false}));
  EXPECT_EQ(preview.commits_rewritten.size(), 3u);
  EXPECT_EQ(preview.simulation_limitations,
            "Only pick, squash, fixup, and drop are available; Git may still stop for conflicts.");
}

TEST_F(HistoryPlans, CherryPickAndRevertAreSafeAndNameTheBranch) {
  repo_.git({"checkout", "-q", "--detach", "main"});
  OperationPreview pick = planned(plan(
      OperationType::CherryPick, {{"oids", feature_[0] + "," + feature_[1] + "," + feature_[2]}}));
  EXPECT_EQ(pick.summary, "3 commit(s) applied to HEAD as new commit(s).");
  EXPECT_EQ(pick.risk_level, RiskLevel::Safe);
  EXPECT_EQ(pick.checkpoint_scope, "No checkpoint (safe operation)");
  EXPECT_THAT(pick.preconditions, ElementsAre(Precondition{kInProgress, true}));
  repo_.git({"checkout", "-q", "main"});
  OperationPreview revert = planned(plan(OperationType::Revert, {{"oids", base_}}));
  EXPECT_EQ(revert.summary, "1 commit(s) reverted on main as new commit(s).");
  EXPECT_EQ(revert.working_tree_implication, "Conflicts pause the operation for manual resolution.");
  EXPECT_EQ(revert.confidence, Confidence::High);
}

class StoppedPlans : public testing::PlanTest {};

TEST_F(StoppedPlans, TheKindFoundNamesTheOperationAndItsConflicts) {
  const char* kContinue =
      "A merge, rebase, cherry-pick, revert, or patch application is still in progress";
  const char* kSkip = "A rebase or patch application is still in progress";
  const char* kAbort =
      "A merge, rebase, cherry-pick, revert, patch application, bisect, or apply conflict is "
      "still in progress";
  const std::string generic_abort_tree =
      "Git discards the in-progress conflict resolutions and restores the operation's pre-run "
      "worktree/index state.";
  const struct Case {
    Stopped kind;
    OperationType type;
    std::string first_precondition;
    std::string summary;
    std::vector<std::string> conflicted;
  } cases[] = {
      {Stopped::Merge, OperationType::OperationContinue, kContinue,
       "Continue the merge using the staged conflict resolutions. Git can stop again if a later "
       "step conflicts.",
       {"f.txt"}},
      {Stopped::CherryPick, OperationType::OperationContinue, kContinue,
       "Continue the cherry-pick using the staged conflict resolutions. Git can stop again if a "
       "later step conflicts.",
       {"f.txt"}},
      {Stopped::Am, OperationType::OperationSkip, kSkip,
       "Skip the current rebase patch. That patch is not applied to the destination branch.",
       {}},
      {Stopped::Rebase, OperationType::OperationAbort, kAbort,
       "Abort the in-progress rebase and return Git to the state before that operation began.",
       {"f.txt"}},
      {Stopped::Revert, OperationType::OperationAbort, kAbort,
       "Abort the in-progress revert and return Git to the state before that operation began.",
       {"f.txt"}},
      {Stopped::Bisect, OperationType::OperationAbort, kAbort,
       "Abort the in-progress bisect and return Git to the state before that operation began.",
       {}},
      {Stopped::StashApply, OperationType::OperationAbort, kAbort,
       "Abort the unresolved apply and restore HEAD/index with Git reset --merge.", {"f.txt"}},
  };
  for (const Case& c : cases) {
    GitRepo repo;
    testing::make_stopped(repo, c.kind);
    const git::GitContext in = testing::context_for(git_, repo.root());
    OperationPreview preview = planned(plan_in(in, c.type));
    const char* name = testing::stopped_name(c.kind);
    ASSERT_FALSE(preview.preconditions.empty()) << name;
    EXPECT_EQ(preview.preconditions[0], (Precondition{c.first_precondition, true})) << name;
    EXPECT_EQ(preview.summary, c.summary) << name;
    // An abort leaves nothing conflicted: what it resets is overwritten, listed once.
    const bool abort = c.type == OperationType::OperationAbort;
    EXPECT_EQ(preview.files_conflicted, abort ? std::vector<std::string>{} : c.conflicted) << name;
    EXPECT_EQ(preview.ref_movements.at(0).before, testing::trimmed(repo.git({"rev-parse", "HEAD"})))
        << name;
    if (c.type == OperationType::OperationAbort) {
      EXPECT_EQ(preview.files_overwritten, c.conflicted) << name;
      EXPECT_EQ(preview.risk_level, RiskLevel::Caution) << name;
      const std::string tree =
          c.kind == Stopped::StashApply
              ? "Git removes the unmerged index entries and conflict-marker worktree state. The "
                "source stash remains available."
              : generic_abort_tree;
      EXPECT_EQ(preview.working_tree_implication, tree) << name;
    }
    if (c.type == OperationType::OperationContinue) {
      EXPECT_EQ(preview.preconditions.at(1),
                (Precondition{"Every conflicted path has been resolved and staged", false}));
    }
    if (c.type == OperationType::OperationSkip) {
      EXPECT_EQ(preview.risk_level, RiskLevel::Destructive);
      EXPECT_EQ(preview.checkpoint_scope,
                "Standard capsule: refs, HEAD, index, staged + working patches, untracked archive, "
                "bundle");
      EXPECT_EQ(preview.provider_policy_warnings.size(), 1u);
    }
  }
}

// An abort of a stopped merge puts back every file the merge touched, its conflicted one and
// the ones it merged cleanly, and the preview names each once, as Git's abort then does.
TEST_F(StoppedPlans, MergeAbortPreviewsEveryFileItPutsBackOnce) {
  repo_.commit("base", "README.md", "base\n");
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side readme", "README.md", "side\n");
  repo_.commit("side doc", "docs/side.md", "side\n");
  repo_.commit("side a", "a.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main readme", "README.md", "main\n");
  repo_.commit("main a", "a.txt", "main a\n");
  repo_.commit("main a again", "a.txt", "side\n");  // the merge leaves a.txt as it is
  testing::expect_stop(repo_, {"merge", "--no-edit", "side"});
  repo_.write("notes.txt", "untracked, kept\n");

  const OperationPreview abort = planned(plan(OperationType::OperationAbort));
  EXPECT_THAT(abort.files_conflicted, IsEmpty());
  EXPECT_THAT(abort.files_overwritten, ElementsAre("README.md"));
  EXPECT_THAT(abort.files_deleted, ElementsAre("docs/side.md"));
  const auto before = testing::files_on_disk(repo_.root());
  repo_.git({"merge", "--abort"});
  const testing::FilesChanged done = testing::files_changed(before, testing::files_on_disk(repo_.root()));
  EXPECT_EQ(abort.files_overwritten, done.overwritten);
  EXPECT_EQ(abort.files_deleted, done.deleted);
}

TEST_F(StoppedPlans, ContinueOfAResolvedRebaseHasEveryPreconditionMet) {
  testing::make_stopped(repo_, Stopped::Rebase);
  repo_.write("f.txt", "resolved\n");
  repo_.git({"add", "f.txt"});
  OperationPreview preview = planned(plan(OperationType::OperationContinue));
  for (const Precondition& p : preview.preconditions) EXPECT_TRUE(p.satisfied) << p.description;
  EXPECT_EQ(preview.preconditions.size(), 2u);
  EXPECT_THAT(preview.files_conflicted, IsEmpty());
  EXPECT_THAT(preview.rollback_plan.steps,
              ElementsAre("Abort the rebase while it is in progress",
                          "Restore the pre-continue checkpoint from Activity if a later result "
                          "needs review"));
  EXPECT_EQ(preview.checkpoint_scope, kLight);
}

}  // namespace
}  // namespace vnt::orchestrator
