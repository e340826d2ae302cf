// The execution tests' world: a fixture repository, a fresh app.db with the real journal,
// checkpoint store and flight recorder, an orchestrator with recording sinks and a fixed
// clock, and the planner's own previews journaled awaiting confirmation.
#pragma once

#include <functional>

#include "orchestrator_test_support.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::testing {

// Also runs `on_progress` for every event, so a test can act while an operation is under way.
class ActingSink : public RecordingSink {
 public:
  void progress(const OperationProgress& event) override {
    RecordingSink::progress(event);
    if (on_progress) on_progress(event);
  }
  std::function<void(const OperationProgress&)> on_progress;
};

inline constexpr std::string_view kNow = "2026-03-01T12:00:00Z";

class ExecutionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_,
        flight::FlightRecorder(store_), 90, sink_);
    orchestrator_->set_policy_audit_sink(audit_);
    orchestrator_->set_clock([this] { return clock(); });
    repo_.git({"config", "user.name", "Tester"});
    repo_.git({"config", "user.email", "tester@example.com"});
    base_ = repo_.commit("base", "a.txt", "a\n");
  }

  virtual std::string clock() { return std::string(kNow); }
  git::GitContext ctx() const { return {"git", repo_.root(), false}; }

  // Plans through the real planner and journals the plan awaiting confirmation.
  std::string plan(OperationType type, ParameterMap parameters) {
    return plan_in(ctx(), type, std::move(parameters));
  }
  std::string plan_in(const git::GitContext& in, OperationType type, ParameterMap parameters) {
    PlanOperationRequest request{"req-" + std::to_string(++requests_), "repo-a", type, "test",
                                 std::move(parameters)};
    auto preview = orchestrator_->plan_operation(in, "repo-a", request);
    EXPECT_OK(preview);
    return preview && preview->operation_id ? *preview->operation_id : std::string();
  }
  void stage(std::string_view path, std::string_view contents) {
    repo_.write(path, contents);
    repo_.git({"add", "--", std::string(path)});
  }
  std::string plan_stage(std::string_view path = "b.txt") {
    repo_.write(path, "b\n");
    return plan(OperationType::Stage, {{"paths", std::string(path)}});
  }

  Result<OperationRecord> execute(const std::string& id, std::string confirmed_at = std::string(kNow),
                                  std::string_view repository_id = "repo-a") {
    return execute_in(ctx(), id, std::move(confirmed_at), repository_id);
  }
  Result<OperationRecord> execute_in(const git::GitContext& in, const std::string& id,
                                     std::string confirmed_at = std::string(kNow),
                                     std::string_view repository_id = "repo-a") {
    return orchestrator_->execute_operation(in, repository_id, {id, std::move(confirmed_at)});
  }

  OperationRecord stored(const std::string& id) const {
    auto record = journal::get_operation(store_, id);
    EXPECT_OK(record);
    return record && *record ? **record : OperationRecord{};
  }
  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const OperationProgress& e : sink_->events()) out.push_back(e.phase.value_or(""));
    return out;
  }
  std::vector<uint32_t> percents() const {
    std::vector<uint32_t> out;
    for (const OperationProgress& e : sink_->events()) out.push_back(e.percent.value_or(0));
    return out;
  }
  void exec_sql(std::string_view sql) const {
    auto guard = store::lock_app_db(store_);
    ASSERT_TRUE(guard) << guard.error().what_happened;
    auto ran = guard->connection().execute_batch(sql);
    ASSERT_TRUE(ran) << ran.error().message;
  }

  TempDir dir_;
  store::AppStore store_;
  GitRepo repo_;
  std::string base_;
  int requests_ = 0;
  std::shared_ptr<ActingSink> sink_ = std::make_shared<ActingSink>();
  std::shared_ptr<RecordingAudit> audit_ = std::make_shared<RecordingAudit>();
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

}  // namespace vnt::orchestrator::testing
