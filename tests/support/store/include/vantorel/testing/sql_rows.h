// Rows of an SQLite query as text, for tests that check what a store wrote.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-store/app-store.h"

namespace vnt::testing {

// The rows of `sql`, each the columns joined with '|': NULL as "NULL", integers in decimal,
// other values as SQLite's text form. A failing statement fails the current test and ends
// the list there.
std::vector<std::string> sql_rows(store::Connection& db, std::string_view sql);
// The same under the store's lock.
std::vector<std::string> sql_rows(const store::AppStore& store, std::string_view sql);

// "ok" when the database file, opened afresh (not through a store), passes SQLite's
// integrity check; otherwise the problems (or the open failure) joined with "; ".
std::string integrity_of(const std::filesystem::path& db_file);

}  // namespace vnt::testing
