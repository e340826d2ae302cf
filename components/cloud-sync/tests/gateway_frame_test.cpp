// The gateway request frame against the fake cloud: every script of answers and refreshes,
// with the sends, their tokens and the refreshes counted, what a rejected session takes
// (the sign-in only) and what it leaves (the gateway's connections, their links, local work).
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

constexpr const char* kRoute = "/v1/oauth/connections/gw-1/test";

class GatewayFrameTest : public SessionTest {
 protected:
  static ProviderReply refreshed(std::string_view refresh_token = "rt-2") {
    return cloud_json(200, grant_body("u1", "d1", refresh_token));
  }
};

TEST_F(GatewayFrameTest, EveryScriptEndsInItsOutcomeWithAtMostOneRefreshAndOneResend) {
  struct Case {
    const char* name;
    std::int64_t expires_in;  // of the stored session; 300 makes a refresh due
    std::vector<ProviderReply> refreshes;
    std::vector<ProviderReply> answers;
    std::string code;           // empty: success with the body "{\"ok\":N}"
    std::string what_happened;  // of the error, or the body of a success
    std::string recommended_action;  // of the error; empty: not compared
    std::string bearers;
    bool signed_in_after;
  };
  const std::string no_session = cloud_sign_in_required_error().what_happened;
  const Case cases[] = {
      {"200", 3600, {}, {cloud_json(200, R"({"ok":1})")}, "", R"({"ok":1})", "", "st-rt-1", true},
      {"201", 3600, {}, {cloud_json(201, R"({"ok":2})")}, "", R"({"ok":2})",
       "", "st-rt-1", true},
      {"401, refreshed, 200", 3600, {refreshed()},
       {cloud_json(401, ""), cloud_json(200, R"({"ok":3})")}, "", R"({"ok":3})", "",
       "st-rt-1 st-rt-2", true},
      {"the code 0401 in a 403", 3600, {refreshed()},
       {cloud_refusal(403, "VNT-CLOUD-0401", "expired"), cloud_json(200, R"({"ok":4})")}, "",
       R"({"ok":4})", "", "st-rt-1 st-rt-2", true},
      {"401, refreshed, 401: the sign-in goes", 3600, {refreshed()},
       {cloud_json(401, ""), cloud_json(401, "")}, "VNT-CLOUD-0401", no_session, "",
       "st-rt-1 st-rt-2", false},
      {"401, the forced refresh refused with 0401", 3600, {cloud_json(401, "")},
       {cloud_json(401, "")}, "VNT-CLOUD-0401", no_session, "", "st-rt-1", false},
      {"401, the forced refresh unanswered: kept", 3600,
       {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")}, {cloud_json(401, "")},
       "VNT-CLOUD-0503", "", "", "st-rt-1", true},
      {"401, refreshed, then a server error", 3600, {refreshed()},
       {cloud_json(401, ""), cloud_refusal(500, "VNT-CLOUD-0503", "down")}, "VNT-CLOUD-0503", "",
       "", "st-rt-1 st-rt-2", true},
      {"due: refreshed before the send", 300, {refreshed()}, {cloud_json(200, R"({"ok":5})")}, "",
       R"({"ok":5})", "", "st-rt-2", true},
      {"due, the refresh unanswered: nothing sent", 300,
       {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")}, {}, "VNT-CLOUD-0503", "", "", "",
       true},
      // Every other refusal is returned as the transport made it, without a retry.
      {"404 from the transport", 3600, {}, {cloud_json(404, "{}")}, "VNT-CLOUD-0404",
       "The cloud resource does not exist.", "Refresh the authoritative list and retry.",
       "st-rt-1", true},
      {"404 with the gateway's texts", 3600, {},
       {cloud_json(404, R"({"summary":"No such connection.","recommendedAction":"Reconnect."})")},
       "VNT-CLOUD-0404", "No such connection.", "Reconnect.", "st-rt-1", true},
      {"a 2xx carrying the code 0404", 3600, {},
       {cloud_json(200, R"({"code":"VNT-CLOUD-0404","summary":"Gone.","recommendedAction":"Look again."})")},
       "VNT-CLOUD-0404", "Gone.", "Look again.", "st-rt-1", true},
      {"a 2xx carrying the code 0404 and no texts", 3600, {},
       {cloud_json(202, R"({"code":"VNT-CLOUD-0404","summary":5})")}, "VNT-CLOUD-0404",
       "The cloud resource does not exist.", "Refresh the authoritative list and retry.",
       "st-rt-1", true},
      {"502 from the transport", 3600, {}, {cloud_json(502, "bad gateway")}, "VNT-CLOUD-0503", "",
       "", "st-rt-1", true},
      {"a provider code on a 401", 3600, {},
       {cloud_refusal(401, "VNT-PROVIDER-0401", "The provider token was revoked.")},
       "VNT-PROVIDER-0401", "The provider token was revoked.", "", "st-rt-1", true},
      {"a dropped connection", 3600, {}, {fakes::cloud_dropped()}, "VNT-CLOUD-0503", "", "",
       "st-rt-1", true},
      {"a 3xx with a JSON body and no Location", 3600, {}, {cloud_json(300, R"({"ok":6})")},
       "VNT-CLOUD-0510", "the gateway refused provider connection test with HTTP 300", "",
       "st-rt-1", true},
      {"a 307 without a Location", 3600, {}, {cloud_json(307, "{}")}, "VNT-CLOUD-0510",
       "the gateway refused provider connection test with HTTP 307", "", "st-rt-1", true},
  };
  seed_local_work();
  seed_gateway_connections();
  const std::string work = local_work();
  const std::string providers = provider_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in(c.expires_in);
    if (!c.refreshes.empty()) server_.serve_sequence("POST", "/v1/session/refresh", c.refreshes);
    if (!c.answers.empty()) server_.serve_sequence("POST", kRoute, c.answers);

    auto answer = cloud().gateway_connection_test("gw-1");
    if (c.code.empty()) {
      ASSERT_OK(answer);
      EXPECT_EQ(answer->dump(), c.what_happened);
    } else {
      ASSERT_FALSE(answer);
      EXPECT_EQ(answer.error().code, c.code);
      if (!c.what_happened.empty()) {
        EXPECT_EQ(answer.error().what_happened, c.what_happened);
      }
      if (!c.recommended_action.empty()) {
        EXPECT_EQ(answer.error().recommended_action, c.recommended_action);
      }
    }
    EXPECT_EQ(bearers("POST", kRoute), c.bearers);
    // Each send carried {} of its own; a refresh goes out at most once per call, plus a due one.
    for (const auto& sent : server_.requests("POST", kRoute)) EXPECT_EQ(sent.body, "{}");
    EXPECT_EQ(server_.refresh_count(), c.refreshes.size());

    auto stored = cloud().read_stored_session();
    ASSERT_OK(stored);
    EXPECT_EQ(stored->has_value(), c.signed_in_after);
    if (!c.signed_in_after) {
      for (std::string_view key : kAccountSettingKeys) EXPECT_EQ(cloud_row(key), "<no row>") << key;
    }
    // A rejected session takes the sign-in alone: the gateway's connections, their links and
    // every local table stay.
    EXPECT_EQ(provider_rows(), providers);
    EXPECT_EQ(local_work(), work);
  }
}

TEST_F(GatewayFrameTest, WithoutAStoredSessionNothingIsSentAndAReadFailureIsReturned) {
  auto signed_out = cloud().gateway_connection_test("gw-1");
  ASSERT_FALSE(signed_out);
  EXPECT_EQ(signed_out.error(), cloud_sign_in_required_error());

  // The forced refresh meets a refresh of another holder, and the session is gone before
  // the resend: VNT-CLOUD-0401, with nothing cleared and no second send.
  sign_in();
  server_.serve_once("POST", kRoute, cloud_json(401, ""));
  server_.serve_once("POST", "/v1/session/refresh",
                     cloud_refusal(409, "VNT-CLOUD-REFRESH-RACE", "raced"));
  int reads = 0;
  secrets_->on_call([&](MemoryCredentialAccess::Operation operation, std::string_view entry) {
    if (operation != MemoryCredentialAccess::Operation::read || entry != broker::CLOUD_SESSION_ENTRY)
      return;
    ++reads;
    if (reads == 3) secrets_->put(entry, broker::write_stored_session(session("rt-9")));
    if (reads == 4) secrets_->delete_secret(entry);
  });
  auto raced = cloud().gateway_connection_test("gw-1");
  secrets_->on_call(nullptr);
  ASSERT_FALSE(raced);
  EXPECT_EQ(raced.error(), cloud_sign_in_required_error());
  EXPECT_EQ(reads, 4);
  EXPECT_EQ(server_.requests("POST", kRoute).size(), 1u);
  EXPECT_NE(cloud_row("profile"), "<no row>");

  // A stored session that cannot be read is its own error, left in place.
  server_.reset();
  secrets_->put(broker::CLOUD_SESSION_ENTRY, "{");
  auto corrupt = cloud().gateway_connection_test("gw-1");
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().what_happened.starts_with("corrupt stored session: "));
  EXPECT_EQ(session_secret(), "{");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(GatewayFrameTest, AnotherProcessHoldingTheSessionLockFailsTheCallBeforeAnythingIsSent) {
  sign_in();
  CloudSync bounded = make_cloud({.lock_file_wait = std::chrono::milliseconds(200)});
  // Another process's hold is a hold of the file; this descriptor stands for it.
  const int fd = ::open(bounded.session_lock_path()->c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::flock(fd, LOCK_EX), 0);
  auto refused = bounded.gateway_connection_test("gw-1");
  ::close(fd);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-STORE-0001");
  EXPECT_TRUE(server_.requests().empty());
}

}  // namespace
}  // namespace vnt::cloud::testing

namespace vnt::cloud::testing {
namespace {

// A refusal that echoes what this device holds (its session and refresh tokens, a provider
// token) and credential-shaped text answers with none of them, in any of its texts, its
// details, or the log; a 2xx body that echoes the session is masked too.
TEST_F(GatewayFrameTest, TheServicesTextsNeverCarryTheDevicesSecrets) {
  const std::string refresh = "refresh-0123456789abcdef";
  const std::string token = "st-" + refresh;
  const std::string provider = "glpat-provider-token-0123456789";
  store_session(session(refresh));
  put_cloud_row("profile", R"({"displayName":"","email":"e","userId":"u1"})");
  put_cloud_row("sessionExpiresAt", "2026-01-01T01:00:00Z");
  put_cloud_row("deviceId", "d1");
  {
    auto stored = broker_->store_provider_connection("c1", provider);
    ASSERT_OK(stored);
  }
  const std::string echo = "session " + token + " refresh " + refresh + " provider " + provider +
                           " url https://bob:hunter22@git.example/r.git";
  json::Value envelope = json::Value::object();
  envelope.set("code", "VNT-OPERATION-0002");
  envelope.set("summary", echo);
  envelope.set("whatHappened", echo);
  envelope.set("recommendedAction", echo);
  json::Value details = json::Value::object();
  details.set("echo", echo);
  envelope.set("details", details);
  server_.serve_once("POST", kRoute, cloud_json(400, envelope.dump()));
  log::CapturingSink logs;
  auto refused = cloud().gateway_connection_test("gw-1");
  ASSERT_FALSE(refused);
  const std::string texts = refused.error().to_json();
  for (const std::string& secret : {token, refresh, provider, std::string("hunter22")})
    EXPECT_EQ(texts.find(secret), std::string::npos) << secret << " in " << texts;
  EXPECT_NE(texts.find("[REDACTED:device-secret]"), std::string::npos) << texts;
  for (const log::Event& line : logs.events())
    EXPECT_EQ(line.text.find(refresh), std::string::npos) << line;

  // A 2xx body: the session sent, another connection's token and a credential shape.
  const std::string shaped = "ghp_ZZZZzzzz9999yyyy8888xxxx7777wwww6666";
  server_.serve_once("POST", kRoute, cloud_json(200, R"({"health":{"note":")" + token + " " +
                                                         provider + " " + shaped + R"("}})"));
  auto answered = cloud().gateway_connection_test("gw-1");
  ASSERT_OK(answered);
  for (const std::string& secret : {refresh, provider, shaped})
    EXPECT_EQ(answered->dump().find(secret), std::string::npos) << answered->dump();
}

}  // namespace
}  // namespace vnt::cloud::testing
