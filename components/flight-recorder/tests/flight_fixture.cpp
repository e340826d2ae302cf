#include "flight_fixture.h"

#include "vantorel/git-domain/time.h"

namespace vnt::flight::testing {

FlightTest::FlightTest() : now_(std::make_shared<std::atomic<std::uint64_t>>(kStartSecs)) {
  auto opened = store::open_app_db(dir_ / "app.db");
  if (!opened) throw std::runtime_error(opened.error().what_happened);
  store_ = *opened;
  recorder_ = std::make_unique<FlightRecorder>(store_, [now = now_] { return now->load(); });
}

std::vector<std::string> FlightTest::rows(std::string_view sql) {
  std::vector<std::string> out;
  auto guard = store::lock_app_db(store_);
  if (!guard) {
    ADD_FAILURE() << guard.error().what_happened;
    return out;
  }
  auto statement = guard->connection().prepare(sql);
  if (!statement) {
    ADD_FAILURE() << sql << ": " << statement.error().message;
    return out;
  }
  for (;;) {
    auto has_row = statement->step();
    if (!has_row) {
      ADD_FAILURE() << sql << ": " << has_row.error().message;
      return out;
    }
    if (!*has_row) return out;
    std::string row;
    for (int column = 0; column < statement->column_count(); ++column) {
      if (column > 0) row += '|';
      switch (statement->column_type(column)) {
        case store::ColumnType::null: row += "NULL"; break;
        case store::ColumnType::integer: row += std::to_string(*statement->column_int64(column)); break;
        case store::ColumnType::text: row += *statement->column_text(column); break;
        default: row += "OTHER"; break;
      }
    }
    out.push_back(std::move(row));
  }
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
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

std::string FlightTest::at(std::int64_t offset_secs) const {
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
