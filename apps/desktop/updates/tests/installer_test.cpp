/*
 * Tests the recognition of AppImage files and the installer that replaces the running image. The
 * installer learns its target from the APPIMAGE environment variable, so the tests set or unset it
 * before they call it. A successful install is judged from outside, by the exit status of a forked
 * child and by the files it leaves in a temporary folder.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"
#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

namespace fs = std::filesystem;
using vnt::testing::read_file;
using vnt::testing::write_file;

// A real program marked as a type-2 AppImage: the mark sits in ELF padding the loader ignores.
std::string appimage_of(const fs::path& program) {
  std::string bytes = read_file(program);
  // Bytes 8 to 10 are overwritten in place, so the length stays the same and the result still runs
  // as the program it was.
  bytes.replace(8, 3, std::string("AI\x02", 3));
  return bytes;
}

TEST(AppImage, RecognisedByTheElfMagicAndTheTypeTwoMark) {
  // The literal is split after \x7f because the hex escape would otherwise swallow the E, and the
  // explicit length keeps the final zero byte. The eight bytes put the mark that follows at offset
  // 8.
  const std::string elf("\x7f" "ELF\x02\x01\x01\x00", 8);
  struct Case {
    std::string name, head;
    bool expected;
  } cases[] = {
      {"type 2", elf + std::string("AI\x02", 3) + "rest", true},
      {"type 1", elf + std::string("AI\x01", 3), false},
      {"plain ELF", elf + std::string(8, '\0'), false},
      {"script", "#!/bin/sh\necho hi\n", false},
      {"short", "\x7f" "ELF", false},
      {"zip", "PK\x03\x04 and more bytes", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_appimage(c.head), c.expected) << c.name;
}

TEST(AppImageInstaller, NeedsToBeStartedFromAnAppImage) {
  // A value inherited from the surrounding environment would give the installer a target and
  // defeat the test.
  vnt::testing::ScopedEnv unset("APPIMAGE", nullptr);
  AppImageInstaller installer({});
  auto target = installer.target();
  ASSERT_FALSE(target);
  EXPECT_EQ(target.error(),
            "this copy of Vantorel was not started from an AppImage, so it cannot replace itself");
}

TEST(AppImageInstaller, RefusesAPackageThatIsNoAppImage) {
  vnt::testing::TempDir dir;
  write_file(dir / "Vantorel.AppImage", "old");
  write_file(dir / "package", "#!/bin/sh\necho not an image\n");
  vnt::testing::ScopedEnv image("APPIMAGE", (dir / "Vantorel.AppImage").c_str());
  AppImageInstaller installer({});
  auto installed = installer.install(dir / "package");
  ASSERT_FALSE(installed);
  EXPECT_EQ(installed.error(), "invalid updater binary format");
  // The refusal has to come before the target is touched, so the old image is still whole.
  EXPECT_EQ(read_file(dir / "Vantorel.AppImage"), "old");
}

// The installer ends the process, so it runs in a child of the test.
TEST(AppImageInstaller, ReplacesTheImageStartsItAgainAndExitsZero) {
  vnt::testing::TempDir dir;
  const fs::path target = dir / "Vantorel.AppImage";
  const fs::path marker = dir / "restarted";
  write_file(target, "old");
  const std::string package = appimage_of("/bin/sh");
  write_file(dir / ".package", package);
  // The package starts without execute bits, so the mode check further down shows that the install
  // added them.
  fs::permissions(dir / ".package", fs::perms::owner_read | fs::perms::owner_write);

  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    ::setenv("APPIMAGE", target.c_str(), 1);
    // The image is a shell, so these arguments make the restarted program write its $0, here the
    // word "again", to the marker file.
    AppImageInstaller installer({"-c", "echo \"$0\" > '" + marker.string() + "'", "again"});
    auto installed = installer.install(dir / ".package");
    // Reached only if install returns; the text and exit status 3 then tell the parent what
    // happened.
    write_file(dir / "error", installed ? "returned" : installed.error());
    ::_exit(3);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0) << read_file(dir / "error");

  EXPECT_EQ(read_file(target), package);
  EXPECT_EQ(fs::status(target).permissions() & fs::perms::all,
            fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                fs::perms::others_read | fs::perms::others_exec);
  EXPECT_FALSE(fs::exists(dir / ".package"));
  // The restarted program may still be running when the child has exited, so the marker is polled.
  // Waiting for the newline avoids reading a file that exists but is not yet written.
  ASSERT_TRUE(vnt::testing::eventually([&] {
    return fs::exists(marker) && read_file(marker).find('\n') != std::string::npos;
  }));
  EXPECT_EQ(read_file(marker), "again\n");
}

}  // namespace
}  // namespace vnt::updates
