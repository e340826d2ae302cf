// The settings table as its readers and the workspace document reach it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"

namespace vnt::core {

// Runs "SELECT value FROM settings WHERE group_id = ?1 AND key = ?2" on a locked
// connection: none when there is no row, else the statement standing on the row, so that
// the caller decides how strictly to read a NULL value.
store::DbResult<std::optional<store::Statement>> select_setting(store::Connection& db,
                                                                std::string_view group,
                                                                std::string_view key);

// Every row ("group_id", "key", "value", "source") by group and key, for the workspace
// document; the caller holds the lock.
Result<std::vector<store::DbRow>> export_setting_rows(store::Connection& db);
// Stores the value and source of one setting inside the caller's transaction.
Result<void> import_setting(store::Connection& db, std::string_view group, std::string_view key,
                            const std::optional<std::string>& value, std::string_view source);

// Start-up's clean-up: deletes every retired setting, and a stored AI provider the parser
// refuses (it would fail every commit explanation; a NULL value is left alone, as nothing
// reads it as a choice). The first failed statement is the error.
Result<void> delete_retired_settings(const store::AppStore& app_store);
Result<void> delete_refused_ai_provider(const store::AppStore& app_store);
// The stored flight retention; never fails: the default stands in for a lock, read or
// parse failure, and only a stored value the parser refuses is worth a warning.
std::uint64_t read_flight_retention(const store::AppStore& app_store);

}  // namespace vnt::core
