/*
 * Wraps the shared SQL test helpers and opens app.db files for the store's tests. Setup failures
 * are reported to GoogleTest here, so callers get plain values.
 */
#include "store_fixture.h"

#include "vantorel/testing/sql_rows.h"

namespace vnt::store::testing {

std::vector<std::string> rows(Connection& db, std::string_view sql) {
  return vnt::testing::sql_rows(db, sql);
}

std::vector<std::string> rows(const AppStore& store, std::string_view sql) {
  return vnt::testing::sql_rows(store, sql);
}

std::string value(const AppStore& store, std::string_view sql) {
  auto all = rows(store, sql);
  if (all.size() != 1) {
    ADD_FAILURE() << sql << " gave " << all.size() << " rows";
    // The failure is recorded but the test runs on, with an empty text as the value.
    return {};
  }
  return all[0];
}

void exec(const AppStore& store, std::string_view sql) {
  // A failed ASSERT leaves only this function; a caller that must stop has to check
  // HasFatalFailure.
  auto guard = lock_app_db(store);
  ASSERT_TRUE(guard) << guard.error().what_happened;
  auto ran = guard->connection().execute_batch(sql);
  ASSERT_TRUE(ran) << sql << ": " << ran.error().message;
}

std::span<const Migration> migrations_up_to(std::uint32_t version) {
  // `version` must not exceed the number of migrations; 0 gives an empty span.
  return std::span<const Migration>(APP_DB_MIGRATIONS).first(version);
}

AppStore open_at_version(const std::filesystem::path& path, std::uint32_t version) {
  auto store = open_app_db_with_migrations(path, migrations_up_to(version));
  EXPECT_OK(store);
  return store ? *store : AppStore{};
}

void FreshStore::SetUp() {
  auto opened = open_app_db(dir_ / "app.db");
  ASSERT_OK(opened);
  store_ = *opened;
}

std::string integrity(const std::filesystem::path& path) { return vnt::testing::integrity_of(path); }

}  // namespace vnt::store::testing
