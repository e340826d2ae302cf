#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/log/log.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator {
namespace {

using testing::GitRepo;
using testing::RecordingAudit;
using testing::RecordingSink;
using testing::TempDir;

class EndingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    make_orchestrator(flight::FlightRecorder(store_));
    base_ = repo_.commit("base", "a.txt", "a\n");
  }

  void make_orchestrator(std::optional<flight::FlightRecorder> recorder) {
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::move(recorder), 90,
        sink_);
    orchestrator_->set_policy_audit_sink(audit_);
  }

  git::GitContext ctx() const { return {"git", repo_.root(), false}; }

  // A journaled operation as execution holds it while its steps run.
  OperationRecord executing(OperationType type, std::string id = "op-1") {
    OperationRecord record;
    record.id = std::move(id);
    record.repository_id = "repo-a";
    record.type = type;
    record.intent = "test";
    record.started_at = "2024-05-01T10:00:00Z";
    record.status = OperationStatus::Executing;
    EXPECT_CALL_OK(journal::record_operation(store_, record, {}));
    return record;
  }

  void exec_sql(std::string_view sql) {
    auto guard = store::lock_app_db(store_);
    ASSERT_TRUE(guard) << guard.error().what_happened;
    auto ran = guard->connection().execute_batch(sql);
    ASSERT_TRUE(ran) << ran.error().message;
  }
  void refuse_journal_updates() {
    exec_sql("CREATE TRIGGER refuse BEFORE UPDATE ON operations "
             "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }

  OperationRecord stored(const std::string& id) {
    auto record = journal::get_operation(store_, id);
    EXPECT_OK(record);
    return record && *record ? **record : OperationRecord{};
  }

  std::vector<std::string> phases() const {
    std::vector<std::string> out;
    for (const OperationProgress& e : sink_->events()) out.push_back(e.phase.value_or(""));
    return out;
  }

  TempDir dir_;
  store::AppStore store_;
  GitRepo repo_;
  std::string base_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::shared_ptr<RecordingAudit> audit_ = std::make_shared<RecordingAudit>();
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

TEST_F(EndingsTest, AConflictPauseLeavesTheMergeAndTellsEveryone) {
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "a.txt", "side\n");
  repo_.git({"checkout", "-q", "-"});
  repo_.commit("main", "a.txt", "main\n");
  ASSERT_NE(repo_.git_result({"merge", "-q", "side"}).exit_code, 0);

  OperationRecord record = executing(OperationType::Merge);
  record.redacted_error = "GIT-FAILED: merge stopped";
  OperationRecord paused =
      exec::pause_for_conflicts(orchestrator_->services(), ctx(), "repo-a", record, "before-hash");

  EXPECT_EQ(paused.status, OperationStatus::PartiallySucceeded);
  EXPECT_FALSE(paused.redacted_error);
  ASSERT_TRUE(paused.completed_at);
  ASSERT_EQ(paused.validation_results.size(), 1u);
  EXPECT_TRUE(paused.validation_results[0].passed);
  EXPECT_THAT(paused.validation_results[0].description,
              ::testing::StartsWith("Git stopped for conflict resolution;"));
  ASSERT_TRUE(paused.progress);
  EXPECT_EQ(paused.progress->phase, "Paused for conflict resolution");
  EXPECT_EQ(paused.progress->percent, 100);
  EXPECT_TRUE(std::filesystem::exists(repo_ / ".git/MERGE_HEAD"));

  EXPECT_EQ(stored("op-1").status, OperationStatus::PartiallySucceeded);
  ASSERT_EQ(sink_->events().size(), 1u);
  EXPECT_EQ(sink_->events()[0].percent, 100u);
  EXPECT_EQ(sink_->events()[0].status, OperationStatus::PartiallySucceeded);
  EXPECT_EQ(phases(), std::vector<std::string>{"Paused for conflict resolution"});
  EXPECT_EQ(sink_->changed(), std::vector<std::string>{"repo-a"});
  EXPECT_EQ(sink_->changed_operations(), std::vector<std::string>{"op-1"});
  ASSERT_EQ(audit_->seen().size(), 1u);
  EXPECT_EQ(audit_->seen()[0], OperationStatus::PartiallySucceeded);
  auto events = orchestrator_->flight_recorder()->list_events("repo-a", 10);
  ASSERT_OK(events);
  ASSERT_EQ(events->size(), 1u);
  EXPECT_EQ((*events)[0].operation_id, "op-1");
}

TEST_F(EndingsTest, NeedsReviewKeepsTheErrorBeforeTheReason) {
  OperationRecord record = executing(OperationType::Commit);
  record.redacted_error = "VNT-GIT-0001: commit failed";
  OperationRecord ended = exec::end_needs_review(orchestrator_->services(), ctx(), "repo-a", record,
                                                 "Do not retry.", "");
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(ended.redacted_error, "VNT-GIT-0001: commit failed Do not retry.");
  EXPECT_EQ(ended.progress->phase, "Needs review");
  EXPECT_EQ(phases(), std::vector<std::string>{"Needs review. Do not retry"});
  EXPECT_EQ(stored("op-1").redacted_error, ended.redacted_error);

  // Without an earlier error the reason follows one blank all the same.
  OperationRecord bare = exec::end_needs_review(orchestrator_->services(), ctx(), "repo-a",
                                                executing(OperationType::Amend, "op-2"), "Why.",
                                                "");
  EXPECT_EQ(bare.redacted_error, " Why.");
}

// A journal that refuses the terminal write: the record is completed from the repository,
// and the user still hears of the outcome from every other channel.
TEST_F(EndingsTest, AJournalFailureIsCompletedFromTheRepository) {
  const std::string tree = repo_.git({"rev-parse", "HEAD^{tree}"});
  struct Case {
    const char* name;
    OperationType type;
    std::function<void(OperationRecord&)> prepare;
    ValidationResult expected;
    std::optional<std::string> first_after;
  };
  const std::string head = repo_.head();
  const std::vector<Case> cases = {
      {"fetch records HEAD", OperationType::Fetch, [](OperationRecord&) {},
       {"HEAD captured after command as " + head, true}, std::nullopt},
      {"a landed commit is named", OperationType::Commit,
       [&](OperationRecord& r) {
         r.input_parameters["expectedTree"] = tree.substr(0, tree.size() - 1);
         r.affected_refs.push_back({"refs/heads/main", std::nullopt, std::nullopt});
       },
       {"The generated commit " + head + " is present on the compare-and-swap destination ref",
        true},
       head},
      {"an unmoved ref is unchanged", OperationType::Amend,
       [&](OperationRecord& r) { r.affected_refs.push_back({"refs/heads/main", head, {}}); },
       {"The compare-and-swap destination ref is unchanged after the journal failure", true},
       std::nullopt},
      {"nothing provable", OperationType::Commit, [](OperationRecord&) {},
       {"No authoritative resulting commit could be proven after the journal failure", false},
       std::nullopt},
  };
  repo_.git({"branch", "-M", "main"});
  refuse_journal_updates();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    exec_sql("DELETE FROM operations;");
    OperationRecord record = executing(c.type);
    c.prepare(record);
    const VntError journal_error =
        VntError::new_static("VNT-STORE-0001", "The journal could not be written.", "", "", "");
    OperationRecord ended = exec::capture_after_journal_failure(orchestrator_->services(), ctx(), "repo-a",
                                                                record, journal_error, "");
    EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
    EXPECT_EQ(ended.validation_results, std::vector<ValidationResult>{c.expected});
    if (c.first_after) {
      EXPECT_EQ(ended.affected_refs.front().after, c.first_after);
    }
    EXPECT_EQ(ended.redacted_error,
              "Git was already invoked, but the operation journal could not be fully persisted: "
              "VNT-STORE-0001: The journal could not be written.. Do not retry this operation. "
              "Inspect the repository and Activity details first.");
    EXPECT_EQ(stored("op-1").status, OperationStatus::Executing);
    EXPECT_EQ(sink_->events().back().phase, "Needs review. Do not retry");
  }
  EXPECT_EQ(audit_->seen().size(), cases.size());
  EXPECT_EQ(sink_->changed().size(), cases.size());
}

TEST_F(EndingsTest, APauseWhoseWriteFailsEndsThroughTheCapture) {
  OperationRecord record = executing(OperationType::Rebase);
  refuse_journal_updates();
  OperationRecord ended = exec::pause_for_conflicts(orchestrator_->services(), ctx(), "repo-a", record, "");
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(ended.validation_results.back().description,
            "HEAD captured after command as " + repo_.head());
  // One set of notifications: the capture's, not the pause's as well.
  EXPECT_EQ(phases(), std::vector<std::string>{"Needs review. Do not retry"});
  EXPECT_EQ(audit_->seen().size(), 1u);
}

TEST_F(EndingsTest, TerminalizationReturnsTheErrorOrSaysTheStateIsUnknown) {
  const VntError failure =
      VntError::new_static("VNT-OPERATION-0002", "Refused.", "what", "safe", "act");
  VntError written = exec::terminalization_unknown_error(orchestrator_->services(),
                                                         executing(OperationType::Fetch), failure);
  EXPECT_EQ(written, failure);
  EXPECT_EQ(stored("op-1").status, OperationStatus::Failed);
  EXPECT_EQ(stored("op-1").redacted_error, "VNT-OPERATION-0002: Refused. what.");

  exec_sql("DELETE FROM operations;");
  OperationRecord record = executing(OperationType::Fetch);
  refuse_journal_updates();
  VntError unknown = exec::terminalization_unknown_error(orchestrator_->services(), record, failure);
  EXPECT_EQ(unknown.code, "VNT-STORE-0001");
  ASSERT_TRUE(unknown.details);
  EXPECT_EQ(*unknown.details,
            R"({"authorizationState":"claimed-terminalization-unknown","executionError":)"
            R"({"code":"VNT-OPERATION-0002","recommendedAction":"act","summary":"Refused.",)"
            R"("whatHappened":"what","whatRemainsSafe":"safe"},"operationId":"op-1"})");
  EXPECT_TRUE(sink_->events().empty());
  EXPECT_TRUE(audit_->seen().empty());
}

TEST_F(EndingsTest, AFlightEventThatCannotBeStoredIsLoggedAndChangesNothing) {
  exec_sql("CREATE TRIGGER refuse_flight BEFORE INSERT ON flight_events "
           "BEGIN SELECT RAISE(ABORT, 'no room'); END;");
  log::CapturingSink logs;
  OperationRecord ended = exec::end_needs_review(orchestrator_->services(), ctx(), "repo-a",
                                                 executing(OperationType::Commit), "Why.", "");
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(stored("op-1").status, OperationStatus::RequiresIntervention);
  auto warnings = logs.events("operation_orchestrator::exec");
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0].level, log::Level::warn);
  EXPECT_THAT(warnings[0].text, ::testing::StartsWith("flight recorder insert failed: "));
}

TEST_F(EndingsTest, WithoutAFlightRecorderTheEndingsStillNotify) {
  make_orchestrator(std::nullopt);
  OperationRecord ended = exec::pause_for_conflicts(orchestrator_->services(), ctx(), "repo-a",
                                                    executing(OperationType::Pull), "");
  EXPECT_EQ(ended.status, OperationStatus::PartiallySucceeded);
  EXPECT_EQ(audit_->seen().size(), 1u);
  EXPECT_EQ(phases(), std::vector<std::string>{"Paused for conflict resolution"});
  auto events = flight::FlightRecorder(store_).list_events("repo-a", 10);
  ASSERT_OK(events);
  EXPECT_TRUE(events->empty());
}

}  // namespace
}  // namespace vnt::orchestrator
