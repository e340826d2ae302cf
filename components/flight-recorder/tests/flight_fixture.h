// A freshly migrated app.db per test with a recorder on a clock the test moves, and small
// builders of events and journal records.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/testing/testing.h"

namespace vnt::flight::testing {

// 2024-05-01T10:00:00Z
inline constexpr std::uint64_t kStartSecs = 1714557600;

class FlightTest : public ::testing::Test {
 protected:
  FlightTest();

  // Every row of `sql`, its columns joined by "|"; NULL reads "NULL".
  std::vector<std::string> rows(std::string_view sql);
  std::string value(std::string_view sql);
  void exec(std::string_view sql);
  void advance(std::uint64_t secs) { *now_ += secs; }
  std::string at(std::int64_t offset_secs) const;

  ::vnt::testing::TempDir dir_;
  store::AppStore store_;
  std::shared_ptr<std::atomic<std::uint64_t>> now_;
  std::unique_ptr<FlightRecorder> recorder_;
};

// An external "ref-change" event of "repo-a" stamped `timestamp`.
FlightEvent sample_event(std::string id, std::string timestamp, std::string title = "Branch created: main");

}  // namespace vnt::flight::testing
