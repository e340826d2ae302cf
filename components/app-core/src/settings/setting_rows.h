// The one-setting read that start-up and the settings readers share.
#pragma once

#include <optional>
#include <string_view>

#include "vantorel/app-store/app-store.h"

namespace vnt::core {

// Runs "SELECT value FROM settings WHERE group_id = ?1 AND key = ?2" on a locked
// connection: none when there is no row, else the statement standing on the row, so that
// the caller decides how strictly to read a NULL value.
store::DbResult<std::optional<store::Statement>> select_setting(store::Connection& db,
                                                                std::string_view group,
                                                                std::string_view key);

}  // namespace vnt::core
