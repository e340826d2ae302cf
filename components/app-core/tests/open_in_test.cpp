/*
 * Checks how repository paths are resolved and then handed to the desktop opener, file manager,
 * terminal or editor. Small recording programs stand in for these, and each start leaves its
 * working directory and bracketed arguments in a marker file, which the tests compare with the
 * exact text expected. A test therefore catalogues the folder, makes a call, waits for the marker,
 * and removes it before expecting another start. Refusals are compared as text made of the error
 * code and message, and several tests also check that no marker appeared.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <optional>
#include <string>

#include "app_core_fixture.h"
#include "fake_programs.h"
#include "vantorel/app-core/open_in.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::ScopedHome;
using testing::AppCoreTest;
using testing::outcome;

constexpr std::string_view kTraversal =
    "VNT-OPERATION-0002: the file path must be a repository-relative path without traversal";

// A working folder catalogued as "repo-1" (no Git needed), recording stand-ins for xdg-open
// and the terminal alone on PATH, and an editor table of one recording editor.
class OpenInTest : public AppCoreTest {
 protected:
  // The path members below have default initializers, so they are already set when this body runs.
  OpenInTest() {
    fs::create_directories(work_ / "src");
    ::vnt::testing::write_file(work_ / "src/main.c", "int main;\n");
    ::vnt::testing::write_file(dir_.path() / "outside.txt", "secret\n");
    for (const char* tool : {"xdg-open", "x-terminal-emulator"}) {
      testing::write_recording_program(bin_ / tool, marker_);
    }
  }

  // The alias is stored as given, which lets a test catalogue "~/work". The editor's path is
  // configured here, but no file exists there until install_editor runs.
  AppCore& start_catalogued(const std::string& path_alias) {
    AppCoreOptions options;
    options.editor_installations = {{"zed", "Zed", {(dir_.path() / "editor").string()}}};
    AppCore& core = start({}, std::move(options));
    discovery::open::OpenedRepository opened;
    opened.repository.id = "repo-1";
    opened.repository.display_name = "Work";
    opened.repository.path_alias = path_alias;
    opened.repository.last_activity_at = "2024-05-01T10:00:00Z";
    opened.canonical_hash = "0123456789abcdef";
    EXPECT_EQ(outcome(discovery::catalogue::insert_repository(core.store(), opened)),
              "ok");
    return core;
  }
  void install_editor() { testing::write_recording_program(dir_.path() / "editor", marker_); }

  // Resolved locations have their links followed, so expected paths must be canonical as well.
  // fs::canonical throws when the folder is missing, so this cannot be called after a test has
  // removed it.
  fs::path canonical_work() const { return fs::canonical(work_); }
  std::string started() { return testing::wait_for_marker(marker_); }

  fs::path work_ = dir_.path() / "work";
  fs::path bin_ = dir_.path() / "bin";
  fs::path marker_ = dir_.path() / "started.txt";
  // Declared after bin_, whose value it reads, since members are initialized in declaration order.
  // It is optional so that a test can end the setting early and make a new one.
  std::optional<ScopedEnv> path_{std::in_place, "PATH",
                                 bin_.c_str()};
};

// The text of the path decides, not where it leads: "src/../src/main.c" would end at an existing
// file inside the folder and is still refused. Drive letters and a leading "./" are refused too.
TEST_F(OpenInTest, PathsThatAreNotPlainRelativeNamesAreRefused) {
  start_catalogued(work_.string());
  for (const char* path : {"", "/src/main.c", "C:", "C:src", "c:/src", "//server/share/x",
                           "./src/main.c", "..", "src/../src/main.c", "src/..", "."}) {
    EXPECT_EQ(outcome(core_->open_in().util_file_location("repo-1", path)), kTraversal) << path;
  }
  // Refused before the catalogue is read.
  EXPECT_EQ(outcome(core_->open_in().util_file_location("nope", "../x")), kTraversal);
}

TEST_F(OpenInTest, AFileLocationIsCanonicalInsideTheWorkingFolder) {
  start_catalogued(work_.string());
  const std::string file = (canonical_work() / "src/main.c").string();
  // The first flag says whether the file exists, the second whether an editor is available. The
  // two trailing strings are given where the path needs escaping for display: the backslash, byte
  // 5C, is written out, so src\main.c is shown as src\x5Cmain.c while the real path keeps its
  // backslash.
  struct Case {
    std::string path;
    FileLocation expected;
  } cases[] = {
      {"src/main.c", {"main.c", "src/main.c", file, true, false}},
      // A backslash is a character of a name on Linux, as for Git: another file, not there.
      {"src\\main.c",
       {"src\\main.c", "src\\main.c", (canonical_work() / "src\\main.c").string(), false, false,
        "src\\x5Cmain.c", (canonical_work() / "src\\x5Cmain.c").string()}},
      {"..\\x", {"..\\x", "..\\x", (canonical_work() / "..\\x").string(), false, false, "..\\x5Cx",
                  (canonical_work() / "..\\x5Cx").string()}},
      {"src//./main.c/", {"main.c", "src//./main.c/", file, true, false}},
      {"src/missing.txt",
       {"missing.txt", "src/missing.txt", (canonical_work() / "src/missing.txt").string(), false,
        false}},
      // A folder is not a file to open.
      {"src", {"src", "src", (canonical_work() / "src").string(), false, false}},
  };
  // The "src//./main.c/" case shows that doubled slashes, an inner dot and a trailing slash are
  // accepted: the relative path is returned as asked, and the absolute one is tidied.
  for (const auto& c : cases) {
    auto location = core_->open_in().util_file_location("repo-1", c.path);
    ASSERT_EQ(outcome(location), "ok") << c.path;
    EXPECT_EQ(*location, c.expected) << c.path;
  }
  // The core was started before this file existed, so availability has to be looked up on each
  // request and not remembered from startup.
  install_editor();
  EXPECT_TRUE(core_->open_in().util_file_location("repo-1", "src/main.c")->editor_available);
}

TEST_F(OpenInTest, LinksAreFollowedAndMayNotLeadOutOfTheWorkingFolder) {
  start_catalogued(work_.string());
  fs::create_symlink(dir_.path() / "outside.txt", work_ / "escape.txt");
  // This link also points outside the folder, but at nothing. It is reported as a missing file at
  // the link's own path, not as an escape.
  fs::create_symlink(dir_.path() / "gone.txt", work_ / "dangling.txt");
  fs::create_symlink(work_ / "src/main.c", work_ / "inside.c");

  EXPECT_EQ(outcome(core_->open_in().util_file_location("repo-1", "escape.txt")),
            "VNT-OPERATION-0002: the file resolves outside the repository working directory");
  EXPECT_EQ(outcome(core_->open_in().util_open_file("repo-1", "escape.txt")),
            "VNT-OPERATION-0002: the file resolves outside the repository working directory");

  auto dangling = core_->open_in().util_file_location("repo-1", "dangling.txt");
  ASSERT_EQ(outcome(dangling), "ok");
  EXPECT_FALSE(dangling->exists);
  EXPECT_EQ(dangling->absolute_path, (canonical_work() / "dangling.txt").string());
  const std::string missing =
      "VNT-OPERATION-0002: the file does not exist in the current working directory";
  EXPECT_EQ(outcome(core_->open_in().util_open_file("repo-1", "dangling.txt")), missing);
  // A folder counts as missing here too, because a file request needs a file.
  EXPECT_EQ(outcome(core_->open_in().util_reveal_file("repo-1", "src")), missing);

  auto inside = core_->open_in().util_file_location("repo-1", "inside.c");
  ASSERT_EQ(outcome(inside), "ok");
  EXPECT_EQ(inside->absolute_path, (canonical_work() / "src/main.c").string());
  EXPECT_FALSE(fs::exists(marker_));
}

TEST_F(OpenInTest, TheWorkingFolderIsExpandedFromHomeAndMustExist) {
  // Home is the parent of the working folder, so "~/work" expands to it.
  ScopedHome home(dir_.path());
  start_catalogued("~/work");
  auto location = core_->open_in().util_file_location("repo-1", "src/main.c");
  ASSERT_EQ(outcome(location), "ok");
  EXPECT_EQ(location->absolute_path, (canonical_work() / "src/main.c").string());

  fs::remove_all(work_);
  // The text after the last colon is the reason for the failure, so just the prefix is compared.
  EXPECT_THAT(outcome(core_->open_in().util_file_location("repo-1", "src/main.c")),
              StartsWith("VNT-OPERATION-0002: the repository working directory cannot be "
                         "resolved: "));
  EXPECT_THAT(outcome(core_->open_in().util_open_terminal("repo-1")),
              StartsWith("VNT-OPERATION-0002: cannot open the terminal: "));
}

// The name holds spaces, a semicolon and a command substitution. One pair of brackets in the
// record shows that no shell split or ran any of it; the leading "/" is the directory the opener
// was started in.
TEST_F(OpenInTest, OpeningAFileHandsItsPathToTheOpenerAsOneArgument) {
  start_catalogued(work_.string());
  ::vnt::testing::write_file(work_ / "two words; $(touch x).txt", "x");
  ASSERT_EQ(outcome(core_->open_in().util_open_file("repo-1", "two words; $(touch x).txt")), "ok");
  EXPECT_EQ(started(), "/ [" + (canonical_work() / "two words; $(touch x).txt").string() + "]\n");
}

// A freshly cloned repository must not get to run a program through the desktop's opener.
TEST_F(OpenInTest, ProgramsAndLaunchersAreNotOpened) {
  start_catalogued(work_.string());
  // The mode is 0601: the owner may read and write, and the execute bit is set for others alone.
  // The refusal therefore cannot depend on the owner's execute bit.
  testing::write_with_mode(work_ / "run.sh", "#!/bin/sh\n",
                           fs::perms::owner_read | fs::perms::owner_write | fs::perms::others_exec);
  ::vnt::testing::write_file(work_ / "app.desktop", "[Desktop Entry]\n");
  ::vnt::testing::write_file(work_ / "App.DESKTOP", "[Desktop Entry]\n");
  // The two launcher names differ in case, so the suffix has to be matched without regard to it.
  for (const char* file : {"run.sh", "app.desktop", "App.DESKTOP"}) {
    EXPECT_EQ(outcome(core_->open_in().util_open_file("repo-1", file)),
              "VNT-OPERATION-0002: this file is a program or launcher, so Vantorel does not "
              "open it; reveal it in the file manager instead")
        << file;
  }
  EXPECT_FALSE(fs::exists(marker_));
}

// PATH has no dbus-send in this test, so revealing falls back to the opener with the parent
// folder: src/main.c gives src.
TEST_F(OpenInTest, TheFileManagerShowsTheFolderThatHoldsTheItem) {
  start_catalogued(work_.string());
  ASSERT_EQ(outcome(core_->open_in().util_reveal_file("repo-1", "src/main.c")), "ok");
  EXPECT_EQ(started(), "/ [" + (canonical_work() / "src").string() + "]\n");
  // Without this, the next wait could read the record of the first start.
  fs::remove(marker_);

  // The repository itself is shown even when its folder is gone: nothing is examined.
  fs::remove_all(work_);
  ASSERT_EQ(outcome(core_->open_in().util_reveal("repo-1")), "ok");
  // The expected path is the plain parent of the stored alias, because the removed folder can no
  // longer be made canonical.
  EXPECT_EQ(started(), "/ [" + dir_.path().string() + "]\n");
}

// The file manager on the session bus shows the item itself; when it does not answer, the
// folder that holds it is opened instead.
TEST_F(OpenInTest, RevealingAsksTheFileManagerOverDBusFirst) {
  start_catalogued(work_.string());
  ::vnt::testing::write_file(work_ / "a, b%.txt", "x");
  const fs::path asked = dir_.path() / "dbus.txt";
  const std::string item = (canonical_work() / "a, b%.txt").string();
  // The comma becomes %2C, the space %20 and the percent sign %25. Escaping the comma matters
  // because dbus-send splits array items at commas, which would turn this one file into two.
  const std::string uri_path =
      canonical_work().string() + "/a%2C%20b%25.txt";

  testing::write_recording_program(bin_ / "dbus-send", asked, 0);
  ASSERT_EQ(outcome(core_->open_in().util_reveal_file("repo-1", "a, b%.txt")), "ok");
  EXPECT_EQ(testing::wait_for_marker(asked),
            "/ [--session] [--print-reply] [--reply-timeout=5000] "
            "[--dest=org.freedesktop.FileManager1] [--type=method_call] "
            "[/org/freedesktop/FileManager1] [org.freedesktop.FileManager1.ShowItems] "
            "[array:string:file://" + uri_path + "] [string:]\n");
  EXPECT_FALSE(fs::exists(marker_));

  fs::remove(asked);
  testing::write_recording_program(bin_ / "dbus-send", asked, 1);
  ASSERT_EQ(outcome(core_->open_in().util_reveal_file("repo-1", "a, b%.txt")), "ok");
  // Both markers are filled this time: the bus was tried, failed, and the opener then received the
  // containing folder.
  EXPECT_FALSE(testing::wait_for_marker(asked).empty());
  EXPECT_EQ(started(), "/ [" + canonical_work().string() + "]\n");
}

TEST_F(OpenInTest, TheTerminalStartsInTheWorkingFolderWithNoArguments) {
  start_catalogued(work_.string());
  ASSERT_EQ(outcome(core_->open_in().util_open_terminal("repo-1")), "ok");
  // The record is the directory alone, with no bracketed argument after it.
  EXPECT_EQ(started(), canonical_work().string() + "\n");
}

TEST_F(OpenInTest, AMissingProgramIsAStartFailureWithItsReason) {
  start_catalogued(work_.string());
  // This folder was the whole of PATH, so neither the opener nor the terminal can be found any
  // more.
  fs::remove_all(bin_);
  path_.reset();
  path_.emplace("PATH", bin_.c_str());
  EXPECT_THAT(outcome(core_->open_in().util_open_file("repo-1", "src/main.c")),
              StartsWith("VNT-OPERATION-0002: cannot open the file: "));
  EXPECT_THAT(outcome(core_->open_in().util_reveal("repo-1")),
              StartsWith("VNT-OPERATION-0002: cannot open the file manager: "));
}

// The first three calls run before the editor is installed and so show the order of checks: an
// unknown repository and a bad path are both reported ahead of the missing editor.
TEST_F(OpenInTest, EditorsGetThePathAsTheirOneArgument) {
  start_catalogued(work_.string());
  EXPECT_EQ(core_->open_in().util_open_editor("nope").error().code, "VNT-REPO-DISCOVERY-0001");
  EXPECT_EQ(core_->open_in().util_open_editor("repo-1").error().code, "VNT-EDITOR-0001");
  EXPECT_EQ(outcome(core_->open_in().util_open_file_editor("repo-1", "../x")), kTraversal);

  install_editor();
  ASSERT_EQ(outcome(core_->open_in().util_open_file_editor("repo-1", "src/main.c")), "ok");
  EXPECT_EQ(started(), "/ [" + (canonical_work() / "src/main.c").string() + "]\n");
  fs::remove(marker_);
  ASSERT_EQ(outcome(core_->open_in().util_open_editor("repo-1")), "ok");
  // The repository is passed under its stored path, while the file above was passed under its
  // canonical one.
  EXPECT_EQ(started(), "/ [" + work_.string() + "]\n");
}

TEST_F(OpenInTest, AnEditorThatCannotStartIsNamedInTheError) {
  start_catalogued(work_.string());
  // The file exists and is executable, so the editor counts as found, but its interpreter does not
  // exist and the start fails. That separates this error code from the one for no editor at all.
  testing::write_with_mode(dir_.path() / "editor", "#!/nonexistent/interpreter\n",
                           fs::perms::owner_all);
  auto result = core_->open_in().util_open_editor("repo-1");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "VNT-EDITOR-0002");
  EXPECT_THAT(result.error().what_happened,
              StartsWith("Vantorel found Zed at " + (dir_.path() / "editor").string() +
                         " but could not start it: "));
}

}  // namespace
}  // namespace vnt::core
