// The data folder around app.db: one holder of its lock across processes, an unreadable
// app.db that is never taken for a first start, and the room kept for the next start.
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>

#include <fstream>

#include "store_fixture.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/small_disk.h"

namespace vnt::store {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::integrity;
using ::vnt::testing::read_file;
using ::vnt::testing::TempDir;
using ::vnt::testing::write_file;

// Runs `body` in a forked child and returns its exit code (-1 when it did not exit).
template <class Body>
int in_child(Body body) {
  const pid_t child = ::fork();
  if (child == 0) ::_exit(body());
  int status = 0;
  if (child < 0 || ::waitpid(child, &status, 0) != child || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

TEST(DataFolderLock, OneHolderAtATimeAcrossProcesses) {
  TempDir dir;
  const fs::path db = dir / "vantorel/app.db";
  auto held = lock_data_folder(db);
  ASSERT_OK(held);
  EXPECT_TRUE(fs::exists(dir / "vantorel/app.db.lock"));

  // Another process is refused at once, and so is a second hold in this one.
  EXPECT_EQ(in_child([&] {
              auto second = lock_data_folder(db);
              return second ? 1 : second.error().code == "VNT-STORE-0002" ? 0 : 2;
            }),
            0);
  auto again = lock_data_folder(db);
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().what_happened,
            data_folder_in_use_error((dir / "vantorel").string(), (dir / "vantorel/app.db.lock").string())
                .what_happened);

  // A child started by the holder keeps nothing of the lock once the holder lets go.
  auto sleeper = ::vnt::testing::run_process({"sh", "-c", "sleep 30 >/dev/null 2>&1 & echo $!"});
  ASSERT_EQ(sleeper.exit_code, 0);
  *held = DataFolderLock();
  EXPECT_EQ(in_child([&] { return lock_data_folder(db) ? 0 : 1; }), 0);
  ::kill(std::stoi(sleeper.out), SIGKILL);
}

TEST(DataFolderLock, ReleasedWhenTheHolderEndsWithoutCleaningUp) {
  TempDir dir;
  const fs::path db = dir / "app.db";
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  const pid_t holder = ::fork();
  if (holder == 0) {
    auto held = lock_data_folder(db);
    const char byte = held ? 'y' : 'n';
    (void)::write(ready[1], &byte, 1);
    ::pause();
    ::_exit(0);
  }
  char byte = 0;
  ASSERT_EQ(::read(ready[0], &byte, 1), 1);
  ASSERT_EQ(byte, 'y');
  EXPECT_FALSE(lock_data_folder(db));
  ::kill(holder, SIGKILL);
  ::waitpid(holder, nullptr, 0);
  auto after = lock_data_folder(db);
  EXPECT_OK(after);
  ::close(ready[0]);
  ::close(ready[1]);
}

// A zero-length or headerless app.db is what a crash or a full disk during the first write
// leaves: beside anything of the app's it is refused untouched, naming the backups.
TEST(UnreadableAppDb, RefusedBesideTheAppsDataAndFreshOnlyInAnEmptyFolder) {
  struct Case {
    const char* name;
    std::string bytes;                  // of app.db
    std::vector<std::string> beside;    // files made beside it ("x/" makes a folder x)
    bool refused;
    std::vector<std::string> backups;   // named, newest first
  };
  const std::string headerless(4096, 'x');
  const std::vector<Case> cases = {
      {"empty, nothing beside", "", {}, false, {}},
      {"empty beside the lock, the reserve and empty folders", "",
       {"app.db.lock", "app.db.reserve", "capsules/", "agents/"}, false, {}},
      {"empty beside only an empty database's backup", "", {"app.backup-v0"}, false, {}},
      {"empty beside an empty database's backup being written", "",
       {"app.backup-v0", "app.backup-v0-journal"}, false, {}},
      {"empty beside an empty database's backup copy in progress", "",
       {"app.backup-v0.5f0c6a2e-8a1b-4c3d-9e7f-0123456789ab.partial",
        "app.backup-v0.5f0c6a2e-8a1b-4c3d-9e7f-0123456789ab.partial-journal"}, false, {}},
      {"empty beside a later backup's journal", "", {"app.backup-v12-journal"}, true, {}},
      {"empty beside a later backup's copy in progress", "", {"app.backup-v12.5f0c.partial"}, true, {}},
      {"empty beside a capsule", "", {"capsules/repo-1/cap-1/HEAD"}, true, {}},
      {"empty beside backups", "", {"app.backup-v0", "app.backup-v12", "app.backup-v9"}, true,
       {"app.backup-v12", "app.backup-v9", "app.backup-v0"}},
      {"empty beside another file", "", {"cloud-session.lock"}, true, {}},
      {"headerless beside a backup", headerless, {"app.backup-v17"}, true, {"app.backup-v17"}},
      {"short beside a capsule", "SQLite", {"capsules/r/c/HEAD"}, true, {}},
  };
  for (const Case& c : cases) {
    TempDir dir;
    const fs::path db = dir / "app.db";
    write_file(db, c.bytes);
    for (const std::string& name : c.beside) {
      if (name.ends_with('/')) {
        fs::create_directories(dir / name);
      } else {
        fs::create_directories((dir / name).parent_path());
        write_file(dir / name, "kept\n");
      }
    }
    auto opened = open_app_db(db);
    if (!c.refused) {
      EXPECT_OK(opened) << c.name;
      continue;
    }
    ASSERT_FALSE(opened) << c.name;
    std::vector<std::string> backups;
    for (const std::string& name : c.backups) backups.push_back((dir / name).string());
    EXPECT_EQ(opened.error(), app_db_unreadable_error(db.string(), c.bytes.empty(), backups)) << c.name;
    EXPECT_EQ(read_file(db), c.bytes) << c.name;
    EXPECT_FALSE(fs::exists(dir / "app.db-wal")) << c.name;
  }
}

TEST(UnreadableAppDb, AHeaderlessFileAloneIsStillNoDatabase) {
  TempDir dir;
  write_file(dir / "app.db", std::string(4096, 'x'));
  auto opened = open_app_db(dir / "app.db");
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-STORE-0001");
  EXPECT_EQ(read_file(dir / "app.db"), std::string(4096, 'x'));
}

// The reserve's room is what a start on a full disk opens and writes app.db with.
TEST(SpaceReserve, ItsRoomLetsAStartOnAFullDiskWrite) {
  ::vnt::testing::SmallDisk disk(4u * 1024 * 1024);
  if (!disk.mounted()) GTEST_SKIP() << disk.why();
  const fs::path db = disk.path() / "app.db";
  {
    auto first = open_app_db(db);
    ASSERT_OK(first);
  }
  renew_space_reserve(db);
  EXPECT_EQ(fs::file_size(space_reserve_path(db)), SPACE_RESERVE_BYTES);
  disk.fill("filler");

  auto write_setting = [&]() -> Result<void> {
    VNT_TRY(AppStore store, open_app_db(db));
    VNT_TRY(auto guard, lock_app_db(store));
    VNT_TRY(std::int64_t added,
            with_step(guard->execute("INSERT INTO settings VALUES ('a', 'b', 'c', 'global')"),
                      "cannot write a setting"));
    EXPECT_EQ(added, 1);
    return Ok{};
  };
  // Without the reserve's room the library cannot open for writing, and says why.
  auto full = write_setting();
  ASSERT_FALSE(full);
  EXPECT_TRUE(is_disk_full_error(full.error())) << full.error().what_happened;

  release_space_reserve(db);
  EXPECT_FALSE(fs::exists(space_reserve_path(db)));
  auto written = write_setting();
  EXPECT_OK(written);

  // No room for a new reserve: none is left behind, half made.
  disk.fill("more filler");
  renew_space_reserve(db);
  EXPECT_FALSE(fs::exists(space_reserve_path(db)));
}

}  // namespace
}  // namespace vnt::store
