// The plans that count or list commits against an upstream or a target: a count or listing
// Git could not make is the plan's error, never "nothing incoming", "0 commit(s) are sent"
// or an empty list of rewritten commits.
#include <gmock/gmock.h>

#include "ref_plans_fixture.h"

namespace vnt::orchestrator {
namespace {

using testing::answered;
using testing::Args;
using testing::RefPlanTest;
using testing::ScriptedAnswer;
using testing::ScriptedGit;

// One plan that counts (and maybe lists) a range, and the ranges it asks Git for in the
// fixture's repository: main one commit ahead of its upstream origin/main.
struct CountingPlan {
  std::string name;
  OperationType type;
  ParameterMap params;
  std::string counted;
  std::optional<std::string> listed;
};

const std::vector<CountingPlan>& counting_plans() {
  static const std::vector<CountingPlan> plans = {
      {"pull merge", OperationType::Pull, {}, "HEAD..origin/main", std::nullopt},
      {"pull rebase", OperationType::Pull, {{"mode", "rebase"}}, "HEAD..origin/main", std::nullopt},
      {"push", OperationType::Push, {}, "refs/heads/main..origin/main", std::nullopt},
      {"force push", OperationType::ForcePush, {}, "refs/heads/main..origin/main",
       "origin/main..refs/heads/main"},
      {"reset", OperationType::Reset, {{"mode", "soft"}, {"target", "HEAD~1"}},
       "HEAD..origin/main", std::nullopt},
      {"rebase", OperationType::Rebase, {{"onto", "origin/main"}}, "origin/main..HEAD",
       "origin/main..HEAD"},
      {"merge", OperationType::Merge, {{"ref", "origin/main"}}, "HEAD..origin/main", std::nullopt},
  };
  return plans;
}

class UnreadableHistoryPlans : public RefPlanTest {
 protected:
  Result<OperationPreview> plan_with(const git::GitContext& in, const CountingPlan& p) {
    return orchestrator_->build_preview(in, p.type, "intent", p.params);
  }
};

// How a scripted count or listing fails.
struct Failure {
  std::string name;
  bool of_listing;
  bool answers;  // false: over the output cap, the run gives no answer at all
  std::string code;
};

class FailingRuns : public UnreadableHistoryPlans,
                    public ::testing::WithParamInterface<Failure> {
 protected:
  // A reset counts from its target, where the branch will stand, by the target's full id.
  std::string counted(const CountingPlan& p) const {
    if (p.type != OperationType::Reset) return p.counted;
    return oid(p.params.at("target")) + "..origin/main";
  }
};

TEST_P(FailingRuns, FailThePlansThatMakeThem) {
  const Failure& f = GetParam();
  commits(1, "mine");
  for (const CountingPlan& p : counting_plans()) {
    if (f.of_listing && !p.listed) continue;
    // The caller's arguments, and those Git receives once the adapter has pinned its reads.
    const Args asked = f.of_listing ? Args{"log", "--format=%H%x1f%s", "--reverse",
                                           "--end-of-options", *p.listed}
                                    : Args{"rev-list", "--count", "--end-of-options", counted(p)};
    ScriptedAnswer scripted;
    scripted.args = asked;
    if (f.of_listing)
      scripted.args.insert(scripted.args.begin() + 1, {"--no-textconv", "--no-ext-diff"});
    if (f.answers) {
      scripted.stderr_text = "fatal: bad object\n";
      scripted.exit_code = 128;
    } else {
      scripted.stdout_zero_bytes = git::kOutputCap + 1;
    }
    ScriptedGit git({scripted});
    auto preview = plan_with(testing::context_for(git, repo_.root()), p);
    ASSERT_FALSE(preview) << p.name << ": " << preview->summary;
    EXPECT_EQ(preview.error().code, f.code) << p.name;
    // The failure is that of the scripted run, not of another one.
    EXPECT_THAT(preview.error().what_happened,
                ::testing::HasSubstr(git::command_display_text(asked)))
        << p.name;
  }
}

// Giving no answer is what a run that cannot start, times out or is killed does too.
INSTANTIATE_TEST_SUITE_P(
    CountsAndListings, FailingRuns,
    ::testing::Values(Failure{"CountExits128", false, true, "VNT-GIT-RUNTIME-0003"},
                      Failure{"CountGivesNoAnswer", false, false, "VNT-GIT-RUNTIME-0005"},
                      Failure{"ListingExits128", true, true, "VNT-GIT-RUNTIME-0003"},
                      Failure{"ListingGivesNoAnswer", true, false, "VNT-GIT-RUNTIME-0005"}),
    [](const ::testing::TestParamInfo<Failure>& row) { return row.param.name; });

TEST_F(UnreadableHistoryPlans, AGitThatCannotStartFailsEveryPlan) {
  const git::GitContext no_git{dir_ / "no-such-git", repo_.root(), false};
  for (const CountingPlan& p : counting_plans()) {
    auto preview = plan_with(no_git, p);
    EXPECT_FALSE(preview) << p.name << ": " << preview->summary;
  }
}

// origin/main resolves, but its history cannot be walked (a parent object is missing): Git
// refuses every count and listing that must walk it, and so does each plan.
TEST_F(UnreadableHistoryPlans, AnUpstreamWhoseHistoryIsLostFailsEveryPlanThatCountsIt) {
  commits(1, "mine");
  const std::string cut = vnt::testing::unwalkable_commit(repo_, base_);
  repo_.git({"update-ref", "refs/remotes/origin/main", cut});
  ASSERT_EQ(answered(gitops::rev_parse_verify(ctx(), "origin/main")), cut);
  repo_.git({"branch", "on-cut", cut});
  for (const CountingPlan& p : counting_plans()) {
    // A rebase walks the history it replays: that of a branch made from the cut commit.
    ParameterMap params = p.params;
    const bool from_cut = p.type == OperationType::Rebase;
    if (from_cut) {
      repo_.git({"switch", "-q", "on-cut"});
      params["onto"] = "main";
    }
    auto preview = orchestrator_->build_preview(ctx(), p.type, "intent", params);
    if (from_cut) repo_.git({"switch", "-q", "main"});
    ASSERT_FALSE(preview) << p.name << ": " << preview->summary;
    EXPECT_EQ(preview.error().code, "VNT-GIT-RUNTIME-0003") << p.name;
  }
}

// Where a side of the range names no commit, the plan does not ask Git to count it: a branch
// without commits lacks all of its upstream and has nothing to replay.
TEST_F(UnreadableHistoryPlans, ABranchWithoutCommitsCountsAllOfItsUpstreamAsIncoming) {
  commits(2, "theirs");
  repo_.git({"push", "-q", "origin", "main"});
  repo_.git({"switch", "-q", "--orphan", "fresh"});
  repo_.git({"config", "branch.fresh.remote", "origin"});
  repo_.git({"config", "branch.fresh.merge", "refs/heads/main"});

  auto pull = planned(OperationType::Pull, {});
  EXPECT_EQ(pull.remote_implication,
            "3 incoming commit(s) from origin/main will be integrated; you are 0 ahead.");
  EXPECT_EQ(pull.risk_level, RiskLevel::Safe);
  auto push = planned(OperationType::Push, {});
  EXPECT_EQ(push.remote_implication, "0 commit(s) are sent to origin/main.");
  EXPECT_EQ(push.summary,
            "The remote has 3 commit(s) you do not have. The push will be rejected. Fetch and "
            "integrate first.");
  auto forced = planned(OperationType::ForcePush, {});
  EXPECT_THAT(forced.commits_rewritten, ::testing::IsEmpty());
  auto merge = planned(OperationType::Merge, {{"ref", "origin/main"}});
  EXPECT_EQ(merge.summary,
            "Merge commit: 3 incoming commit(s) are merged into fresh. Conflicts are possible.");
}

}  // namespace
}  // namespace vnt::orchestrator
