#include "vantorel/files/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "vantorel/testing/testing.h"

namespace vnt::files {
namespace {

std::string read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(WriteFileAtomically, ReplacesTheTargetAndLeavesNoTemporaryFile) {
  testing::TempDir dir;
  const auto target = dir.path() / "state";
  ASSERT_TRUE(write_file_atomically(target, "first"));
  ASSERT_TRUE(write_file_atomically(target, "second", {.temp_name = "", .mode = 0600}));
  EXPECT_EQ(read_file(target), "second");
  struct stat st {};
  ASSERT_EQ(::stat(target.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileAtomically, AnExistingTemporaryNameRefusesAndKeepsTheTarget) {
  testing::TempDir dir;
  const auto target = dir.path() / "state";
  ASSERT_TRUE(write_file_atomically(target, "kept"));
  std::ofstream(dir.path() / "state.lock") << "someone else";
  auto result = write_file_atomically(target, "lost", {.temp_name = "state.lock", .mode = std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().step, "create");
  EXPECT_EQ(result.error().error, EEXIST);
  EXPECT_EQ(read_file(target), "kept");
  EXPECT_EQ(read_file(dir.path() / "state.lock"), "someone else");
}

TEST(UniqueFd, ClosesOnceAcrossMoves) {
  int raw = ::dup(0);
  ASSERT_GE(raw, 0);
  UniqueFd a(raw);
  UniqueFd b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), raw);
  b.reset();
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

}  // namespace
}  // namespace vnt::files
