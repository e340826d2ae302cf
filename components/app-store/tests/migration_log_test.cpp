#include <gtest/gtest.h>

#include "store_fixture.h"
#include "vantorel/log/log.h"

namespace vnt::store {
namespace {

TEST(MigrationLog, EachAppliedMigrationIsLoggedOnceWithItsVersionAndName) {
  ::vnt::testing::TempDir dir;
  log::CapturingSink capture;
  { ASSERT_TRUE(open_app_db(dir / "app.db")); }
  std::vector<log::Event> expected;
  for (const Migration& migration : APP_DB_MIGRATIONS) {
    // Names are phrases; a value with blanks is quoted so the fields stay apart.
    const std::string name(migration.name);
    const std::string shown = name.find(' ') == std::string::npos ? name : '"' + name + '"';
    expected.push_back({log::Level::info, "app_store",
                        "applied app.db migration version=" + std::to_string(migration.version) +
                            " name=" + shown});
  }
  EXPECT_EQ(capture.events("app_store"), expected);

  // Opening a database that is already current applies, and logs, nothing.
  capture.clear();
  { ASSERT_TRUE(open_app_db(dir / "app.db")); }
  EXPECT_TRUE(capture.events("app_store").empty());
}

}  // namespace
}  // namespace vnt::store
