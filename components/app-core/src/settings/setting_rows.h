// The settings table as its readers and the workspace document reach it.
#pragma once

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

}  // namespace vnt::core
