// What start-up asks of the settings table before anything else reads it: retired and
// refused rows removed, and the flight retention the retention pass trims to.
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "setting_rows.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/log/log.h"

namespace vnt::core {

Result<void> delete_retired_settings(const store::AppStore& app_store) {
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  // The deletes run one by one under a single lock, and the first failure ends the loop with the
  // earlier names already removed. Running it again is harmless, since a delete that matches no
  // row succeeds.
  for (const auto& [group, key] : RETIRED_SETTINGS) {
    VNT_TRY_VOID(store::with_step(
        guard->execute("DELETE FROM settings WHERE group_id = ?1 AND key = ?2", group, key),
        "cannot remove retired setting"));
  }
  return Ok{};
}

Result<void> delete_refused_ai_provider(const store::AppStore& app_store) {
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  constexpr std::string_view read_step = "cannot read AI provider setting";
  VNT_TRY(auto row,
          store::with_step(select_setting(guard.connection(), "ai", "provider"), read_step));
  if (!row) return Ok{};
  VNT_TRY(auto value, store::with_step(row->column_optional_text(0), read_step));
  // The same parser decides here and in ai_provider_setting, so what survives is what that reader
  // accepts: " hosted " stays because it is trimmed, "Hosted" goes.
  if (!value || parse_ai_provider_setting(*value)) return Ok{};
  // Ends the select that still stands on the row before the delete runs on the same connection.
  row.reset();
  VNT_TRY_VOID(store::with_step(
      guard->execute("DELETE FROM settings WHERE group_id = ?1 AND key = ?2", "ai", "provider"),
      "cannot remove obsolete AI provider setting"));
  return Ok{};
}

std::uint64_t read_flight_retention(const store::AppStore& app_store) {
  // Copied out so that parsing and logging happen after the lock is released.
  std::optional<std::string> stored;
  {
    auto guard = store::lock_app_db(app_store);
    if (!guard) return DEFAULT_FLIGHT_RETENTION_EVENTS;
    auto row = select_setting(guard->connection(), "safety", "flightRetentionEvents");
    if (!row || !*row) return DEFAULT_FLIGHT_RETENTION_EVENTS;
    auto value = (*row)->column_text(0);
    if (!value) return DEFAULT_FLIGHT_RETENTION_EVENTS;
    stored = std::move(value).value();
  }
  // A stored "300" is returned as 300, while "7" is refused, logged and replaced by the default.
  auto events = parse_flight_retention_setting(*stored);
  if (events) return *events;
  log::warn("app_core", "stored flight retention is not a usable event count; keeping the default",
            {log::Field("value", *stored)});
  return DEFAULT_FLIGHT_RETENTION_EVENTS;
}

}  // namespace vnt::core
