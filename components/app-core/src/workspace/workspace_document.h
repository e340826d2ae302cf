// The readers and writers behind the workspace document, kept out of the facade.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/git-domain/error.h"
#include "vantorel/json/value.h"

namespace vnt::core {

// A value as it is bound into an imported row; monostate is NULL.
using DbBinding = std::variant<std::monostate, std::int64_t, double, std::string>;

// A settings row object travels when its "group_id" is a portable group and the setting is
// not retired.
bool is_settings_row_portable(const json::Value& row);

// Every row of a query without parameters as an object keyed by column name: INTEGER as an
// integer, REAL as a number (null when not finite), TEXT with invalid UTF-8 replaced, NULL
// and BLOB as null. The caller holds the lock.
Result<std::vector<json::Value>> query_rows_as_json(store::Connection& db, std::string_view sql);

// INSERT OR REPLACE of each element into `columns` of `table` inside the caller's
// transaction; answers the number written. A repository row whose folder is catalogued under
// another id is refused (VNT-OPERATION-0002) instead of replacing that entry, and an existing
// entry of the same id is updated in place, so that nothing referring to it is deleted.
Result<std::int64_t> upsert_rows_from_json(store::Connection& db, const json::Value::Array& rows,
                                           std::string_view table,
                                           const std::vector<std::string_view>& columns);

}  // namespace vnt::core
