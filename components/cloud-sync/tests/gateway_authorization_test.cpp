// Browser authorization and app installation against the fake cloud: what a start sends and
// returns, which answers are accepted as the pending authorization and which leave the
// earlier one, and how a status read ends an attempt.
#include "session_fixture.h"
#include "vantorel/json/json.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;

// Follows one browser authorization attempt at a time from its start, through status reads, to its
// end. Each test scripts the fake server's answer, calls CloudSync and then compares pending(),
// which shows the attempt CloudSync holds. A start replaces that attempt once its answer passes
// the checks; a final status or a sign-out clears it. Status reads depend on it, since an id other
// than the held one is refused without a request.
constexpr std::string_view kGithubPage = "https://github.com/login/oauth/authorize?client_id=c&state=s1";
constexpr std::string_view kAppPage = "https://github.com/apps/vantorel/installations/new?state=s2";

// An empty expires_at leaves the member out altogether, which is how the missing-expiry case is
// built.
std::string start_answer(std::string_view state, std::string_view url,
                         std::string_view expires_at = "2026-01-01T00:10:00Z") {
  json::Value attempt = json::Value::object();
  attempt.set("state", state);
  attempt.set("authorizationUrl", url);
  if (!expires_at.empty()) attempt.set("expiresAt", expires_at);
  json::Value answer = json::Value::object();
  answer.set("attempt", std::move(attempt));
  return answer.dump();
}

class GatewayAuthorizationTest : public SessionTest {
 protected:
  GatewayAuthorizationTest() { sign_in(); }

  // Puts id, provider and page into one text, or "none", so that a single comparison shows whether
  // any part of the held attempt changed.
  std::string pending() {
    auto held = cloud().pending_provider_authorization();
    if (!held) return "none";
    return held->attempt_id + " " + held->provider + " " + held->authorization_url;
  }
};

TEST_F(GatewayAuthorizationTest, AStartSendsAnEmptyBodyAndItsAcceptedAttemptBecomesThePendingOne) {
  server_.serve_once("POST", "/v1/oauth/github/start", cloud_json(200, start_answer("s1", kGithubPage)));
  auto started = cloud().gateway_authorization_start("github");
  ASSERT_OK(started);
  // The caller gets the id, kind and expiry but not the page's address, which is read through
  // pending_provider_authorization instead.
  EXPECT_EQ(started->dump(), R"({"expiresAt":"2026-01-01T00:10:00Z","kind":"github","stateId":"s1"})");
  auto sent = server_.requests();
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, "/v1/oauth/github/start");
  EXPECT_EQ(sent[0].body, "{}");
  EXPECT_EQ(pending(), "s1 github " + std::string(kGithubPage));

  // The app installation is GitHub's, and replaces the earlier attempt.
  server_.serve_once("POST", "/v1/oauth/github-app/start", cloud_json(201, start_answer("s2", kAppPage)));
  auto app = cloud().gateway_app_installation_start();
  ASSERT_OK(app);
  // The kind is "github" here too, although the held attempt is filed under "github-app". The 201
  // also shows that a start is accepted with a status other than 200.
  EXPECT_EQ(app->dump(), R"({"expiresAt":"2026-01-01T00:10:00Z","kind":"github","stateId":"s2"})");
  EXPECT_EQ(pending(), "s2 github-app " + std::string(kAppPage));
  auto earlier = cloud().gateway_authorization_status("s1");
  ASSERT_FALSE(earlier);
  EXPECT_EQ(earlier.error().what_happened, "this provider authorization attempt is no longer pending");

  // Only the two providers' own texts start a browser authorization; nothing is sent else.
  server_.reset();
  // The match is exact, so "GitHub" fails on its capitals. "github-app" is refused because it has
  // its own call, gateway_app_installation_start.
  for (const char* provider : {"GitHub", "bitbucket", "github-app", "gitlab-self-managed", ""}) {
    auto refused = cloud().gateway_authorization_start(provider);
    ASSERT_FALSE(refused) << provider;
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0002");
    EXPECT_EQ(refused.error().what_happened,
              "browser authorization is available for github or gitlab cloud only");
  }
  EXPECT_TRUE(server_.requests().empty());
  EXPECT_EQ(pending(), "s2 github-app " + std::string(kAppPage));
}

TEST_F(GatewayAuthorizationTest, AnAnswerThatFailsAnyCheckLeavesTheEarlierAttemptPending) {
  server_.serve_once("POST", "/v1/oauth/github/start", cloud_json(200, start_answer("s1", kGithubPage)));
{
    auto done = cloud().gateway_authorization_start("github");
    ASSERT_OK(done);
  }
  // The earlier attempt is a github one while the cases below are gitlab or github-app starts, so
  // a wrongly accepted answer would show in the provider as well as in the id.
  const std::string before = pending();

  struct Case {
    const char* name;
    std::string provider;
    std::string answer;
    std::string code;
    std::string what_happened;
  };
  const std::string gitlab = "https://gitlab.com/oauth/authorize?client_id=c";
  // The id is checked before the page: the "no state" answer also has an unusable address, "x",
  // and is still refused for its missing id. A malformed id gets an OPERATION code, unlike the
  // CLOUD code of the other cases.
  const Case cases[] = {
      {"no attempt", "gitlab", R"({"state":"s3"})", "VNT-CLOUD-0510",
       "provider authorization response carried no attempt"},
      {"no state", "gitlab", R"({"attempt":{"authorizationUrl":"x"}})", "VNT-CLOUD-0510",
       "the provider authorization response carried no attempt id"},
      {"a numeric state", "gitlab", R"({"attempt":{"state":5}})", "VNT-CLOUD-0510",
       "the provider authorization response carried no attempt id"},
      {"a state that is no gateway id", "gitlab", start_answer("s/3", gitlab), "VNT-OPERATION-0002",
       "invalid provider authorization attempt id"},
      {"no URL", "gitlab", R"({"attempt":{"state":"s3","authorizationUrl":""}})", "VNT-CLOUD-0510",
       "the provider authorization response carried no authorization URL"},
      {"another page", "gitlab", start_answer("s3", kGithubPage), "VNT-CLOUD-0510",
       "the provider authorization response carried an unexpected browser destination"},
      {"no expiry", "gitlab", start_answer("s3", gitlab, ""), "VNT-CLOUD-0510",
       "the provider authorization response carried no expiry"},
      {"an app page without a state", "github-app",
       start_answer("s3", "https://github.com/apps/v/installations/new?a=1"), "VNT-CLOUD-0510",
       "the provider authorization response carried an unexpected browser destination"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The app installation has its own path and its own call; the remaining cases go through the
    // gitlab start.
    const bool app = c.provider == "github-app";
    server_.serve_once("POST", app ? "/v1/oauth/github-app/start" : "/v1/oauth/gitlab/start",
                       cloud_json(200, c.answer));
    auto refused = app ? cloud().gateway_app_installation_start()
                       : cloud().gateway_authorization_start(c.provider);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
    EXPECT_EQ(refused.error().what_happened, c.what_happened);
    // Compared after each case, so a single bad answer that cleared or replaced the attempt is
    // pinned to its name in the trace.
    EXPECT_EQ(pending(), before);
  }
}

TEST_F(GatewayAuthorizationTest, AStatusOtherThanPendingEndsTheAttemptAndALaterReadSendsNothing) {
  server_.serve_once("POST", "/v1/oauth/github/start", cloud_json(200, start_answer("s1", kGithubPage)));
{
    auto done = cloud().gateway_authorization_start("github");
    ASSERT_OK(done);
  }

  // A malformed or unknown id is refused before anything is sent.
  auto malformed = cloud().gateway_authorization_status("s 1");
  // "s 1" fails on its form because of the space. "s9" is well formed and fails because it is not
  // the held attempt, hence the two different messages.
  ASSERT_FALSE(malformed);
  EXPECT_EQ(malformed.error().what_happened, "invalid provider authorization attempt id");
  auto unknown = cloud().gateway_authorization_status("s9");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().what_happened, "this provider authorization attempt is no longer pending");
  EXPECT_EQ(server_.requests("GET", "/v1/oauth/attempts/s1").size(), 0u);

  // The "extra" member has no part in ending the attempt; it is there to show that the answer is
  // passed on unfiltered.
  const std::string connected =
      R"({"attempt":{"connection":{"id":"gw-9"},"status":"connected"},"extra":[1]})";
  // The answers are used up in this order: a pending status, a status that is a number, an attempt
  // that is text instead of an object, and the final one.
  server_.serve_sequence("GET", "/v1/oauth/attempts/s1",
                         {cloud_json(200, R"({"attempt":{"status":"pending"}})"),
                          cloud_json(200, R"({"attempt":{"status":5}})"),
                          cloud_json(200, R"({"attempt":"connected"})"), cloud_json(200, connected)});
  // "pending" keeps the attempt; an answer without a textual status fails and keeps it too.
  auto waiting = cloud().gateway_authorization_status("s1");
  ASSERT_OK(waiting);
  EXPECT_EQ(waiting->dump(), R"({"attempt":{"status":"pending"}})");
  for (int i = 0; i < 2; ++i) {
    auto unread = cloud().gateway_authorization_status("s1");
    ASSERT_FALSE(unread);
    EXPECT_EQ(unread.error().what_happened, "provider authorization status carried no attempt state");
  }
  EXPECT_NE(pending(), "none");
  // Any other status hands the answer on whole and ends the attempt.
  auto finished = cloud().gateway_authorization_status("s1");
  ASSERT_OK(finished);
  EXPECT_EQ(finished->dump(), connected);
  EXPECT_EQ(pending(), "none");
  auto again = cloud().gateway_authorization_status("s1");
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().what_happened, "this provider authorization attempt is no longer pending");
  // Four reads used the four answers. The fifth was refused locally, because the attempt had
  // already ended.
  EXPECT_EQ(server_.requests("GET", "/v1/oauth/attempts/s1").size(), 4u);

  // A failed status read keeps the attempt it asked about.
  server_.serve_once("POST", "/v1/oauth/github/start", cloud_json(200, start_answer("s4", kGithubPage)));
{
    auto done = cloud().gateway_authorization_start("github");
    ASSERT_OK(done);
  }
  // A dropped connection says nothing about the attempt's state, so s4 stays pending and can be
  // asked about again.
  server_.serve_once("GET", "/v1/oauth/attempts/s4", fakes::cloud_dropped());
  EXPECT_FALSE(cloud().gateway_authorization_status("s4"));
  EXPECT_EQ(pending(), "s4 github " + std::string(kGithubPage));
}

TEST_F(GatewayAuthorizationTest, SignOutDropsThePendingAuthorization) {
  server_.serve_once("POST", "/v1/oauth/github/start", cloud_json(200, start_answer("s1", kGithubPage)));
{
    auto done = cloud().gateway_authorization_start("github");
    ASSERT_OK(done);
  }
  server_.serve_once("POST", "/v1/session/logout", cloud_json(200, "{}"));
{
    auto done = cloud().sign_out();
    ASSERT_OK(done);
  }
  // No status read has ended s1; signing out alone removes it.
  EXPECT_EQ(pending(), "none");
}

}  // namespace
}  // namespace vnt::cloud::testing
