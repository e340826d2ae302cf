/*
 * Writes operations straight into the journal, with no planning or execution, and checks what
 * cancel_operation answers for each one. The outcome is read back from the stored record, the
 * events the sink recorded and cancellation_requested. A pending request lives in two places, a
 * registry inside the orchestrator and a flag in the journal. The main test tells them apart by
 * asking a second orchestrator on the same database and by clearing the flag alone. The other
 * tests cover LFS transfers, whose type changes the answer, and an orchestrator that has no sink.
 */
#include <gmock/gmock.h>

#include "orchestrator_test_support.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::orchestrator {
namespace {

using testing::RecordingSink;
using testing::TempDir;

// Nothing here sets completed_at, so a stored value after a cancel must come from the cancel
// itself. Repository, intent and start time are the same for every record, which leaves the id to
// keep records apart.
OperationRecord operation(std::string id, OperationType type, OperationStatus status) {
  OperationRecord record;
  record.id = std::move(id);
  record.repository_id = "repo-a";
  record.type = type;
  record.intent = "test";
  record.started_at = "2024-05-01T10:00:00Z";
  record.status = status;
  return record;
}

// Members are destroyed in reverse order, so the orchestrator goes first and dir_, which holds the
// database file and the capsules, goes last.
class CancellationTest : public ::testing::Test {
 protected:
  // A fatal failure here makes GoogleTest skip the test body, so tests can use orchestrator_
  // without a null check.
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::nullopt, 90, sink_);
  }

  // A fatal assertion leaves only this helper: the test is marked failed, but the caller carries
  // on with its next line.
  void record(const OperationRecord& r) {
    ASSERT_CALL_OK(journal::record_operation(store_, r, {}));
  }

  // A query that fails is reported as a test failure and then counts as "no", so an EXPECT_FALSE
  // around this call cannot hide an error. The orchestrator is a parameter because the answer
  // depends on whose registry is asked.
  bool requested(OperationOrchestrator& o, const std::string& id) {
    auto answer = o.cancellation_requested(id);
    EXPECT_OK(answer);
    return answer && *answer;
  }

  TempDir dir_;
  store::AppStore store_;
  std::shared_ptr<RecordingSink> sink_ = std::make_shared<RecordingSink>();
  std::unique_ptr<OperationOrchestrator> orchestrator_;
};

// CancelledAtOnce changes the stored status and sends one event. Registered leaves the status
// alone and only records the request. AlreadyCancelled succeeds without an event, while
// AlreadyFinished is an error.
enum class Expect { CancelledAtOnce, Registered, AlreadyCancelled, AlreadyFinished };

TEST_F(CancellationTest, EveryStatusGetsItsAnswer) {
  struct Case {
    OperationStatus status;
    Expect expect;
  };
  const Case cases[] = {
      {OperationStatus::Requested, Expect::Registered},
      {OperationStatus::Preflighted, Expect::Registered},
      {OperationStatus::Checkpointing, Expect::Registered},
      {OperationStatus::Ready, Expect::Registered},
      {OperationStatus::Simulating, Expect::Registered},
      {OperationStatus::AwaitingConfirmation, Expect::CancelledAtOnce},
      {OperationStatus::Executing, Expect::Registered},
      {OperationStatus::Validating, Expect::Registered},
      {OperationStatus::Succeeded, Expect::AlreadyFinished},
      {OperationStatus::PartiallySucceeded, Expect::AlreadyFinished},
      {OperationStatus::Failed, Expect::AlreadyFinished},
      {OperationStatus::RolledBack, Expect::AlreadyFinished},
      {OperationStatus::Compensated, Expect::AlreadyFinished},
      {OperationStatus::RequiresIntervention, Expect::AlreadyFinished},
      {OperationStatus::Cancelled, Expect::AlreadyCancelled},
  };
  // This counts rows, not enumerators: dropping a row stops the build, but a new status has to be
  // given its row and a higher number by hand.
  static_assert(std::size(cases) == 15);

  // A second process on the same file: it knows only what the journal holds.
  auto reopened = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(reopened);
  // Its registry stays empty because cancels are sent only to orchestrator_, so a "yes" from this
  // one can come only from the journal.
  OperationOrchestrator other(
      checkpoint::CheckpointStore(dir_ / "capsules", *reopened), *reopened, std::nullopt, 90,
      std::make_shared<RecordingSink>());

  for (const Case& c : cases) {
    const std::string name(json::enum_text(c.status));
    SCOPED_TRACE(name);
    const std::string id = "op-" + name;
    record(operation(id, OperationType::Commit, c.status));
    // The sink is shared by all cases and is not emptied between them, so each case compares
    // against the count it started with.
    const std::size_t events_before = sink_->events().size();

    auto cancelled = orchestrator_->cancel_operation(id);
    // Read right after the cancel and before the switch, so the flag clearing done in the cases
    // below does not affect this copy.
    auto stored = journal::get_operation(store_, id);
    ASSERT_OK(stored);
    ASSERT_TRUE(stored->has_value());

    switch (c.expect) {
      case Expect::CancelledAtOnce: {
        ASSERT_OK(cancelled);
        EXPECT_EQ((*stored)->status, OperationStatus::Cancelled);
        EXPECT_TRUE((*stored)->completed_at);
        auto events = sink_->events();
        ASSERT_EQ(events.size(), events_before + 1);
        // The whole struct is compared, so fields not set here must still hold their defaults in
        // the event that was sent.
        OperationProgress expected;
        expected.operation_id = id;
        expected.status = OperationStatus::Cancelled;
        expected.phase = "Cancelled before execution";
        EXPECT_EQ(events.back(), expected);
        // Nothing entered the in-process registry: without the journal's flag it says no.
        ASSERT_CALL_OK(journal::clear_cancellation_request(store_, id));
        EXPECT_FALSE(requested(*orchestrator_, id));
        break;
      }
      case Expect::Registered: {
        ASSERT_OK(cancelled);
        EXPECT_EQ((*stored)->status, c.status) << "a running operation keeps its status";
        EXPECT_EQ(sink_->events().size(), events_before);
        EXPECT_TRUE(requested(*orchestrator_, id));
        EXPECT_TRUE(requested(other, id)) << "the journal's flag is seen by another process";
        // The registry answers at once, even with the flag gone.
        ASSERT_CALL_OK(journal::clear_cancellation_request(store_, id));
        EXPECT_TRUE(requested(*orchestrator_, id));
        EXPECT_FALSE(requested(other, id));
        // The flag was cleared just above, so a second cancel sets it again. Without that, the
        // "no" from the other orchestrator below would hold even if clear_cancellation left the
        // journal untouched.
        ASSERT_CALL_OK(orchestrator_->cancel_operation(id));
        ASSERT_CALL_OK(orchestrator_->clear_cancellation(id));
        EXPECT_FALSE(requested(*orchestrator_, id)) << "clearing clears both";
        EXPECT_FALSE(requested(other, id));
        break;
      }
      case Expect::AlreadyCancelled:
        // Cancelling twice is not an error: the call succeeds, but no second event is sent and no
        // request is registered.
        ASSERT_OK(cancelled);
        EXPECT_EQ(sink_->events().size(), events_before);
        EXPECT_FALSE(requested(*orchestrator_, id));
        break;
      case Expect::AlreadyFinished:
        ASSERT_FALSE(cancelled);
        EXPECT_EQ(cancelled.error().code, "VNT-OPERATION-0002");
        EXPECT_EQ(cancelled.error().summary, "The request was invalid.");
        EXPECT_EQ(cancelled.error().what_happened,
                  "operation " + id + " already finished; there is nothing to cancel");
        EXPECT_EQ(cancelled.error().what_remains_safe, "Nothing was executed.");
        EXPECT_EQ(cancelled.error().recommended_action, "Correct the input and retry.");
        EXPECT_EQ((*stored)->status, c.status);
        EXPECT_FALSE(requested(*orchestrator_, id));
        EXPECT_EQ(sink_->events().size(), events_before);
        break;
    }
  }

  // With no record at all the code ends in 0404 rather than 0002, the code for an operation that
  // exists but has finished.
  auto missing = orchestrator_->cancel_operation("op-missing");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "VNT-OPERATION-0404");
  EXPECT_EQ(missing.error().summary, "This operation does not exist (or was already executed).");
  EXPECT_EQ(missing.error().what_happened,
            "No planned operation awaits confirmation with id \"op-missing\".");
  EXPECT_EQ(missing.error().what_remains_safe, "Nothing was executed.");
  EXPECT_EQ(missing.error().recommended_action, "Plan the operation again from a fresh preview.");
}

TEST_F(CancellationTest, AnLfsTransferUnderWayCannotBeCancelled) {
  // For a Commit these same two statuses give Registered in the table above, so the refusal here
  // comes from the operation type.
  for (auto status : {OperationStatus::Executing, OperationStatus::Validating}) {
    const std::string id = "lfs-" + std::string(json::enum_text(status));
    record(operation(id, OperationType::LfsFetch, status));
    auto refused = orchestrator_->cancel_operation(id);
    ASSERT_FALSE(refused) << id;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(refused.error().what_happened,
              "Git LFS transfer has already started and cannot be cancelled by this desktop "
              "runtime");
    EXPECT_FALSE(requested(*orchestrator_, id)) << "nothing is recorded";
  }

  // Before it starts, or once claimed but not transferring, it cancels like any other.
  record(operation("lfs-waiting", OperationType::LfsFetch, OperationStatus::AwaitingConfirmation));
  ASSERT_CALL_OK(orchestrator_->cancel_operation("lfs-waiting"));
  auto stored = journal::get_operation(store_, "lfs-waiting");
  ASSERT_OK(stored);
  EXPECT_EQ((*stored)->status, OperationStatus::Cancelled);
  // Ready takes the Registered path: the status is not checked here, only that the request can be
  // seen.
  record(operation("lfs-ready", OperationType::LfsFetch, OperationStatus::Ready));
  ASSERT_CALL_OK(orchestrator_->cancel_operation("lfs-ready"));
  EXPECT_TRUE(requested(*orchestrator_, "lfs-ready"));
}

TEST_F(CancellationTest, WithoutAnEventSinkACancelStillLands) {
  // The operation below awaits confirmation because that is the status whose cancel sends an
  // event, so this run reaches the point where the sink is null.
  OperationOrchestrator silent(
      checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::nullopt, std::nullopt,
      nullptr);
  record(operation("op-1", OperationType::Commit, OperationStatus::AwaitingConfirmation));
  ASSERT_CALL_OK(silent.cancel_operation("op-1"));
  auto stored = journal::get_operation(store_, "op-1");
  ASSERT_OK(stored);
  EXPECT_EQ((*stored)->status, OperationStatus::Cancelled);
}

}  // namespace
}  // namespace vnt::orchestrator
