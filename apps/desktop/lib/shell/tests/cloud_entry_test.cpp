// The cloud account's commands through the dispatcher over a real core: a fresh app.db, the
// secret store in memory, the fake cloud on loopback TLS, and a recording xdg-open on PATH.
// A full sign-in, rename, overview, status and sign-out; the argument refusals that never
// reach the core; and the fixed web pages over test hosts.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "entry/cloud.h"
#include "fakes/cloud_server.h"
#include "shell_fixture.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/log/log.h"
#include "vantorel/shell/openers.h"
#include "vantorel/tasks/tasks.h"
#include "vantorel/testing/scoped_env.h"
#include "vantorel/app-store/app-store.h"

namespace vnt::shell {
namespace {

namespace fs = std::filesystem;
using fakes::cloud_json;
using testing::parsed;
using testing::ReplyBox;

// The user code sits in the fragment, so a comparison with the whole link also shows that nothing
// after the # was lost on the way to the opener.
constexpr std::string_view kLink = "https://app.cloud.test/device/authorize#code=WXYZ-2345";
// A distinctive value, so that a plain text search of replies and log events finds it wherever it
// leaks.
constexpr std::string_view kDeviceCode = "dc-secret-7";

// The core needs a sink to bootstrap; these tests look only at replies, requests and side effects,
// so events are discarded.
class NoEvents final : public core::CoreEventSink {
 public:
  void emit(const core::CoreEvent&) override {}
};

// Builds the token part of an approved sign-in. The session token is derived from the refresh
// token, so "rt-1" yields "st-rt-1", which a test can search for. The expiry dates lie far ahead
// so that the session does not lapse during a run.
std::string grant(std::string_view refresh_token) {
  return R"({"user":{"id":"u1","email":"u1@example.com","displayName":"Una"},"sessionToken":"st-)" +
         std::string(refresh_token) + R"(","refreshToken":")" + std::string(refresh_token) +
         R"(","expiresAt":"2099-01-01T00:00:00Z","refreshExpiresAt":"2099-02-01T00:00:00Z",)"
         R"("deviceId":"d1"})";
}

// Member order matters here. The paths derive from dir_, and path_ changes PATH before server_ and
// the core are built, so both see the recording opener's folder first. Destruction runs the other
// way, so the dispatcher, state and core handles go before the server, and PATH is restored before
// the folder is removed.
class CloudEntryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script appends each of its arguments as a line of its own, so the log grows over a test
    // and an argument split in two would show as an extra line.
    fs::create_directories(bin_);
    ::vnt::testing::write_file(bin_ / "xdg-open", "#!/bin/sh\nprintf '%s\\n' \"$@\" >> \"" +
                                                       opened_log_.string() + "\"\n");
    ::chmod((bin_ / "xdg-open").c_str(), 0755);
    fs::create_directories(dir_ / "vantorel");
    core::AppCoreOptions options;
    // Points the core at the loopback server and, with the next line, keeps its credentials in
    // memory, so a test touches neither a real cloud nor the user's secret store.
    options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(server_.endpoint());
    options.credential_access = secrets_;
    auto core = core::AppCore::bootstrap(dir_ / "vantorel" / "app.db", std::nullopt,
                                         std::make_shared<NoEvents>(),
                                         core::default_system_git_locations(), options);
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a null
    // core_.
    ASSERT_TRUE(core) << core.error().what_happened;
    core_ = *core;
    // The same core is reached two ways: commands find it through state_, while settings_rows
    // reads its store through core_.
    state_->manage_core(core_);
    dispatcher_ = std::make_shared<Dispatcher>(state_, std::make_shared<tasks::TaskPool>());
  }

  CommandReply call(std::string command, std::string_view arguments = "{}") {
    return testing::call(*dispatcher_, std::move(command), parsed(arguments));
  }
  // What the recording xdg-open was handed, one argument a line.
  std::string opened() {
    // The file does not exist until the opener first runs, so its absence reads as nothing opened.
    return fs::exists(opened_log_) ? ::vnt::testing::read_file(opened_log_) : std::string();
  }
  // Every settings row, "group/key=value" a line.
  std::string settings_rows() {
    // The guard is held until the function returns, so the rows are read under one lock. Failures
    // come back as marker text, which shows up in a comparison.
    auto guard = store::lock_app_db(core_->store());
    if (!guard) return "<locked>";
    // In SQL, text joined to NULL is NULL, so without coalesce a row with no value would lose its
    // group and key as well. The ordering makes two snapshots comparable as plain text.
    auto statement = (*guard)->prepare(
        "SELECT group_id || '/' || key || '=' || coalesce(value, 'NULL') FROM settings ORDER BY 1");
    if (!statement) return "<unreadable>";
    std::string out;
    for (auto row = statement->step(); row && *row; row = statement->step()) {
      auto text = statement->column_text(0);
      out += (text ? *text : std::string("?")) + "\n";
    }
    return out;
  }

  ::vnt::testing::TempDir dir_;
  fs::path bin_ = dir_ / "bin";
  fs::path opened_log_ = dir_ / "opened.log";
  // The recording xdg-open first, the rest of PATH (openssl for the fake's CA) after it.
  std::string path_text_ = (dir_ / "bin").string() + ":" + std::getenv("PATH");
  ::vnt::testing::ScopedEnv path_{"PATH", path_text_.c_str()};
  fakes::CloudServer server_;
  // Shared with the core through its options.
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::shared_ptr<core::AppCore> core_;
  std::shared_ptr<ShellState> state_ = std::make_shared<ShellState>();
  std::shared_ptr<Dispatcher> dispatcher_;
};

// One session from start to end, where each step relies on the state left by the one before. The
// server's answers are queued just ahead of the command that uses them, so moving a command means
// moving its answer too.
TEST_F(CloudEntryTest, ASignInRenameOverviewStatusAndSignOutThroughTheCommands) {
  // Signed out: no account, no overview, a status with nothing flushed, and nothing sent.
  EXPECT_EQ(call("cloud_account").json, "null");
  EXPECT_EQ(call("cloud_account_overview").json, "null");
  CommandReply signed_out = call("cloud_status");
  ASSERT_TRUE(signed_out.ok) << signed_out.json;
  EXPECT_EQ(parsed(signed_out.json).find("auditFlushed")->dump(),
            R"({"corrupt":0,"failed":0,"pending":0,"sent":0})");
  EXPECT_EQ(parsed(signed_out.json).find("state")->dump(), R"("signed-out")");
  CommandReply nothing_pending = call("cloud_sign_in_open_browser");
  ASSERT_FALSE(nothing_pending.ok);
  EXPECT_EQ(parsed(nothing_pending.json).find("whatHappened")->dump(),
            R"("there is no sign-in waiting to be approved")");
  EXPECT_TRUE(server_.requests().empty());

  // The verification address served here is the one the opener must receive later, which ties the
  // browser step to this answer.
  server_.serve_once("POST", "/v1/device/code",
                     cloud_json(200, R"({"deviceCode":")" + std::string(kDeviceCode) +
                                         R"(","userCode":"WXYZ-2345","verificationUri":")" +
                                         std::string(kLink) + R"(","expiresIn":600,"interval":5})"));
  CommandReply started = call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
  ASSERT_TRUE(started.ok) << started.json;
  EXPECT_EQ(parsed(started.json).find("userCode")->dump(), R"("WXYZ-2345")");
  CommandReply browser = call("cloud_sign_in_open_browser");
  ASSERT_TRUE(browser.ok) << browser.json;
  EXPECT_EQ(browser.json, "null");
  // The opener runs detached, so the reply can arrive before the script has written its line; the
  // log is therefore polled.
  EXPECT_TRUE(::vnt::testing::eventually([&] { return opened() == std::string(kLink) + "\n"; }))
      << opened();
  // Cancelling an attempt that is not the pending one answers false and leaves attempt-1 alive, as
  // the polls below show.
  EXPECT_EQ(call("cloud_sign_in_cancel", R"({"attemptId":"attempt-9"})").json, "false");

  // The first poll gets pending and the second the approval. substr(1) drops the opening brace of
  // the grant, so its fields continue the object begun by the status field.
  server_.serve_sequence("POST", "/v1/device/token",
                         {cloud_json(200, R"({"status":"pending"})"),
                          cloud_json(200, R"({"status":"approved",)" + grant("rt-1").substr(1))});
  const std::string poll = R"({"attemptId":"attempt-1","deviceCode":")" + std::string(kDeviceCode) +
                           R"(","deviceName":"Desk"})";
  EXPECT_EQ(call("cloud_sign_in_poll", poll).json, R"({"status":"pending"})");
  CommandReply approved = call("cloud_sign_in_poll", poll);
  ASSERT_TRUE(approved.ok) << approved.json;
  // The session token stays in the back end: the approval sent to the page must not contain it.
  EXPECT_EQ(approved.json.find("st-rt-1"), std::string::npos);
  EXPECT_EQ(call("cloud_account").json,
            R"({"displayName":"Una","email":"u1@example.com","id":"u1","state":"signed-in"})");

  // The new name in the account reply is the one in this answer, while the id, email and state
  // stay as they were.
  server_.serve_once("PUT", "/v1/account/profile",
                     cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com","displayName":"Una Lima"}})"));
  EXPECT_EQ(call("cloud_account_profile_update", R"({"displayName":" Una Lima "})").json,
            R"({"displayName":"Una Lima","email":"u1@example.com","id":"u1","state":"signed-in"})");

  server_.serve_once("GET", "/v1/devices", cloud_json(200, R"({"devices":[{"id":"d1"}]})"));
  // One section fails on purpose. The overview as a whole must still succeed and name that section
  // under unavailable, with a reason fit for display.
  server_.serve_once("GET", "/v1/organizations", cloud_json(500, "{}"));
  CommandReply overview = call("cloud_account_overview");
  ASSERT_TRUE(overview.ok) << overview.json;
  const json::Value document = parsed(overview.json);
  // The device name is this machine's own label, not the "Desk" given at sign-in, so the expected
  // text has to be computed at run time. The two expiry dates are those of the grant.
  EXPECT_EQ(document.find("session")->dump(),
            R"({"deviceId":"d1","deviceName":)" + json::quote(device_label()) +
                R"(,"lastSyncAt":null,"refreshExpiresAt":"2099-02-01T00:00:00Z","sessionExpiresAt":"2099-01-01T00:00:00Z"})");
  EXPECT_EQ(document.find("unavailable")->dump(),
            R"([{"reason":"The Vantorel cloud is unavailable.","section":"organizations"}])");

  // With a session the status asks the server, and this answer turns the state to online; the same
  // command said signed-out at the start without sending anything.
  server_.serve_once("GET", "/v1/session",
                     cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com"},"deviceId":"d1"})"));
  CommandReply online = call("cloud_status");
  ASSERT_TRUE(online.ok) << online.json;
  EXPECT_EQ(parsed(online.json).find("state")->dump(), R"("online")");
  EXPECT_EQ(parsed(online.json).find("auditFlushed")->dump(),
            R"({"corrupt":0,"failed":0,"pending":0,"sent":0})");

  // The server accepts the logout, which is what remoteSessionRevoked reports. The account is then
  // null again, as it was at the beginning.
  server_.serve_once("POST", "/v1/session/logout", cloud_json(200, "{}"));
  CommandReply out = call("cloud_sign_out");
  ASSERT_TRUE(out.ok) << out.json;
  EXPECT_EQ(parsed(out.json).find("remoteSessionRevoked")->dump(), "true");
  EXPECT_EQ(call("cloud_account").json, "null");
}

// Each case leaves out one argument or gives it a null, a wrong kind or an unknown value, and the
// others it gives are well formed, so the refusal can only be about that one. Targets are matched
// by exact case: "website" is accepted in the last test, "Website" is refused here.
TEST_F(CloudEntryTest, NoArgumentRefusalReachesTheCore) {
  struct Case {
    const char* command;
    const char* arguments;
    // The argument the refusal must name.
    const char* key;
  } cases[] = {
      {"cloud_sign_in_start", R"({"deviceName":"Desk"})", "attemptId"},
      {"cloud_sign_in_start", R"({"attemptId":"attempt-1"})", "deviceName"},
      {"cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":null})", "deviceName"},
      {"cloud_sign_in_poll", R"({"attemptId":"attempt-1","deviceName":"Desk"})", "deviceCode"},
      {"cloud_sign_in_poll", R"({"attemptId":"attempt-1","deviceCode":"dc-secret-7","deviceName":5})",
       "deviceName"},
      {"cloud_sign_in_cancel", R"({"attemptId":7})", "attemptId"},
      {"cloud_account_profile_update", "{}", "displayName"},
      {"cloud_account_profile_update", R"({"displayName":["Una"]})", "displayName"},
      {"policy_overrides", R"({"operationId":5})", "operationId"},
      {"external_link_open", R"({"target":"https://x"})", "target"},
      {"external_link_open", R"({"target":"Website"})", "target"},
      {"external_link_open", "{}", "target"},
  };
  // Taken before the first command, so that any settings row written by a refused one shows as a
  // difference afterwards.
  const std::string before = settings_rows();
  // Must exist before the loop, since it has to catch what the refusals themselves log.
  log::CapturingSink logs;
  for (const Case& c : cases) {
    CommandReply refused = call(c.command, c.arguments);
    ASSERT_FALSE(refused.ok) << c.command << " " << c.arguments;
    const std::string text = testing::refused_argument_text(refused.json);
    EXPECT_TRUE(text.starts_with("invalid args `" + std::string(c.key) + "` for command `" +
                                 c.command + "`: "))
        << refused.json;
    // The device code is a credential until approved: no refusal quotes it.
    EXPECT_EQ(refused.json.find("dc-secret-7"), std::string::npos) << refused.json;
  }
  // Three independent signs that the refusals had no effect: no request reached the server, the
  // opener did not run, and the settings rows are unchanged.
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(opened(), "");
  EXPECT_EQ(settings_rows(), before);
  // The credential rule applies to the log too, so each captured event gets the same search as the
  // replies.
  for (const log::Event& event : logs.events())
    EXPECT_EQ(event.text.find("dc-secret-7"), std::string::npos) << event;
}

TEST_F(CloudEntryTest, PolicyListingsPassTheCoresAnswersOn) {
  CommandReply listed = call("policy_list");
  ASSERT_TRUE(listed.ok) << listed.json;
  // Only the outer shape is checked, so the test does not depend on which policies the core lists.
  EXPECT_TRUE(parsed(listed.json).is_object() || parsed(listed.json).is_array()) << listed.json;
  // Absent, null and a text id are all accepted because the argument is optional; a number is
  // refused, as the cases of the previous test show.
  for (const char* arguments : {"{}", R"({"operationId":null})", R"({"operationId":"op-1"})"}) {
    CommandReply overrides = call("policy_overrides", arguments);
    ASSERT_TRUE(overrides.ok) << overrides.json;
    EXPECT_EQ(overrides.json, "[]") << arguments;
  }
}

TEST_F(CloudEntryTest, EachWebPageIsBuiltFromItsHostAndAnEmptyHostOpensNothing) {
  // Three different hosts, so a page built from the wrong one cannot match: website uses the
  // first, onboarding and accountDevices the second, releases and security the third.
  const entry::WebHosts hosts{"www.vantorel.test", "app.vantorel.test", "vantorel.test"};
  struct Case {
    const char* target;
    const char* address;
  } cases[] = {
      {"website", "https://www.vantorel.test"},
      {"onboarding", "https://app.vantorel.test/onboarding"},
      {"releases", "https://vantorel.test/releases"},
      {"security", "https://vantorel.test/security"},
      {"accountDevices", "https://app.vantorel.test/account/devices"},
  };
  // Grows with the opener's log, which is only appended to. Comparing the whole text each time
  // also catches a page opened twice or out of turn.
  std::string expected;
  for (const Case& c : cases) {
    ReplyBox box;
    // Calls the entry function directly instead of going through the dispatcher, because only this
    // way can the test supply its own hosts. The box collects the reply.
    CommandInvocation call = testing::invocation("external_link_open", box,
                                                 parsed(R"({"target":")" + std::string(c.target) + "\"}"));
    entry::open_external_link(call, hosts);
    EXPECT_EQ(box.wait().json, "null") << c.target;
    expected += std::string(c.address) + "\n";
    // Waiting here, before the next case, keeps two detached openers from writing in either order.
    EXPECT_TRUE(::vnt::testing::eventually([&] { return opened() == expected; })) << opened();
  }

  // The build's own hosts are empty: the answer says so and nothing is started, with or
  // without a core.
  auto no_core = std::make_shared<ShellState>();
  Dispatcher bare(no_core, std::make_shared<tasks::TaskPool>());
  for (const Case& c : cases) {
    // The same targets through the ordinary command path, which takes no hosts from the test.
    CommandReply reply = testing::call(bare, "external_link_open",
                                       parsed(R"({"target":")" + std::string(c.target) + "\"}"));
    EXPECT_FALSE(reply.ok);
    EXPECT_EQ(reply.json, R"("the web cloud endpoint was not included in this build")") << c.target;
  }
  // A private host is refused by the cloud endpoint rules.
  auto refused = entry::external_link_address(requests::ExternalLink::Website,
                                              {"192.168.1.4", "", ""});
  // Has to stop the test on failure, because the next line reads the error, which exists only on a
  // refusal.
  ASSERT_FALSE(refused);
  EXPECT_NE(refused.error().text.find("private"), std::string::npos) << refused.error().text;
  // Still the text left by the first loop, so neither the empty hosts nor the private one started
  // the opener.
  EXPECT_EQ(opened(), expected);
}

}  // namespace
}  // namespace vnt::shell
