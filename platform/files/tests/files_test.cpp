/*
 * Exercises the file helpers against real entries in a temporary folder, checking both the
 * returned result and what is left on disk. Atomic writes are checked for replacement, a taken
 * temporary name and a declined `proceed`. Further tests cover descriptor moves and the
 * private-permission functions, whose steps build on entries made earlier in the same test.
 */
#include "vantorel/files/files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::files {
namespace {

// Uses lstat, so a link would report its own mode. The mask drops the file-type bits and keeps
// permissions, setuid, setgid and sticky.
mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
  return st.st_mode & 07777;
}

// A file that cannot be opened reads as an empty string, so comparing with non-empty text also
// proves that the file exists.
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
  // One entry means just the target; a leftover temporary file would make it two.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.path()), {}), 1);
}

TEST(WriteFileAtomically, AnExistingTemporaryNameRefusesAndKeepsTheTarget) {
  testing::TempDir dir;
  const auto target = dir.path() / "state";
  ASSERT_TRUE(write_file_atomically(target, "kept"));
  // The unnamed stream is destroyed at the end of this statement, so its text is on file before
  // the write below runs.
  std::ofstream(dir.path() / "state.lock") << "someone else";
  auto result = write_file_atomically(target, "lost", {.temp_name = "state.lock", .mode = std::nullopt});
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().step, "create");
  EXPECT_EQ(result.error().error, EEXIST);
  EXPECT_EQ(read_file(target), "kept");
  // The refused write must not remove a temporary file it did not create.
  EXPECT_EQ(read_file(dir.path() / "state.lock"), "someone else");
}

TEST(WriteFileAtomically, AProceedCheckIsAskedWhileTheTemporaryIsHeldAndCanCallItOff) {
  testing::TempDir dir;
  const auto target = dir.path() / "state";
  ASSERT_TRUE(write_file_atomically(target, "kept"));
  // Set from inside the callback, which shows that the temporary file exists at the moment of
  // asking.
  bool held = false;
  AtomicWriteOptions declined{.temp_name = "state.lock", .mode = std::nullopt, .proceed = [&] {
    held = std::filesystem::exists(dir.path() / "state.lock");
    return false;
  }};
  auto refused = write_file_atomically(target, "lost", declined);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(held);
  EXPECT_EQ(refused.error().step, "proceed");
  EXPECT_EQ(read_file(target), "kept");
  // The declined write has to give the name up, or the agreed write below would fail with EEXIST.
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "state.lock"));
  AtomicWriteOptions agreed{.temp_name = "state.lock", .mode = std::nullopt, .proceed = [] { return true; }};
  ASSERT_TRUE(write_file_atomically(target, "new", agreed));
  EXPECT_EQ(read_file(target), "new");
}

TEST(UniqueFd, ClosesOnceAcrossMoves) {
  // A duplicate of standard input gives a real descriptor that can be closed without closing
  // descriptor 0.
  int raw = ::dup(0);
  ASSERT_GE(raw, 0);
  UniqueFd a(raw);
  UniqueFd b(std::move(a));
  EXPECT_FALSE(a.valid());
  EXPECT_EQ(b.get(), raw);
  b.reset();
  // fcntl fails on a closed descriptor, so -1 proves that `b` closed it.
  EXPECT_EQ(::fcntl(raw, F_GETFD), -1);
}

// Under the ordinary umask 022 what is created is its owner's alone; what exists is left, or
// loses only its group's and others' permissions.
TEST(PrivateEntries, AreCreatedAndKeptToTheirOwnerWhateverTheUmask) {
  const testing::ScopedUmask umask(022);
  testing::TempDir dir;
  const auto deep = dir.path() / "a/b/c";
  ASSERT_TRUE(create_private_folders(deep));
  for (const auto& folder : {dir.path() / "a", dir.path() / "a/b", deep})
    EXPECT_EQ(mode_of(folder), 0700u) << folder;
  EXPECT_EQ(mode_of(dir.path()), 0700u) << "the temporary folder itself, made private by TempDir";
  ::chmod(dir.path().c_str(), 0755);
  // The top folder was widened to 0755 just before, so a second call that wrongly reset existing
  // folders would show as 0700.
  ASSERT_TRUE(create_private_folders(deep));
  EXPECT_EQ(mode_of(dir.path()), 0755u) << "a folder that exists is left as it is";
  std::ofstream(dir.path() / "file") << "x";
  EXPECT_EQ(create_private_folders(dir.path() / "file").error(), ENOTDIR);

  const auto made = deep / "db";
  ASSERT_TRUE(create_private_file(made));
  EXPECT_EQ(mode_of(made), 0600u);
  // Content is added so that a second creation which truncated the file would be noticed.
  std::ofstream(made) << "kept";
  ASSERT_TRUE(create_private_file(made));
  EXPECT_EQ(read_file(made), "kept");

  // Kept to the owner: a wide file and folder narrowed, the owner's own bits kept, a link
  // and a FIFO left alone (and never waited on).
  const auto wide = dir.path() / "wide";
  std::ofstream(wide) << "w";
  ::chmod(wide.c_str(), 0664);
  // Shows that narrowing adds nothing: 0444 must end as 0400, not 0600.
  const auto read_only = dir.path() / "read-only";
  std::ofstream(read_only) << "r";
  ::chmod(read_only.c_str(), 0444);
  const auto fifo = dir.path() / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
  const auto linked = dir.path() / "linked";
  std::ofstream(linked) << "l";
  ::chmod(linked.c_str(), 0644);
  std::filesystem::create_symlink(linked, dir.path() / "link");
  // Success is expected for the entries left alone too, including the missing one.
  for (const auto& path : {wide, read_only, dir.path() / "a", fifo, dir.path() / "link", dir.path() / "missing"})
    EXPECT_TRUE(keep_to_owner(path)) << path;
  ::chmod((dir.path() / "a").c_str(), 0755);
  // Folder "a" was already 0700 in the loop above; widening it to 0755 first gives this call
  // something to remove.
  ASSERT_TRUE(keep_to_owner(dir.path() / "a"));
  EXPECT_EQ(mode_of(wide), 0600u);
  EXPECT_EQ(mode_of(read_only), 0400u);
  EXPECT_EQ(mode_of(dir.path() / "a"), 0700u);
  EXPECT_EQ(mode_of(fifo), 0644u);
  // The file behind the link keeps 0644, so the link was not followed.
  EXPECT_EQ(mode_of(linked), 0644u);
}

}  // namespace
}  // namespace vnt::files
