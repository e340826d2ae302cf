#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

using testing::FlightTest;

CommandRecord command(std::vector<std::string> argv) {
  CommandRecord record;
  record.argv = std::move(argv);
  return record;
}

OperationRecord operation(std::string id, OperationStatus status) {
  OperationRecord record;
  record.id = std::move(id);
  record.repository_id = "repo-a";
  record.type = OperationType::SwitchBranch;
  record.intent = "Switch to feature";
  record.status = status;
  record.affected_refs = {RefMovement{"HEAD", "refs/heads/main", "refs/heads/feature"},
                          RefMovement{"refs/heads/feature", std::nullopt, "abc"}};
  return record;
}

class RecordingTest : public FlightTest {
 protected:
  FlightEvent stored(const Result<std::optional<std::string>>& id) {
    EXPECT_OK(id);
    if (!id || !*id) {
      ADD_FAILURE() << "no event was stored";
      return {};
    }
    auto event = recorder_->get_event("repo-a", **id);
    EXPECT_OK(event);
    if (!event || !*event) return {};
    return **event;
  }
};

TEST_F(RecordingTest, TheOutcomeFollowsTheStatusForOperationsAndRestores) {
  using O = std::optional<FlightOutcome>;
  struct Case {
    OperationStatus status;
    O operation;
    FlightOutcome restore;
  };
  const FlightOutcome success = FlightOutcome::Success, failed = FlightOutcome::Failed,
                      partial = FlightOutcome::Partial, incomplete = FlightOutcome::Incomplete;
  const std::vector<Case> cases = {
      {OperationStatus::Requested, O{}, failed},
      {OperationStatus::Preflighted, O{}, failed},
      {OperationStatus::Checkpointing, O{}, failed},
      {OperationStatus::Ready, O{}, failed},
      {OperationStatus::Simulating, O{}, failed},
      {OperationStatus::AwaitingConfirmation, O{}, failed},
      {OperationStatus::Executing, O{}, failed},
      {OperationStatus::Validating, O{}, failed},
      {OperationStatus::Succeeded, success, success},
      {OperationStatus::PartiallySucceeded, partial, failed},
      {OperationStatus::Failed, failed, failed},
      {OperationStatus::RolledBack, partial, failed},
      {OperationStatus::Compensated, O{}, failed},
      {OperationStatus::RequiresIntervention, incomplete, incomplete},
      {OperationStatus::Cancelled, incomplete, failed},
  };
  ASSERT_EQ(cases.size(), 15u);
  int n = 0;
  for (const Case& c : cases) {
    const std::string name(json::enum_text(c.status));
    // A new operation id each time, so the repeat guard never joins two cases.
    OperationRecord record = operation("op-" + std::to_string(++n), c.status);
    EXPECT_EQ(stored(recorder_->record_operation("repo-a", record, "b", "a")).outcome, c.operation)
        << name;
    EXPECT_EQ(stored(recorder_->record_restore("repo-a", record)).outcome, c.restore) << name;
  }
}

TEST_F(RecordingTest, AnOperationEventCarriesTheRecordsFields) {
  OperationRecord record = operation("op-1", OperationStatus::Failed);
  record.checkpoint_id = "chk-1";
  record.redacted_error = "it broke";
  record.command_records = {command({"push", "https://me:s3cret@example.com/r.git", "main"}),
                            command({"fetch", "origin"})};
  FlightEvent event = stored(recorder_->record_operation("repo-a", record, "before", "after"));
  EXPECT_EQ(event.id.substr(0, 3), "fe-");
  EXPECT_EQ(event.repository_id, "repo-a");
  EXPECT_EQ(event.timestamp, "2024-05-01T10:00:00Z");
  EXPECT_EQ(event.origin, FlightOrigin::Desktop);
  EXPECT_EQ(event.initiator, FlightInitiator::App);
  EXPECT_EQ(event.attribution_confidence, AttributionConfidence::Exact);
  EXPECT_EQ(event.type, FlightEventType::Operation);
  EXPECT_EQ(event.title, "Switch Branch: Switch to feature");
  EXPECT_EQ(event.detail, "it broke");
  EXPECT_EQ(event.operation_id, "op-1");
  EXPECT_EQ(event.operation_type, OperationType::SwitchBranch);
  EXPECT_FALSE(event.agent_session_id);
  EXPECT_EQ(event.checkpoint_id, "chk-1");
  EXPECT_EQ(event.ref_movements, record.affected_refs);
  EXPECT_EQ(event.before_state_hash, "before");
  EXPECT_EQ(event.after_state_hash, "after");
  EXPECT_EQ(event.restorable_domains,
            (std::vector<RestorableDomain>{RestorableDomain::Refs, RestorableDomain::Index,
                                           RestorableDomain::StagedChanges,
                                           RestorableDomain::WorkingChanges,
                                           RestorableDomain::UntrackedFiles}));
  EXPECT_EQ(event.attributed_command, "push https://example.com/r.git main");
  // Nothing of the password reached the table.
  EXPECT_EQ(value("SELECT COUNT(*) FROM flight_events WHERE attributed_command LIKE '%s3cret%'"), "0");

  record.id = "op-2";
  record.checkpoint_id.reset();
  record.command_records.clear();
  event = stored(recorder_->record_operation("repo-a", record, "", ""));
  EXPECT_TRUE(event.restorable_domains.empty());
  EXPECT_FALSE(event.attributed_command);
  EXPECT_FALSE(event.checkpoint_id);
}

TEST_F(RecordingTest, TypeWordsUpperCaseTheFirstLetterOfEachPiece) {
  const std::vector<std::pair<OperationType, std::string>> cases = {
      {OperationType::CherryPick, "Cherry Pick: x"},
      {OperationType::Commit, "Commit: x"},
      {OperationType::BranchSetUpstream, "Branch Set Upstream: x"},
      {OperationType::LfsFetch, "Lfs Fetch: x"},
  };
  int n = 0;
  for (const auto& [type, title] : cases) {
    OperationRecord record = operation("op-" + std::to_string(++n), OperationStatus::Succeeded);
    record.type = type;
    record.intent = "x";
    EXPECT_EQ(stored(recorder_->record_operation("repo-a", record, "", "")).title, title);
  }
}

TEST_F(RecordingTest, RecordingTheSameOperationTwiceWritesOneEvent) {
  OperationRecord record = operation("op-1", OperationStatus::Succeeded);
  ASSERT_CALL_OK(recorder_->record_operation("repo-a", record, "", ""));
  advance(30);
  auto again = recorder_->record_operation("repo-a", record, "", "");
  ASSERT_OK(again);
  EXPECT_FALSE(*again);
  EXPECT_EQ(recorder_->count_events("repo-a"), 1u);
}

TEST_F(RecordingTest, ARestoreEventIsTitledByItsIntent) {
  OperationRecord record = operation("op-r", OperationStatus::Succeeded);
  record.type = OperationType::CapsuleRestore;
  record.intent = "Restore from checkpoint chk-1";
  record.checkpoint_id = "chk-9";
  record.command_records = {command({"reset", "--hard"})};
  FlightEvent event = stored(recorder_->record_restore("repo-a", record));
  EXPECT_EQ(event.type, FlightEventType::Restore);
  EXPECT_EQ(event.title, "Restore from checkpoint chk-1");
  EXPECT_EQ(event.checkpoint_id, "chk-9");
  EXPECT_TRUE(event.restorable_domains.empty());
  EXPECT_TRUE(event.before_state_hash.empty());
  EXPECT_FALSE(event.attributed_command);
  EXPECT_EQ(event.ref_movements.size(), 2u);
}

TEST_F(RecordingTest, ACapsuleEventNamesTheCapsule) {
  FlightEvent event = stored(recorder_->record_capsule_created(
      "repo-a", CreatedCapsule{"cap-1", "Before rebase", std::nullopt}, FlightInitiator::App));
  EXPECT_EQ(event.type, FlightEventType::CheckpointCreated);
  EXPECT_EQ(event.title, "Checkpoint created: Before rebase");
  EXPECT_FALSE(event.operation_id);
  EXPECT_EQ(event.operation_type, OperationType::CapsuleCreate);
  EXPECT_EQ(event.checkpoint_id, "cap-1");
  EXPECT_EQ(event.restorable_domains, std::vector<RestorableDomain>{RestorableDomain::Complete});
  EXPECT_EQ(event.outcome, FlightOutcome::Success);
  EXPECT_TRUE(event.ref_movements.empty());

  event = stored(recorder_->record_capsule_created(
      "repo-a", CreatedCapsule{"chk-2", "L", "op-7"}, FlightInitiator::Agent));
  EXPECT_EQ(event.operation_id, "op-7");
  EXPECT_EQ(event.initiator, FlightInitiator::Agent);
}

TEST_F(RecordingTest, InterruptedOperationsGiveOneEventEachWithARepository) {
  OperationRecord rebase = operation("op-1", OperationStatus::RequiresIntervention);
  rebase.type = OperationType::Rebase;
  rebase.checkpoint_id = "chk-1";
  OperationRecord orphan = operation("op-2", OperationStatus::RequiresIntervention);
  orphan.repository_id.reset();
  OperationRecord second_rebase = rebase;  // same type, title and refs: another operation
  second_rebase.id = "op-3";
  second_rebase.checkpoint_id.reset();
  // Rows of one second are ordered by their random ids, so each step gets a second of its
  // own to keep "the newest row" well defined.
  ASSERT_CALL_OK(recorder_->record_interrupted_operations({rebase, orphan}));
  advance(1);
  ASSERT_CALL_OK(recorder_->record_interrupted_operations({second_rebase}));
  advance(1);
  ASSERT_CALL_OK(recorder_->record_interrupted_operations({second_rebase}));  // a repeat

  auto events = recorder_->list_events("repo-a", 10);
  ASSERT_OK(events);
  ASSERT_EQ(events->size(), 2u);
  const FlightEvent& first = events->back();
  EXPECT_EQ(first.type, FlightEventType::CrashIncompleteDetected);
  EXPECT_EQ(first.title, "Interrupted operation detected: rebase");
  EXPECT_EQ(first.detail,
            "The app stopped while this operation was in flight. Its state is visible in the "
            "operation journal; review before retrying.");
  EXPECT_EQ(first.outcome, FlightOutcome::Incomplete);
  EXPECT_EQ(first.restorable_domains.size(), 5u);
  EXPECT_EQ(first.ref_movements, rebase.affected_refs);
  std::vector<std::optional<std::string>> operations;
  for (const FlightEvent& e : *events) operations.push_back(e.operation_id);
  EXPECT_EQ(operations, (std::vector<std::optional<std::string>>{"op-3", "op-1"}));
}

TEST_F(RecordingTest, AnInterruptedWalkStopsAtTheFirstInsertFailureKeepingEarlierEvents) {
  OperationRecord first = operation("op-1", OperationStatus::RequiresIntervention);
  OperationRecord second = operation("op-2", OperationStatus::RequiresIntervention);
  OperationRecord third = operation("op-3", OperationStatus::RequiresIntervention);
  // A trigger makes the second insertion fail the way a full disk or a constraint would.
  exec("CREATE TRIGGER refuse BEFORE INSERT ON flight_events WHEN NEW.operation_id = 'op-2' "
       "BEGIN SELECT RAISE(ABORT, 'refused'); END;");
  auto walked = recorder_->record_interrupted_operations({first, second, third});
  ASSERT_FALSE(walked);
  EXPECT_EQ(walked.error().what_happened, "cannot record flight event: refused");
  EXPECT_EQ(rows("SELECT operation_id FROM flight_events"), std::vector<std::string>{"op-1"});
}

TEST_F(RecordingTest, AnExternalEventIsStoredAsBuilt) {
  FlightEvent event = testing::sample_event("fe-ext", at(0));
  event.agent_session_id = "ag-1";
  auto id = recorder_->record_external_event(event);
  ASSERT_OK(id);
  EXPECT_EQ(*id, "fe-ext");
  EXPECT_EQ(stored(id), event);
}

}  // namespace
}  // namespace vnt::flight
