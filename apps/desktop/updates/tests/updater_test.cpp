/*
 * Runs the updater and its commands against a test host that serves a manifest and a package, with
 * recorders in place of the window and the installer. A test sets the host's replies first, then
 * calls a check or an install, and compares the outcome with the stored state, the events and the
 * files in the target folder. gtest builds the fixture anew for each test, but the cases looped
 * over inside one test share its state, events and installer.
 */
#include <gtest/gtest.h>

#include "fakes/release_host.h"
#include "fakes/minisign_keys.h"
#include "recording.h"
#include "vantorel/json/json.h"
#include "vantorel/updates/updates.h"

namespace vnt::updates {
namespace {

using testing::MinisignKey;
using testing::RecordingInstaller;
using testing::RecordingSink;
using testing::ReleaseHost;
using testing::Reply;

constexpr const char* kManifestPath = "/releases/stable/latest.json";

// The values are pasted in without JSON escaping, so they must not contain quotes or backslashes.
std::string manifest(const std::string& version, const std::string& url,
                     const std::string& signature) {
  return R"({"version":")" + version + R"(","platforms":{"linux-x86_64-appimage":{"url":")" + url +
         R"(","signature":")" + signature + R"("}}})";
}

// Members are built in the order they are declared, not in the order of the initialiser list.
// host_ and key_ must therefore stand before transport_ and updater_, which take the certificate
// file, the address and the public key from them, and dir_ before installer_.
class UpdaterTest : public ::testing::Test {
 protected:
  UpdaterTest()
      : transport_(http::make_curl_transport({.ca_file = host_.ca_file()})),
        updater_(*transport_, {.manifest_url = host_.url(kManifestPath),
                               .target_keys = {"linux-x86_64-appimage", "linux-x86_64"},
                               .public_key = key_.public_key()}) {}

  // Publishes `package` as release 0.2.0, signed by `signer`.
  void publish(const std::string& package, const MinisignKey& signer, Reply reply = {}) {
    // The body is replaced whatever the caller passed, so `reply` only decides how the package is
    // sent, for example its piece size.
    reply.body = package;
    host_.serve("/pkg/Vantorel.AppImage", reply);
    // The signature covers exactly these package bytes. A test that afterwards serves something
    // else at the package path therefore gets a mismatch without touching the manifest.
    host_.serve(kManifestPath, {.body = manifest("0.2.0", host_.url("/pkg/Vantorel.AppImage"),
                                                 signer.sign(package)),
                                .content_type = "application/json"});
  }

  // The temporary folder starts empty and the recording installer writes nothing, so an entry
  // found here was left by the updater.
  std::vector<std::filesystem::path> files_in_target_folder() const {
    std::vector<std::filesystem::path> out;
    for (const auto& entry : std::filesystem::directory_iterator(dir_.path())) out.push_back(entry.path());
    return out;
  }

  ReleaseHost host_;
  MinisignKey key_;
  vnt::testing::TempDir dir_;
  std::unique_ptr<http::HttpTransport> transport_;
  Updater updater_;
  UpdateState state_;
  RecordingSink events_;
  RecordingInstaller installer_{dir_ / "Vantorel.AppImage"};
};

TEST_F(UpdaterTest, CheckReadsTheManifestOverHttps) {
  // A 204 is a successful check without an update, while 404 and 500 share one general text. A
  // body that arrives but cannot be used keeps the manifest reader's own error.
  struct Case {
    std::string name;
    Reply reply;
    std::optional<std::string> version;
    std::string error;
  } cases[] = {
      {"update", {.body = manifest("v0.2.0", "https://h/p", "s")}, "0.2.0", ""},
      {"same version", {.body = manifest("0.1.18", "https://h/p", "s")}, std::nullopt, ""},
      {"no content", {.status = 204}, std::nullopt, ""},
      {"server error", {.status = 500, .body = "oops"}, std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"not found", {.status = 404}, std::nullopt,
       "Could not fetch a valid release JSON from the remote"},
      {"no version", {.body = R"({"url":"u","signature":"s"})"}, std::nullopt,
       "missing field `version`"},
  };
  for (const auto& c : cases) {
    host_.serve(kManifestPath, c.reply);
    auto found = updater_.check();
    if (!c.error.empty()) {
      ASSERT_FALSE(found) << c.name;
      EXPECT_EQ(found.error(), c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name << ": " << found.error();
    // The result nests an optional in an Expected: the outer level tells whether the check worked,
    // the inner one whether there is an update.
    EXPECT_EQ(found->has_value() ? std::optional((*found)->version) : std::nullopt, c.version)
        << c.name;
  }
  // The host's request list covers all the cases above, so one loop at the end checks the Accept
  // header for the whole test.
  for (const auto& [path, accept] : host_.requests()) EXPECT_EQ(accept, "application/json");
}

TEST_F(UpdaterTest, CertificateChecksStayOn) {
  host_.serve(kManifestPath, {.body = manifest("0.2.0", "https://h/p", "s")});
  // This transport is not given the host's certificate file, so the check must fail even though
  // the address and key are the same as in the fixture.
  auto untrusting = http::make_curl_transport();
  Updater updater(*untrusting, updater_.config());
  auto found = updater.check();
  ASSERT_FALSE(found);
  EXPECT_FALSE(found.error().empty());

  auto plain = updater_.config();
  plain.manifest_url = "http://127.0.0.1:1/releases/stable/latest.json";
  Updater over_http(*transport_, plain);
  EXPECT_FALSE(over_http.check());
}

TEST_F(UpdaterTest, CheckCommandKeepsTheStateAndTellsTheWindow) {
  // Before the first check the state is empty, which is reported as JSON null.
  EXPECT_EQ(update_status(state_), "null");

  host_.serve(kManifestPath, {.body = manifest("0.2.0", "https://h/p", "s")});
  auto reply = update_check(updater_, state_, events_);
  ASSERT_TRUE(reply) << reply.error();
  const std::string info =
      R"({"currentVersion":"0.1.18","version":"0.2.0","notes":null,"pubDate":null,"mandatory":false})";
  EXPECT_EQ(to_json(*reply), R"({"currentVersion":"0.1.18","updateAvailable":true,"update":)" + info + "}");
  EXPECT_EQ(update_status(state_), info);

  // A failed check says nothing about the update, so the one already known stays in place.
  host_.serve(kManifestPath, {.status = 503});
  EXPECT_FALSE(update_check(updater_, state_, events_));
  EXPECT_EQ(update_status(state_), info);

  // A successful check that finds nothing newer does replace the state and empties it.
  host_.serve(kManifestPath, {.body = manifest("0.1.18", "https://h/p", "s")});
  reply = update_check(updater_, state_, events_);
  ASSERT_TRUE(reply) << reply.error();
  EXPECT_EQ(to_json(*reply), R"({"currentVersion":"0.1.18","updateAvailable":false,"update":null})");
  EXPECT_EQ(update_status(state_), "null");
  // A second empty check has nothing left to clear.
  reply = update_check(updater_, state_, events_);
  ASSERT_TRUE(reply) << reply.error();

  const auto events = events_.events();
  // Four checks give two events: the failed one and the repeated empty one stay silent.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].window, "main");
  EXPECT_EQ(events[0].name, "update-available");
  EXPECT_EQ(events[0].payload, info);
  EXPECT_EQ(events[1].name, "update-cleared");
  EXPECT_EQ(events[1].payload, "null");
}

TEST_F(UpdaterTest, InstallDownloadsVerifiesAndHandsOver) {
  const std::string package(300000, 'p');
  // One round announces the package length and one does not; the progress total must be the size
  // in the first and null in the second.
  for (bool announce : {true, false}) {
    // Fresh recorders in each round keep the counts below to a single install.
    RecordingSink events;
    RecordingInstaller installer(dir_ / "Vantorel.AppImage");
    publish(package, key_, {.announce_length = announce, .piece = 50000});
    auto done = update_install(updater_, state_, events, installer);
    ASSERT_TRUE(done) << done.error();
    ASSERT_EQ(installer.installed.size(), 1u);
    EXPECT_EQ(installer.installed[0], package);
    // The package is handed over readable and writable by its owner alone. It has no execute bits
    // yet; giving them is the installer's work.
    EXPECT_EQ(installer.mode & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);

    uint64_t last = 0;
    std::size_t progress = 0;
    for (const auto& e : events.events()) {
      // An install does a check of its own and can announce the update, so other events may stand
      // among the progress ones.
      if (e.name != "update-progress") continue;
      ++progress;
      auto value = json::parse(e.payload);
      ASSERT_TRUE(value);
      const uint64_t downloaded = value->find("downloaded")->as_unsigned();
      // The counts must rise strictly, which rules out repeated or backward reports. The last one
      // has to reach 300000, so the end of the transfer is reported too.
      EXPECT_GT(downloaded, last);
      last = downloaded;
      const json::Value* total = value->find("total");
      // The key must be present even when the total is unknown. ASSERT is used because the pointer
      // is dereferenced next.
      ASSERT_NE(total, nullptr);
      if (announce) {
        EXPECT_EQ(total->as_unsigned(), package.size());
      } else {
        EXPECT_TRUE(total->is_null());
      }
    }
    EXPECT_GE(progress, 1u);
    EXPECT_EQ(last, package.size());
  }
  for (const auto& [path, accept] : host_.requests()) {
    if (path == "/pkg/Vantorel.AppImage") {
      EXPECT_EQ(accept, "application/octet-stream");
    }
  }
}

TEST_F(UpdaterTest, FailedInstallsKeepTheUpdateAndLeaveNothingBehind) {
  MinisignKey stranger;
  // arrange runs right before its own install, and publish overwrites the replies of the case
  // before. Two cases publish a good release and then replace only the package reply, so the
  // manifest stays valid and the failure comes from the download or the signature check.
  struct Case {
    std::string name;
    std::function<void()> arrange;
    std::string error;
  } cases[] = {
      {"missing package",
       [&] {
         publish("bytes", key_);
         host_.serve("/pkg/Vantorel.AppImage", {.status = 404});
       },
       "`Download request failed with status: 404 Not Found`"},
      {"other key", [&] { publish("bytes", stranger); },
       "The signature was created with a different key than the one provided"},
      {"changed bytes",
       [&] {
         publish("bytes", key_);
         host_.serve("/pkg/Vantorel.AppImage", {.body = "bytes!"});
       },
       "The signature verification failed"},
  };
  for (const auto& c : cases) {
    c.arrange();
    auto done = update_install(updater_, state_, events_, installer_);
    ASSERT_FALSE(done) << c.name;
    EXPECT_EQ(done.error(), c.error) << c.name;
    EXPECT_TRUE(installer_.installed.empty()) << c.name;
    // The check inside the install succeeded, so the update stays stored although installing it
    // failed.
    EXPECT_TRUE(state_.get().has_value()) << c.name;
    // A partial or refused download must not stay next to the target.
    EXPECT_TRUE(files_in_target_folder().empty()) << c.name;
  }
}

TEST_F(UpdaterTest, InstallWithoutAnUpdateClearsFirst) {
  // The state holds an update from an earlier check, but the manifest now offers only the running
  // version. The install checks again, so the outdated entry is cleared and the window told before
  // the call fails.
  state_.put(UpdateInfo{"0.1.18", "0.1.19", std::nullopt, std::nullopt, false});
  host_.serve(kManifestPath, {.body = manifest("0.1.18", "https://h/p", "s")});
  auto done = update_install(updater_, state_, events_, installer_);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "No update is available.");
  EXPECT_EQ(events_.names(), std::vector<std::string>{"update-cleared"});
}

TEST_F(UpdaterTest, TargetIsCheckedBeforeTheDownload) {
  publish("bytes", key_);
  // The empty path makes target() fail. The package must then never be requested, so a program
  // that cannot replace itself does not download first.
  RecordingInstaller nowhere{std::filesystem::path()};
  auto done = update_install(updater_, state_, events_, nowhere);
  ASSERT_FALSE(done);
  EXPECT_EQ(done.error(), "no target");
  for (const auto& [path, accept] : host_.requests()) EXPECT_NE(path, "/pkg/Vantorel.AppImage");
}

// A host that stops sending mid-transfer must not hold the download for ever; the limits
// are shortened here, the product's are 30 s to connect and 1 KiB/s over 60 s.
TEST_F(UpdaterTest, StalledDownloadIsCut) {
  // The transfer is cut when it stays below 1024 bytes per second for one second, which keeps the
  // test short.
  auto impatient = http::make_curl_transport(
      {.ca_file = host_.ca_file(), .low_speed_limit = 1024, .low_speed_time = std::chrono::seconds(1)});
  Updater updater(*impatient, updater_.config());
  // The length is not announced and the pieces are ten bytes, so the transfer is far below the
  // limit even before the host stalls.
  publish(std::string(100000, 'p'), key_, {.announce_length = false, .piece = 10, .stall = true});
  auto done = update_install(updater, state_, events_, installer_);
  ASSERT_FALSE(done);
  // This is the start of libcurl's own message for a transfer below the speed limit. Only that
  // part is searched for, because the limits follow in the text.
  EXPECT_NE(done.error().find("Operation too slow"), std::string::npos) << done.error();
  EXPECT_TRUE(installer_.installed.empty());
  EXPECT_TRUE(files_in_target_folder().empty());
}

}  // namespace
}  // namespace vnt::updates
