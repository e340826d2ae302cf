// The run path without a display, as a user takes it: scripts/bridge (which scripts/run starts)
// announces itself where scripts/ipc looks, in a file only this user can read, and the link it
// prints gives a browser the pages with the shell's object.
#include <sys/stat.h>

#include <gtest/gtest.h>
#include <httplib.h>

#include "bridge_session.h"
#include "ui_pages.h"

namespace vnt::bridge::testing {
namespace {

mode_t mode_of(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return 0;
  return st.st_mode & 07777;
}

using Environment = std::map<std::string, std::optional<std::string>>;

vnt::testing::ProcessResult ipc(const Environment& environment, const std::string& command) {
  return vnt::testing::run_process({"bash", source_script("ipc").string(), command}, {}, environment);
}

TEST(BridgeRunPathTest, ScriptsFindTheBridgeInAFileOfItsUserAlone) {
  vnt::testing::TempDir chosen;
  struct Case {
    const char* name;
    std::map<std::string, std::string> environment;  // for the bridge, besides the session's
    // Folders the program had to make, which must come out closed to others.
    std::vector<std::filesystem::path> made;
  };
  const Case cases[] = {
      {"the runtime folder", {}, {}},
      {"a chosen file", {{"VANTOREL_BRIDGE_FILE", (chosen / "a/b/bridge.json").string()}},
       {chosen / "a", chosen / "a/b"}},
  };
  for (const Case& c : cases) {
    std::string pid;
    std::filesystem::path file;
    Environment caller;
    {
      BridgeSession bridge({.environment = c.environment, .through_scripts = true});
      ASSERT_TRUE(bridge.started()) << c.name << ": " << bridge.failure();
      file = bridge.announcement();
      std::vector<std::filesystem::path> made = c.made;
      if (c.environment.empty()) made.push_back(file.parent_path());
      for (const auto& folder : made) EXPECT_EQ(mode_of(folder), 0700u) << c.name << ": " << folder;
      EXPECT_EQ(mode_of(file), 0600u) << c.name;

      // The caller shares only what locates the file: the runtime folder or the chosen file.
      caller = {{"XDG_RUNTIME_DIR", bridge.environment().at("XDG_RUNTIME_DIR")},
                {"VANTOREL_BRIDGE_FILE", std::nullopt}};
      for (const auto& [key, value] : c.environment) caller[key] = value;
      auto answered = ipc(caller, "core_ping");
      EXPECT_EQ(answered.exit_code, 0) << c.name << ": " << answered.err;
      EXPECT_EQ(answered.out, "{\"ok\":true,\"value\":null}\n") << c.name;
    }
    EXPECT_FALSE(std::filesystem::exists(file)) << c.name << ": the announcement outlived the bridge";
    auto after = ipc(caller, "core_ping");
    EXPECT_EQ(after.exit_code, 1) << c.name;
    EXPECT_NE(after.err.find("no running bridge"), std::string::npos) << c.name << ": " << after.err;
  }
}

TEST(BridgeRunPathTest, AnnouncementsAreNeitherExposedNorTakenFromALaterBridge) {
  vnt::testing::TempDir runtime;
  std::filesystem::permissions(runtime.path(), std::filesystem::perms::owner_all,
                               std::filesystem::perm_options::replace);
  const std::map<std::string, std::string> shared = {{"XDG_RUNTIME_DIR", runtime.path().string()}};
  const std::filesystem::path file = announcement_for(shared);

  // A runtime folder that others may enter is refused before anything is announced.
  std::filesystem::create_directories(file.parent_path());
  std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0755),
                               std::filesystem::perm_options::replace);
  {
    BridgeSession exposed({.environment = shared, .through_scripts = true});
    EXPECT_FALSE(exposed.started());
    EXPECT_FALSE(std::filesystem::exists(file));
  }
  std::filesystem::permissions(file.parent_path(), std::filesystem::perms(0700),
                               std::filesystem::perm_options::replace);

  // The first bridge to end leaves the announcement of the one that replaced it.
  auto first = std::make_unique<BridgeSession>(BridgeOptions{.environment = shared, .through_scripts = true});
  ASSERT_TRUE(first->started()) << first->failure();
  const std::string first_token = first->token();
  // So that the second session waits for its own announcement, not the first one's.
  std::filesystem::remove(file);
  BridgeSession second({.environment = shared, .through_scripts = true});
  ASSERT_TRUE(second.started()) << second.failure();
  first.reset();
  ASSERT_TRUE(std::filesystem::exists(file));
  EXPECT_NE(vnt::testing::read_file(file).find(second.token()), std::string::npos);
  auto answered = ipc({{"XDG_RUNTIME_DIR", runtime.path().string()}, {"VANTOREL_BRIDGE_FILE", std::nullopt}},
                      "core_ping");
  EXPECT_EQ(answered.exit_code, 0) << answered.err;
  EXPECT_NE(first_token, second.token());
}

TEST(BridgeRunPathTest, TheTokenLinkServesPagesWithTheShellObject) {
  BridgeSession bridge;
  ASSERT_TRUE(bridge.started()) << bridge.failure();
  httplib::Client client(bridge.origin());
  auto entered = client.Get("/__vantorel/enter?token=" + bridge.token());
  ASSERT_TRUE(entered);
  ASSERT_EQ(entered->status, 302);
  std::string cookies;
  for (auto [at, end] = entered->headers.equal_range("Set-Cookie"); at != end; ++at) {
    const std::string& value = at->second;
    cookies += (cookies.empty() ? "" : "; ") + value.substr(0, value.find(';'));
  }
  const std::string tag = "<script src=\"" + std::string(kPageShimPath) + "\"></script>";

  struct Case {
    const char* name;
    httplib::Headers headers;
    bool shim;
  };
  const Case cases[] = {
      {"entered through the link", {{"Cookie", cookies}}, true},
      {"token cookie only", {{"Cookie", "vantorel_token=" + bridge.token()}}, false},
      {"bearer token", {{"Authorization", "Bearer " + bridge.token()}}, false},
  };
  for (const Case& c : cases) {
    auto page = client.Get("/", c.headers);
    ASSERT_TRUE(page) << c.name;
    ASSERT_EQ(page->status, 200) << c.name;
    const std::size_t at = page->body.find(tag);
    if (!c.shim) {
      EXPECT_EQ(at, std::string::npos) << c.name;
      continue;
    }
    // First in the head, so it runs before any script of the page.
    ASSERT_NE(at, std::string::npos) << c.name << ": " << page->body.substr(0, 400);
    EXPECT_EQ(at, page->body.find("<script")) << c.name;
    EXPECT_EQ(at, page->body.find('>', page->body.find("<head")) + 1) << c.name;
  }

  auto shim = client.Get(std::string(kPageShimPath), {{"Cookie", cookies}});
  ASSERT_TRUE(shim);
  EXPECT_EQ(shim->status, 200);
  EXPECT_NE(shim->body.find("window.__VANTOREL__"), std::string::npos);
  auto outsider = client.Get(std::string(kPageShimPath));
  ASSERT_TRUE(outsider);
  EXPECT_EQ(outsider->status, 401);
}

}  // namespace
}  // namespace vnt::bridge::testing
