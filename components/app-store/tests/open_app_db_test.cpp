/*
 * Checks what opening app.db does to the disk: it creates the folder, takes a backup, migrates the
 * schema and narrows file modes, or refuses and says at which step. Most tests open a store inside
 * a block so that it is closed before the file is read from outside or opened again. Closing
 * matters because SQLite keeps recent writes in a separate log while connections are open. The
 * last test covers only how the backup's path is formed.
 */
#include <fstream>
#include <regex>

#include <sys/stat.h>

#include "store_fixture.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::store {
namespace {

using testing::integrity;
using testing::rows;
using testing::value;
using ::vnt::testing::read_file;
using ::vnt::testing::run_process;
using ::vnt::testing::TempDir;

// Asks the sqlite3 command-line program, which must be installed, so the result does not depend on
// the store's own code. A name is added when its newline arrives, so text after the last newline
// is not returned.
std::vector<std::string> shell_tables(const std::filesystem::path& db) {
  auto listed = run_process({"sqlite3", db.string(), "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name"});
  EXPECT_EQ(listed.exit_code, 0) << listed.err;
  std::vector<std::string> names;
  std::string line;
  for (char c : listed.out) {
    if (c != '\n') { line += c; continue; }
    names.push_back(line);
    line.clear();
  }
  return names;
}

TEST(OpenAppDb, FirstStartCreatesFolderBackupAndWholeSchema) {
  TempDir dir;
  const auto path = dir / "data/vantorel/app.db";
  {
  auto store = open_app_db(path);
  ASSERT_OK(store);
  EXPECT_EQ(store->path, path);

  // The backup holds the database as it was before migrating: no migration applied yet.
  const auto backup = dir / "data/vantorel/app.backup-v0";
  ASSERT_TRUE(std::filesystem::exists(backup));
  EXPECT_EQ(integrity(backup), "ok");
  {
    auto copy = Connection::open(backup);
    ASSERT_TRUE(copy);
    EXPECT_EQ(rows(*copy, "SELECT count(*) FROM schema_migrations"), std::vector<std::string>{"0"});
  }

  auto applied = rows(*store, "SELECT version, name, applied_at FROM schema_migrations ORDER BY version");
  ASSERT_EQ(applied.size(), APP_DB_MIGRATIONS.size());
  // The columns of a row arrive joined by '|', as in 15|provider connection identity and
  // repository links|2024-05-01T10:00:00Z. The time must be in UTC with whole seconds.
  const std::regex row(R"((\d+)\|(.*)\|\d{4}-\d\d-\d\dT\d\d:\d\d:\d\dZ)");
  for (std::size_t i = 0; i < applied.size(); ++i) {
    std::smatch m;
    ASSERT_TRUE(std::regex_match(applied[i], m, row)) << applied[i];
    EXPECT_EQ(m[1].str(), std::to_string(i + 1));
    EXPECT_EQ(m[2].str(), APP_DB_MIGRATIONS[i].name);
  }
  // Index 14 holds version 15. The name is written out here because the loop compares the rows
  // with the same list that produced them.
  EXPECT_EQ(APP_DB_MIGRATIONS[14].name, "provider connection identity and repository links");
  // SQLite stores the WAL mode in the file, but foreign_keys is a setting of each connection, so
  // it has to be asked for through the store itself.
  EXPECT_EQ(value(*store, "PRAGMA journal_mode"), "wal");
  EXPECT_EQ(value(*store, "PRAGMA foreign_keys"), "1");
  }
  const std::vector<std::string> expected = {
      "agent_sessions", "ai_feature_consents", "ai_usage_events", "branch_leases",
      "capsules", "change_set_repositories", "change_sets", "cloud_audit_queue",
      "command_records", "commit_request_reservations", "credential_entries",
      "doctor_findings", "doctor_scans", "flight_events", "indexed_commits", "indexer_state",
      "local_policies", "operation_plan_request_reservations", "operation_steps",
      "operations", "policy_overrides", "provider_accounts", "provider_cache",
      "provider_connection_metadata", "release_manifests", "repair_runs", "repositories",
      "repository_provider_links", "schema_migrations", "settings", "telemetry_queue"};
  // Runs after the block above has closed the store. The expected names are in the query's sorted
  // order.
  EXPECT_EQ(shell_tables(path), expected);
  EXPECT_EQ(integrity(path), "ok");
}

// Uses lstat, so a symbolic link is reported itself and not its target. The mask drops the file
// type and keeps the permission, setuid, setgid and sticky bits. If lstat fails, the zeroed struct
// gives mode 0.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// Under the ordinary umask 022: the folders made, app.db, its WAL and shared memory and the
// backup are the owner's alone; what an earlier version left readable is narrowed at start.
TEST(OpenAppDb, TheDataFolderIsPrivateWhateverTheUmask) {
  // With umask 022 a folder requested as 0777 becomes 0755 and a file requested as 0666 becomes
  // 0644, so the 0700 and 0600 expected below cannot come from the umask.
  const ::vnt::testing::ScopedUmask umask(022);
  TempDir dir;
  const auto folder = dir / "data/vantorel";
  const auto path = folder / "app.db";
  const std::vector<std::filesystem::path> files = {path, folder / "app.db-wal", folder / "app.db-shm",
                                                    folder / "app.backup-v0"};
  {
    auto store = open_app_db(path);
    ASSERT_OK(store);
    EXPECT_EQ(mode_of(dir / "data"), 0700u);
    EXPECT_EQ(mode_of(folder), 0700u);
    // Must run while the store is open, since SQLite normally removes the WAL and shared memory
    // files when the last connection closes.
    for (const auto& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
  }
  // As an earlier version left them, with a folder and a file of another component.
  std::filesystem::create_directory(folder / "logs");
  ::vnt::testing::write_file(folder / "logs/vantorel-2024-05-01T10-00-00Z.jsonl", "{}\n");
  ::vnt::testing::write_file(folder / "cloud-session.lock", "");
  for (const auto& wide : {folder, folder / "logs"}) ::chmod(wide.c_str(), 0755);
  // The WAL and shared memory files are not widened, as the closed store no longer has them; the
  // next open makes them anew.
  for (const auto& wide : {path, folder / "app.backup-v0", folder / "cloud-session.lock"})
    ::chmod(wide.c_str(), 0644);
  auto store = open_app_db(path);
  ASSERT_OK(store);
  EXPECT_EQ(mode_of(folder), 0700u);
  EXPECT_EQ(mode_of(folder / "logs"), 0700u);
  for (const auto& file : files) EXPECT_EQ(mode_of(file), 0600u) << file;
  EXPECT_EQ(mode_of(folder / "cloud-session.lock"), 0600u);
}

TEST(OpenAppDb, CurrentDatabaseIsLeftAsItIs) {
  TempDir dir;
  const auto path = dir / "app.db";
  std::string first_applied;
  {
    auto store = open_app_db(path);
    ASSERT_OK(store);
    first_applied = value(*store, "SELECT group_concat(applied_at) FROM schema_migrations");
  }
  // With the first backup gone, any backup found at the end must come from the second open.
  std::filesystem::remove(dir / "app.backup-v0");
  auto again = open_app_db(path);
  ASSERT_OK(again);
  EXPECT_EQ(value(*again, "SELECT group_concat(applied_at) FROM schema_migrations"), first_applied);
  for (const auto& entry : std::filesystem::directory_iterator(dir.path()))
    EXPECT_EQ(entry.path().filename().string().find("backup"), std::string::npos) << entry.path();
}

TEST(OpenAppDb, NewerSchemaIsRefusedAndLeftUntouched) {
  struct Case {
    const char* name;
    std::int64_t version;
  } cases[] = {{"one ahead", 18}, {"far ahead", 4294967295}};
  // 18 is one above the supported 17. 4294967295 is 2^32 - 1, the largest version that still fits
  // 32 unsigned bits, so it gets the newer-schema message and not a read error.
  for (const Case& c : cases) {
    TempDir dir;
    const auto path = dir / "app.db";
    {
      auto store = open_app_db(path);
      ASSERT_OK(store);
      auto guard = lock_app_db(*store);
      ASSERT_OK(guard);
      ASSERT_TRUE(guard->connection().execute(
          "INSERT INTO schema_migrations (version, name, applied_at) VALUES (?1, 'future', 'x')", c.version));
    }
    std::filesystem::remove(dir / "app.backup-v0");
    // Read after the block has closed the store, so that the inserted row has moved from the log
    // into app.db.
    const std::string before = read_file(path);

    auto refused = open_app_db(path);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
    EXPECT_EQ(refused.error().what_happened,
              "this app.db was created by a NEWER version of the app (schema v" +
                  std::to_string(c.version) +
                  " > supported v17); data is forward-only (§21.8): upgrade the app instead of "
                  "opening it with an older one")
        << c.name;
    EXPECT_EQ(read_file(path), before) << c.name;
    EXPECT_FALSE(std::filesystem::exists(dir / ("app.backup-v" + std::to_string(c.version)))) << c.name;
  }
}

TEST(OpenAppDb, VersionOutsideUnsigned32BitsCannotBeRead) {
  // The nearest values on either side of the range. SQLite stores both, as its integers have 64
  // bits; a plain cast to 32 bits would turn 4294967296 into 0, which looks like a database with
  // no migrations.
  for (std::int64_t version : {std::int64_t{-1}, std::int64_t{4294967296}}) {
    TempDir dir;
    const auto path = dir / "app.db";
    {
      auto db = Connection::open(path);
      ASSERT_TRUE(db);
      ASSERT_TRUE(db->execute_batch(
          "CREATE TABLE schema_migrations (version INTEGER PRIMARY KEY, name TEXT NOT NULL, "
          "applied_at TEXT NOT NULL)"));
      ASSERT_TRUE(db->execute("INSERT INTO schema_migrations VALUES (?1, 'x', 'y')", version));
    }
    auto refused = open_app_db(path);
    ASSERT_FALSE(refused) << version;
    EXPECT_TRUE(refused.error().what_happened.starts_with("cannot read migrations: "))
        << version << ": " << refused.error().what_happened;
  }
}

TEST(OpenAppDb, UnusablePathsNameTheStep) {
  TempDir dir;
  ::vnt::testing::write_file(dir / "plain-file", "not a folder");
  // The length 7 keeps the NUL inside the second path; without it the string would stop after
  // "/a". In the third, the byte E9 begins a longer UTF-8 sequence that the following dot cannot
  // continue. Both have an existing parent folder, so they fail at opening and not at creating it.
  struct Case {
    const char* name;
    std::filesystem::path path;
    std::string prefix;
  } cases[] = {
      {"parent is a file", dir / "plain-file/app.db", "cannot create " + (dir / "plain-file").string() + ": "},
      {"NUL in path", dir.path().string() + std::string("/a\0b.db", 7), "cannot open "},
      {"not UTF-8", dir / "caf\xe9.db", "cannot open "},
  };
  for (const Case& c : cases) {
    auto opened = open_app_db(c.path);
    ASSERT_FALSE(opened) << c.name;
    EXPECT_TRUE(opened.error().what_happened.starts_with(c.prefix))
        << c.name << ": " << opened.error().what_happened;
  }
}

TEST(PreMigrationBackupPath, ReplacesTheExtension) {
  struct Case {
    std::filesystem::path path;
    std::uint32_t version;
    std::filesystem::path expected;
  } cases[] = {
      {"/data/vantorel/app.db", 12, "/data/vantorel/app.backup-v12"},
      {"app.db", 0, "app.backup-v0"},
      {"dir/archive.tar.db", 3, "dir/archive.tar.backup-v3"},
      {"dir/app", 7, "dir/app.backup-v7"},
      {"dir/.app", 7, "dir/.app.backup-v7"},
      {"dir/.app.db", 7, "dir/.app.backup-v7"},
      {"dir/app.", 1, "dir/app.backup-v1"},
  };
  // Only the last extension goes, so archive.tar.db keeps its .tar. The leading dot of .app starts
  // no extension, so the suffix is appended there, while the lone dot ending "app." is replaced.
  // Names that differ only in extension, such as .app and .app.db, share one backup path.
  for (const Case& c : cases)
    EXPECT_EQ(pre_migration_backup_path(c.path, c.version), c.expected) << c.path;
}

}  // namespace
}  // namespace vnt::store
