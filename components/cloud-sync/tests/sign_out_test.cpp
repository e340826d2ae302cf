// Sign-out against the fake cloud on a real app.db: the logout's outcomes, and a device left
// with nothing of the account (no session, no account row, none of its cloud data, no queued
// event dropped without being counted) and everything of its local work.
#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using credentials::MemoryCredentialAccess;
using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

// The three notes are compared with the result as whole strings, so rewording one in the product
// means changing it here too.
constexpr std::string_view kRevokedNote = "Signed out on this device and the session was revoked.";
constexpr std::string_view kStaysValidNote =
    "Signed out on this device. The session could not be revoked on the server and stays valid "
    "until it expires: revoke it from another device if this one may be compromised.";
constexpr std::string_view kNoSessionNote =
    "This device held no session, so there was none to revoke on the server.";
// The exact text `local_work()` gives after one `seed_local_work()`: one row in each of four
// tables, and the installation's id. A loop that seeds again has to empty the four tables between
// cases, or the counts no longer match.
constexpr std::string_view kKept =
    "repositories=1 operations=1 capsules=1 flight_events=1 "
    "installationId=9b2f4d6e-1c3a-4e5b-8f7a-0d9c8b7a6f5e|global";

class SignOutTest : public SessionTest {
 public:
  // Stores the session secret and, beside it, the four rows that `account_rows()` looks for. The
  // user id in the profile is the account the clearing hook is later expected to receive, "u1".
  void sign_in() {
    store_session(session());
    put_cloud_row("profile", R"({"displayName":"","email":"e","userId":"u1"})");
    put_cloud_row("sessionExpiresAt", "2026-01-01T01:00:00Z");
    put_cloud_row("refreshExpiresAt", "2026-01-02T00:00:00Z");
    put_cloud_row("deviceId", "d1");
  }
  // Queues through the component itself, under "org-1", so the rows belong to the account signed
  // in at that moment. Call `sign_in()` first, as the tests here do.
  void queue_events(int count) {
    json::Value event = json::Value::object();
    event.set("operationType", "commit");
    for (int i = 0; i < count; ++i) {
      auto queued = cloud().enqueue_audit_event("org-1", event);
      ASSERT_OK(queued);
    }
  }
  // A provider connection with its token, and a token an older installation kept.
  void connect_provider() {
    // The id 'c1' ties this row to its token: the secret stored for it is later expected under
    // "vantorel/provider/connection/c1".
    exec("INSERT INTO provider_accounts (id, kind, login, display_name, scopes_json, state, "
         "organizations_json) VALUES ('c1', 'github', 'alice', 'Alice', '[]', 'connected', '[]')");
    {
      auto done = broker_->store_provider_connection("c1", "ghp-connection-token");
      ASSERT_OK(done);
    }
    {
      // Stored under its raw entry name with no row in provider_accounts. That is why the test
      // later expects two provider secrets but one account row.
      auto done = broker_->store("vantorel/provider/github/bob", "ghp-legacy-token");
      ASSERT_OK(done);
    }
  }
  // Gives entry names and no token bytes, in the order the fake store lists them. The caller
  // compares that order too.
  std::vector<std::string> provider_secrets() {
    std::vector<std::string> out;
    for (const auto& [entry, bytes] : secrets_->entries())
      if (entry.starts_with("vantorel/provider/")) out.push_back(entry);
    return out;
  }
  // One character for each key, in the order of the list: "++++" when all four rows exist, "----"
  // when none does, "+-++" when just sessionExpiresAt is missing. It tells presence alone, so a
  // row with a changed value still counts as "+".
  std::string account_rows() {
    std::string out;
    for (const char* key : {"profile", "sessionExpiresAt", "refreshExpiresAt", "deviceId"})
      out += cloud_row(key) == "<no row>" ? "-" : "+";
    return out;
  }
  std::size_t logouts() { return server_.requests("POST", "/v1/session/logout").size(); }
};

TEST_F(SignOutTest, TheLogoutIsSentOnceAndTheDeviceEndsSignedOutWhateverItsAnswer) {
  struct Case {
    std::string name;
    // This one member decides three things: whether `sign_in()` runs, whether a logout request is
    // expected, and which note goes with an unrevoked session.
    std::optional<ProviderReply> logout;  // none: no session is stored
    bool revoked;
    std::string remote_error;  // "null", or "?" for any text
  };
  // Just the 200 answer counts as a revocation. A refusal with an error body reports the service's
  // own message inside a fixed sentence, while a 302 with no such body reports its status. Neither
  // stops the local sign-out.
  const Case cases[] = {
      {"revoked", cloud_json(200, "{}"), true, "null"},
      // Nothing was sent, so nothing was revoked.
      {"no session", std::nullopt, false, "null"},
      {"a server error", cloud_refusal(500, "VNT-CLOUD-0500", "maintenance"), false,
       "The request to the cloud service could not be completed: maintenance."},
      {"an answer of another status", cloud_json(302, "{}"), false, "the service answered HTTP 302"},
      {"a drop", fakes::cloud_dropped(), false, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Without the reset, requests of the case before would be counted in this one's.
    server_.reset();
    seed_local_work();
    if (c.logout) {
      sign_in();
      server_.serve("POST", "/v1/session/logout", *c.logout);
    }
    // A sign-in waiting for approval goes too.
    server_.serve_once("POST", "/v1/device/code",
                       cloud_json(200, R"({"deviceCode":"dc-1","verificationUri":)"
                                       R"("https://app.cloud.test/device/authorize#code=ABCD-EFGH"})"));
    {
      // Leaves an attempt open, so that the checks at the end of the loop can show the sign-out
      // ended it, even in the case where no session was stored.
      auto done = cloud().start_sign_in("attempt-1", "Desk");
      ASSERT_OK(done);
    }

    auto result = cloud().sign_out();
    ASSERT_OK(result);
    // The checks go through the JSON form, so they cover the document a caller gets and not just
    // the struct's fields.
    const json::Value out = result->to_json();
    EXPECT_EQ(out.find("localCredentialCleared")->as_bool(), true);
    EXPECT_EQ(out.find("remoteSessionRevoked")->as_bool(), c.revoked);
    // The note is chosen in two steps. With revoked true it is the first one. Otherwise a case
    // that had a session, such as the 500, gets the "stays valid" note, and the case without one
    // gets the "no session" note.
    EXPECT_EQ(out.find("note")->as_string(),
              c.revoked ? kRevokedNote : c.logout ? kStaysValidNote : kNoSessionNote);
    const json::Value& remote = *out.find("remoteError");
    if (c.remote_error == "?") {
      ASSERT_TRUE(remote.is_string());
      EXPECT_FALSE(remote.as_string().empty());
    } else {
      EXPECT_EQ(remote.is_null() ? "null" : remote.as_string(), c.remote_error);
    }
    // Fixes the order of the first two keys as well, which `find()` cannot show.
    EXPECT_TRUE(out.dump().starts_with(R"({"localCredentialCleared":true,"note":)"));

    const auto sent = server_.requests("POST", "/v1/session/logout");
    // One request even when the answer is an error or a dropped connection: a failed logout is not
    // tried again.
    ASSERT_EQ(sent.size(), c.logout ? 1u : 0u);
    if (c.logout) {
      EXPECT_EQ(sent[0].body, "{}");
      // "st-rt-1" is the access token of the session `sign_in()` stored. Together with the check
      // below that no refresh was sent, it shows that the logout uses the token as it stands.
      EXPECT_EQ(sent[0].header("Authorization"), std::optional<std::string>("Bearer st-rt-1"));
    }
    EXPECT_TRUE(server_.requests("POST", "/v1/session/refresh").empty());
    // With no audit key stored there is nothing to send, and none is made.
    EXPECT_TRUE(server_.requests("POST", "/v1/audit/batch").empty());
    EXPECT_EQ(secrets_->get(broker::CLOUD_AUDIT_KEY_ENTRY), std::nullopt);
    EXPECT_EQ(session_secret(), std::nullopt);
    EXPECT_EQ(account_rows(), "----");
    // The local safety net stays whole.
    EXPECT_EQ(local_work(), kKept);
    // Empties the tables so that the next case's seeding again gives one row in each, as `kKept`
    // demands. Operations carry a repository id, so they go before the repositories.
    exec("DELETE FROM flight_events; DELETE FROM capsules; DELETE FROM operations; "
         "DELETE FROM repositories");
    auto account = cloud().cached_account_id();
    ASSERT_OK(account);
    EXPECT_EQ(*account, std::nullopt);
    EXPECT_FALSE(cloud().sign_in_pending());
    // Polls with the same attempt id and device code that `start_sign_in()` used. A caller still
    // polling has to learn that its attempt is over, and gets the same error as for a replaced
    // attempt.
    auto poll = cloud().poll_sign_in("attempt-1", "dc-1", "Desk");
    ASSERT_FALSE(poll);
    EXPECT_EQ(poll.error().what_happened, attempt_replaced_error().what_happened);
  }
}

TEST_F(SignOutTest, AnUnreadableSessionIsNotRevokedButRemoved) {
  // Written straight into the secret store, because `store_session()` takes a real session and
  // could not produce text that fails to parse.
  secrets_->put(broker::CLOUD_SESSION_ENTRY, "not a session");
  auto result = cloud().sign_out();
  ASSERT_OK(result);
  EXPECT_FALSE(result->remote_session_revoked);
  ASSERT_TRUE(result->remote_error);
  EXPECT_TRUE(result->remote_error->starts_with(
      "the stored sign-in could not be read, so the server session was not revoked: corrupt stored session: "))
      << *result->remote_error;
  // The message may say why parsing failed, but must not quote the stored text, which could
  // contain tokens.
  EXPECT_EQ(result->remote_error->find("not a session"), std::string::npos);
  // Without a readable token there is nothing to authorise a logout with, so no request goes out.
  // The local removal still happens.
  EXPECT_EQ(logouts(), 0u);
  EXPECT_EQ(session_secret(), std::nullopt);
}

TEST_F(SignOutTest, ASessionThatCannotBeDeletedKeepsEverything) {
  seed_local_work();
  sign_in();
  server_.serve("POST", "/v1/session/logout", cloud_json(200, "{}"));
  // Scripted after `sign_in()`, so that the sign-out is what meets the failing removal.
  secrets_->script(MemoryCredentialAccess::Operation::remove, MemoryCredentialAccess::Answer::fail());
  // The sink has to exist before the sign-out, or the lines searched at the end would not be
  // captured.
  log::CapturingSink logs;
  auto result = cloud().sign_out();
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().code, "VNT-CLOUD-0510");
  EXPECT_TRUE(result.error().what_happened.starts_with(
      "the stored sign-in could not be removed from this device, so it is still signed in: "))
      << result.error().what_happened;
  // The device must stay in one consistent state: as the session could not go, its four account
  // rows stay with it.
  EXPECT_NE(session_secret(), std::nullopt);
  EXPECT_EQ(account_rows(), "++++");
  EXPECT_EQ(local_work(), kKept);
  // No later start signs the device out behind the user's back.
  auto left = broker_->intents("");
  // An intent left behind would be carried out by `finish_unfinished_changes()`, as the last test
  // of this suite shows. A sign-out that fails here therefore has to withdraw its own.
  ASSERT_OK(left);
  EXPECT_TRUE(left->empty());
  // Neither the token nor the session's text reaches the error or a log line.
  EXPECT_EQ(result.error().what_happened.find("st-rt-1"), std::string::npos);
  for (const log::Event& line : logs.events())
    EXPECT_EQ(line.text.find("st-rt-1"), std::string::npos) << line;
}

// Nothing of the journal is touched, so an operation that runs does not hold a sign-out up
// and keeps its row.
TEST_F(SignOutTest, ARunningOperationNeitherStopsItNorLosesItsRow) {
  seed_local_work();
  sign_in();
  // This is a second operation beside the seeded one, so `kKept`, with its operations=1, does not
  // fit this test. It reads the status of 'op2' by itself instead.
  exec(R"(INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level,
            preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json,
            started_at, validation_results_json, rollback_plan_json, status)
          VALUES ('op2', 'r1', 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]', '[]',
            '2026-01-01T00:00:00Z', '[]', '{}', 'executing'))");
  server_.serve("POST", "/v1/session/logout", cloud_json(200, "{}"));
  auto done = cloud().sign_out();
  ASSERT_OK(done);
  EXPECT_TRUE(done->remote_session_revoked);
  EXPECT_EQ(logouts(), 1u);
  EXPECT_EQ(session_secret(), std::nullopt);
  EXPECT_EQ(rows("SELECT status FROM operations WHERE id = 'op2'"),
            std::vector<std::string>{"executing"});
}

// The account's queued events go first; then its unsent rows and the cloud data other
// components keep for it (through the core's hook, in the sign-out's transaction) go, while
// another account's rows, the local provider connections and their tokens stay.
TEST_F(SignOutTest, QueuedEventsGoFirstAndOnlyTheAccountsCloudDataGoesAfter) {
  // Declared before `hooked`, because the hook keeps a reference to it for as long as that object
  // holds the hook.
  std::vector<std::string> cleared_for;
  CloudSyncOptions options;
  options.clear_account_data = [&](store::Connection& db,
                                   std::string_view account) -> Result<void> {
    cleared_for.emplace_back(account);
    // Inside the sign-out's transaction, on its locked connection.
    VNT_TRY_VOID(store::with_step(db.execute("DELETE FROM provider_cache"), "hook"));
    return Ok{};
  };
  // A second component beside `cloud()`, working on the same database and secrets. Events queued
  // through `cloud()` are therefore found and sent by this one's sign-out.
  CloudSync hooked = make_cloud(std::move(options));
  seed_local_work();
  sign_in();
  connect_provider();
  exec("INSERT INTO provider_cache VALUES ('prs:c1:r1', NULL, '[]', '2026-01-01T00:00:00Z')");
  queue_events(2);
  {
    // A row of another account, queued under it earlier.
    auto key = cloud().audit_key();
    ASSERT_OK(key);
    json::Value event = json::Value::object();
    // Inserted directly because `enqueue_audit_event()` takes no account, while this row has to
    // belong to "u2".
    auto queued = audit::insert_event(store_, "org-2", event, *key, "u2", "2026-01-01T00:00:00Z");
    ASSERT_OK(queued);
  }
  server_.serve("POST", "/v1/audit/batch", cloud_json(200, "{}"));
  server_.serve("POST", "/v1/session/logout", cloud_json(200, "{}"));
  log::CapturingSink logs;

  auto result = hooked.sign_out();
  ASSERT_OK(result);
  EXPECT_TRUE(result->remote_session_revoked);
  const auto requests = server_.requests();
  ASSERT_EQ(requests.size(), 2u);
  // The order matters: once the logout has revoked the session, its token could no longer
  // authorise the batch.
  EXPECT_EQ(requests[0].target, "/v1/audit/batch");
  // Three rows are queued but two are sent: the one of "u2" must not go out under the session of
  // "u1".
  EXPECT_EQ(json::parse(requests[0].body)->find("events")->size(), 2u);
  EXPECT_EQ(requests[1].target, "/v1/session/logout");

  EXPECT_EQ(secrets_->get(broker::CLOUD_SESSION_ENTRY), std::nullopt);
  EXPECT_EQ(cleared_for, std::vector<std::string>{"u1"});
  EXPECT_EQ(rows("SELECT count(*) FROM provider_cache"), std::vector<std::string>{"0"});
  EXPECT_EQ(provider_secrets(), (std::vector<std::string>{"vantorel/provider/connection/c1",
                                                          "vantorel/provider/github/bob"}));
  EXPECT_EQ(rows("SELECT count(*) FROM provider_accounts"), std::vector<std::string>{"1"});
  // The two sent rows are gone and the other account's row is still queued, so the clearing goes
  // by account and does not empty the table.
  EXPECT_EQ(rows("SELECT org_id FROM cloud_audit_queue"), std::vector<std::string>{"org-2"});
  EXPECT_EQ(local_work(), kKept);
  EXPECT_TRUE(logs.events("cloud_sync::sign_out").size() == 1u) << "only the flush's outcome";
}

TEST_F(SignOutTest, EveryEventLeftUnsentIsCountedOnceAndNeverStopsTheSignOut) {
  struct Case {
    std::string name;
    int queued;
    ProviderReply batch;
    std::size_t batches;
    std::string warning;
  };
  // With 150 queued, a single batch takes 100 and the warning counts the other 50. With 2 queued
  // and the connection dropped, no event is known to have arrived, so both are counted. One batch
  // request is expected in each case, so there is neither a second pass nor a retry.
  const Case cases[] = {
      {"beyond the pass's hundred", 150, cloud_json(200, "{}"), 1,
       "queued audit events dropped on sign-out count=50"},
      {"the batch dropped", 2, fakes::cloud_dropped(), 1,
       "queued audit events dropped on sign-out count=2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    exec("DELETE FROM flight_events; DELETE FROM capsules; DELETE FROM operations; "
         "DELETE FROM repositories");
    seed_local_work();
    sign_in();
    queue_events(c.queued);
    server_.serve("POST", "/v1/audit/batch", c.batch);
    server_.serve("POST", "/v1/session/logout", cloud_json(200, "{}"));
    log::CapturingSink logs;
    auto result = cloud().sign_out();
    ASSERT_OK(result);
    EXPECT_TRUE(result->remote_session_revoked);
    EXPECT_EQ(server_.requests("POST", "/v1/audit/batch").size(), c.batches);
    EXPECT_EQ(logouts(), 1u);
    // Comparing the whole list demands exactly one warning with the exact count. Lines of other
    // levels are left out.
    std::vector<std::string> warnings;
    for (const log::Event& line : logs.events("cloud_sync::sign_out"))
      if (line.level == log::Level::warn) warnings.push_back(line.text);
    EXPECT_EQ(warnings, std::vector<std::string>{c.warning});
    // The queue ends empty in both cases, so the warning is the one trace of the events that were
    // not sent.
    EXPECT_EQ(rows("SELECT count(*) FROM cloud_audit_queue"), std::vector<std::string>{"0"});
  }
}

// A sign-out whose app.db part fails after the session went is not left half done: the
// intent it recorded first makes the next start finish it.
TEST_F(SignOutTest, AFailureAfterTheSessionWentIsFinishedByTheNextStart) {
  CloudSyncOptions failing;
  // Fails inside the app.db transaction, which comes after the session's removal, and so produces
  // the half-finished state this test needs.
  failing.clear_account_data = [](store::Connection&, std::string_view) -> Result<void> {
    return store_error("the disk is full");
  };
  CloudSync broken = make_cloud(std::move(failing));
  seed_local_work();
  sign_in();
  server_.serve("POST", "/v1/session/logout", cloud_json(200, "{}"));
  auto failed = broken.sign_out();
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().what_happened, "the disk is full");
  EXPECT_EQ(session_secret(), std::nullopt);
  // The session is already gone while all four rows are back or untouched: the failed transaction
  // left none of its deletions.
  EXPECT_EQ(account_rows(), "++++");

  // `cloud()` has no failing hook and plays the next start on the same database and secrets. It
  // finds the recorded intent and clears the rows.
  auto settled = cloud().finish_unfinished_changes();
  ASSERT_OK(settled);
  EXPECT_EQ(account_rows(), "----");
  auto account = cloud().cached_account_id();
  ASSERT_OK(account);
  EXPECT_EQ(*account, std::nullopt);
  // Still the one logout of the first try: finishing the change is local work and does not contact
  // the service again.
  EXPECT_EQ(logouts(), 1u);
  EXPECT_EQ(local_work(), kKept);
}

}  // namespace
}  // namespace vnt::cloud::testing
