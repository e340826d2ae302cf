/*
 * Drives claiming, cancellation, recovery and checkpoint lookups against a real database, then
 * checks both the returned value and the stored row. Tests first put an operation into a chosen
 * status through the record helper, which stores a sample and then overwrites its status with SQL.
 * Reading the row back as text shows side effects that the returned value does not, such as a
 * changed start time or a cleared flag.
 */
#include <latch>
#include <thread>

#include <gtest/gtest.h>

#include "journal_fixture.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::journal {
namespace {

using testing::sample_record;

using ClaimKind = ExecutionClaim::Kind;
using CancelKind = CancellationOutcome::Kind;

// Stored spellings, listed by hand. A status added to the enum must be added here too, or the
// cancellation test will not cover it.
constexpr const char* kAllStatuses[] = {
    "requested",  "preflighted", "checkpointing", "ready",       "simulating",
    "awaiting-confirmation",     "executing",     "validating",  "succeeded",
    "partially-succeeded",       "failed",        "rolled-back", "compensated",
    "requires-intervention",     "cancelled"};

class LifecycleTest : public testing::JournalTest {
 protected:
  // The status is set by SQL after the insert, so it can be text that matches no enum value, such
  // as "paused". The lock is taken only after record_operation has returned, because that function
  // takes it as well.
  void record(const std::string& id, std::string_view status,
              std::optional<std::string> checkpoint = std::nullopt) {
    OperationRecord r = sample_record(id);
    r.checkpoint_id = std::move(checkpoint);
    ASSERT_CALL_OK(record_operation(store_, r, std::nullopt));
    auto guard = store::lock_app_db(store_);
    ASSERT_OK(guard);
    auto set = guard->connection().execute("UPDATE operations SET status = ?1 WHERE id = ?2", status, id);
    ASSERT_TRUE(set) << set.error().message;
  }
  // Gives status|started_at|completed_at|flag, for example "ready|2024-05-02T08:00:00Z|NULL|0".
  // The coalesce is needed because joining with NULL in SQL makes the whole text NULL.
  std::string row(const std::string& id) {
    return value("SELECT status || '|' || started_at || '|' || coalesce(completed_at, 'NULL') || "
                 "'|' || cancellation_requested FROM operations WHERE id = '" + id + "'");
  }
};

TEST_F(LifecycleTest, AClaimStartsAnAwaitingOperationExactlyOnce) {
  record("op-1", "awaiting-confirmation");
  // Set beforehand so that the trailing 0 in the row below proves that a claim clears an earlier
  // cancellation request.
  exec("UPDATE operations SET cancellation_requested = 1");
  auto claim = claim_for_execution(store_, "op-1", "2024-05-02T08:00:00Z");
  ASSERT_OK(claim);
  EXPECT_EQ(*claim, (ExecutionClaim{ClaimKind::Claimed, std::nullopt}));
  EXPECT_EQ(row("op-1"), "ready|2024-05-02T08:00:00Z|NULL|0");

  // The second claim passes a later time; the row must still show 08:00, so a refused claim does
  // not restart the operation.
  auto again = claim_for_execution(store_, "op-1", "2024-05-02T09:00:00Z");
  ASSERT_OK(again);
  EXPECT_EQ(*again, (ExecutionClaim{ClaimKind::InStatus, OperationStatus::Ready}));
  EXPECT_EQ(row("op-1"), "ready|2024-05-02T08:00:00Z|NULL|0");

  record("op-2", "cancelled");
  EXPECT_EQ(claim_for_execution(store_, "op-2", "t").value_or(ExecutionClaim{}),
            (ExecutionClaim{ClaimKind::InStatus, OperationStatus::Cancelled}));
  // The fallback is Claimed, which differs from the expected NotFound, so an error result cannot
  // pass this check.
  EXPECT_EQ(claim_for_execution(store_, "op-404", "t").value_or(ExecutionClaim{ClaimKind::Claimed, {}}),
            (ExecutionClaim{ClaimKind::NotFound, std::nullopt}));
}

TEST_F(LifecycleTest, AnUnknownStoredStatusIsAnErrorNotADefault) {
  record("op-1", "paused");
  record("op-2", "Pa\"u\\sed\x01");
  const std::string before = row("op-1") + row("op-2");
  auto claim = claim_for_execution(store_, "op-1", "t");
  ASSERT_FALSE(claim);
  EXPECT_EQ(claim.error().code, "VNT-STORE-0001");
  EXPECT_EQ(claim.error().what_happened, R"(operation op-1 has an unknown lifecycle status "paused")");
  auto cancel = request_cancellation(store_, "op-2", "t");
  ASSERT_FALSE(cancel);
  EXPECT_EQ(cancel.error().what_happened,
            R"(operation op-2 has an unknown lifecycle status "Pa\"u\\sed\u0001")");
  // Neither refused call may alter its row, so the combined text equals the one taken before.
  EXPECT_EQ(row("op-1") + row("op-2"), before);
}

TEST_F(LifecycleTest, RacingClaimsYieldOneWinner) {
  // One shared connection, as within the app, and two connections, as from two processes.
  auto second = store::open_app_db(dir_ / "app.db");
  ASSERT_OK(second);
  const std::pair<const char*, store::AppStore> rivals[] = {{"shared store", store_},
                                                            {"second connection", *second}};
  // Runs on across both modes, giving op-0 to op-11, because both work on the same database and
  // need distinct ids.
  int round = 0;
  for (const auto& [mode, rival] : rivals) {
    for (int i = 0; i < 6; ++i, ++round) {
      const std::string id = "op-" + std::to_string(round);
      record(id, "awaiting-confirmation");
      // Each thread counts down and waits, so neither claims before both are running and the two
      // calls overlap as closely as possible.
      std::latch start(2);
      // Starting as errors, a slot that its thread never filled would fail ASSERT_OK. Each thread
      // writes its own slot, and the joins come before the reads, so no lock is needed.
      Result<ExecutionClaim> results[2] = {store_error("not run"), store_error("not run")};
      const store::AppStore* stores[2] = {&store_, &rival};
      auto claimant = [&](int n) {
        start.arrive_and_wait();
        results[n] = claim_for_execution(*stores[n], id, "2024-05-02T08:00:00Z");
      };
      std::thread a(claimant, 0), b(claimant, 1);
      // Both joins must come before the assertions: a failed ASSERT returns at once, and
      // destroying a thread that has not been joined ends the process.
      a.join();
      b.join();
      ASSERT_OK(results[0]);
      ASSERT_OK(results[1]);
      const int winners =
          (results[0]->kind == ClaimKind::Claimed) + (results[1]->kind == ClaimKind::Claimed);
      EXPECT_EQ(winners, 1) << mode << " " << id;
      // With one winner, the other result must report Ready, the status the winner stored, and not
      // an error or the earlier waiting status.
      const ExecutionClaim& loser = results[0]->kind == ClaimKind::Claimed ? *results[1] : *results[0];
      EXPECT_EQ(loser, (ExecutionClaim{ClaimKind::InStatus, OperationStatus::Ready})) << mode << " " << id;
    }
  }
}

TEST_F(LifecycleTest, CancellationAnswersByStatusGroup) {
  struct Expectation {
    CancellationOutcome outcome;
    std::string row_after;  // status|completed_at|flag
  };
  // Four groups cover the 15 statuses. A waiting operation is cancelled on the spot and gets a
  // completion time; a cancelled one and the six finished ones stay unchanged; the remaining seven
  // keep their status and get the flag, so "executing" becomes "executing|NULL|1".
  auto expectation = [](std::string_view status) -> Expectation {
    const std::string s(status);
    if (s == "awaiting-confirmation")
      return {{CancelKind::CancelledBeforeExecution, {}}, "cancelled|2024-05-02T08:00:00Z|1"};
    if (s == "cancelled") return {{CancelKind::AlreadyCancelled, {}}, "cancelled|NULL|0"};
    // Dereferenced without a test, so each status that reaches this line must be a spelling the
    // enum knows.
    auto status_value = *json::enum_from_text<OperationStatus>(s);
    for (const char* finished : {"succeeded", "partially-succeeded", "failed", "rolled-back",
                                 "compensated", "requires-intervention"})
      if (s == finished) return {{CancelKind::AlreadyFinished, status_value}, s + "|NULL|0"};
    return {{CancelKind::Requested, {}}, s + "|NULL|1"};
  };
  for (const char* status : kAllStatuses) {
    const std::string id = std::string("op-") + status;
    record(id, status);
    auto outcome = request_cancellation(store_, id, "2024-05-02T08:00:00Z");
    ASSERT_OK(outcome) << status;
    const Expectation expected = expectation(status);
    EXPECT_EQ(*outcome, expected.outcome) << status;
    EXPECT_EQ(value("SELECT status || '|' || coalesce(completed_at, 'NULL') || '|' || "
                    "cancellation_requested FROM operations WHERE id = '" + id + "'"),
              expected.row_after)
        << status;
  }
  EXPECT_EQ(request_cancellation(store_, "op-404", "t").value_or(CancellationOutcome{CancelKind::Requested, {}}),
            (CancellationOutcome{CancelKind::NotFound, std::nullopt}));
  // The loop above has already cancelled this operation, so a repeated request answers
  // AlreadyCancelled instead of failing.
  EXPECT_EQ(request_cancellation(store_, "op-awaiting-confirmation", "t").value_or(CancellationOutcome{}),
            (CancellationOutcome{CancelKind::AlreadyCancelled, std::nullopt}));

  record("op-odd", "halted");
  auto unknown = request_cancellation(store_, "op-odd", "t");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().what_happened, R"(operation op-odd has an unknown lifecycle status "halted")");
}

TEST_F(LifecycleTest, TheFlagIsReadAndClearedInEveryStatus) {
  for (const char* status : {"executing", "succeeded", "requested"}) {
    const std::string id = std::string("op-") + status;
    record(id, status);
    exec("UPDATE operations SET cancellation_requested = 1 WHERE id = '" + id + "'");
    // Here and after the clear, the fallback is the opposite of the expected value, so a failed
    // read cannot look like a correct flag.
    EXPECT_EQ(cancellation_requested(store_, id).value_or(false), true) << status;
    ASSERT_CALL_OK(clear_cancellation_request(store_, id));
    EXPECT_EQ(cancellation_requested(store_, id).value_or(true), false) << status;
  }
  // A missing operation is an error for both calls, not a flag that reads false or a clear that
  // quietly does nothing.
  auto read = cancellation_requested(store_, "op-404");
  ASSERT_FALSE(read);
  EXPECT_EQ(read.error().code, "VNT-OPERATION-0404");
  auto clear = clear_cancellation_request(store_, "op-404");
  ASSERT_FALSE(clear);
  EXPECT_EQ(clear.error().code, "VNT-OPERATION-0404");
}

TEST_F(LifecycleTest, RecoveryMarksOnlyOperationsCaughtInFlight) {
  record("op-await", "awaiting-confirmation");
  record("op-req", "requested");
  record("op-done", "succeeded");
  // Compares whole rows, so a recovery that finds nothing in flight must not touch a single
  // column.
  const std::vector<std::string> untouched = rows("SELECT * FROM operations ORDER BY id");
  auto nothing = recover_interrupted(store_);
  ASSERT_OK(nothing);
  EXPECT_TRUE(nothing->empty());
  EXPECT_EQ(rows("SELECT * FROM operations ORDER BY id"), untouched);

  // Every status in flight, a stop during the capture ("checkpointing") among them.
  record("op-exec", "executing");
  record("op-ready", "ready");
  record("op-valid", "validating");
  record("op-check", "checkpointing");
  record("op-sim", "simulating");
  // Gives one operation an older error text, to show that recovery replaces it with the
  // interruption text.
  exec("UPDATE operations SET redacted_error = 'earlier' WHERE id = 'op-exec'");
  auto recovered = recover_interrupted(store_);
  ASSERT_OK(recovered);
  std::vector<std::string> ids;
  for (const OperationRecord& r : *recovered) {
    ids.push_back(r.id);
    EXPECT_EQ(r.status, OperationStatus::RequiresIntervention) << r.id;
    EXPECT_EQ(r.redacted_error, std::string(INTERRUPTED_OPERATION_TEXT)) << r.id;
    ASSERT_TRUE(r.completed_at) << r.id;
    EXPECT_TRUE(parse_utc_timestamp(*r.completed_at)) << *r.completed_at;
    EXPECT_EQ(r.planned_steps.size(), 1u) << r.id;
  }
  // The expected order is neither that of insertion, which starts with op-exec, nor that of the
  // ids, which starts with op-check. All five have the same started_at, so time does not separate
  // them.
  EXPECT_EQ(ids, (std::vector<std::string>{"op-ready", "op-check", "op-sim", "op-exec", "op-valid"}));
  EXPECT_EQ(INTERRUPTED_OPERATION_TEXT.size(), 138u);
  // Reads the table itself, since the returned records alone would not prove that the change was
  // stored. The text sits between single quotes in the SQL, so it must not contain one.
  EXPECT_EQ(rows("SELECT id FROM operations WHERE status = 'requires-intervention' AND "
                 "redacted_error = '" + std::string(INTERRUPTED_OPERATION_TEXT) +
                 "' AND completed_at IS NOT NULL ORDER BY id"),
            (std::vector<std::string>{"op-check", "op-exec", "op-ready", "op-sim", "op-valid"}));
  EXPECT_EQ(row("op-await"), "awaiting-confirmation|2024-05-01T10:00:00Z|NULL|0");
}

// A row whose JSON column is corrupt cannot be read back; recovery still moves it out of
// flight, so the next start does not meet it again, and marks the others as usual.
TEST_F(LifecycleTest, RecoveryMarksARowItCannotReadWithItsStatusColumnsAlone) {
  record("op-bad", "executing");
  record("op-good", "validating");
  exec("UPDATE operations SET rollback_plan_json = '{not json' WHERE id = 'op-bad'");
  // Confirms the precondition: the row really cannot be read as a record before recovery runs.
  ASSERT_FALSE(get_operation(store_, "op-bad"));

  auto recovered = recover_interrupted(store_);
  ASSERT_OK(recovered);
  // The returned list holds just the readable operation, while the query below finds both marked.
  // A caller cannot take the list as the full set of changed rows.
  ASSERT_EQ(recovered->size(), 1u);
  EXPECT_EQ((*recovered)[0].id, "op-good");
  EXPECT_EQ(rows("SELECT id FROM operations WHERE status = 'requires-intervention' AND "
                 "redacted_error = '" + std::string(INTERRUPTED_OPERATION_TEXT) +
                 "' AND completed_at IS NOT NULL ORDER BY id"),
            (std::vector<std::string>{"op-bad", "op-good"}));
  // The corrupt text is left as it was; recovery does not repair or blank it.
  EXPECT_EQ(rows("SELECT rollback_plan_json FROM operations WHERE id = 'op-bad'"),
            std::vector<std::string>{"{not json"});
  auto again = recover_interrupted(store_);
  ASSERT_OK(again);
  EXPECT_TRUE(again->empty());
}

TEST_F(LifecycleTest, ACheckpointIsReferencedWhileAnUnfinishedOperationNamesIt) {
  EXPECT_EQ(checkpoint_is_referenced(store_, "chk-1").value_or(true), false);
  for (const char* finished : {"succeeded", "partially-succeeded", "failed", "rolled-back",
                               "compensated", "requires-intervention", "cancelled"})
    record(std::string("op-") + finished, finished, "chk-1");
  // Unfinished but with no checkpoint_id. Its sample rollback plan does contain "chk-1", so the
  // false below shows that mention in the plan does not count as a reference.
  record("op-nocheckpoint", "executing");
  EXPECT_EQ(checkpoint_is_referenced(store_, "chk-1").value_or(true), false);

  for (const char* unfinished : {"requested", "awaiting-confirmation", "executing"}) {
    record("op-live", unfinished, "chk-1");
    EXPECT_EQ(checkpoint_is_referenced(store_, "chk-1").value_or(false), true) << unfinished;
    // Asks for another id while the operation is live, so a lookup that merely found some
    // unfinished operation would fail.
    EXPECT_EQ(checkpoint_is_referenced(store_, "chk-2").value_or(true), false) << unfinished;
    // The id is reused in each round. A row left behind would keep "chk-1" referenced and hide a
    // status that does not count.
    exec("DELETE FROM operations WHERE id = 'op-live'");
  }
}

}  // namespace
}  // namespace vnt::journal
