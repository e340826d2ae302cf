/*
 * Checks that pending migrations succeed or fail as one batch and that a usable backup exists
 * before the first of them runs. The tests bring a database to a chosen version, open it with a
 * faulty list or an obstacle in the way, then look at the files through separate connections.
 * Several finish with an ordinary open, which shows that the failed attempt left a database that
 * can still be migrated or used.
 */
#include <vector>

#include "store_fixture.h"

namespace vnt::store {
namespace {

using testing::integrity;
using testing::open_at_version;
using testing::rows;
using testing::value;
using ::vnt::testing::read_file;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;

// The built-in list with migration `version`'s SQL followed by a statement that fails, so
// that its own first statements have run when the failure comes.
struct FaultyList {
  // Versions start at 1, so version 15 is element 14; version must lie between 1 and the length of
  // the list. The joined text is a member, so an entry that merely refers to it stays valid as
  // long as the struct does.
  FaultyList(std::uint32_t version) : migrations(APP_DB_MIGRATIONS.begin(), APP_DB_MIGRATIONS.end()) {
    sql = std::string(migrations[version - 1].sql) + "\nINSERT INTO no_such_table VALUES (1);";
    migrations[version - 1].sql = sql;
  }
  std::string sql;
  std::vector<Migration> migrations;
};

// Opens the file with Connection::open, which applies no migrations, so looking does not change
// the version. The name filter leaves out SQLite's own entries, such as automatic indexes.
std::vector<std::string> user_tables(const std::filesystem::path& path) {
  auto db = Connection::open(path);
  EXPECT_TRUE(db);
  return rows(*db, "SELECT name FROM sqlite_master WHERE type IN ('table', 'index') "
                   "AND name NOT LIKE 'sqlite_%' ORDER BY name");
}

TEST(MigrationBatch, AFailingMigrationUndoesEveryMigrationOfTheBatch) {
  // Failing at 1 tests a batch with nothing before it; failing at 17 means sixteen finished
  // migrations must be undone too.
  for (std::uint32_t failing = 1; failing <= SUPPORTED_SCHEMA_VERSION; ++failing) {
    TempDir dir;
    const auto path = dir / "app.db";
    FaultyList list(failing);
    auto opened = open_app_db_with_migrations(path, list.migrations);
    ASSERT_FALSE(opened) << failing;
    EXPECT_EQ(opened.error().what_happened,
              "migration " + std::to_string(failing) + " (" +
                  std::string(APP_DB_MIGRATIONS[failing - 1].name) +
                  ") failed and the batch was rolled back cleanly: no such table: no_such_table");

    EXPECT_EQ(integrity(path), "ok") << failing;
    // The version table survives because it is created outside the batch.
    EXPECT_EQ(user_tables(path), std::vector<std::string>{"schema_migrations"}) << failing;
    EXPECT_TRUE(std::filesystem::exists(dir / "app.backup-v0")) << failing;
  }
}

TEST(MigrationBatch, FailureFromVersion12KeepsVersion12AndItsBackup) {
  TempDir dir;
  const auto path = dir / "app.db";
  { open_at_version(path, 12); }
  // This text is no SQLite database, so the integrity check on the backup below passes only if the
  // file was replaced.
  write_file(dir / "app.backup-v12", "an older backup of that name");
  const auto tables_at_12 = user_tables(path);

  FaultyList list(15);
  auto opened = open_app_db_with_migrations(path, list.migrations);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().what_happened.starts_with(
      "migration 15 (provider connection identity and repository links) failed and the batch "
      "was rolled back cleanly: "))
      << opened.error().what_happened;
  EXPECT_EQ(integrity(path), "ok");
  EXPECT_EQ(user_tables(path), tables_at_12);  // nothing of 13 and 14 either
  EXPECT_EQ(integrity(dir / "app.backup-v12"), "ok");

  // The database is still at 12, so the built-in list now applies 13 to 17.
  auto store = open_app_db(path);
  ASSERT_OK(store);
  EXPECT_EQ(value(*store, "SELECT group_concat(version) FROM schema_migrations"),
            "1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17");
  EXPECT_EQ(value(*store, "SELECT count(*) FROM pragma_table_info('operations')"), "22");
}

TEST(MigrationBatch, FailedCommitRollsBackAndLeavesTheConnectionUsable) {
  TempDir dir;
  const auto path = dir / "app.db";
  { open_at_version(path, 17); }
  std::vector<Migration> list(APP_DB_MIGRATIONS.begin(), APP_DB_MIGRATIONS.end());
  // A deferred foreign key is checked only at COMMIT, which then fails.
  list.push_back({18, "dangling reference",
                  "CREATE TABLE parent (id INTEGER PRIMARY KEY);"
                  "CREATE TABLE child (p INTEGER REFERENCES parent (id) DEFERRABLE INITIALLY DEFERRED);"
                  "INSERT INTO child VALUES (1);"});
  auto opened = open_app_db_with_migrations(path, list);
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().what_happened,
            "cannot commit the migration batch: FOREIGN KEY constraint failed");
  EXPECT_EQ(integrity(path), "ok");
  EXPECT_TRUE(std::filesystem::exists(dir / "app.backup-v17"));

  // Had version 18 been recorded, this open would be refused as a newer schema.
  auto store = open_app_db(path);
  ASSERT_OK(store);
  EXPECT_EQ(value(*store, "SELECT max(version) FROM schema_migrations"), "17");
  EXPECT_EQ(value(*store, "SELECT count(*) FROM sqlite_master WHERE name IN ('parent', 'child')"), "0");
}

// Looks at the names directly in dir and does not descend into folders.
bool has_partial_copy(const std::filesystem::path& dir) {
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    if (entry.path().native().ends_with(".partial")) return true;
  return false;
}

TEST(MigrationBatch, BackupHoldsWhatIsCommittedOnlyInTheWriteAheadLog) {
  TempDir dir;
  const auto path = dir / "app.db";
  { open_at_version(path, 12); }

  // An older reader pins the log, so no checkpoint can move the writer's row into the file.
  auto reader = Connection::open(path);
  auto writer = Connection::open(path);
  ASSERT_TRUE(reader && writer);
  // In SQLite a plain BEGIN takes no snapshot; the SELECT does, so it must run before the insert.
  ASSERT_TRUE(reader->execute_batch("BEGIN; SELECT count(*) FROM repositories;"));
  ASSERT_TRUE(writer->execute(
      "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES (?1, ?2, ?3, ?4)",
      "repo-1", "hash-1", "{}", "2024-01-01T00:00:00Z"));

  auto store = open_app_db(path);
  ASSERT_OK(store);

  auto backup = Connection::open(dir / "app.backup-v12");
  ASSERT_TRUE(backup);
  // Copying the bytes of app.db alone would miss repo-1, which is still in the log.
  EXPECT_EQ(rows(*backup, "SELECT id FROM repositories"), std::vector<std::string>{"repo-1"});
  EXPECT_EQ(rows(*backup, "SELECT max(version) FROM schema_migrations"), std::vector<std::string>{"12"});
  EXPECT_EQ(rows(*backup, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
  EXPECT_FALSE(has_partial_copy(dir.path()));
}

TEST(MigrationBatch, UnwritableBackupStopsBeforeAnyMigration) {
  TempDir dir;
  const auto path = dir / "app.db";
  { open_at_version(path, 12); }
  std::filesystem::create_directory(dir / "app.backup-v12");  // a folder where the file goes
  // With a file inside, the folder also withstands std::filesystem::remove, which would delete an
  // empty one.
  write_file(dir / "app.backup-v12/keep", "x");
  const std::string before = read_file(path);

  auto opened = open_app_db(path);
  ASSERT_FALSE(opened);
  EXPECT_TRUE(opened.error().what_happened.starts_with(
      "cannot write the pre-migration backup " + (dir / "app.backup-v12").string() + ": "))
      << opened.error().what_happened;
  EXPECT_EQ(read_file(path), before);
  EXPECT_FALSE(has_partial_copy(dir.path()));
}

}  // namespace
}  // namespace vnt::store
