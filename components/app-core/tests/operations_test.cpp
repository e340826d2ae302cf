#include <gmock/gmock.h>

#include <string>

#include "app_core_fixture.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using testing::outcome;

class OperationForwardersTest : public AppCoreTest {};

TEST_F(OperationForwardersTest, ForwardersAnswerWhatTheJournalAndEnginesSay) {
  AppCore& core = start(system_git("/usr/bin/git"));
  auto missing = core.operation_get("op-nope");
  ASSERT_OK(missing);
  EXPECT_FALSE(*missing);
  auto listed = core.operation_list(std::nullopt, 10000, 0);
  ASSERT_OK(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(outcome(core.operation_cancel("op-nope")),
            "VNT-OPERATION-0404: No planned operation awaits confirmation with id \"op-nope\".");
  auto overrides = core.policy_overrides(std::nullopt);
  ASSERT_OK(overrides);
  EXPECT_TRUE(overrides->empty());
  auto policies = core.policy_list();
  EXPECT_OK(policies);

  // Both restores resolve the repository before anything else.
  orchestrator::restore::RestoreRequest restore;
  restore.repository_id = "nope";
  restore.checkpoint_id = "chk-1";
  EXPECT_EQ(outcome(core.operation_restore(restore)).substr(0, 23), "VNT-REPO-DISCOVERY-0001");
  EXPECT_EQ(outcome(core.flight_restore(restore)).substr(0, 23), "VNT-REPO-DISCOVERY-0001");
}

}  // namespace
}  // namespace vnt::core
