/*
 * Checks the previews planned for branch and tag operations in a real repository that each test
 * first shapes with git commands. Summaries, preconditions, ref movements, rollback steps and
 * checkpoint texts are compared with exact values, and descriptions ends a precondition with [yes]
 * or [no] for met or unmet. An unmet precondition still yields a preview here, so it shows up as
 * [no] and not as an error. The planned operations are not executed, so one test can plan against
 * the same refs many times.
 */
#include <gmock/gmock.h>

#include "ref_plans_fixture.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::descriptions;
using testing::RefPlanTest;

class BranchPlans : public RefPlanTest {};

TEST_F(BranchPlans, DeleteCountsTheCommitsOnlyTheBranchHas) {
  // The lonely branch forks from merged, which has no commits beyond main, so the 12 commits made
  // next are reachable from lonely alone. Going back to main matters: a checked-out branch fails
  // the second precondition, as main does at the end of this test.
  repo_.git({"checkout", "-q", "-b", "merged"});
  repo_.git({"checkout", "-q", "-b", "lonely"});
  const std::string lonely_tip = commits(12, "lonely");
  repo_.git({"checkout", "-q", "main"});

  auto merged = planned(OperationType::BranchDelete, {{"name", "merged"}});
  EXPECT_EQ(merged.risk_level, RiskLevel::Safe);
  EXPECT_FALSE(merged.alternatives);
  EXPECT_THAT(descriptions(merged), ElementsAre("Branch merged exists [yes]",
                                                "Not the currently checked-out branch [yes]"));
  EXPECT_EQ(merged.summary, "Branch merged is deleted; all its commits remain reachable elsewhere.");
  EXPECT_THAT(merged.commits_unreachable, IsEmpty());
  EXPECT_EQ(merged.checkpoint_scope, gitops::kNoCheckpointText);

  // Of these values "true", "yes" and "1" confirm the deletion; "TRUE" shows that case matters,
  // and an empty value confirms nothing. The risk stays Destructive either way, as confirming does
  // not make the commits reachable.
  for (const char* force : {"true", "yes", "1", "TRUE", ""}) {
    const bool confirmed = std::string_view(force) != "TRUE" && *force != '\0';
    auto lonely = planned(OperationType::BranchDelete, {{"name", "lonely"}, {"force", force}});
    EXPECT_EQ(lonely.risk_level, RiskLevel::Destructive) << force;
    EXPECT_EQ(lonely.preconditions.back(),
              (Precondition{"12 commit(s) exist only on lonely: force deletion confirmed",
                            confirmed}))
        << force;
  }
  auto lonely = planned(OperationType::BranchDelete, {{"name", "lonely"}});
  EXPECT_EQ(lonely.summary,
            "Branch lonely is deleted. 12 commit(s) become unreachable from any branch or tag "
            "(recoverable via reflog until it expires).");
  // The list stops at 10 although the summary counts 12. It begins with the branch tip: the
  // commits are numbered from 0, so the twelfth is "lonely 11".
  ASSERT_EQ(lonely.commits_unreachable.size(), 10u);
  EXPECT_EQ(lonely.commits_unreachable.front(),
            (UnreachableCommit{lonely_tip, "lonely 11", false}));
  EXPECT_EQ(lonely.alternatives,
            (std::vector<OperationAlternative>{{"Keep lonely or merge it first",
                                                "Nothing is lost; the commits stay reachable.",
                                                true}}));
  // An absent third value means the ref is removed; a creation, as in the next test, leaves the
  // second one absent instead.
  EXPECT_THAT(lonely.ref_movements,
              ElementsAre(RefMovement{"refs/heads/lonely", lonely_tip, std::nullopt}));
  EXPECT_THAT(lonely.rollback_plan.steps,
              ElementsAre("Recreate lonely at its previous tip (recorded in this journal)"));
  EXPECT_EQ(lonely.checkpoint_scope, gitops::kStandardCapsuleText);

  auto current = planned(OperationType::BranchDelete, {{"name", "main"}});
  EXPECT_EQ(current.preconditions[1],
            (Precondition{"Not the currently checked-out branch", false}));
}

TEST_F(BranchPlans, CreateRenameAndRecover) {
  repo_.git({"branch", "taken"});
  // commit-tree writes a commit object from the tree of base_ without moving a ref, which leaves a
  // commit that no branch reaches: a lost-work candidate.
  const std::string dangling =
      testing::trimmed(repo_.git({"commit-tree", "-m", "lost", base_ + "^{tree}"}));

  // The name is in use, so the one precondition is unmet, yet the movement and the rollback are
  // still filled in as for a branch that can be made.
  auto created = planned(OperationType::BranchCreate, {{"name", "taken"}});
  EXPECT_THAT(descriptions(created), ElementsAre("\"taken\" is a valid, unused branch name [no]"));
  EXPECT_EQ(created.summary, "New branch taken at HEAD.");
  EXPECT_THAT(created.ref_movements,
              ElementsAre(RefMovement{"refs/heads/taken", std::nullopt, base_}));
  EXPECT_EQ(created.rollback_plan.steps, std::vector<std::string>{"Delete branch taken"});

  // A rename shows as two movements, one removing the old ref and one creating the new ref at the
  // same commit. The new name is in use here, which turns only the second precondition to [no].
  auto renamed = planned(OperationType::BranchRename, {{"oldName", "main"}, {"newName", "taken"}});
  EXPECT_THAT(descriptions(renamed), ElementsAre("Branch \"main\" exists [yes]",
                                                 "New name \"taken\" is not already in use [no]"));
  EXPECT_EQ(renamed.exact_commands, std::vector<std::string>{"git branch -m main taken"});
  EXPECT_THAT(renamed.ref_movements,
              ElementsAre(RefMovement{"refs/heads/main", base_, std::nullopt},
                          RefMovement{"refs/heads/taken", std::nullopt, base_}));
  EXPECT_EQ(renamed.rollback_plan.steps,
            std::vector<std::string>{"Rename the branch back: git branch -m taken main"});

  auto recovered = planned(OperationType::LostWorkRecover,
                           {{"candidateOid", dangling}, {"branchName", "rescue"}});
  EXPECT_THAT(descriptions(recovered),
              ElementsAre("The selected lost-work candidate still resolves to a commit [yes]",
                          "Recovery branch \"rescue\" does not already exist [yes]"));
  EXPECT_THAT(recovered.ref_movements,
              ElementsAre(RefMovement{"refs/heads/rescue", std::nullopt, dangling}));
  EXPECT_EQ(recovered.checkpoint_scope, gitops::kLightCheckpointText)
      << "the undo of a recovery deletes the branch it made";
  EXPECT_EQ(recovered.summary, "Create a new recovery branch \"rescue\" at the selected commit.");
}

TEST_F(BranchPlans, UpstreamSummariesAndRollbacks) {
  // The cases expect main to track origin/main already. The plain branch is made with --no-track
  // so that it has no upstream to go back to, and the push gives the remote a second branch that
  // main can be moved to.
  repo_.git({"fetch", "-q", "origin"});
  repo_.git({"branch", "--no-track", "plain"});
  repo_.git({"push", "-q", "origin", "main:other"});
  struct Case {
    std::string name;
    OperationType type;
    ParameterMap params;
    std::string summary;
    std::string rollback;
    // False where there is nothing to undo: unsetting the upstream of a branch that has none.
    bool available;
  } cases[] = {
      {"no previous upstream", OperationType::BranchSetUpstream,
       {{"branch", "plain"}, {"remote", "origin"}, {"upstreamBranch", "main"}},
       "Set \"origin/main\" as the tracking branch for \"plain\".",
       "Remove the tracking branch: git branch --unset-upstream plain", true},
      {"another upstream", OperationType::BranchSetUpstream,
       {{"branch", "main"}, {"remote", "origin"}, {"upstreamBranch", "other"}},
       "Change branch \"main\" to track \"origin/other\" instead of \"origin/main\".",
       "Restore the previous tracking branch: git branch --set-upstream-to=origin/main main", true},
      {"the same upstream", OperationType::BranchSetUpstream,
       {{"branch", "main"}, {"remote", "origin"}, {"upstreamBranch", "main"}},
       "Branch \"main\" already tracks \"origin/main\".",
       "Restore the previous tracking branch: git branch --set-upstream-to=origin/main main", true},
      {"unset with an upstream", OperationType::BranchUnsetUpstream, {{"branch", "main"}},
       "Remove the tracking branch from \"main\".",
       "Restore the previous tracking branch: git branch --set-upstream-to=origin/main main", true},
      {"unset without one", OperationType::BranchUnsetUpstream, {{"branch", "plain"}},
       "Remove the tracking branch from \"plain\".", "No tracking configuration was changed.",
       false},
  };
  for (const Case& c : cases) {
    auto preview = planned(c.type, c.params);
    EXPECT_EQ(preview.summary, c.summary) << c.name;
    // The rollback depends on the state before the operation: a former upstream is set again, and
    // where there was none the new one is unset.
    EXPECT_EQ(preview.rollback_plan.steps, std::vector<std::string>{c.rollback}) << c.name;
    EXPECT_EQ(preview.rollback_plan.available, c.available) << c.name;
    EXPECT_EQ(preview.checkpoint_scope, "No checkpoint (local Git configuration only)") << c.name;
    EXPECT_EQ(preview.risk_level, RiskLevel::Safe) << c.name;
  }
  // The remote is not configured, so its tracking branch is missing too; both are reported, not
  // just the first unmet one.
  auto missing = planned(OperationType::BranchSetUpstream,
                         {{"branch", "plain"}, {"remote", "nowhere"}, {"upstreamBranch", "gone"}});
  EXPECT_THAT(descriptions(missing),
              ElementsAre("Local branch \"plain\" exists [yes]",
                          "Remote \"nowhere\" is configured [no]",
                          "Remote-tracking branch \"nowhere/gone\" exists (fetch it first if "
                          "needed) [no]"));
  auto unset = planned(OperationType::BranchUnsetUpstream, {{"branch", "plain"}});
  EXPECT_THAT(descriptions(unset), ElementsAre("Local branch \"plain\" exists [yes]",
                                               "Branch \"plain\" has a tracking branch [no]"));
}

TEST_F(BranchPlans, TagKinds) {
  repo_.git({"tag", "old"});
  struct Case {
    ParameterMap params;
    std::string summary;
    bool warns;
  } cases[] = {
      {{{"name", "v1"}}, "Create a lightweight tag v1 at HEAD.", false},
      {{{"name", "v1"}, {"message", "m"}}, "Create an annotated tag v1 at HEAD.", false},
      {{{"name", "v1"}, {"message", "m"}, {"sign", "yes"}, {"target", base_}},
       "Create a signed annotated tag v1 at " + base_ + ".", true},
  };
  for (const Case& c : cases) {
    auto preview = planned(OperationType::TagCreate, c.params);
    // Adding a message is enough to make the tag annotated. Without a target the text says HEAD,
    // while a given target is repeated as it was passed.
    EXPECT_EQ(preview.summary, c.summary);
    EXPECT_EQ(preview.provider_policy_warnings.size(), c.warns ? 1u : 0u) << c.summary;
    // HEAD is at base_, so the movement is the same with and without a target.
    EXPECT_THAT(preview.ref_movements,
                ElementsAre(RefMovement{"refs/tags/v1", std::nullopt, base_}));
    EXPECT_THAT(descriptions(preview), ElementsAre("No existing tag named \"v1\" [yes]"));
  }
  auto existing = planned(OperationType::TagCreate, {{"name", "old"}});
  EXPECT_THAT(descriptions(existing), ElementsAre("No existing tag named \"old\" [no]"));
}

}  // namespace
}  // namespace vnt::orchestrator
