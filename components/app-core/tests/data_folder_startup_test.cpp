// Start-up against its data folder: one back end per folder, a start on a full disk, and an
// app.db that is empty beside the app's data.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/git-domain/catalogue.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/testing/small_disk.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using testing::outcome;
using testing::query_rows;

OperationRecord in_flight(std::string id, OperationStatus status) {
  OperationRecord record;
  record.id = std::move(id);
  record.repository_id = "repo-a";
  record.type = OperationType::Stage;
  record.intent = "stage a file";
  record.started_at = "2024-05-01T10:00:00Z";
  record.status = status;
  return record;
}

// What the app's data folder is on a small disk of its own.
class SmallDataFolderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!disk_.mounted()) GTEST_SKIP() << disk_.why();
  }
  fs::path db_path() const { return disk_.path() / "vantorel" / "app.db"; }
  Result<std::shared_ptr<AppCore>> construct(GitRuntimeResolution resolution = {}) {
    return AppCore::construct(db_path(), std::move(resolution), sink_);
  }
  std::vector<std::string> statuses() {
    auto opened = store::open_app_db(db_path());
    EXPECT_TRUE(opened.has_value());
    return opened ? query_rows(*opened, "SELECT id, status FROM operations ORDER BY id")
                  : std::vector<std::string>{};
  }
  // A run that stopped mid-capture: its operation is left "checkpointing".
  void stop_while_checkpointing() {
    auto core = construct();
    ASSERT_OK(core);
    ASSERT_EQ(outcome(journal::record_operation(
                  (*core)->store, in_flight("op-1", OperationStatus::Checkpointing), std::nullopt)),
              "ok");
  }

  vnt::testing::SmallDisk disk_{8u * 1024 * 1024};
  std::shared_ptr<testing::RecordingSink> sink_ = std::make_shared<testing::RecordingSink>();
};

using DataFolderStartupTest = testing::AppCoreTest;

// A second back end would mark the first one's running operation interrupted and then run
// its own on the same repositories.
TEST_F(DataFolderStartupTest, ASecondBackEndOnTheFolderIsRefusedAndChangesNothing) {
  AppCore& first = start();
  ASSERT_EQ(outcome(journal::record_operation(first.store, in_flight("op-1", OperationStatus::Executing),
                                              std::nullopt)),
            "ok");
  auto second = construct();
  ASSERT_FALSE(second);
  EXPECT_EQ(second.error(), data_folder_in_use_error(db_path().parent_path().string(),
                                                     (db_path().parent_path() / "app.db.lock").string()));
  EXPECT_EQ(rows("SELECT id, status, ifnull(redacted_error, 'NULL') FROM operations"),
            std::vector<std::string>{"op-1|executing|NULL"});
  EXPECT_TRUE(fs::exists(store::space_reserve_path(db_path())));

  core_.reset();
  start();
  EXPECT_EQ(rows("SELECT id, status FROM operations"),
            std::vector<std::string>{"op-1|requires-intervention"});
}

// An empty app.db beside what the app kept would start as a new, empty database and forget it
// all; it is refused and left as it is, naming the backups.
TEST_F(DataFolderStartupTest, AnEmptyAppDbBesideCapsulesOrABackupIsRefused) {
  const fs::path folder = db_path().parent_path();
  struct Case {
    const char* name;
    std::string beside;
    std::vector<std::string> backups;
  };
  for (const Case& c : {Case{"a capsule folder", "capsules/repo-1/cap-1/HEAD", {}},
                        Case{"a backup", "app.backup-v17", {(folder / "app.backup-v17").string()}}}) {
    fs::remove_all(folder);
    fs::create_directories((folder / c.beside).parent_path());
    ::vnt::testing::write_file(folder / c.beside, "ref: refs/heads/main\n");
    ::vnt::testing::write_file(db_path(), "");
    auto built = construct();
    ASSERT_FALSE(built) << c.name;
    EXPECT_EQ(built.error(), app_db_unreadable_error(db_path().string(), true, c.backups)) << c.name;
    EXPECT_EQ(fs::file_size(db_path()), 0u) << c.name;
  }
  // Nothing else in the folder: a first start that stopped before its first write.
  fs::remove_all(folder);
  fs::create_directories(folder);
  ::vnt::testing::write_file(db_path(), "");
  start();
  EXPECT_EQ(rows("SELECT count(*) FROM schema_migrations"), std::vector<std::string>{"17"});
}

// The room kept at the last start lets this one open app.db and recover on a full disk.
TEST_F(SmallDataFolderTest, AStartOnAFullDiskRecoversWhatWasInFlight) {
  stop_while_checkpointing();
  ASSERT_TRUE(fs::exists(store::space_reserve_path(db_path())));
  disk_.fill("filler");

  auto core = construct();
  ASSERT_OK(core);
  core->reset();
  EXPECT_EQ(statuses(), std::vector<std::string>{"op-1|requires-intervention"});
}

TEST_F(SmallDataFolderTest, AStartThatCannotWriteSaysTheDiskIsFullAndWhere) {
  stop_while_checkpointing();
  fs::remove(store::space_reserve_path(db_path()));
  disk_.fill("filler");

  auto refused = construct();
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-STORE-0003");
  const std::string folder = db_path().parent_path().string();
  EXPECT_EQ(refused.error().recommended_action,
            data_folder_full_error(folder, "").recommended_action);
  EXPECT_THAT(refused.error().what_happened,
              HasSubstr("The app could not write to its data folder \"" + folder + "\": "));

  fs::remove(disk_.path() / "filler");
  auto core = construct();
  ASSERT_OK(core);
  core->reset();
  EXPECT_EQ(statuses(), std::vector<std::string>{"op-1|requires-intervention"});
}

// A capture that outgrows the disk leaves it as it found it, and the next start succeeds.
TEST_F(SmallDataFolderTest, AFullDiskCaptureIsFollowedByASuccessfulStart) {
  vnt::testing::GitRepo repo;
  repo.commit("first", "a.txt", "one\n");
  repo.write("big.bin", std::string(9u * 1024 * 1024, 'x'));  // more than the disk holds

  auto core = construct();
  ASSERT_OK(core);
  const std::uint64_t free_before = disk_.free_bytes();
  const auto& capsules = (*core)->orchestrator->checkpoint_store();
  auto captured = capsules.capture({"git", repo.root(), false}, "repo-1",
                                   checkpoint::CapsuleType::Standard, "before test",
                                   checkpoint::CapsuleCreator::Operation, std::string("op-1"), 90);
  ASSERT_FALSE(captured);
  EXPECT_TRUE(fs::is_empty((*core)->capsules_folder / "repo-1"));
  EXPECT_EQ(disk_.free_bytes(), free_before);
  core->reset();

  auto restarted = construct();
  EXPECT_OK(restarted);
}

}  // namespace
}  // namespace vnt::core
