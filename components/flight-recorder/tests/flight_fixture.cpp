/*
 * Gives each test its own database in a temporary directory, a recorder on a settable clock, and
 * SQL helpers that go through the same store. The constructor builds these in order, as the
 * recorder needs both store and clock.
 */
#include "flight_fixture.h"

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/sql_rows.h"

namespace vnt::flight::testing {

FlightTest::FlightTest() : now_(std::make_shared<std::atomic<std::uint64_t>>(kStartSecs)) {
  auto opened = store::open_app_db(dir_ / "app.db");
  // Fatal GoogleTest assertions cannot be used in a constructor, so a failed opening is thrown.
  if (!opened) throw std::runtime_error(opened.error().what_happened);
  store_ = *opened;
  recorder_ = std::make_unique<FlightRecorder>(store_, [now = now_] { return now->load(); });
}

std::vector<std::string> FlightTest::rows(std::string_view sql) {
  return vnt::testing::sql_rows(store_, sql);
}

std::string FlightTest::value(std::string_view sql) {
  auto all = rows(sql);
  if (all.size() != 1) {
    ADD_FAILURE() << sql << " gave " << all.size() << " rows";
    return {};
  }
  return all[0];
}

void FlightTest::exec(std::string_view sql) {
  auto guard = store::lock_app_db(store_);
  ASSERT_TRUE(guard) << guard.error().what_happened;
  auto ran = guard->connection().execute_batch(sql);
  // A failed assertion leaves only this method; the calling test goes on.
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

std::string FlightTest::at(std::int64_t offset_secs) const {
  // The sum is signed so that negative offsets give times before now.
  return unix_secs_to_utc_text(static_cast<std::uint64_t>(static_cast<std::int64_t>(now_->load()) + offset_secs));
}

FlightEvent sample_event(std::string id, std::string timestamp, std::string title) {
  FlightEvent event;
  event.id = std::move(id);
  event.repository_id = "repo-a";
  event.timestamp = std::move(timestamp);
  event.origin = FlightOrigin::Unknown;
  event.initiator = FlightInitiator::External;
  event.attribution_confidence = AttributionConfidence::Inferred;
  event.type = FlightEventType::RefChange;
  event.title = std::move(title);
  event.ref_movements = {RefMovement{"refs/heads/main", std::nullopt, "1111111"}};
  event.restorable_domains = {RestorableDomain::Refs};
  return event;
}

}  // namespace vnt::flight::testing
