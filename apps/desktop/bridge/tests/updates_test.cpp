// Self-update through the real program against a fake HTTPS release host: the check, the
// stored update, a failed check, and an installation that replaces the AppImage and starts
// the new copy in place of the running program.
#include <gmock/gmock.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "bridge_session.h"
#include "fakes/minisign_keys.h"
#include "fakes/release_host.h"

namespace vnt::bridge::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::updates::testing::MinisignKey;
using ::vnt::updates::testing::ReleaseHost;
using ::vnt::updates::testing::Reply;

constexpr const char* kManifestPath = "/releases/stable/latest.json";

// A program that runs and exits 0, marked as a type-2 AppImage (the loader ignores the bytes
// of the mark).
std::string runnable_appimage() {
  std::string program = ::vnt::testing::read_file("/bin/true");
  program.replace(8, 3, std::string("AI\x02", 3));
  return program;
}

class UpdatesBridgeTest : public ::testing::Test {
 protected:
  void publish(const std::string& version, const std::string& package) {
    host_.serve("/pkg/Vantorel.AppImage", {.body = package});
    host_.serve(kManifestPath,
                {.body = R"({"version":")" + version +
                         R"(","notes":"Fixes","platforms":{"linux-x86_64-appimage":{"url":")" +
                         host_.url("/pkg/Vantorel.AppImage") + R"(","signature":")" +
                         key_.sign(package) + R"("}}})",
                 .content_type = "application/json"});
  }

  BridgeOptions options(std::map<std::string, std::string> environment = {}) {
    ::vnt::testing::write_file(dir_ / "key.b64", key_.public_key());
    return BridgeOptions{{"--update-manifest", host_.url(kManifestPath), "--update-ca",
                          host_.ca_file().string(), "--update-pubkey",
                          (dir_ / "key.b64").string()},
                         std::move(environment), {}};
  }

  static std::vector<LoggedEvent> update_events(BridgeSession& bridge) {
    std::vector<LoggedEvent> out;
    for (auto& event : bridge.events())
      if (event.event.starts_with("update-")) out.push_back(event);
    return out;
  }

  ReleaseHost host_;
  MinisignKey key_;
  ::vnt::testing::TempDir dir_;
};

TEST_F(UpdatesBridgeTest, CheckStoresTheUpdateAndTellsTheMainWindow) {
  publish("0.2.0", runnable_appimage());
  BridgeSession bridge(options());
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  IpcAnswer checked = bridge.call("update_check");
  ASSERT_TRUE(checked.ok) << checked.body;
  EXPECT_EQ(checked.value.find("currentVersion")->as_string(), "0.1.18");
  EXPECT_EQ(checked.value.find("updateAvailable")->dump(), "true");
  EXPECT_EQ(checked.value.find("update")->find("version")->as_string(), "0.2.0");
  auto events = update_events(bridge);
  ASSERT_FALSE(events.empty());
  EXPECT_EQ(events.back().event, "update-available");
  EXPECT_EQ(events.back().target, "main");

  IpcAnswer status = bridge.call("update_status");
  ASSERT_TRUE(status.ok) << status.body;
  EXPECT_EQ(status.value.find("version")->as_string(), "0.2.0");
  EXPECT_EQ(status.value.find("notes")->as_string(), "Fixes");

  // A failed check answers its text as a plain string and keeps what was found.
  host_.serve(kManifestPath, {.status = 500, .body = "down"});
  IpcAnswer failed = bridge.call("update_check");
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.body,
            R"({"ok":false,"error":"Could not fetch a valid release JSON from the remote"})");
  EXPECT_EQ(bridge.call("update_status").value.find("version")->as_string(), "0.2.0");

  // Not started from an AppImage: refused before anything is downloaded.
  publish("0.2.0", runnable_appimage());
  IpcAnswer refused = bridge.call("update_install");
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.value.as_string(),
            "this copy of Vantorel was not started from an AppImage, so it cannot replace itself");
  for (const auto& [path, accept] : host_.requests())
    EXPECT_NE(path, "/pkg/Vantorel.AppImage") << "the package was fetched";
}

TEST_F(UpdatesBridgeTest, InstallReplacesTheAppImageAndStartsTheNewCopy) {
  const std::string package = runnable_appimage();
  publish("0.2.0", package);
  const fs::path appimage = dir_ / "Vantorel.AppImage";
  ::vnt::testing::write_file(appimage, "old copy");
  BridgeSession bridge(options({{"APPIMAGE", appimage.string()}}));
  ASSERT_TRUE(bridge.started()) << bridge.failure();

  // The program ends by becoming the new copy, so the call gets no answer.
  IpcAnswer install = bridge.call("update_install");
  EXPECT_FALSE(install.ok) << install.body;
  EXPECT_TRUE(::vnt::testing::eventually(
      [&] { return ::vnt::testing::read_file(appimage) == package; }));
  struct stat info {};
  ASSERT_EQ(::stat(appimage.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0755u);
  bool progress = false;
  for (const auto& [path, accept] : host_.requests())
    if (path == "/pkg/Vantorel.AppImage") progress = accept == "application/octet-stream";
  EXPECT_TRUE(progress) << "the package was not downloaded as a binary";
  // Nothing but the replaced AppImage is left beside it.
  std::vector<std::string> left;
  for (const auto& entry : fs::directory_iterator(dir_.path())) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"Vantorel.AppImage", "key.b64"}));
}

}  // namespace
}  // namespace vnt::bridge::testing
