// A repository, a fresh app.db with its flight recorder and capsule store, and the doctor's
// store over them, for the tests that scan, keep, run and export.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "evidence_fixture.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/repair-engine/repair_store.h"
#include "vantorel/testing/testing.h"

namespace vnt::repair_engine::testing {

// The id of the report's first group holding a finding whose title starts with `title`.
inline std::string group_with(const HealthReport& report, std::string_view title) {
  for (const FindingGroup& g : report.groups)
    for (const DoctorFinding& f : g.findings)
      if (f.title.rfind(title, 0) == 0) return g.id;
  ADD_FAILURE() << "no finding " << title;
  return {};
}

class DoctorTest : public ::testing::Test {
 protected:
  DoctorTest() {
    auto opened = store::open_app_db(data_ / "app.db");
    EXPECT_OK(opened);
    if (opened) db_ = *opened;
    repo_.commit("one", "a.txt", "a\n");
  }

  void exec(std::string_view sql) {
    auto guard = store::lock_app_db(db_);
    ASSERT_OK(guard);
    auto ran = guard->connection().execute_batch(sql);
    ASSERT_TRUE(ran) << ran.error().message;
  }
  std::int64_t count(std::string_view sql) {
    auto guard = store::lock_app_db(db_);
    EXPECT_OK(guard);
    auto statement = guard->connection().prepare(sql);
    EXPECT_TRUE(statement);
    EXPECT_TRUE(statement->step());
    return *statement->column_int64(0);
  }

  git::GitContext ctx() const { return evidence::context_for(repo_.root()); }
  RepairStore repair() const { return RepairStore(db_, evidence::quiet_options()); }
  flight::FlightRecorder flight() const { return flight::FlightRecorder(db_); }
  checkpoint::CheckpointStore capsules() const { return checkpoint::CheckpointStore(data_ / "capsules", db_); }
  Result<HealthReport> scan(std::string_view repository_id = "repo-1", bool deep = false) {
    return repair().scan(ctx(), repository_id, deep, flight(), capsules());
  }

  // Records a ref-change event of repo-1 as the flight recorder titles a deletion.
  void record_event(std::string id, std::string timestamp, std::string title, std::vector<RefMovement> movements,
                    flight::FlightEventType type = flight::FlightEventType::RefChange) {
    flight::FlightEvent event;
    event.id = std::move(id);
    event.repository_id = "repo-1";
    event.timestamp = std::move(timestamp);
    event.type = type;
    event.title = std::move(title);
    event.ref_movements = std::move(movements);
    auto inserted = flight().insert_event(event);
    ASSERT_OK(inserted);
  }

  ::vnt::testing::TempDir data_;
  store::AppStore db_;
  ::vnt::testing::GitRepo repo_;
};

}  // namespace vnt::repair_engine::testing
