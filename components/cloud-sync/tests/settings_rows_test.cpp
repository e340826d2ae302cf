// The cloud's rows of the settings table: read, upsert that keeps a row's source, reset,
// the account clean-up in one transaction, and the snapshot taken before a grant is stored.
#include "session_fixture.h"

namespace vnt::cloud::testing {
namespace {

using SettingsRowsTest = SessionTest;

// The first row starts with the source "policy" because a new row gets "global": only a different
// source can show that the update kept it. The value changes from "off" to "on" in the same write.
TEST_F(SettingsRowsTest, WritesKeepAnExistingSourceAndAResetRemovesTheRow) {
  put_cloud_row("capsuleSync", "off", "policy");
  {
    auto done = cloud().write_setting("cloud", "capsuleSync", "on");
    ASSERT_OK(done);
  }
  {
    auto done = cloud().write_setting("cloud", "lastSyncAt", "2026-01-01T00:00:00Z");
    ASSERT_OK(done);
  }
  EXPECT_EQ(cloud_row("capsuleSync"), "on|policy");
  EXPECT_EQ(cloud_row("lastSyncAt"), "2026-01-01T00:00:00Z|global");
  auto read = cloud().read_setting("cloud", "capsuleSync");
  ASSERT_OK(read);
  EXPECT_EQ(*read, "on");

  {
    auto done = cloud().write_setting("cloud", "capsuleSync", std::nullopt);
    ASSERT_OK(done);
  }
  EXPECT_EQ(cloud_row("capsuleSync"), "<no row>");
  // A missing row is a successful read without a value, not an error.
  auto gone = cloud().read_setting("cloud", "capsuleSync");
  ASSERT_OK(gone);
  EXPECT_EQ(*gone, std::nullopt);
  // A NULL value reads as none too.
  exec("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', 'empty', NULL, 'global')");
  auto null = cloud().read_setting("cloud", "empty");
  ASSERT_OK(null);
  EXPECT_EQ(*null, std::nullopt);
}

// The triggers make SQLite refuse one kind of statement with a known text, which must come back
// behind the prefix of the failed step. The row seeded first matters for the reset: a delete
// trigger runs once per row, so with no row to delete it would not fire.
TEST_F(SettingsRowsTest, EachStatementNamesItsStepWhenTheDatabaseRefusesIt) {
  put_cloud_row("lastSyncAt", "before");
  exec(R"(CREATE TRIGGER refuse_insert BEFORE INSERT ON settings BEGIN SELECT RAISE(ABORT, 'no inserts'); END;
          CREATE TRIGGER refuse_delete BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'no deletes'); END;)");
  auto written = cloud().write_setting("cloud", "lastSyncAt", "x");
  ASSERT_FALSE(written);
  EXPECT_EQ(written.error().code, "VNT-STORE-0001");
  EXPECT_EQ(written.error().what_happened, "cannot write setting: no inserts");
  auto reset = cloud().write_setting("cloud", "lastSyncAt", std::nullopt);
  ASSERT_FALSE(reset);
  EXPECT_EQ(reset.error().what_happened, "cannot reset setting: no deletes");
  exec("DROP TABLE settings");
  auto read = cloud().read_setting("cloud", "lastSyncAt");
  ASSERT_FALSE(read);
  // Only the prefix is compared, since the rest is the database's own wording.
  EXPECT_TRUE(read.error().what_happened.starts_with("cannot read setting: ")) << read.error().what_happened;
}

TEST_F(SettingsRowsTest, TheAccountCleanUpRemovesTheFourRowsTogetherOrNone) {
  for (std::string_view key : kAccountSettingKeys) put_cloud_row(key, "v");
  // These two rows share the "cloud" group with the account rows, so a clean-up that went by group
  // instead of by key would take them too.
  put_cloud_row("installationId", "9b2f4d6e-1c3a-4e5b-8f7a-0d9c8b7a6f5e");
  put_cloud_row("capsuleSync", "on");
  // Refuses just one of the four deletes. Whatever was deleted before it has to come back, so each
  // row must still read "v|global" afterwards.
  exec(R"(CREATE TRIGGER refuse_one BEFORE DELETE ON settings WHEN OLD.key = 'refreshExpiresAt'
          BEGIN SELECT RAISE(ABORT, 'kept'); END;)");
  auto refused = cloud().clear_cloud_account_settings();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened, "cannot clear cloud account setting: kept");
  for (std::string_view key : kAccountSettingKeys) EXPECT_EQ(cloud_row(key), "v|global") << key;

  exec("DROP TRIGGER refuse_one");
  {
    auto done = cloud().clear_cloud_account_settings();
    ASSERT_OK(done);
  }
  for (std::string_view key : kAccountSettingKeys) EXPECT_EQ(cloud_row(key), "<no row>") << key;
  EXPECT_EQ(cloud_row("installationId"), "9b2f4d6e-1c3a-4e5b-8f7a-0d9c8b7a6f5e|global");
  EXPECT_EQ(cloud_row("capsuleSync"), "on|global");
  // Rows that do not exist are no error.
  {
    auto done = cloud().clear_cloud_account_settings();
    EXPECT_OK(done);
  }
}

// Three states are told apart: a row with a value, a row holding NULL (had_row is true, value is
// none) and no row at all (had_row is false). The row "other" is not among the keys asked for, so
// the size stays 4.
TEST_F(SettingsRowsTest, TheSnapshotGivesEachKeyItsRowOrNoneInOrder) {
  put_cloud_row("deviceId", "d-old", "import");
  exec("INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', 'profile', NULL, 'global')");
  put_cloud_row("other", "x");
  // The snapshot works on a bare connection, so the caller holds the database lock. The seeding
  // above takes that same lock itself and is therefore done first.
  auto guard = store::lock_app_db(store_);
  ASSERT_OK(guard);
  auto snapshot = cloud_setting_snapshot(guard->connection(), kAccountSettingKeys);
  ASSERT_OK(snapshot);
  ASSERT_EQ(snapshot->size(), 4u);
  const auto& rows = *snapshot;
  EXPECT_EQ(rows[0].key, "profile");
  EXPECT_TRUE(rows[0].had_row);
  EXPECT_EQ(rows[0].value, std::nullopt);
  EXPECT_FALSE(rows[1].had_row);
  EXPECT_EQ(rows[1].key, "sessionExpiresAt");
  EXPECT_FALSE(rows[2].had_row);
  EXPECT_TRUE(rows[3].had_row);
  EXPECT_EQ(rows[3].value, "d-old");
  EXPECT_EQ(rows[3].source, "import");
}

}  // namespace
}  // namespace vnt::cloud::testing
