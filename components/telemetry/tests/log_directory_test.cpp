// The log folder on real folders: its file names, the newest entries by name with a folder
// among them, and a folder that cannot be made.
#include <gmock/gmock.h>

#include <filesystem>
#include <string>

#include "vantorel/telemetry/telemetry.h"
#include "vantorel/testing/testing.h"

namespace vnt::telemetry {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using vnt::testing::TempDir;
using vnt::testing::write_file;

TEST(LogDirectoryTest, NamesTheCurrentFileAfterTheStampOfItsOpening) {
  // Only the time's colons become hyphens; the date's hyphens and the final Z stay as they are.
  EXPECT_EQ(file_name_stamp("2024-05-01T10:20:30Z"), "2024-05-01T10-20-30Z");
  TempDir dir;
  auto opened = LogDirectory::open(dir / "data/logs", "2024-05-01T10:20:30Z");
  ASSERT_OK(opened);
  EXPECT_TRUE(fs::is_directory(dir / "data/logs"));
  EXPECT_EQ(opened->folder(), dir / "data/logs");
  EXPECT_EQ(opened->current_file(), dir / "data/logs/vantorel-2024-05-01T10-20-30Z.jsonl");
  EXPECT_FALSE(fs::exists(opened->current_file())) << "naming it makes no file";
  // 2024-05-01 is day 19844 since 1970, so 19844 * 86400 + 37230 seconds for 10:20:30 gives
  // 1714558830.
  EXPECT_EQ(opened->opened_at(), 1714558830);
  EXPECT_EQ(LogDirectory::file_name_at(opened->opened_at()), opened->current_file().filename());

  struct Case {
    const char* name;
    bool log_file;
  };
  // The first name is the valid one; each of the others departs from it in one respect: colons in
  // the stamp, something after the extension, a one-digit second, another prefix, no stamp at all.
  const Case cases[] = {
      {"vantorel-2024-05-01T10-20-30Z.jsonl", true},
      {"vantorel-2024-05-01T10:20:30Z.jsonl", false},
      {"vantorel-2024-05-01T10-20-30Z.jsonl.tmp", false},
      {"vantorel-2024-05-01T10-20-3Z.jsonl", false},
      {"other-2024-05-01T10-20-30Z.jsonl", false},
      {"vantorel-.jsonl", false},
  };
  for (const Case& c : cases) EXPECT_EQ(LogDirectory::is_log_file_name(c.name), c.log_file) << c.name;
}

TEST(LogDirectoryTest, TheNewestEntriesAreTheLastByNameWhateverTheirKind) {
  TempDir dir;
  auto opened = LogDirectory::open(dir / "logs");
  ASSERT_OK(opened);
  write_file(dir / "logs/vantorel-2024-05-01T10-20-30Z.jsonl", "{}\n");
  write_file(dir / "logs/vantorel-2024-05-02T08-00-00Z.jsonl", "{}\n");
  write_file(dir / "logs/vantorel-2023-12-31T23-59-59Z.jsonl", "{}\n");
  // A folder with a log file's name, stamped between the two May files, so the listing has to
  // place it by name alone.
  fs::create_directories(dir / "logs/vantorel-2024-05-01T12-00-00Z.jsonl");
  write_file(dir / "logs/Notes.txt", "");

  // Five entries exist and three are asked for, newest first, so the 2023 file and Notes.txt fall
  // off the end.
  EXPECT_THAT(opened->newest_files(3),
              ElementsAre(dir / "logs/vantorel-2024-05-02T08-00-00Z.jsonl",
                          dir / "logs/vantorel-2024-05-01T12-00-00Z.jsonl",
                          dir / "logs/vantorel-2024-05-01T10-20-30Z.jsonl"));
  // Byte order puts the upper-case name first of all.
  EXPECT_EQ(opened->newest_files(10).back(), dir / "logs/Notes.txt");
  EXPECT_TRUE(opened->newest_files(0).empty());

  fs::remove_all(dir / "logs");
  EXPECT_TRUE(opened->newest_files(3).empty()) << "a folder that is gone lists nothing";
}

TEST(LogDirectoryTest, TheLogFilesStartInTheCurrentFileAndPruneOnlyTheirOwnKind) {
  TempDir dir;
  auto opened = LogDirectory::open(dir / "logs", "2024-05-01T10:20:30Z");
  ASSERT_OK(opened);
  // Six older logs plus the current one make seven, enough for installing the sink to have
  // something to prune.
  for (int day = 1; day <= 6; ++day)
    write_file(dir / ("logs/vantorel-2024-04-0" + std::to_string(day) + "T00-00-00Z.jsonl"), "{}\n");
  // It shares the prefix and extension but has no stamp, so pruning has to leave it alone.
  write_file(dir / "logs/vantorel-notes.jsonl", "");
  auto sink = log::FileSink::install(opened->file_sink_options());
  ASSERT_TRUE(sink) << sink.error();
  EXPECT_EQ((*sink)->current_file(), opened->current_file());
  log::warn("telemetry", "written");
  // Lets go of the sink before its file is read back, so the check does not depend on a sink that
  // is still open.
  sink->reset();
  EXPECT_THAT(vnt::testing::read_file(opened->current_file()), ::testing::HasSubstr("\"message\":\"written\""));
  // Five stamped files remain, the current one and April 3 to 6; April 1 and 2 were pruned. The
  // notes file comes first because "n" sorts above the digit "2".
  EXPECT_THAT(opened->newest_files(10),
              ElementsAre(dir / "logs/vantorel-notes.jsonl", dir / "logs/vantorel-2024-05-01T10-20-30Z.jsonl",
                          dir / "logs/vantorel-2024-04-06T00-00-00Z.jsonl", dir / "logs/vantorel-2024-04-05T00-00-00Z.jsonl",
                          dir / "logs/vantorel-2024-04-04T00-00-00Z.jsonl", dir / "logs/vantorel-2024-04-03T00-00-00Z.jsonl"));
}

TEST(LogDirectoryTest, AFileWhereTheFolderShouldBeIsAStoreError) {
  TempDir dir;
  // A regular file already holds the path, so no folder can be made there.
  write_file(dir / "logs", "");
  auto opened = LogDirectory::open(dir / "logs");
  // Stops the test here on success, since error() asserts that the Expected has failed.
  ASSERT_FALSE(opened);
  EXPECT_EQ(opened.error().code, "VNT-STORE-0001");
  EXPECT_THAT(opened.error().what_happened, ::testing::StartsWith("cannot create log dir: "));
}

}  // namespace
}  // namespace vnt::telemetry
