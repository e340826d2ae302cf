// The refresh an operation that wrote files and the index leaves for after its answer: it
// runs once the clock has passed the index's second, under the operation's lease, gives way
// to an operation that asks for the repository first and runs after it, leaves an index that
// changed meanwhile alone, and is journaled with its operation.
#include <sys/stat.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "execution_test_support.h"
#include "vantorel/flight-recorder/flight-recorder.h"

namespace vnt::orchestrator::testing {
namespace {

namespace fs = std::filesystem;

class IndexSettleTest : public ExecutionTest {
 protected:
  void SetUp() override {
    ExecutionTest::SetUp();
    // A branch whose files differ from main's in every file, so that a checkout writes each.
    repo_.git({"checkout", "-q", "-b", "side"});
    for (int i = 0; i < 20; ++i) repo_.write("f" + std::to_string(i) + ".txt", "side\n");
    repo_.git({"add", "-A"});
    repo_.commit_staged("side");
    repo_.git({"checkout", "-q", "main"});
    ASSERT_CALL_OK(orchestrator_->flight_recorder()->record_baseline(ctx(), "repo-a"));
  }

  // The executed step of the refresh once it left "pending" (bounded only by the test's time
  // limit: it waits for the clock to pass a second).
  OperationStepRecord settled(const std::string& id) {
    for (;;) {
      const OperationRecord record = stored(id);
      for (const OperationStepRecord& step : record.executed_steps)
        if (step.step_type == "index-refresh" && step.status != StepStatus::Pending &&
            (step.status != StepStatus::Skipped ||
             step.result_summary.value_or("").find("runs once it ends") == std::string::npos))
          return step;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }

  static std::time_t mtime(const fs::path& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mtim.tv_sec;
  }
  // Git trusts every entry: the index is newer, to the second, than every file it lists.
  void expect_settled_index() {
    const std::time_t index = mtime(repo_ / ".git/index");
    for (const std::string& path : {std::string("a.txt"), std::string("f0.txt"), std::string("f19.txt")})
      EXPECT_LT(mtime(repo_ / path), index) << path;
  }
  std::string checkout_side() {
    const std::string id = plan(OperationType::Checkout, {{"ref", "side"}});
    auto done = execute(id);
    EXPECT_OK(done);
    if (done) {
      EXPECT_EQ(done->status, OperationStatus::Succeeded) << done->redacted_error.value_or("");
      EXPECT_EQ(done->executed_steps.back().step_type, "index-refresh");
      EXPECT_EQ(done->executed_steps.back().status, StepStatus::Pending);
    }
    return id;
  }
};

TEST_F(IndexSettleTest, ACheckoutLeavesAnIndexGitTrustsOnceItsSecondHasPassed) {
  const std::string id = checkout_side();
  const OperationStepRecord step = settled(id);
  EXPECT_EQ(step.status, StepStatus::Completed) << step.result_summary.value_or("");
  expect_settled_index();
  EXPECT_EQ(stored(id).command_records.back().argv,
            (std::vector<std::string>{"git", "update-index", "-q", "--refresh"}));
  // The refresh was the program's own work: nothing to report as an outside change.
  auto outcome = orchestrator_->flight_recorder()->reconcile_external_changes(
      ctx(), "repo-a", flight::ReconcileTrigger::ExplicitCheck);
  ASSERT_OK(outcome);
  EXPECT_FALSE(outcome->changed);
}

TEST_F(IndexSettleTest, AnOperationRightAfterTakesTheRepositoryAndTheRefreshRunsAfterIt) {
  const std::string checkout = checkout_side();
  // At once, within the index's second: never refused for the refresh that waits.
  const std::string branch = plan(OperationType::BranchCreate, {{"name", "topic"}});
  auto created = execute(branch);
  ASSERT_OK(created);
  EXPECT_EQ(created->status, OperationStatus::Succeeded);
  EXPECT_EQ(settled(checkout).status, StepStatus::Completed);
  expect_settled_index();
}

TEST_F(IndexSettleTest, AnIndexChangedMeanwhileIsLeftAsItIsAndItsChangeStaysToReport) {
  const std::string id = checkout_side();
  repo_.write("new.txt", "outside\n");
  repo_.git({"add", "new.txt"});
  const OperationStepRecord step = settled(id);
  EXPECT_EQ(step.status, StepStatus::Skipped);
  EXPECT_EQ(step.result_summary, "The index changed after the operation; it was left as it is.");
  auto outcome = orchestrator_->flight_recorder()->reconcile_external_changes(
      ctx(), "repo-a", flight::ReconcileTrigger::ExplicitCheck);
  ASSERT_OK(outcome);
  ASSERT_TRUE(outcome->changed);
  std::vector<std::string> titles;
  for (const flight::FlightEvent& event : outcome->events) titles.push_back(event.title);
  EXPECT_EQ(titles, std::vector<std::string>{"Staging area changed"});
}

TEST_F(IndexSettleTest, AnOperationThatWritesNoFileLeavesNothingForLater) {
  auto created = execute(plan(OperationType::BranchCreate, {{"name", "topic"}}));
  ASSERT_OK(created);
  for (const OperationStepRecord& step : created->executed_steps)
    EXPECT_NE(step.step_type, "index-refresh");
}

}  // namespace
}  // namespace vnt::orchestrator::testing
