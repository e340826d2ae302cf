// Helpers for the app.db tests: reading rows as text, and databases at older versions.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "app_db_internal.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/testing/testing.h"

namespace vnt::store::testing {

// Every row of `sql` as its columns joined by "|"; NULL reads "NULL". Fails the test on error.
std::vector<std::string> rows(Connection& db, std::string_view sql);
std::vector<std::string> rows(const AppStore& store, std::string_view sql);
// The one value of a one-row, one-column query.
std::string value(const AppStore& store, std::string_view sql);
void exec(const AppStore& store, std::string_view sql);

// The first `version` migrations: opening with them gives a database at that version.
std::span<const Migration> migrations_up_to(std::uint32_t version);
AppStore open_at_version(const std::filesystem::path& path, std::uint32_t version);

// A test with a freshly opened, fully migrated app.db in its own folder.
class FreshStore : public ::testing::Test {
 protected:
  void SetUp() override;
  ::vnt::testing::TempDir dir_;
  AppStore store_;
};

// "ok" when the file passes SQLite's integrity check (opened afresh, not through a store).
std::string integrity(const std::filesystem::path& path);

}  // namespace vnt::store::testing
