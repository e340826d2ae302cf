// The cloud status against the fake cloud: every combination of the due refresh, the session
// probe and the forced second chance, the checks of the probe's answer, and the settings the
// document reports. Local work never goes with a rejected session.
#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

// The same text is expected whether the second probe or the forced refresh is answered with 401,
// so the cases share it.
const std::string kUnauthorised = "No Vantorel cloud session is stored on this device, or it expired.";

class StatusTest : public SessionTest {
 public:
  // Signed in as u1 on `device`, the session expiring `expires_in` seconds from now.
  void sign_in(std::int64_t expires_in = 3600, std::optional<std::string> device = "d1") {
    store_session(session("rt-1", device));
    put_cloud_row("profile", R"({"displayName":"","email":"e","userId":"u1"})");
    // Counted from the fixture's fixed clock, not from the real time, so the limit can be hit to
    // the second. The sum is made in signed numbers, as `expires_in` is signed.
    put_cloud_row("sessionExpiresAt",
                  unix_secs_to_utc_text(static_cast<std::uint64_t>(static_cast<std::int64_t>(kNow) + expires_in)));
    put_cloud_row("refreshExpiresAt", "2026-02-01T00:00:00Z");
    if (device) put_cloud_row("deviceId", *device);
  }
  // The device member is raw JSON text with its leading comma, spliced in after the user. Passing
  // `,"deviceId":5` gives a number where text belongs, and an empty argument leaves the key out
  // altogether.
  static ProviderReply probe_ok(std::string_view device_member = R"(,"deviceId":"d1")") {
    return cloud_json(200, R"({"user":{"id":"u1","email":"e"})" + std::string(device_member) + "}");
  }
  // The grant carries "rt-2", so a probe sent after it shows "st-rt-2". That is how the cases tell
  // a refreshed token from the old one.
  static ProviderReply refreshed() { return cloud_json(200, grant_body("u1", "d1", "rt-2")); }
};

// Turns a value of another type into its JSON text instead of failing, so a mismatch shows what
// was really there.
std::string text_or_null(const json::Value& value) {
  return value.is_null() ? "null" : value.is_string() ? value.as_string() : value.dump();
}

TEST_F(StatusTest, EveryProbeAndRefreshScriptEndsInItsStateAndNeverTakesLocalWork) {
  struct Case {
    const char* name;
    std::int64_t expires_in;  // of the stored session; 300 makes the refresh due
    // Replies are used up in order, one for each request. An empty list means that no route is set
    // up for that request.
    std::vector<ProviderReply> refreshes;
    std::vector<ProviderReply> probes;
    std::string state;
    bool requires_reauth;
    // An empty string stands for some text that is not fixed here, as for a dropped connection.
    // "null" stands for no error at all.
    std::string session_error;  // "null" for none
    std::string bearers;        // the probes' tokens, in order
    int refreshes_sent;
  };
  const std::string server_error = "The request to the cloud service could not be completed: maintenance.";
  // A 401 that a refresh does not cure, or an answer for another account or device, ends the
  // session. A dropped connection, a 503 or a 300 leaves it in place and reports offline. In the
  // longest case the due refresh gives rt-2, the probe with st-rt-2 gets 401, the forced refresh
  // gives rt-3, and the probe with st-rt-3 gets 401 again. That makes two refreshes, two probes
  // and a signed-out device.
  const Case cases[] = {
      {"online", 3600, {}, {probe_ok()}, "online", false, "null", "st-rt-1", 0},
      {"offline on a drop", 3600, {}, {fakes::cloud_dropped()}, "offline", false, "", "st-rt-1", 0},
      {"offline on a server error", 3600, {},
       {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")}, "offline", false, server_error,
       "st-rt-1", 0},
      {"an answer of another status", 3600, {}, {cloud_json(300, "{}")}, "offline", false,
       "the session check was refused with HTTP 300", "st-rt-1", 0},
      {"401, refreshed, online", 3600, {refreshed()}, {cloud_json(401, ""), probe_ok()}, "online",
       false, "null", "st-rt-1 st-rt-2", 1},
      {"401 twice", 3600, {refreshed()}, {cloud_json(401, ""), cloud_json(401, "")}, "signed-out",
       true, kUnauthorised, "st-rt-1 st-rt-2", 1},
      {"401, the refresh refused as unauthorised", 3600, {cloud_json(401, "")},
       {cloud_json(401, "")}, "signed-out", true, kUnauthorised, "st-rt-1", 1},
      {"401, the refresh unanswered", 3600, {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")},
       {cloud_json(401, "")}, "offline", false, server_error, "st-rt-1", 1},
      {"401, the refresh of another account", 3600, {cloud_json(200, grant_body("u2", "d1"))},
       {cloud_json(401, "")}, "signed-out", true,
       "the session refresh belongs to a different account", "st-rt-1", 1},
      {"due, refreshed, online", 300, {refreshed()}, {probe_ok()}, "online", false, "null",
       "st-rt-2", 1},
      {"not due at 301 seconds", 301, {}, {probe_ok()}, "online", false, "null", "st-rt-1", 0},
      {"due, the refresh unanswered: no probe", 300,
       {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")}, {}, "offline", false, server_error,
       "", 1},
      {"due, the refresh unauthorised", 300, {cloud_json(401, "")}, {}, "signed-out", true,
       kUnauthorised, "", 1},
      {"due and refreshed, then 401 twice", 300, {refreshed(), cloud_json(200, grant_body("u1", "d1", "rt-3"))},
       {cloud_json(401, ""), cloud_json(401, "")}, "signed-out", true, kUnauthorised,
       "st-rt-2 st-rt-3", 2},
      // The probe's answer, checked in order.
      {"no user", 3600, {}, {cloud_json(200, R"({"deviceId":"d1"})")}, "signed-out", true,
       "the session probe carried no user id", "st-rt-1", 0},
      {"an empty device id", 3600, {}, {probe_ok(R"(,"deviceId":"")")}, "signed-out", true,
       "the session probe carried an invalid device id", "st-rt-1", 0},
      {"a device id of a number", 3600, {}, {cloud_json(200, R"({"deviceId":5})")}, "signed-out",
       true, "the session probe carried no user id", "st-rt-1", 0},
      {"a numeric device id", 3600, {}, {probe_ok(R"(,"deviceId":5)")}, "signed-out", true,
       "the session probe carried an invalid device id", "st-rt-1", 0},
      {"another account", 3600, {}, {cloud_json(200, R"({"user":{"id":"u2"},"deviceId":"d1"})")},
       "signed-out", true, "the session probe belongs to a different account", "st-rt-1", 0},
      {"no device where the session has one", 3600, {}, {probe_ok(R"(,"deviceId":null)")},
       "signed-out", true, "the session probe belongs to a different device", "st-rt-1", 0},
      {"another device", 3600, {}, {probe_ok(R"(,"deviceId":"d2")")}, "signed-out", true,
       "the session probe belongs to a different device", "st-rt-1", 0},
  };
  seed_local_work();
  // Taken once before the loop and compared after each case. The loop does not seed again, so
  // damage done by one case would also show in those after it.
  const std::string work = local_work();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    exec("DELETE FROM cloud_audit_queue");
    // Put back for each case, so that the count expected below is exactly 1 whatever happened
    // before.
    exec("INSERT INTO cloud_audit_queue VALUES ('aq-1', 'org', '{}', 'i', '2026-01-01T00:00:00Z', "
         "0, '2026-01-01T00:00:00Z')");
    // Needed on each pass, because a case that ends signed out has removed the session and its
    // rows, and one with a refresh has replaced the token.
    sign_in(c.expires_in);
    if (!c.refreshes.empty()) server_.serve_sequence("POST", "/v1/session/refresh", c.refreshes);
    if (!c.probes.empty()) server_.serve_sequence("GET", "/v1/session", c.probes);
    auto status = cloud().status();
    ASSERT_OK(status);
    EXPECT_EQ(status->find("state")->as_string(), c.state);
    EXPECT_EQ(status->find("requiresReauth")->as_bool(), c.requires_reauth);
    const std::string error = text_or_null(*status->find("sessionError"));
    if (c.session_error.empty()) {
      EXPECT_NE(error, "null");
    } else {
      EXPECT_EQ(error, c.session_error);
    }
    std::string bearers;
    // Joins the tokens of the probes in the order they were sent, with the seven characters of
    // "Bearer " cut off. An empty result shows that no probe was sent, as when a due refresh
    // fails.
    for (const auto& probe : server_.requests("GET", "/v1/session"))
      bearers += (bearers.empty() ? "" : " ") + probe.header("Authorization").value_or("none").substr(7);
    EXPECT_EQ(bearers, c.bearers);
    EXPECT_EQ(server_.requests("POST", "/v1/session/refresh").size(),
              static_cast<std::size_t>(c.refreshes_sent));
    // A session that is still held is the stored one; a removed one took the account rows.
    auto stored = cloud().read_stored_session();
    ASSERT_OK(stored);
    // Offline keeps the session, so the device can go on when the service answers again.
    // Signed-out must have removed it.
    EXPECT_EQ(stored->has_value(), c.state != "signed-out");
    if (c.state == "signed-out") {
      EXPECT_EQ(cloud_row("profile"), "<no row>");
    }
    // Local work and the audit queue stay whatever the service said.
    EXPECT_EQ(local_work(), work);
    EXPECT_EQ(status->find("auditQueuePending")->as_unsigned(), 1u);
  }
}

TEST_F(StatusTest, ASignedOutDeviceAsksNothingAndTheDocumentHasItsEightKeysInOrder) {
  auto status = cloud().status();
  ASSERT_OK(status);
  // Comparing the whole dump fixes the names, the order and the defaults of the keys. Here
  // requiresReauth is false: it marks a session that was rejected, not a device that simply has
  // none.
  EXPECT_EQ(status->dump(),
            R"({"auditQueuePending":0,"baseUrl":"https://api.cloud.test","capsuleSync":false,)"
            R"("lastSyncAt":null,"note":"Local Git work never depends on this state; only cloud )"
            R"(features degrade.","requiresReauth":false,"sessionError":null,"state":"signed-out"})");
  EXPECT_TRUE(server_.requests().empty());
  // A session found by the first read is read again under the locks. With none found, the status
  // stops after that one read.
  EXPECT_EQ(secrets_->calls().size(), 1u);  // one read of the session, no lock taken inside

  // A session without a device probed by an answer without one is online.
  sign_in(3600, std::nullopt);
  // The empty argument leaves deviceId out of the answer. Missing on both sides counts as a match,
  // while a device known to just one side is refused in the cases above.
  server_.serve_once("GET", "/v1/session", probe_ok(""));
  // Text that is no time at all comes back unchanged, so the status reports this row as stored and
  // does not parse it.
  put_cloud_row("lastSyncAt", "yesterday, roughly");
  put_cloud_row("capsuleSync", "on");
  auto online = cloud().status();
  ASSERT_OK(online);
  EXPECT_EQ(online->find("state")->as_string(), "online");
  EXPECT_EQ(online->find("lastSyncAt")->as_string(), "yesterday, roughly");
  EXPECT_TRUE(online->find("capsuleSync")->as_bool());
}

TEST_F(StatusTest, OnlyTheExactTextOnSwitchesCapsuleSyncOn) {
  // The value is compared as a whole: another case, a trailing space or "true" leaves the sync
  // off. A missing row is also off, and not an error.
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {"on", true}, {"On", false}, {"true", false}, {"on ", false}, {"", false}, {std::nullopt, false}};
  for (const auto& [value, on] : cases) {
    // The row of the case before has to go, or the case without a value would read that one.
    exec("DELETE FROM settings WHERE key = 'capsuleSync'");
    if (value) put_cloud_row("capsuleSync", *value);
    auto enabled = cloud().capsule_sync_enabled();
    ASSERT_OK(enabled);
    EXPECT_EQ(*enabled, on) << value.value_or("<no row>");
  }
}

TEST_F(StatusTest, ASessionGoneBeforeTheLocksWereTakenIsSignedOutWithoutReauth) {
  sign_in();
  // The second read of the session, the one under the in-process locks, finds none.
  int reads = 0;
  // Counts just the reads of the session entry, so other secret operations do not shift which read
  // is the second.
  secrets_->on_call([&](MemoryCredentialAccess::Operation operation, std::string_view entry) {
    if (operation != MemoryCredentialAccess::Operation::read || entry != broker::CLOUD_SESSION_ENTRY) return;
    if (++reads == 2) secrets_->delete_secret(entry);
  });
  auto status = cloud().status();
  // The callback refers to the local counter, so it is taken off as soon as the call under test is
  // done.
  secrets_->on_call(nullptr);
  ASSERT_OK(status);
  EXPECT_EQ(status->find("state")->as_string(), "signed-out");
  // Somebody else removed the session and the service rejected nothing, so no new sign-in is
  // demanded and no error is shown.
  EXPECT_FALSE(status->find("requiresReauth")->as_bool());
  EXPECT_TRUE(status->find("sessionError")->is_null());
  EXPECT_TRUE(server_.requests().empty());
}

// A session the account rows do not describe (left by a stop between the keyring and app.db,
// or written by anything else) is never refreshed or probed: it is removed and the device is
// signed out. Rows without a session are cleared the same way.
TEST_F(StatusTest, ASessionWithoutItsAccountRowsIsRemovedNeverRefreshed) {
  struct Case {
    const char* name;
    const char* profile;  // nullptr: no row
  };
  // The stored session belongs to "u1". In the first case no profile names its owner, and in the
  // second the profile names "u2". Both count as not described by the rows.
  const Case cases[] = {{"no rows", nullptr},
                        {"another account's rows", R"({"displayName":"","email":"e","userId":"u2"})"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    seed_local_work();
    store_session(session("rt-1"));
    // The installation's id is spared because it belongs to the device and not to the account.
    exec("DELETE FROM settings WHERE group_id = 'cloud' AND key <> 'installationId'");
    if (c.profile) put_cloud_row("profile", c.profile);
    // Both routes would answer with success, so the empty request list below shows that the
    // session was turned down before any network call, not for want of a reply.
    server_.serve("POST", "/v1/session/refresh", refreshed());
    server_.serve("GET", "/v1/session", probe_ok());
    auto status = cloud().status();
    ASSERT_OK(status);
    EXPECT_EQ(status->find("state")->as_string(), "signed-out");
    EXPECT_TRUE(server_.requests().empty());
    EXPECT_EQ(session_secret(), std::nullopt);
    EXPECT_EQ(cloud_row("profile"), "<no row>");
    exec("DELETE FROM flight_events; DELETE FROM capsules; DELETE FROM operations; "
         "DELETE FROM repositories");
  }
  // The other half of the rule: the loop has left no session, and now rows exist without one.
  // Asking for the status is enough to clear them.
  put_cloud_row("profile", R"({"displayName":"","email":"e","userId":"u1"})");
  put_cloud_row("deviceId", "d1");
  auto status = cloud().status();
  ASSERT_OK(status);
  EXPECT_EQ(status->find("state")->as_string(), "signed-out");
  EXPECT_EQ(cloud_row("profile"), "<no row>");
  EXPECT_EQ(cloud_row("deviceId"), "<no row>");
}

TEST_F(StatusTest, OnlyALocalFailureIsAnError) {
  sign_in();
  server_.serve("GET", "/v1/session", probe_ok());
  // A session that cannot be read.
  secrets_->put(broker::CLOUD_SESSION_ENTRY, "{");
  // Refusals and dropped connections come back as a state inside a successful result. Here the
  // device cannot tell what it holds, so the call itself fails.
  auto corrupt = cloud().status();
  ASSERT_FALSE(corrupt);
  EXPECT_TRUE(corrupt.error().what_happened.starts_with("corrupt stored session: "));
  // A queue that cannot be counted.
  sign_in();
  // The second `sign_in()` has replaced the unreadable text, so the missing table is what makes
  // this call fail, as the start of its message confirms.
  exec("DROP TABLE cloud_audit_queue");
  auto uncounted = cloud().status();
  ASSERT_FALSE(uncounted);
  EXPECT_TRUE(uncounted.error().what_happened.starts_with("cannot count audit queue: "));
  // An endpoint without an origin.
  CloudSync nowhere(store_, broker_, CloudEndpoint{}, nullptr);
  EXPECT_FALSE(nowhere.status());
}

}  // namespace
}  // namespace vnt::cloud::testing
