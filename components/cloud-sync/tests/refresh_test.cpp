// The stored session, when it is due, how a refresh against the fake cloud ends for every
// kind of answer, the clean-up after a refused refresh, and removing a rejected sign-in
// without touching local work.
#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using Operation = MemoryCredentialAccess::Operation;
using Answer = MemoryCredentialAccess::Answer;

// A sign-in has two halves: the session secret in the credential store and the account rows in
// settings. signed_in() and signed_out() are not opposites. When only some of it was removed both
// are false, so tests check the two together to catch a half-finished clean-up.
class RefreshTest : public SessionTest {
 protected:
  // A signed-in device of u1/d1 whose session expires `expires_in` seconds from now.
  void sign_in(std::int64_t expires_in = 100, broker::StoredSession stored = session()) {
    // Only the secret follows `stored`. The rows written below describe u1 and d1 whatever session
    // is passed.
    store_session(stored);
    put_cloud_row("profile", R"({"displayName":"","email":"u1@example.com","userId":"u1"})");
    put_cloud_row("sessionExpiresAt", unix_secs_to_utc_text(static_cast<std::uint64_t>(kNow + expires_in)));
    put_cloud_row("refreshExpiresAt", "2026-02-01T00:00:00Z");
    put_cloud_row("deviceId", "d1");
  }
  bool signed_in() {
    return session_secret().has_value() && cloud_row("profile") != "<no row>" &&
           cloud_row("sessionExpiresAt") != "<no row>" && cloud_row("deviceId") != "<no row>";
  }
  // Goes through the whole key list, so one leftover account row is enough to make this false.
  bool signed_out() {
    if (session_secret()) return false;
    for (std::string_view key : kAccountSettingKeys)
      if (cloud_row(key) != "<no row>") return false;
    return true;
  }
  Result<void> refresh() { return cloud().refresh_session_locked(); }
};

// The boundary lies between 300 and 301 seconds: with 300 left a refresh is due, with 301 it is
// not. An expiry that is past, unreadable or absent also counts as due, so a damaged row leads to
// a refresh and not to trust in the old session.
TEST_F(RefreshTest, IsDueWithFewerThan301SecondsLeftOrWithoutAReadableExpiry) {
  const std::pair<std::optional<std::string>, bool> cases[] = {
      {unix_secs_to_utc_text(kNow + 300), true},
      {unix_secs_to_utc_text(kNow + 301), false},
      {unix_secs_to_utc_text(kNow + 302), false},
      {unix_secs_to_utc_text(kNow - 10), true},
      {"not a time", true},
      {std::nullopt, true},
  };
  for (const auto& [expiry, due] : cases) {
    // Removes the row of the previous case, so that the nullopt case really runs without one.
    exec("DELETE FROM settings WHERE key = 'sessionExpiresAt'");
    if (expiry) put_cloud_row("sessionExpiresAt", *expiry);
    auto checked = cloud().refresh_due();
    ASSERT_OK(checked);
    EXPECT_EQ(*checked, due) << expiry.value_or("<no row>");
  }
  // A failed read is the error, not "due".
  exec("DROP TABLE settings");
  EXPECT_FALSE(cloud().refresh_due());
}

TEST_F(RefreshTest, AFreshSessionIsNotRefreshedAndADueOneIsReplacedWithoutABearer) {
  // 301 is the smallest remaining time that is not due, so the call succeeds without a request.
  // The second half signs in again with 300 and must send one.
  sign_in(/*expires_in=*/301);
  {
    auto done = refresh();
    ASSERT_OK(done);
  }
  EXPECT_TRUE(server_.requests().empty());

  sign_in(/*expires_in=*/300);
  // The grant names the same user and device as the stored session. With another user or device
  // the refresh would be refused and the sign-in removed.
  server_.serve_once("POST", "/v1/session/refresh", cloud_json(200, grant_body("u1", "d1", "rt-2")));
  {
    auto done = refresh();
    ASSERT_OK(done);
  }
  auto sent = server_.requests("POST", "/v1/session/refresh");
  ASSERT_EQ(sent.size(), 1u);
  // The refresh token in the body is the whole proof. The session token that is running out is not
  // sent along.
  EXPECT_EQ(sent[0].body, R"({"refreshToken":"rt-1"})");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);
  auto stored = cloud().read_stored_session();
  ASSERT_OK(stored);
  ASSERT_TRUE(stored->has_value());
  // The refresh token is replaced together with the session token. Keeping rt-1 would leave the
  // next refresh with a token already exchanged.
  EXPECT_EQ((*stored)->refresh_token, "rt-2");
  EXPECT_EQ((*stored)->session_token, "st-rt-2");
  // The new expiry comes from the grant, one hour after kNow, and replaces the one 300 seconds
  // ahead. cloud_row() gives the value followed by "|" and the row's source.
  EXPECT_EQ(cloud_row("sessionExpiresAt"), unix_secs_to_utc_text(kNow + 3600) + "|global");
  // The display name was empty at sign-in and is now "User u1", which shows that the profile row
  // is rewritten from the grant as well.
  EXPECT_EQ(cloud_row("profile"),
            R"({"displayName":"User u1","email":"u1@example.com","userId":"u1"}|global)");
}

// Each answer of the service, and what the sign-in is afterwards.
TEST_F(RefreshTest, EveryRefusalKeepsOrRemovesTheSignInAsItsKindSays) {
  // Two groups of answers. An error status or a dropped connection says nothing against the stored
  // session, even a 401, so the sign-in stays. A 200 whose grant is unreadable, expired or for
  // another user or device is refused, and the sign-in is removed. A session without a device does
  // not accept a grant that names one.
  struct Case {
    const char* name;
    fakes::ProviderReply reply;
    broker::StoredSession stored = session();
    std::string code;  // empty: success
    // Left empty when the text is not compared, as for the dropped connection.
    std::string what_happened{};
    bool kept = true;
  };
  const Case cases[] = {
      {"unauthorised", cloud_json(401, ""), session(), "VNT-CLOUD-0401",
       "No Vantorel cloud session is stored on this device, or it expired."},
      {"server error", cloud_refusal(503, "VNT-CLOUD-0503", "maintenance"), session(), "VNT-CLOUD-0503",
       "The request to the cloud service could not be completed: maintenance."},
      {"dropped", fakes::cloud_dropped(), session(), "VNT-CLOUD-0503"},
      {"race, nobody refreshed", cloud_refusal(409, "VNT-CLOUD-REFRESH-RACE", "Raced."), session(),
       "VNT-CLOUD-REFRESH-RACE", "Raced."},
      {"another account", cloud_json(200, grant_body("u2", "d1")), session(), "VNT-CLOUD-0510",
       "the session refresh belongs to a different account", false},
      {"a device where the session had none", cloud_json(200, grant_body("u1", "d1")),
       session("rt-1", std::nullopt), "VNT-CLOUD-0510",
       "the session refresh belongs to a different device", false},
      {"another device", cloud_json(200, grant_body("u1", "d9")), session(), "VNT-CLOUD-0510",
       "the session refresh belongs to a different device", false},
      {"an unreadable grant", cloud_json(200, R"({"user":{"id":"u1","email":"e"},"sessionToken":"s"})"),
       session(), "VNT-CLOUD-0510", "the session refresh carried no refresh token", false},
      {"an expired grant", cloud_json(200, grant_body("u1", "d1", "rt-2", 0)), session(),
       "VNT-CLOUD-0510", "the session refresh carried an expired session", false},
  };
  for (const Case& c : cases) {
    // Clears the replies and requests of the previous case before a new reply is queued.
    server_.reset();
    // With 100 seconds left the refresh is due, so the call reaches the server. Signing in again
    // also restores what the previous case may have removed.
    sign_in(100, c.stored);
    server_.serve_once("POST", "/v1/session/refresh", c.reply);
    auto refreshed = refresh();
    ASSERT_FALSE(refreshed) << c.name;
    EXPECT_EQ(refreshed.error().code, c.code) << c.name;
    if (!c.what_happened.empty()) {
      EXPECT_EQ(refreshed.error().what_happened, c.what_happened) << c.name;
    }
    // Both questions are asked because a partial removal would answer false to each.
    EXPECT_EQ(signed_in(), c.kept) << c.name;
    EXPECT_EQ(signed_out(), !c.kept) << c.name;
  }
  // No stored session: nothing is sent.
  server_.reset();
  {
    auto done = broker_->delete_entry(broker::CLOUD_SESSION_ENTRY);
    ASSERT_OK(done);
  }
  // The missing session is found before anything goes out, and it gives the same code as a 401
  // from the service.
  auto none = cloud().refresh_session(true);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "VNT-CLOUD-0401");
  EXPECT_TRUE(server_.requests().empty());
}

// After the 409 the stored session is read again and compared with the one the request was made
// from. The refresh succeeds only if user and device are the same and the refresh token is a new
// one. Otherwise the race error stands, also when the entry is gone.
TEST_F(RefreshTest, ARaceSucceedsOnlyWhenAnotherHolderReplacedTheRefreshToken) {
  struct Case {
    const char* name;
    std::optional<broker::StoredSession> meanwhile;  // none: the entry disappeared
    bool succeeds;
  };
  const Case cases[] = {
      {"refreshed elsewhere", session("rt-elsewhere"), true},
      {"still the old token", session("rt-1"), false},
      {"another user's token", session("rt-elsewhere", "d1", "u2"), false},
      {"another device's token", session("rt-elsewhere", "d2"), false},
      {"the entry gone", std::nullopt, false},
  };
  for (const Case& c : cases) {
    server_.reset();
    sign_in();
    // Another process stores its refreshed session while this request is on its way.
    fakes::ProviderReply race = cloud_refusal(409, "VNT-CLOUD-REFRESH-RACE", "Raced.");
    server_.serve_once("POST", "/v1/session/refresh", race);
    secrets_->on_call([&, done = false](Operation operation, std::string_view entry) mutable {
      if (done || operation != Operation::read || entry != broker::CLOUD_SESSION_ENTRY) return;
      // The read that supplies rt-1 for the request comes before anything is sent and must still
      // see the old session. The swap waits for the first read after the request, the one that
      // looks for another holder's result.
      if (server_.requests().empty()) return;
      done = true;  // the calls below come back through this hook
      if (c.meanwhile) store_session(*c.meanwhile);
      else secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
    });
    auto refreshed = refresh();
    // The hook refers to this iteration's case, so it is taken off before the loop moves on.
    secrets_->on_call(nullptr);
    EXPECT_EQ(refreshed.has_value(), c.succeeds) << c.name;
    if (!c.succeeds) {
      EXPECT_EQ(refreshed.error().code, "VNT-CLOUD-REFRESH-RACE") << c.name;
    }
    // Nothing is deleted either way.
    EXPECT_EQ(cloud_row("profile") != "<no row>", true) << c.name;
  }
}

// discard_refused_refresh() attempts both removals even if the first fails, and returns the given
// refusal with the failures worked into its text. When both succeed the refusal comes back
// unchanged.
TEST_F(RefreshTest, ARefusedRefreshNamesWhatItCouldNotRemove) {
  struct Case {
    const char* name;
    bool delete_fails;
    bool cleanup_fails;
    std::string what_happened;
  };
  // The reasons of the two failing steps, as the composed messages quote them. When both fail they
  // are joined with "; ", the credential first.
  const std::string D = "the OS credential store refused the delete (it may be locked, unavailable, or access may have been denied)";
  const std::string C = "cannot clear cloud account setting: kept";
  const Case cases[] = {
      {"both removed", false, false, "refusal"},
      {"settings kept", false, true,
       "the refreshed sign-in was refused and its credential was removed, but stale account settings could not be cleared: " + C},
      {"credential kept", true, false,
       "the refreshed sign-in was refused, but its uncertain stored credential could not be removed: " + D},
      {"both kept", true, true,
       "the refreshed sign-in was refused, and neither its uncertain credential nor stale account settings could be cleared: " +
           D + "; " + C},
  };
  for (const Case& c : cases) {
    sign_in();
    // The trigger stays in the database after a case, so it is dropped before this case decides
    // whether it needs one.
    exec("DROP TRIGGER IF EXISTS keep_rows");
    // Aborts each DELETE on settings with the message 'kept', which then ends the text in C.
    if (c.cleanup_fails)
      exec("CREATE TRIGGER keep_rows BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'kept'); END;");
    if (c.delete_fails) secrets_->script(Operation::remove, Answer::fail());
    const VntError returned = cloud().discard_refused_refresh(cloud_sync_error("refusal"));
    EXPECT_EQ(returned.what_happened, c.what_happened) << c.name;
    // What is left matches what failed, each half on its own: a credential that cannot be deleted
    // does not save the rows from being cleared.
    EXPECT_EQ(session_secret().has_value(), c.delete_fails) << c.name;
    EXPECT_EQ(cloud_row("profile") != "<no row>", c.cleanup_fails) << c.name;
  }
}

// A session the service rejects takes the sign-in with it, and only the sign-in.
TEST_F(RefreshTest, ClearingARejectedSignInKeepsEveryLocalTable) {
  seed_local_work();
  // Taken before the sign-in, so the comparison below covers signing in as well as clearing.
  const std::string before = local_work();
  sign_in();
  // Belongs to the cloud rows but is no account setting, so it must survive the clearing.
  put_cloud_row("capsuleSync", "on");
  {
    auto done = cloud().clear_stored_sign_in();
    ASSERT_OK(done);
  }
  EXPECT_TRUE(signed_out());
  EXPECT_EQ(local_work(), before);
  // Spelled out because equality with `before` would also hold if nothing had been seeded.
  EXPECT_EQ(local_work(), "repositories=1 operations=1 capsules=1 flight_events=1 "
                          "installationId=9b2f4d6e-1c3a-4e5b-8f7a-0d9c8b7a6f5e|global");
  EXPECT_EQ(cloud_row("capsuleSync"), "on|global");

  // The first failing step ends it: a credential that cannot be deleted keeps the rows.
  sign_in();
  secrets_->script(Operation::remove, Answer::fail());
  EXPECT_FALSE(cloud().clear_stored_sign_in());
  // The credential goes first and a failure there stops the clearing, unlike
  // discard_refused_refresh(), which carries on. A later attempt therefore finds the complete
  // sign-in.
  EXPECT_TRUE(signed_in());
}

TEST_F(RefreshTest, ACorruptStoredSessionIsNamedWithoutItsTextAndLeftInPlace) {
  const std::string token = "st-Z9QW3KXV";
  log::CapturingSink logs;
  // Three kinds of damage: a refresh token that is not a text, text after the object, and a text
  // cut off inside the token. Each contains the token, so a message that quotes its input is
  // caught.
  const std::string corrupt[] = {
      R"({"sessionToken":")" + token + R"(","refreshToken":7,"userId":"u1"})",
      R"({"sessionToken":")" + token + R"(","refreshToken":"rt","userId":"u1"} trailing)",
      R"({"sessionToken":")" + token,
  };
  for (const std::string& text : corrupt) {
    secrets_->put(broker::CLOUD_SESSION_ENTRY, text);
    auto read = cloud().read_stored_session();
    ASSERT_FALSE(read) << text;
    EXPECT_EQ(read.error().code, "VNT-CLOUD-0510");
    EXPECT_TRUE(read.error().what_happened.starts_with("corrupt stored session: ")) << read.error().what_happened;
    // Searches the whole serialized error, since the token could sit in a field other than
    // what_happened.
    EXPECT_EQ(read.error().to_json().find(token), std::string::npos) << read.error().to_json();
    // Reading never repairs or deletes: the entry must still hold the same bytes.
    EXPECT_EQ(session_secret(), text);
    // A refresh stops at it too, sending nothing.
    sign_in(10, session());
    // sign_in() has just stored a good session with 10 seconds left. Overwriting only the secret
    // keeps the refresh due, so it gets as far as reading the corrupt text.
    secrets_->put(broker::CLOUD_SESSION_ENTRY, text);
    auto refreshed = refresh();
    ASSERT_FALSE(refreshed);
    EXPECT_EQ(refreshed.error().to_json().find(token), std::string::npos);
  }
  // Only white space may follow the object.
  secrets_->put(broker::CLOUD_SESSION_ENTRY, broker::write_stored_session(session()) + " \n");
  {
    auto done = cloud().read_stored_session();
    EXPECT_OK(done);
  }
  // The sink was set up before the first read, so this covers the messages of every attempt above.
  for (const log::Event& event : logs.events()) EXPECT_EQ(event.text.find(token), std::string::npos) << event;
  EXPECT_TRUE(server_.requests().empty());
}

// A session text read before is not parsed again, so each read must still ask the secret
// store and answer what it holds now: another session of the same length, a corrupt text,
// the first one back, then none.
TEST_F(RefreshTest, EveryReadOfTheStoredSessionAnswersWhatTheSecretStoreHoldsNow) {
  sign_in();
  const broker::StoredSession other = session("rt-9", "d7", "u2");
  // Equal length is a precondition of the test: a reader that noticed a change only by size would
  // take one session for the other.
  ASSERT_EQ(broker::write_stored_session(other).size(), broker::write_stored_session(session()).size());
  auto user_read = [&]() -> std::string {
    auto read = cloud().read_stored_session();
    if (!read) return read.error().code;
    return *read ? (*read)->user_id + "/" + (*read)->refresh_token : "none";
  };
  // Asks through cloud_account(), which must follow the secret too. The settings rows of u1 stay
  // in place throughout, yet the answer is "none" once the secret is gone.
  auto account_read = [&]() -> std::string {
    auto account = cloud().cloud_account();
    if (!account) return account.error().code;
    return *account ? "signed-in" : "none";
  };
  const std::pair<std::optional<std::string>, std::string> steps[] = {
      {broker::write_stored_session(session()), "u1/rt-1"},
      {broker::write_stored_session(other), "u2/rt-9"},
      {R"({"sessionToken":"st-rt-1","refreshToken":7,"userId":"u1"})", "VNT-CLOUD-0510"},
      {broker::write_stored_session(session()), "u1/rt-1"},
      {std::nullopt, "none"},
  };
  for (const auto& [secret, expected] : steps) {
    if (secret) {
      secrets_->put(broker::CLOUD_SESSION_ENTRY, *secret);
    } else {
      auto deleted = broker_->delete_entry(broker::CLOUD_SESSION_ENTRY);
      ASSERT_OK(deleted);
    }
    // Counted after the secret was changed, so only the reads below add to it.
    const std::size_t asked = secrets_->calls().size();
    // The second round meets a text that has just been read, the case where an answer could come
    // from memory without asking the store.
    for (int twice = 0; twice < 2; ++twice) {
      EXPECT_EQ(user_read(), expected) << expected;
      const bool failed = expected.starts_with("VNT-");
      EXPECT_EQ(account_read(), failed ? expected : expected == "none" ? "none" : "signed-in") << expected;
    }
    // Two rounds of two readers make four calls: each read asks the secret store exactly once,
    // also when the text is corrupt or absent.
    EXPECT_EQ(secrets_->calls().size(), asked + 4) << expected;
  }
}

// A missing device is a value of its own: d1 against none differs, while none against none is the
// same device.
TEST(SessionRefreshedElsewhere, NeedsTheSameUserAndDeviceAndANewRefreshToken) {
  EXPECT_TRUE(session_refreshed_elsewhere(stored_session("a"), stored_session("b")));
  EXPECT_FALSE(session_refreshed_elsewhere(stored_session("a"), stored_session("a")));
  EXPECT_FALSE(session_refreshed_elsewhere(stored_session("a"), stored_session("b", "d1", "u2")));
  EXPECT_FALSE(session_refreshed_elsewhere(stored_session("a"), stored_session("b", std::nullopt)));
  EXPECT_TRUE(session_refreshed_elsewhere(stored_session("a", std::nullopt), stored_session("b", std::nullopt)));
}

}  // namespace
}  // namespace vnt::cloud::testing
