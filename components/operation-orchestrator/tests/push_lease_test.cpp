/*
 * Tests the guards around a push: the lease check against the live remote, and the recovery ref
 * that keeps the tip a force push overwrites. The fixture serves a bare repository through a
 * daemon, so the remote can move unnoticed by the tracking ref or drop out altogether. The first
 * tests call the two guards directly. The last two send a plan through run_steps, with a harmless
 * status command in place of the push, and check the order of steps and the stored record.
 */
#include <gmock/gmock.h>

#include "execution_test_support.h"
#include "vantorel/testing/remote_daemon.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ExecutionTest;

// "origin" is a bare copy served by `git daemon`; refs/remotes/origin/main is fetched from it.
class PushLease : public ExecutionTest {
 protected:
  // The order matters: the daemon must be running before it can publish the repository and supply
  // the URL, and the fetch creates the tracking ref that serves as the fallback basis.
  void SetUp() override {
    ExecutionTest::SetUp();
    daemon_.emplace();
    vnt::testing::publish_bare(*daemon_, repo_, "origin.git");
    repo_.git({"remote", "add", "origin", daemon_->url("origin.git")});
    repo_.git({"fetch", "-q", "origin"});
    bare_ = (daemon_->base() / "origin.git").string();
  }
  // Someone else pushes: the remote moves, the tracking ref does not.
  std::string move_remote() {
    const std::string moved = repo_.commit("theirs", "t.txt", "t\n");
    // Pushing to the folder instead of to "origin" goes round the configured remote, so
    // refs/remotes/origin/main stays at the old tip.
    repo_.git({"push", "-q", bare_, "HEAD:refs/heads/main"});
    // Takes the local branch back to where it was, leaving the new commit on the remote's main
    // alone.
    repo_.git({"reset", "-q", "--hard", "HEAD~1"});
    return moved;
  }
  Result<void> verify(ParameterMap parameters) {
    return exec::verify_push_lease(ctx(), parameters);
  }

  // Optional so that a test can shut the daemon down with reset() and make the remote unreachable.
  std::optional<vnt::testing::RemoteDaemon> daemon_;
  std::string bare_;
};

TEST_F(PushLease, TheLiveTipMustStillBeTheBasis) {
  // The same object id in capitals must fail, because the basis is compared as text: blanks around
  // it are trimmed, but letter case counts.
  std::string upper = base_;
  std::transform(upper.begin(), upper.end(), upper.begin(), ::toupper);
  struct Case {
    const char* name;
    ParameterMap parameters;
    bool passes;
  };
  const Case cases[] = {
      {"basis is the tip", {{"leaseBasis", base_}}, true},
      {"basis with blanks", {{"leaseBasis", " " + base_ + " "}, {"ref", "main"}}, true},
      {"no basis", {}, true},
      {"upper-case basis", {{"leaseBasis", upper}}, false},
      {"branch nowhere", {{"leaseBasis", base_}, {"ref", "gone"}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Read anew for each case, so that an earlier connection cannot satisfy the check that this
    // one reached the remote.
    const int before = daemon_->connection_count();
    auto got = verify(c.parameters);
    EXPECT_EQ(got.has_value(), c.passes);
    // The remote is asked even when there is nothing to compare.
    EXPECT_GT(daemon_->connection_count(), before);
    if (!got) {
      EXPECT_EQ(got.error().code, "VNT-REMOTE-0412");
      EXPECT_EQ(got.error().summary, "The remote moved since this push was planned.");
    }
  }

  move_remote();
  auto moved = verify({{"leaseBasis", base_}});
  ASSERT_FALSE(moved);
  EXPECT_THAT(moved.error().what_happened, HasSubstr("origin/main"));

  // Without the daemon the tracking ref, still at the basis, decides.
  daemon_.reset();
  EXPECT_CALL_OK(verify({{"leaseBasis", base_}}));
  // The branch "gone" has no tracking ref either, so with the daemon down nothing can confirm the
  // basis and the check fails.
  EXPECT_FALSE(verify({{"leaseBasis", repo_.head()}, {"ref", "gone"}}));
}

TEST_F(PushLease, TheRecoveryRefNamesWhatAForcePushOverwrites) {
  // A basis passed as a parameter goes into the command as it stands; "abc123" names no object in
  // this repository, yet the step is built. The slash in feature/x is kept in the ref name.
  auto given =
      testing::answered(exec::recovery_ref_step(ctx(), {{"leaseBasis", "abc123"}, {"ref", "feature/x"}}));
  ASSERT_TRUE(given);
  EXPECT_EQ(given->argv,
            (std::vector<std::string>{"update-ref", "-m", "vantorel: keep the remote tip before a force push",
                                      "refs/vantorel/recover/feature/x-pre-force-push", "abc123"}));
  EXPECT_EQ(given->label, "recovery-ref");
  EXPECT_EQ(given->cancellation, CancellationBehavior::SafeBeforeStart);

  // Without parameters the step uses the checked-out branch and the tip of its tracking ref. A
  // branch that has neither a basis nor a tracking ref gets no step, as there is no known tip to
  // keep.
  auto tracked = testing::answered(exec::recovery_ref_step(ctx(), {}));
  ASSERT_TRUE(tracked);
  EXPECT_EQ(tracked->argv.back(), base_);
  EXPECT_FALSE(testing::answered(exec::recovery_ref_step(ctx(), {{"ref", "untracked"}})));

  // On a detached HEAD no branch can be derived. The recovery step is left out even though a basis
  // is given, and the lease check passes with a basis that matches nothing.
  repo_.git({"checkout", "-q", "--detach"});
  EXPECT_FALSE(testing::answered(exec::recovery_ref_step(ctx(), {{"leaseBasis", base_}})));
  EXPECT_CALL_OK(verify({{"leaseBasis", "0000"}}));
}

exec::ExecutionPlan push_plan(OperationType type, ParameterMap parameters) {
  exec::ExecutionPlan plan;
  plan.operation.id = "op-push";
  plan.operation.repository_id = "repo-a";
  plan.operation.type = type;
  plan.operation.input_parameters = std::move(parameters);
  plan.operation.started_at = std::string(testing::kNow);
  plan.operation.status = OperationStatus::Ready;
  // Stands in for the push itself: the guards, not the transfer, are under test.
  plan.steps = {commands::CommandStep::from_args({"status", "--short"}, "force-push")};
  return plan;
}

TEST_F(PushLease, AForcePushSavesTheOverwrittenTipFirst) {
  exec::ExecutionPlan plan = push_plan(OperationType::ForcePush, {{"leaseBasis", base_}});
  // The record is stored before the run because the plan is moved into run_steps, and the outcome
  // is later looked up under the same id.
  ASSERT_CALL_OK(journal::record_operation(store_, plan.operation, {}));
  auto done = exec::run_steps(orchestrator_->services(), ctx(), "repo-a", std::move(plan));
  ASSERT_OK(done);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
  EXPECT_EQ(done->executed_steps.at(0).step_type, "recovery-ref");
  EXPECT_EQ(testing::trimmed(repo_.git({"rev-parse", "refs/vantorel/recover/main-pre-force-push"})),
            base_);
  // The plan has one step, and the recovery ref is put in front of it. The progress events must
  // count both, giving "1/2" and "2/2" rather than a total of 1.
  std::vector<std::string> steps;
  for (const OperationProgress& e : sink_->events())
    if (e.step) steps.push_back(std::to_string(e.step->sequence) + "/" + std::to_string(e.step->total));
  EXPECT_THAT(steps, ElementsAre("1/2", "2/2"));
}

// A plain push with a basis is held to the lease as well. The failure comes after the Executing
// phase is announced but before a step starts, so the record is Failed with no executed steps.
TEST_F(PushLease, APushWhoseRemoteMovedRunsNoStep) {
  move_remote();
  exec::ExecutionPlan plan = push_plan(OperationType::Push, {{"leaseBasis", base_}});
  ASSERT_CALL_OK(journal::record_operation(store_, plan.operation, {}));
  auto got = exec::run_steps(orchestrator_->services(), ctx(), "repo-a", std::move(plan));
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-REMOTE-0412");
  const OperationRecord failed = stored("op-push");
  EXPECT_EQ(failed.status, OperationStatus::Failed);
  EXPECT_EQ(failed.redacted_error, got.error().fmt_with_cause());
  EXPECT_TRUE(failed.executed_steps.empty());
  EXPECT_THAT(phases(), ElementsAre("Executing"));
}

}  // namespace
}  // namespace vnt::orchestrator
