/*
 * Checks which stored flight events trim_to_retention deletes: each test fills the flight_events
 * table through the recorder, trims, and compares the surviving rows. The retention number keeps
 * the newest events outright; an older one survives only through a pin, a protected checkpoint or
 * a journaled operation still in flight. Some tests overwrite the pinned column with SQL to plant
 * a value the trim cannot read.
 */
#include <gtest/gtest.h>

#include "flight_fixture.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-journal/operation_model_json.h"

namespace vnt::flight {
namespace {

using testing::FlightTest;
using testing::sample_event;
using Ids = std::vector<std::string>;

class TrimTest : public FlightTest {
 protected:
  // Five events fe-0 (oldest) to fe-4 (newest); `shape` adjusts each before it is stored.
  void insert_five(const std::function<void(int, FlightEvent&)>& shape = {}) {
    for (int n = 0; n < 5; ++n) {
      FlightEvent e = sample_event("fe-" + std::to_string(n), at(n), "event " + std::to_string(n));
      // Runs after the defaults are set, so it may override them. The default argument is an empty
      // function, and calling that would throw.
      if (shape) shape(n, e);
      ASSERT_CALL_OK(recorder_->insert_event(e));
    }
  }
  void journal(std::string id, OperationStatus status, std::optional<std::string> checkpoint = {}) {
    OperationRecord record;
    record.id = std::move(id);
    record.repository_id = "repo-a";
    record.intent = "i";
    record.started_at = at(0);
    record.status = status;
    record.checkpoint_id = std::move(checkpoint);
    ASSERT_CALL_OK(journal::record_operation(store_, record, std::nullopt));
  }
  // Sorted by id as text, not by age: digits come before letters, so fe-p stands after fe-4
  // although it is older.
  Ids remaining() { return rows("SELECT id FROM flight_events ORDER BY id"); }
};

TEST_F(TrimTest, KeepsTheNewestAndDeletesTheRest) {
  insert_five();
  auto deleted = recorder_->trim_to_retention("repo-a", 2, store_, {});
  ASSERT_OK(deleted);
  EXPECT_EQ(*deleted, 3u);
  EXPECT_EQ(remaining(), (Ids{"fe-3", "fe-4"}));
}

// Eight events, retention 2: fe-4 and fe-3 stay as the newest, fe-2 through its running operation,
// fe-1 through the checkpoint op-holds refers to, fe-0 through the protected list and fe-p through
// its pin. Nothing holds fe-m or fe-f, so two are deleted.
TEST_F(TrimTest, SparesPinnedProtectedReferencedAndInFlightEvents) {
  journal("op-running", OperationStatus::Executing);
  journal("op-done", OperationStatus::Succeeded);
  journal("op-holds", OperationStatus::AwaitingConfirmation, "chk-held");
  insert_five([](int n, FlightEvent& e) {
    switch (n) {
      case 0: e.checkpoint_id = "chk-protected"; break;
      case 1: e.checkpoint_id = "chk-held"; break;
      case 2: e.operation_id = "op-running"; break;
      default: break;
    }
  });
  // A sixth, oldest-but-one event that is pinned, and one whose operation finished, and one
  // whose operation the journal never heard of.
  FlightEvent pinned = sample_event("fe-p", at(-3), "pinned");
  FlightEvent finished = sample_event("fe-f", at(-2), "finished");
  finished.operation_id = "op-done";
  FlightEvent missing = sample_event("fe-m", at(-1), "missing");
  missing.operation_id = "op-missing";
  missing.checkpoint_id = "chk-unknown";
  for (const FlightEvent& e : {pinned, finished, missing}) ASSERT_CALL_OK(recorder_->insert_event(e));
  exec("UPDATE flight_events SET pinned = 1 WHERE id = 'fe-p'");

  auto deleted = recorder_->trim_to_retention("repo-a", 2, store_, {"chk-other", "chk-protected"});
  ASSERT_OK(deleted);
  EXPECT_EQ(*deleted, 2u);
  EXPECT_EQ(remaining(), (Ids{"fe-0", "fe-1", "fe-2", "fe-3", "fe-4", "fe-p"}));
}

// Walks the enum by number, so it relies on Cancelled being the last status and on the in-flight
// ones standing at or before Validating. With retention 4 only fe-0, the event tied to op-1, is up
// for deletion.
TEST_F(TrimTest, EveryInFlightStatusSparesAndEveryFinishedOneDoesNot) {
  for (int s = 0; s <= static_cast<int>(OperationStatus::Cancelled); ++s) {
    const auto status = static_cast<OperationStatus>(s);
    exec("DELETE FROM flight_events; DELETE FROM command_records; DELETE FROM operation_steps; "
         "DELETE FROM operations;");
    journal("op-1", status);
    insert_five([](int n, FlightEvent& e) {
      if (n == 0) e.operation_id = "op-1";
    });
    auto deleted = recorder_->trim_to_retention("repo-a", 4, store_, {});
    ASSERT_OK(deleted);
    const bool in_flight = status <= OperationStatus::Validating;
    EXPECT_EQ(*deleted, in_flight ? 0u : 1u) << json::enum_text(status);
  }
}

TEST_F(TrimTest, AFailingPinReadFailsEvenForTheNewestEvent) {
  insert_five();
  // fe-4 lies within the retention of 2, yet its pin state is read too, and before any deletion,
  // so all five rows stay.
  exec("UPDATE flight_events SET pinned = 'x' WHERE id = 'fe-4'");
  auto trimmed = recorder_->trim_to_retention("repo-a", 2, store_, {});
  ASSERT_FALSE(trimmed);
  EXPECT_EQ(trimmed.error().what_happened.rfind("cannot read pin state: ", 0), 0u)
      << trimmed.error().what_happened;
  EXPECT_EQ(remaining().size(), 5u);
}

TEST_F(TrimTest, ARetentionAtOrAboveTheCountReadsNoPinState) {
  insert_five();
  exec("UPDATE flight_events SET pinned = 'x'");
  // 5 is the boundary: with five rows nothing lies beyond the retention, so the unreadable pins do
  // not matter.
  for (std::uint64_t n : {5u, 6u, 1000u}) {
    auto deleted = recorder_->trim_to_retention("repo-a", n, store_, {});
    ASSERT_OK(deleted);
    EXPECT_EQ(*deleted, 0u) << n;
  }
}

TEST_F(TrimTest, DeletionsBeforeAFailureStay) {
  insert_five();
  // The walk goes newest to oldest: fe-2 is deleted before fe-1's pin state fails.
  exec("UPDATE flight_events SET pinned = 'x' WHERE id = 'fe-1'");
  // fe-4 and fe-3 are kept, and the error at fe-1 ends the walk before fe-0. The deletion of fe-2
  // is not rolled back.
  auto trimmed = recorder_->trim_to_retention("repo-a", 2, store_, {});
  ASSERT_FALSE(trimmed);
  EXPECT_EQ(remaining(), (Ids{"fe-0", "fe-1", "fe-3", "fe-4"}));
}

}  // namespace
}  // namespace vnt::flight
