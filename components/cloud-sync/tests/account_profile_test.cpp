// The signed-in account against a real app.db and the fake cloud: the record read from local
// state alone, and the display-name update, whose every confirmation must hold before the
// cached profile is rewritten, with what a twice-rejected session takes (the sign-in only).
#include <thread>

#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using ::vnt::testing::eventually;
using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

constexpr const char* kPath = "/v1/account/profile";
constexpr const char* kSignedInProfile = R"({"displayName":"","email":"u1@example.com","userId":"u1"})";

std::string answer_body(std::string_view id, std::string_view email, std::string_view name) {
  json::Value user = json::Value::object();
  user.set("id", id);
  user.set("email", email);
  user.set("displayName", name);
  json::Value body = json::Value::object();
  body.set("user", std::move(user));
  return body.dump();
}

ProviderReply confirmed(std::string_view name = "Ana Lima") {
  return cloud_json(200, answer_body("u1", "u1@example.com", name));
}

class AccountProfileTest : public SessionTest {
 protected:
  std::string outcome(const Result<json::Value>& result) {
    if (result) return result->dump();
    return result.error().code + ": " + result.error().what_happened;
  }
};

TEST_F(AccountProfileTest, TheAccountIsReadFromTheStoredSessionAndTheCachedProfileAlone) {
  auto signed_out = cloud().cloud_account();
  ASSERT_OK(signed_out);
  EXPECT_FALSE(signed_out->has_value());

  // A session without a profile is nobody signed in; so is a profile without a session.
  store_session(session());
  EXPECT_FALSE(cloud().cloud_account()->has_value());
  put_cloud_row("profile", kSignedInProfile);
  auto record = cloud().cloud_account();
  ASSERT_OK(record);
  ASSERT_TRUE(record->has_value());
  EXPECT_EQ((*record)->dump(),
            R"({"displayName":"","email":"u1@example.com","id":"u1","state":"signed-in"})");
  secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
  EXPECT_FALSE(cloud().cloud_account()->has_value());

  store_session(session());
  struct Case {
    const char* name;
    std::string profile;
    std::string error;
  } cases[] = {
      {"not JSON", "{", "corrupt cached profile: "},
      {"not an object", "[]", "the cached profile carried no account id"},
      {"no email", R"({"displayName":"A","userId":"u1"})",
       "the cached profile carried no email address"},
      {"a display name that is no text", R"({"displayName":5,"email":"e","userId":"u1"})",
       "the cached profile carried an invalid display name"},
      {"no display name", R"({"email":"e","userId":"u1"})",
       "the cached profile carried an invalid display name"},
  };
  for (const Case& c : cases) {
    put_cloud_row("profile", c.profile);
    auto failed = cloud().cloud_account();
    ASSERT_FALSE(failed) << c.name;
    EXPECT_EQ(failed.error().code, "VNT-CLOUD-0510") << c.name;
    EXPECT_TRUE(failed.error().what_happened.starts_with(c.error))
        << c.name << ": " << failed.error().what_happened;
  }

  // Each call reads the row afresh: a profile rewritten since the last read (by another
  // holder of app.db here) gives its own record, and the one before it comes back unchanged.
  const std::string renamed = R"({"displayName":"Ana","email":"u1@example.com","userId":"u1"})";
  for (const std::string& profile : {std::string(kSignedInProfile), renamed, renamed,
                                     std::string(kSignedInProfile)}) {
    put_cloud_row("profile", profile);
    auto read = cloud().cloud_account();
    ASSERT_OK(read);
    ASSERT_TRUE(read->has_value());
    json::Value expected = *json::parse(profile);
    expected.erase("userId");
    expected.set("id", "u1");
    expected.set("state", "signed-in");
    EXPECT_EQ((*read)->dump(), expected.dump()) << profile;
  }
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(AccountProfileTest, EveryStepRefusesWithItsTextAndLeavesTheCachedProfileAsItWas) {
  struct Case {
    const char* name;
    std::string requested;
    std::string profile;  // empty: no profile row
    bool session = true;
    std::vector<ProviderReply> answers;
    std::string outcome;
  };
  const std::string cloud_error = "VNT-CLOUD-0510: ";
  const std::string decomposed = "Jos" + std::string("e\xCC\x81");
  const Case cases[] = {
      {"a refused name: nothing locked or sent", " \t ", kSignedInProfile, true, {},
       "VNT-OPERATION-0002: a display name cannot contain control or formatting characters"},
      {"no stored session", "Ana Lima", kSignedInProfile, false, {},
       "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened},
      {"no cached profile", "Ana Lima", "", true, {},
       cloud_error +
           "the signed-in account has no cached profile; sign in again before changing it"},
      {"a cached profile without an email", "Ana Lima", R"({"displayName":"","userId":"u1"})",
       true, {}, cloud_error + "the cached profile carried no cached email address"},
      {"a cached profile of another account", "Ana Lima",
       R"({"displayName":"","email":"u2@example.com","userId":"u2"})", true, {},
       cloud_error +
           "the cached account belongs to a different session; sign in again before changing it"},
      {"a status outside 2xx", "Ana Lima", kSignedInProfile, true,
       {cloud_json(300, answer_body("u1", "u1@example.com", "Ana Lima"))},
       cloud_error + "the account service refused the profile update with HTTP 300"},
      {"a server error, returned as it came", "Ana Lima", kSignedInProfile, true,
       {cloud_refusal(503, "VNT-CLOUD-0503", "maintenance")}, ""},
      {"an answer without a user", "Ana Lima", kSignedInProfile, true, {cloud_json(200, "{}")},
       cloud_error + "the profile update response carried no account id"},
      {"another account answered", "Ana Lima", kSignedInProfile, true,
       {cloud_json(200, answer_body("u2", "u1@example.com", "Ana Lima"))},
       cloud_error + "the profile update response belongs to a different account"},
      {"an empty email answered", "Ana Lima", kSignedInProfile, true,
       {cloud_json(200, answer_body("u1", "", "Ana Lima"))},
       cloud_error + "the profile update response carried no email address"},
      {"another email answered", "Ana Lima", kSignedInProfile, true,
       {cloud_json(200, answer_body("u1", "u9@example.com", "Ana Lima"))},
       cloud_error +
           "the profile update response changed the account email; no local profile was updated"},
      {"the name in another normalisation form", "Jos\xC3\xA9", kSignedInProfile, true,
       {cloud_json(200, answer_body("u1", "u1@example.com", decomposed))},
       cloud_error + "the profile update response did not confirm the requested display name"},
      {"the name untrimmed", "Ana Lima", kSignedInProfile, true,
       {cloud_json(200, answer_body("u1", "u1@example.com", " Ana Lima"))},
       cloud_error + "the profile update response did not confirm the requested display name"},
      {"no name answered", "Ana Lima", kSignedInProfile, true,
       {cloud_json(200, R"({"user":{"id":"u1","email":"u1@example.com"}})")},
       cloud_error + "the profile update response carried no display name"},
  };
  log::CapturingSink logs;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    exec("DELETE FROM settings");
    sign_in();
    if (c.profile.empty()) {
      exec("DELETE FROM settings WHERE key = 'profile'");
    } else {
      put_cloud_row("profile", c.profile);
    }
    if (!c.session) secrets_->delete_secret(broker::CLOUD_SESSION_ENTRY);
    if (!c.answers.empty()) server_.serve_sequence("PUT", kPath, c.answers);
    const std::string before = cloud_row("profile");

    auto updated = cloud().update_account_profile(c.requested);
    ASSERT_FALSE(updated);
    if (c.outcome.empty()) {
      EXPECT_EQ(updated.error().code, "VNT-CLOUD-0503");
    } else {
      EXPECT_EQ(outcome(updated), c.outcome);
    }
    EXPECT_EQ(cloud_row("profile"), before);
    EXPECT_EQ(server_.requests("PUT", kPath).size(), c.answers.size());
    EXPECT_EQ(server_.refresh_count(), 0u);
  }
  // Refused or not, the name is user data no log line carries.
  for (const log::Event& event : logs.events()) {
    EXPECT_EQ(event.text.find("Ana"), std::string::npos) << event;
    EXPECT_EQ(event.text.find("Jos"), std::string::npos) << event;
  }
}

TEST_F(AccountProfileTest, AConfirmedNameRewritesOnlyTheDisplayNameOfTheCachedProfile) {
  sign_in();
  put_cloud_row("profile",
                R"({"userId":"u1","plan":{"tier":"pro","seats":[1,2]},"email":"u1@example.com","displayName":"Old"})",
                "organization-policy");
  server_.serve_once("PUT", kPath, confirmed());
  log::CapturingSink logs;

  auto updated = cloud().update_account_profile("  Ana Lima ");
  ASSERT_OK(updated);
  EXPECT_EQ(updated->dump(),
            R"({"displayName":"Ana Lima","email":"u1@example.com","id":"u1","state":"signed-in"})");
  // Compact, keys in byte order, every other member kept, and the row keeps its source.
  EXPECT_EQ(cloud_row("profile"),
            R"({"displayName":"Ana Lima","email":"u1@example.com","plan":{"seats":[1,2],"tier":"pro"},"userId":"u1"})"
            "|organization-policy");
  const auto sent = server_.requests("PUT", kPath);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].body, R"({"displayName":"Ana Lima"})");
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-rt-1");
  auto record = cloud().cloud_account();
  ASSERT_OK(record);
  EXPECT_EQ((*record)->dump(), updated->dump());
  for (const log::Event& event : logs.events())
    EXPECT_EQ(event.text.find("Ana"), std::string::npos) << event;
}

TEST_F(AccountProfileTest, ARefreshDuringTheUpdateSendsTheNewTokenAndAnswersForTheNewSession) {
  struct Case {
    const char* name;
    std::int64_t expires_in;
    std::vector<ProviderReply> answers;
    std::string bearers;
  } cases[] = {
      {"due before the send", 300, {confirmed()}, "st-rt-2"},
      {"refused once, refreshed, sent again", 3600, {cloud_json(401, ""), confirmed()},
       "st-rt-1 st-rt-2"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in(c.expires_in);
    server_.serve_once("POST", "/v1/session/refresh", cloud_json(200, grant_body()));
    server_.serve_sequence("PUT", kPath, c.answers);
    auto updated = cloud().update_account_profile("Ana Lima");
    ASSERT_OK(updated);
    EXPECT_EQ(bearers("PUT", kPath), c.bearers);
    EXPECT_EQ(server_.refresh_count(), 1u);
    // The grant's profile, then the confirmed name over it.
    EXPECT_EQ(cloud_row("profile"),
              R"({"displayName":"Ana Lima","email":"u1@example.com","userId":"u1"}|global)");
  }
}

TEST_F(AccountProfileTest, ASessionRejectedTwiceTakesTheSignInAndLeavesLocalWork) {
  struct Case {
    const char* name;
    std::vector<ProviderReply> refreshes;
    std::vector<ProviderReply> answers;
  } cases[] = {
      {"the forced refresh refused", {cloud_json(401, "")}, {cloud_json(401, "")}},
      {"the resend refused", {cloud_json(200, grant_body())},
       {cloud_json(401, ""), cloud_json(401, "")}},
  };
  seed_local_work();
  seed_gateway_connections();
  const std::string work = local_work();
  const std::string providers = provider_rows();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    sign_in();
    server_.serve_sequence("POST", "/v1/session/refresh", c.refreshes);
    server_.serve_sequence("PUT", kPath, c.answers);
    auto updated = cloud().update_account_profile("Ana Lima");
    ASSERT_FALSE(updated);
    EXPECT_EQ(updated.error().code, "VNT-CLOUD-0401");
    EXPECT_FALSE(session_secret().has_value());
    for (std::string_view key : kAccountSettingKeys) EXPECT_EQ(cloud_row(key), "<no row>") << key;
    EXPECT_EQ(local_work(), work);
    EXPECT_EQ(provider_rows(), providers);
    EXPECT_EQ(server_.requests("PUT", kPath).size(), c.answers.size());
  }
}

TEST_F(AccountProfileTest, AConfirmedNameThatCannotBeSavedSaysTheServiceHoldsIt) {
  sign_in();
  server_.serve_once("PUT", kPath, confirmed());
  exec(R"(CREATE TRIGGER no_profile BEFORE UPDATE ON settings WHEN NEW.key = 'profile'
          BEGIN SELECT RAISE(ABORT, 'disk full'); END;)");
  auto updated = cloud().update_account_profile("Ana Lima");
  ASSERT_FALSE(updated);
  EXPECT_EQ(updated.error().code, "VNT-CLOUD-0510");
  EXPECT_TRUE(updated.error().what_happened.starts_with(
      "the profile was updated by the service but could not be saved on this device: cannot "
      "write setting: "))
      << updated.error().what_happened;
  EXPECT_EQ(cloud_row("profile"), std::string(kSignedInProfile) + "|global");
}

TEST_F(AccountProfileTest, AServiceThatDoesNotAnswerEndsTheUpdateAtTheLimitAndTheAccountReadsGoOn) {
  // The service would answer after a minute; the request's limit, shortened, ends it first.
  sign_in();
  ProviderReply slow = confirmed();
  slow.delay_head = std::chrono::seconds(60);
  server_.serve_sequence("PUT", kPath, {slow, confirmed("Bea Lima")});
  CloudEndpoint endpoint = server_.endpoint();
  endpoint.request_limit = std::chrono::milliseconds(300);
  CloudSync bounded(store_, broker_, endpoint, HttpCloudTransport::for_endpoint(endpoint),
                    {.now_utc = [] { return unix_secs_to_utc_text(kNow); }});
  const std::string before = cloud_row("profile");

  std::optional<Result<json::Value>> updated;
  std::thread update([&] { updated.emplace(bounded.update_account_profile("Ana Lima")); });
  ASSERT_TRUE(eventually([&] { return !server_.requests("PUT", kPath).empty(); }));
  // Read while the update holds the session: it waits for the update, which the limit ends.
  auto account = bounded.cloud_account();
  update.join();

  ASSERT_TRUE(updated.has_value());
  ASSERT_FALSE(*updated);
  const VntError& failure = updated->error();
  EXPECT_EQ(failure.code, "VNT-CLOUD-0503");
  for (const std::string* part : {&failure.summary, &failure.what_happened,
                                  &failure.what_remains_safe, &failure.recommended_action})
    EXPECT_FALSE(part->empty()) << failure.to_json();
  ASSERT_OK(account);
  ASSERT_TRUE(account->has_value());
  EXPECT_EQ((*account)->dump(),
            R"({"displayName":"","email":"u1@example.com","id":"u1","state":"signed-in"})");
  EXPECT_EQ(cloud_row("profile"), before);
  EXPECT_EQ(server_.refresh_count(), 0u);

  // Nothing of the timed-out update stays held: the next one goes through at once.
  auto again = bounded.update_account_profile("Bea Lima");
  ASSERT_OK(again);
  EXPECT_EQ(again->dump(),
            R"({"displayName":"Bea Lima","email":"u1@example.com","id":"u1","state":"signed-in"})");
  EXPECT_EQ(server_.requests("PUT", kPath).size(), 2u);
  server_.api().reset();  // lets the first answer's wait go
}

}  // namespace
}  // namespace vnt::cloud::testing
