// Planning, rehearsing and executing a change on a real repository through the real program,
// with the answers and events the page sees.
#include <gtest/gtest.h>

#include <string>

#include "answer_members.h"
#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::bridge::testing {
namespace {

class OperationsBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(bridge_.started()) << bridge_.failure();
    repo_.commit("first", "a.txt", "one\n");
    // Catalogued beside the running program, as an earlier session would have left it.
    auto store = store::open_app_db(bridge_.database());
    ASSERT_OK(store);
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", repo_.root());
    ASSERT_OK(opened);
    auto inserted = discovery::catalogue::insert_repository(*store, *opened);
    ASSERT_OK(inserted);
    repo_id_ = opened->repository.id;
  }

  std::string plan_request(const std::string& request_id, const std::string& name) {
    return R"({"request":{"requestId":")" + request_id + R"(","repositoryId":")" + repo_id_ +
           R"(","type":"branch-create","intent":"create )" + name +
           R"(","parameters":{"name":")" + name + R"("}}})";
  }

  // The "repository-changed" events logged from `since` on, each checked.
  std::size_t repository_changes(std::size_t since) {
    std::size_t n = 0;
    for (const LoggedEvent& event : bridge_.events(since)) {
      if (event.event != "repository-changed") continue;
      EXPECT_EQ(text_member(event.payload, "repositoryId"), repo_id_);
      EXPECT_EQ(text_member(event.payload, "reason"), "operation-completed");
      ++n;
    }
    return n;
  }

  BridgeSession bridge_;
  vnt::testing::GitRepo repo_;
  std::string repo_id_;
};

TEST_F(OperationsBridgeTest, APlannedChangeIsReplayedRehearsedAndExecuted) {
  IpcAnswer planned = bridge_.call("operation_plan", plan_request("req-1", "feature"));
  ASSERT_TRUE(planned.ok) << planned.body;
  const std::string operation_id = text_member(planned.value, "operationId");
  EXPECT_EQ(text_member(planned.value, "operationType"), "branch-create");
  IpcAnswer replay = bridge_.call("operation_plan", plan_request("req-1", "feature"));
  ASSERT_TRUE(replay.ok) << replay.body;
  EXPECT_EQ(replay.body, planned.body);

  IpcAnswer rehearsed =
      bridge_.call("operation_simulate", R"({"operationId":")" + operation_id + R"("})");
  ASSERT_TRUE(rehearsed.ok) << rehearsed.body;
  EXPECT_EQ(text_member(rehearsed.value, "simulationConfidence"), "deterministic");
  EXPECT_EQ(text_member(rehearsed.value, "operationId"), operation_id);

  const std::size_t since = bridge_.events().size();
  IpcAnswer executed = bridge_.call(
      "operation_execute",
      R"({"request":{"operationId":")" + operation_id + R"(","confirmedAt":")" + now_utc_text() + R"("}})");
  ASSERT_TRUE(executed.ok) << executed.body;
  EXPECT_EQ(text_member(executed.value, "id"), operation_id);
  EXPECT_EQ(text_member(executed.value, "type"), "branch-create");
  EXPECT_EQ(text_member(executed.value, "status"), "succeeded");
  EXPECT_EQ(executed.value.find("operationType"), nullptr);
  EXPECT_EQ(repo_.git_result({"rev-parse", "--verify", "-q", "refs/heads/feature"}).exit_code, 0);
  EXPECT_GE(repository_changes(since), 1u);
  // The executor's progress reaches the page as its own event, last with the final status.
  std::string last_status;
  for (const LoggedEvent& event : bridge_.events(since)) {
    if (event.event != "operation-progress") continue;
    EXPECT_EQ(text_member(event.payload, "operationId"), operation_id) << event.payload.dump();
    last_status = text_member(event.payload, "status");
  }
  EXPECT_EQ(last_status, "succeeded");
}

TEST_F(OperationsBridgeTest, DirectExecutionReplaysTheStoredRecordAndAnnouncesItAgain) {
  IpcAnswer ran = bridge_.call("operation_execute_direct", plan_request("req-d", "direct"));
  ASSERT_TRUE(ran.ok) << ran.body;
  EXPECT_EQ(text_member(ran.value, "status"), "succeeded");

  const std::size_t since = bridge_.events().size();
  IpcAnswer replay = bridge_.call("operation_execute_direct", plan_request("req-d", "direct"));
  ASSERT_TRUE(replay.ok) << replay.body;
  EXPECT_EQ(text_member(replay.value, "id"), text_member(ran.value, "id"));
  EXPECT_EQ(text_member(replay.value, "status"), "succeeded");
  EXPECT_EQ(repository_changes(since), 1u);
}

TEST_F(OperationsBridgeTest, RefusalsAnswerTheErrorEnvelope) {
  struct Case {
    const char* name;
    const char* command;
    std::string arguments;
    const char* code;
    const char* what_happened;
  };
  const Case cases[] = {
      {"unknown operation", "operation_simulate", R"({"operationId":"op-nope"})",
       "VNT-OPERATION-0404", "No planned operation awaits confirmation with id \"op-nope\"."},
      {"unknown operation to execute", "operation_execute",
       R"({"request":{"operationId":"op-nope","confirmedAt":"2024-05-01T10:00:00Z"}})",
       "VNT-OPERATION-0404", "No planned operation awaits confirmation with id \"op-nope\"."},
      {"bad request id", "operation_plan", plan_request("a.b", "x"), "VNT-OPERATION-0002",
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"bad request id, direct", "operation_execute_direct", plan_request("", "x"),
       "VNT-OPERATION-0002",
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
  };
  for (const Case& c : cases) {
    IpcAnswer answer = bridge_.call(c.command, c.arguments);
    EXPECT_FALSE(answer.ok) << c.name;
    EXPECT_EQ(text_member(answer.value, "code"), c.code) << c.name << ": " << answer.body;
    EXPECT_EQ(text_member(answer.value, "whatHappened"), c.what_happened) << c.name;
  }

  IpcAnswer planned = bridge_.call("operation_plan", plan_request("req-1", "feature"));
  ASSERT_TRUE(planned.ok) << planned.body;
  IpcAnswer mismatch = bridge_.call("operation_plan", plan_request("req-1", "other"));
  EXPECT_FALSE(mismatch.ok);
  const json::Value* details = mismatch.value.find("details");
  ASSERT_NE(details, nullptr) << mismatch.body;
  EXPECT_EQ(text_member(*details, "kind"), "operation-plan-request-payload-mismatch");
  EXPECT_EQ(text_member(*details, "lifecyclePhase"), "planning");

  IpcAnswer unconfirmed = bridge_.call(
      "operation_execute", R"({"request":{"operationId":")" + text_member(planned.value, "operationId") +
                               R"(","confirmedAt":"yesterday"}})");
  EXPECT_FALSE(unconfirmed.ok);
  EXPECT_EQ(text_member(unconfirmed.value, "whatHappened"), "confirmedAt is not an ISO timestamp")
      << unconfirmed.body;
  EXPECT_NE(repo_.git_result({"rev-parse", "--verify", "-q", "refs/heads/feature"}).exit_code, 0);

  IpcAnswer missing = bridge_.call("operation_plan", "{}");
  EXPECT_FALSE(missing.ok);
  ASSERT_FALSE(refused_argument_text(missing).empty()) << missing.body;
  EXPECT_EQ(refused_argument_text(missing).rfind("invalid args `request` for command `operation_plan`", 0), 0u)
      << missing.body;
}

}  // namespace
}  // namespace vnt::bridge::testing
