/*
 * Checks the previews planned for Checkout, SwitchBranch and BranchCheckoutRemote: risk,
 * preconditions, commands, ref movements and rollback steps. Each test first shapes a real
 * repository with branches, tags and working tree changes, then plans against it and compares the
 * texts exactly. One test goes on to run the checkout and compares the previewed file lists with
 * what changed on disk. Another calls plan_switch_branch directly with a target that does not
 * resolve. Preconditions are compared as text ending in [yes] or [no].
 */
#include <gmock/gmock.h>

#include "families/branches/branches.h"
#include "plan_test_support.h"
#include "ref_plans_fixture.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using testing::descriptions;
using testing::RefPlanTest;

class CheckoutPlans : public RefPlanTest {};

TEST_F(CheckoutPlans, CheckoutRiskFollowsTheWorkingTree) {
  // The tag sits on the current commit, so both plans below have the same target and only the
  // working tree differs between them.
  repo_.git({"tag", "v1"});
  const std::string head = repo_.head();
  const std::string short_id = head.substr(0, 7);

  auto clean = planned(OperationType::Checkout, {{"ref", "v1"}});
  EXPECT_EQ(clean.risk_level, RiskLevel::Safe);
  EXPECT_EQ(clean.working_tree_implication, "Working tree is clean.");
  EXPECT_EQ(clean.summary, "HEAD moves to v1 (" + short_id + ").");
  EXPECT_THAT(descriptions(clean), ElementsAre("\"v1\" resolves to a commit [yes]",
                                               "Local changes do not block the checkout [yes]"));
  // The movement is listed even though it goes nowhere: v1 is the commit HEAD is already on, so
  // old and new are equal.
  EXPECT_THAT(clean.ref_movements, ElementsAre(RefMovement{"HEAD", head, head}));
  EXPECT_EQ(clean.rollback_plan.steps, std::vector<std::string>{"Check out the previous ref again"});
  EXPECT_TRUE(clean.rollback_plan.available);
  EXPECT_EQ(clean.simulation_confidence, SimulationConfidence::Deterministic);
  EXPECT_EQ(clean.exact_commands, std::vector<std::string>{"git checkout v1"});

  // One unstaged edit and one staged new file: both kinds are counted, which gives the "2 file(s)"
  // expected below.
  repo_.write("a.txt", "changed\n");
  repo_.write("b.txt", "new\n");
  repo_.git({"add", "b.txt"});
  auto dirty = planned(OperationType::Checkout, {{"ref", "v1"}});
  EXPECT_EQ(dirty.risk_level, RiskLevel::Caution);
  EXPECT_EQ(dirty.working_tree_implication,
            "2 file(s) carry uncommitted changes; they travel with you unless they conflict with "
            "the target.");
  // The risk rises to Caution with local changes, yet the scope still promises no checkpoint.
  EXPECT_EQ(dirty.checkpoint_scope, "No checkpoint (safe operation)");
}

// The preview names what Git's checkout then does to the files: the ones the target changes
// are rewritten, the ones it lacks removed, and an ignored file where the target has one
// (which checkout replaces without a word) overwritten.
TEST_F(CheckoutPlans, CheckoutPreviewsEveryFileGitRemovesOrRewrites) {
  // Committed on main before topic branches off, so the ignore rule holds on both sides and
  // build.log counts as ignored on main.
  repo_.commit("ignore logs", ".gitignore", "*.log\n");
  repo_.commit("b", "b.txt", "b\n");
  repo_.git({"checkout", "-q", "-b", "topic"});
  repo_.commit("changed", "a.txt", "topic\n");
  repo_.commit("added", "docs/new.md", "new\n");
  repo_.git({"rm", "-q", "b.txt"});
  repo_.write("build.log", "tracked on topic\n");
  // The file matches *.log, so a plain add would refuse it; -f makes it tracked on topic only.
  repo_.git({"add", "-f", "build.log"});
  repo_.git({"commit", "-q", "-m", "topic work"});
  // Going back removes build.log and docs/new.md, which main does not track, and restores b.txt.
  // The ignored log therefore has to be written after this step, or it would not be there for
  // topic to overwrite.
  repo_.git({"checkout", "-q", "main"});
  repo_.write("build.log", "an ignored log of main\n");

  // Both types must give the same lists. Against topic, a.txt differs and build.log is in the way,
  // so both are overwritten; b.txt is missing there, so it is deleted. docs/new.md is in neither
  // list because nothing on main is lost by adding it.
  for (OperationType type : {OperationType::Checkout, OperationType::SwitchBranch}) {
    const OperationPreview preview = planned(type, {{"ref", "topic"}});
    EXPECT_THAT(preview.files_overwritten, ElementsAre("a.txt", "build.log")) << static_cast<int>(type);
    EXPECT_THAT(preview.files_deleted, ElementsAre("b.txt")) << static_cast<int>(type);
  }
  const OperationPreview preview = planned(OperationType::Checkout, {{"ref", "topic"}});
  // The snapshot has to be taken before the real checkout, since the comparison is between the
  // disk before and after it.
  const auto before = testing::files_on_disk(repo_.root());
  repo_.git({"checkout", "-q", "topic"});
  const testing::FilesChanged done = testing::files_changed(before, testing::files_on_disk(repo_.root()));
  EXPECT_EQ(preview.files_overwritten, done.overwritten);
  EXPECT_EQ(preview.files_deleted, done.deleted);
}

TEST_F(CheckoutPlans, SwitchBranchWithAndWithoutStash) {
  repo_.git({"branch", "topic"});
  repo_.write("u.txt", "untracked\n");
  // No fromBranch is passed, so the stash message falls back to "current branch". The last check
  // in RemoteCheckoutCases passes "main" and gets "WIP on main".
  auto stashed = planned(OperationType::SwitchBranch, {{"ref", "topic"}, {"stash", "true"}});
  // The first text is the command its step runs, untracked files included.
  EXPECT_THAT(stashed.exact_commands,
              ElementsAre("git stash push --include-untracked -m \"WIP on current branch before "
                          "switching to topic\"",
                          "git checkout topic", "git stash pop"));
  // topic was created at HEAD without a new commit, so its short id is the first seven characters
  // of base_.
  EXPECT_EQ(stashed.summary, "Stash uncommitted changes, check out topic (" + base_.substr(0, 7) +
                                 "), then re-apply the stash.");
  EXPECT_EQ(stashed.risk_level, RiskLevel::Caution);
  EXPECT_EQ(stashed.checkpoint_scope, "No checkpoint (safe operation)");

  // An explicit "false" drops both stash commands and leaves the bare checkout, even though u.txt
  // is still lying untracked in the tree.
  auto plain = planned(OperationType::SwitchBranch,
                       {{"ref", "topic"}, {"fromBranch", "main"}, {"stash", "false"}});
  EXPECT_EQ(plain.exact_commands, std::vector<std::string>{"git checkout topic"});
  EXPECT_EQ(plain.working_tree_implication,
            "Working tree changes travel with you unless they conflict with the target.");
}

TEST_F(CheckoutPlans, ATargetThatDoesNotResolveStillPlans) {
  // The step builder refuses it, so the rule is reached only through its own entry: build the
  // draft directly.
  plan::PlanDraft draft;
  const ParameterMap params = {{"ref", "ghost"}};
  const CapsuleArchiveOmissions omissions = capsule_archive_omissions;
  const auto counting = tasks::shared_side_by_side([this] { return gitops::working_tree_counts(ctx()); });
  const plan::PlanInputs in{omissions, ctx(), OperationType::SwitchBranch, params, counting,
                            "refs/heads/main"};
  // The call itself succeeds for a missing target. The problem shows up in the draft instead: a
  // [no] precondition, a HEAD movement with no new id, and "(unknown)" where the short id would
  // go, which is why the summary has doubled brackets.
  ASSERT_CALL_OK(plan::plan_switch_branch(in, draft));
  EXPECT_THAT(descriptions(draft), ElementsAre("\"ghost\" resolves to a commit [no]",
                                               "Local changes do not block the checkout [yes]"));
  EXPECT_THAT(draft.ref_movements, ElementsAre(RefMovement{"HEAD", base_, std::nullopt}));
  EXPECT_EQ(draft.summary, "HEAD moves to ghost ((unknown)).");
}

TEST_F(CheckoutPlans, RemoteCheckoutCases) {
  const std::string tip = oid("origin/main");
  const std::string short_id = tip.substr(0, 7);
  // Each local branch sets up one case: loose has no upstream, tracking follows origin/main, and
  // elsewhere follows the local main. No branch is made for "fresh", so that case has to create
  // it.
  repo_.git({"branch", "loose"});
  repo_.git({"branch", "--no-track", "tracking", "origin/main"});
  repo_.git({"branch", "--set-upstream-to=origin/main", "tracking"});
  repo_.git({"branch", "elsewhere"});
  repo_.git({"branch", "--set-upstream-to=main", "elsewhere"});
  const auto linked = dir_ / "linked";
  repo_.git({"branch", "held"});
  // Git lets a branch be checked out in one worktree at a time, so this makes held unavailable
  // here. It has no upstream either, which is why its case expects two [no] lines.
  repo_.git({"worktree", "add", "-q", linked.string(), "held"});

  struct Case {
    std::string local;
    std::vector<std::string> preconditions;
    std::string summary;
    std::string second_rollback_step;
    std::string command;
    bool creates;
  } cases[] = {
      {"fresh",
       {"\"origin/main\" resolves to a commit [yes]"},
       "Create local \"fresh\" tracking origin/main (" + short_id + "), and switch to it.",
       "Delete the created local branch \"fresh\"",
       "git checkout -b fresh --track origin/main",
       true},
      {"loose",
       {"\"origin/main\" resolves to a commit [yes]",
        "Local \"loose\" exists with no upstream; choose a different local name, or set its "
        "upstream deliberately [no]"},
       "Switch to local \"loose\", which tracks origin/main (" + short_id + ").",
       "The local branch is unchanged", "git checkout loose", false},
      {"tracking",
       {"\"origin/main\" resolves to a commit [yes]",
        "Local \"tracking\" already tracks \"origin/main\" [yes]"},
       "Switch to local \"tracking\", which tracks origin/main (" + short_id + ").",
       "The local branch is unchanged", "git checkout tracking", false},
      {"elsewhere",
       {"\"origin/main\" resolves to a commit [yes]",
        "Local \"elsewhere\" already tracks \"main\"; choose a different local name, or change "
        "its upstream deliberately [no]"},
       "Switch to local \"elsewhere\", which tracks origin/main (" + short_id + ").",
       "The local branch is unchanged", "git checkout elsewhere", false},
      {"held",
       {"\"origin/main\" resolves to a commit [yes]",
        "Local \"held\" exists with no upstream; choose a different local name, or set its "
        "upstream deliberately [no]",
        "\"held\" is checked out in another worktree at " + linked.string() +
            "; open that worktree, or create a new one [no]"},
       "Switch to local \"held\", which tracks origin/main (" + short_id + ").",
       "The local branch is unchanged", "git checkout held", false},
  };
  // A failed precondition does not stop planning: the cases with a [no] line still get a full
  // preview with summary, command and movements.
  for (const Case& c : cases) {
    auto preview = planned(OperationType::BranchCheckoutRemote,
                           {{"remoteRef", "origin/main"}, {"localBranch", c.local}});
    EXPECT_EQ(descriptions(preview), c.preconditions) << c.local;
    EXPECT_EQ(preview.summary, c.summary) << c.local;
    EXPECT_THAT(preview.rollback_plan.steps,
                ElementsAre("Check out the previous branch again", c.second_rollback_step))
        << c.local;
    EXPECT_EQ(preview.exact_commands, std::vector<std::string>{c.command}) << c.local;
    std::vector<RefMovement> movements = {{"HEAD", base_, tip}};
    // Only a branch that the command creates gets its own movement, with no old value. HEAD's
    // movement comes first, and the comparison is order-sensitive.
    if (c.creates) movements.push_back({"refs/heads/" + c.local, std::nullopt, tip});
    EXPECT_EQ(preview.ref_movements, movements) << c.local;
    EXPECT_EQ(preview.risk_level, RiskLevel::Caution) << c.local;
    EXPECT_EQ(preview.checkpoint_scope, gitops::kLightCheckpointText) << c.local;
    EXPECT_EQ(preview.working_tree_implication,
              "HEAD stays attached to a local branch, so later commits belong to it and Push has "
              "an upstream to push to.")
        << c.local;
  }

  // Planning in the loop created nothing, so "fresh" is still missing and the middle command keeps
  // its -b. Here "1" turns stashing on, as "true" does in the switch test.
  auto stashed = planned(OperationType::BranchCheckoutRemote,
                         {{"remoteRef", "origin/main"}, {"localBranch", "fresh"}, {"stash", "1"},
                          {"fromBranch", "main"}});
  EXPECT_THAT(stashed.exact_commands,
              ElementsAre("git stash push --include-untracked -m \"WIP on main before checking "
                          "out fresh\"",
                          "git checkout -b fresh --track origin/main", "git stash pop"));
}

}  // namespace
}  // namespace vnt::orchestrator
