#include <gmock/gmock.h>

#include <filesystem>
#include <string>
#include <vector>

#include "fake_programs.h"
#include "vantorel/app-core/editors.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/testing/testing.h"

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::ElementsAre;
using ::vnt::testing::ScopedEnv;
using ::vnt::testing::ScopedHome;
using ::vnt::testing::TempDir;

TEST(ExpandHomePrefix, OnlyATildeAndSlashBecomeHome) {
  struct Case {
    const char* home;
    std::string path;
    std::string expected;
  } cases[] = {
      {"/h/me", "~/x/y", "/h/me/x/y"},
      {"/h/me", "~/", "/h/me/"},
      {"/h/me", "~\\x", "~\\x"},
      {"/h/me", "~x", "~x"},
      {"/h/me", "/a/~/b", "/a/~/b"},
      {nullptr, "~/x", "~/x"},
  };
  for (const auto& c : cases) {
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(expand_home_prefix(c.path), c.expected) << c.path;
  }
}

TEST(DefaultEditors, AreTheThreeInTheirOrderAtTheirFixedLocations) {
  const auto table = default_editor_installations();
  ASSERT_EQ(table.size(), 3u);
  EXPECT_EQ(table[0].id, "vscode");
  EXPECT_EQ(table[0].name, "Visual Studio Code");
  EXPECT_THAT(table[0].locations,
              ElementsAre("/usr/bin/code", "/usr/share/code/bin/code", "/snap/bin/code"));
  EXPECT_EQ(table[1].id, "cursor");
  EXPECT_THAT(table[1].locations, ElementsAre("/usr/bin/cursor", "/opt/cursor/cursor"));
  EXPECT_EQ(table[2].id, "zed");
  EXPECT_THAT(table[2].locations, ElementsAre("/usr/bin/zed", "~/.local/bin/zed"));
}

// Only an executable regular file is an installation: a missing path, a folder and a plain
// file are passed over, and a location under "~/" is looked for in the current HOME.
TEST(DetectEditors, FindsTheFirstExecutableFileOfEachEditor) {
  TempDir dir;
  const fs::path root = dir.path();
  fs::create_directories(root / "folder");
  testing::write_with_mode(root / "plain", "x", fs::perms::owner_read | fs::perms::owner_write);
  testing::write_with_mode(root / "vscode", "#!/bin/sh\n", fs::perms::owner_all);
  testing::write_with_mode(root / "home/.local/bin/zed", "#!/bin/sh\n", fs::perms::owner_all);
  const std::vector<EditorInstallations> table = {
      {"vscode", "Visual Studio Code",
       {(root / "missing").string(), (root / "folder").string(), (root / "plain").string(),
        (root / "vscode").string()}},
      {"cursor", "Cursor", {(root / "plain").string()}},
      {"zed", "Zed", {"~/.local/bin/zed"}},
  };

  ScopedHome home(root / "home");
  EXPECT_THAT(detect_editors(table),
              ElementsAre(DetectedEditor{"vscode", "Visual Studio Code", root / "vscode"},
                          DetectedEditor{"zed", "Zed", root / "home/.local/bin/zed"}));
  EXPECT_THAT(editor_availability(table),
              ElementsAre(EditorAvailability{"vscode", "Visual Studio Code", true},
                          EditorAvailability{"cursor", "Cursor", false},
                          EditorAvailability{"zed", "Zed", true}));

  ScopedHome elsewhere(root / "other");
  EXPECT_THAT(detect_editors(table),
              ElementsAre(DetectedEditor{"vscode", "Visual Studio Code", root / "vscode"}));
}

TEST(NoSupportedEditorError, NamesTheEditorsAndEveryLocationSearched) {
  ScopedHome home("/home/ada");
  const VntError error = no_supported_editor_error(default_editor_installations());
  EXPECT_EQ(error.code, "VNT-EDITOR-0001");
  EXPECT_THAT(error.what_happened,
              ::testing::StartsWith(
                  "Vantorel looked for Visual Studio Code, Cursor, Zed in /usr/bin/code and "
                  "/usr/share/code/bin/code and /snap/bin/code and /usr/bin/cursor and "
                  "/opt/cursor/cursor and /usr/bin/zed and /home/ada/.local/bin/zed and found "
                  "none of them. "));
  EXPECT_EQ(error.what_remains_safe,
            "The repository was not opened and nothing on disk was changed.");
  EXPECT_THAT(error.recommended_action,
              ::testing::StartsWith("Install Visual Studio Code, Cursor, Zed into one of those "
                                    "folders, then try again. "));
  EXPECT_FALSE(error.details);
}

}  // namespace
}  // namespace vnt::core
