// The device sign-in against the fake cloud: the attempt id and the approval link checked
// before anything is kept or shown, the installation identity made once, polls through the
// service's answers to a stored session, and attempts that a newer one or a cancel replaced.
#include <thread>

#include "session_fixture.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace vnt::cloud::testing {
namespace {

using fakes::cloud_json;
using fakes::cloud_refusal;
using fakes::ProviderReply;

// A link that passes each rule of check_approval_link for the domain "cloud.test": https, a host
// below that domain, the fixed path, and the code in the fragment.
constexpr std::string_view kLink = "https://app.cloud.test/device/authorize#code=ABCD-EFGH";
// An easily found text, because the tests search log lines and error messages for it.
constexpr std::string_view kDeviceCode = "dc-secret-1";

// The defaults make an answer that start_sign_in accepts, so a test that passes another link or
// device code breaks one thing only.
std::string code_answer(std::string_view link = kLink, std::string_view device_code = kDeviceCode) {
  json::Value body = json::Value::object();
  body.set("deviceCode", device_code);
  body.set("verificationUri", link);
  body.set("userCode", "ABCD-EFGH");
  body.set("expiresIn", 600);
  body.set("interval", 5);
  return body.dump();
}

// start and poll share the default attempt id and device code, so a plain poll() continues what a
// plain start() began. The answers come from the fake server, and serve_code has to run before a
// start that is meant to succeed.
class SignInTest : public SessionTest {
 public:
  Result<json::Value> start(std::string_view attempt = "attempt-1") {
    return cloud().start_sign_in(attempt, "Desk");
  }
  Result<json::Value> poll(std::string_view attempt = "attempt-1",
                           std::string_view device_code = kDeviceCode) {
    return cloud().poll_sign_in(attempt, device_code, "Desk");
  }
  void serve_code(std::string body = code_answer()) {
    server_.serve("POST", "/v1/device/code", cloud_json(200, std::move(body)));
  }
  // Used in two ways: to prove that nothing was sent, and to tell another thread's start has
  // reached the server.
  std::size_t code_requests() { return server_.requests("POST", "/v1/device/code").size(); }
};

TEST(ApprovalLink, EachRuleHasItsReasonAndTheFirstBrokenRuleWins) {
  struct Case {
    std::string link;
    std::string reason;  // empty: accepted
  };
  const std::string authorize = "https://app.cloud.test/device/authorize";
  // The no-break space is split from "EFGH" because a hex escape takes in every hex digit that
  // follows, so E and F would become part of it. "evilcloud.test" ends in the owned name without a
  // dot before it and is refused, while "cloud.test" itself passes. In
  // "app.cloud.test#x/device/authorize" the origin runs up to the first slash, so the stray "#x"
  // counts against the origin and not as the code's fragment.
  const Case cases[] = {
      {std::string(kLink), ""},
      {"https://cloud.test/device/authorize#code=Z2Z2-9999", ""},
      {authorize + "#code=ABCD EFGH", "contains whitespace or a control character"},
      {authorize + "#code=ABCD\xc2\xa0" "EFGH", "contains whitespace or a control character"},
      {authorize + "#code=ABCD-EFG\x7f", "contains whitespace or a control character"},
      {"http://app.cloud.test/device/authorize#code=ABCD-EFGH", "must be an https URL"},
      {"", "must be an https URL"},
      {"https://app.cloud.test\\device/authorize#code=ABCD-EFGH",
       "contains a backslash, which a client reads as a path separator"},
      {"https://app.cloud.test/device/authorize?code=ABCD-EFGH",
       "contains a query; the code must use a fragment"},
      {"https://app.cloud.test", "must have the path /device/authorize"},
      {"https:///device/authorize#code=ABCD-EFGH", "must be an https origin"},
      {"https://app.cloud.test#x/device/authorize#code=ABCD-EFGH",
       "must be a bare origin: it contains a fragment"},
      {"https://u@app.cloud.test/device/authorize#code=ABCD-EFGH",
       "must be a bare origin: it contains credentials"},
      {"https://app.cloud.test:8443/device/authorize#code=ABCD-EFGH",
       "must be a bare origin: it contains a port"},
      {"https://app_cloud.test/device/authorize#code=ABCD-EFGH", "must be an ASCII hostname"},
      {"https://app.cloud.example/device/authorize#code=ABCD-EFGH",
       "must use an owned cloud.test host"},
      {"https://evilcloud.test/device/authorize#code=ABCD-EFGH",
       "must use an owned cloud.test host"},
      {"https://app.cloud.test/device/authorize/#code=ABCD-EFGH",
       "must have the path /device/authorize, not /device/authorize/"},
      {"https://app.cloud.test/#code=ABCD-EFGH", "must have the path /device/authorize, not /"},
      {authorize, "carries no code, so the page could not show anything"},
      {authorize + "#code=ABCD-EFGH&x=1", "must carry exactly one parameter, code"},
      {authorize + "#state=ABCD-EFGH", "must carry exactly one parameter, code"},
      {authorize + "#code=ABCDEFGH", "must be two groups separated by a dash"},
      {authorize + "#code=ABC-DEFGH", "must be four characters, a dash, then four"},
      {authorize + "#code=ABCD-EFGHJ", "must be four characters, a dash, then four"},
      {authorize + "#code=ABCD-EFG1", "contains a character no user code can contain"},
      {authorize + "#code=abcd-efgh", "contains a character no user code can contain"},
      {authorize + "#code=ABCD-EFGI", "contains a character no user code can contain"},
  };
  for (const Case& c : cases) {
    // An accepted link gives no value, which value_or turns into the table's empty reason.
    const auto reason = check_approval_link(c.link, "cloud.test");
    EXPECT_EQ(reason.value_or(""), c.reason) << c.link;
  }
}

// An attempt id is checked before the request and the link after it, so a bad id costs no request
// and a bad link costs one. Whichever check fails, no attempt may stay pending.
TEST_F(SignInTest, AStartIsRefusedBeforeAnythingWhenItsIdOrItsAnswerFails) {
  struct Case {
    std::string name;
    std::string attempt;
    std::optional<std::string> answer;  // none: no request is expected
    std::string error;                  // "code what-happened"; empty: started
  };
  const std::string bad_id = "VNT-OPERATION-0002 the sign-in attempt id is not a valid opaque identifier";
  const std::string refused_link =
      "VNT-CLOUD-0510 the approval link this deployment returned is not one this app will open: it ";
  // The ids test both ends of the allowed length: 7 characters fail and 8 pass, 128 pass and 129
  // fail. Dash and underscore are allowed, a dot is not. A link that is missing or not text is
  // treated like an empty one and fails the https rule.
  const Case cases[] = {
      {"7 characters", "abcdefg", std::nullopt, bad_id},
      {"129 characters", std::string(129, 'a'), std::nullopt, bad_id},
      {"a dot", "attempt.1", std::nullopt, bad_id},
      {"8 characters", "abcdefgh", code_answer(), ""},
      {"128 of '-' and '_'", std::string(64, '-') + std::string(64, '_'), code_answer(), ""},
      {"no link", "attempt-1", R"({"deviceCode":"dc-1"})", refused_link + "must be an https URL"},
      {"a link that is no text", "attempt-1", R"({"deviceCode":"dc-1","verificationUri":7})",
       refused_link + "must be an https URL"},
      {"a query", "attempt-1",
       code_answer("https://app.cloud.test/device/authorize?code=ABCD-EFGH"),
       refused_link + "contains a query; the code must use a fragment"},
      {"another domain", "attempt-1",
       code_answer("https://app.elsewhere.example/device/authorize#code=ABCD-EFGH"),
       refused_link + "must use an owned cloud.test host"},
      {"no device code", "attempt-1", code_answer(kLink, ""),
       "VNT-CLOUD-0510 the sign-in response carried no device code"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Drops the replies and the recorded requests of the case before, so the count below starts at
    // zero.
    server_.reset();
    if (c.answer) serve_code(*c.answer);
    auto started = start(c.attempt);
    EXPECT_EQ(code_requests(), c.answer ? 1u : 0u);
    if (c.error.empty()) {
      ASSERT_OK(started);
      // The caller gets the service's whole answer. Parsing and dumping the expected text puts
      // both sides into the same form.
      EXPECT_EQ(started->dump(), json::parse(code_answer())->dump());
      EXPECT_TRUE(cloud().sign_in_pending());
      // A started attempt stays pending, so it is cancelled here to leave the next case a clean
      // beginning.
      EXPECT_TRUE(cloud().cancel_sign_in(c.attempt));
      continue;
    }
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().code + " " + started.error().what_happened, c.error);
    // The failed attempt is not left pending.
    EXPECT_FALSE(cloud().sign_in_pending());
  }
}

// Two starts must send the same identity, and the row must hold it. Neither request carries a
// bearer token, since there is no session yet.
TEST_F(SignInTest, TheInstallationIdentityIsMadeOnceAndSentWithThePlatform) {
  serve_code();
  {
    auto done = start();
    ASSERT_OK(done);
  }
  {
    auto done = start("attempt-2");
    ASSERT_OK(done);
  }
  const auto sent = server_.requests("POST", "/v1/device/code");
  ASSERT_EQ(sent.size(), 2u);
  // cloud_row returns "<id>|global", and a UUID has 36 characters, so this cuts the source off.
  // The next check then fails if the id was in fact longer or shorter.
  const std::string id = cloud_row("installationId").substr(0, 36);
  EXPECT_EQ(cloud_row("installationId"), id + "|global");
  EXPECT_TRUE(installation_id_is_valid(id));
  EXPECT_EQ(id.size(), 36u);
  // With groups of 8 and 4 characters and two dashes before it, index 14 is the first character of
  // the third group, which holds the UUID version: 4, the random kind.
  EXPECT_EQ(id[14], '4');
  for (const auto& request : sent) {
    // The whole body is compared, so a further field in the request would fail the test.
    EXPECT_EQ(request.body, R"({"deviceName":"Desk","installationId":")" + id + R"(","platform":"linux"})");
    EXPECT_EQ(request.header("Authorization"), std::nullopt);
  }

  // An identity of the wrong form sends nothing.
  for (const std::string stored : {"123456789012345", "1234567890 123456"}) {
    server_.reset();
    // Overwrites the valid identity with 15 digits, then with 17 characters that include a space.
    // The start has to fail instead of quietly making a new identity.
    put_cloud_row("installationId", stored);
    auto started = start("attempt-3");
    ASSERT_FALSE(started);
    EXPECT_EQ(started.error().what_happened,
              "the local installation identity is corrupt; no sign-in request was sent");
    EXPECT_EQ(code_requests(), 0u);
    EXPECT_FALSE(cloud().sign_in_pending());
  }
}

// Both threads find no stored identity at first. If looking it up and storing it were not one
// step, each could make its own and the two requests would differ.
TEST_F(SignInTest, TwoFirstStartsAtOnceMakeOneIdentity) {
  serve_code();
  // The results are dropped on purpose: either start may be the one the other replaces, depending
  // on timing. Only what was sent counts.
  std::thread other([&] { (void)cloud().start_sign_in("attempt-a", "Desk"); });
  (void)cloud().start_sign_in("attempt-b", "Desk");
  other.join();
  // Read after the join, when both requests have been recorded.
  const auto sent = server_.requests("POST", "/v1/device/code");
  ASSERT_EQ(sent.size(), 2u);
  EXPECT_EQ(json::parse(sent[0].body)->find("installationId")->as_string(),
            json::parse(sent[1].body)->find("installationId")->as_string());
}

// Follows one attempt to its end. The two waiting answers come back unchanged and store nothing;
// the approved one stores the session, hands the answer on without its two tokens and closes the
// attempt.
TEST_F(SignInTest, PollsGoFromPendingThroughSlowDownToAStoredSessionWithoutItsSecrets) {
  serve_code();
  {
    auto done = start();
    ASSERT_OK(done);
  }
  json::Value approved = *json::parse(grant_body("u1", "d1", "rt-new"));
  // grant_body has no status, so it is added here. "extra" is a field the app has no use for; it
  // must still reach the caller.
  approved.set("status", "approved");
  approved.set("extra", "kept");
  server_.serve_sequence("POST", "/v1/device/token",
                         {cloud_json(200, R"({"status":"pending"})"),
                          cloud_json(200, R"({"status":"slow_down"})"),
                          cloud_json(200, approved.dump())});
  // Created before the first poll, so that it catches what all the polls log, including the one
  // that receives the tokens.
  log::CapturingSink logs;

  auto first = poll();
  ASSERT_OK(first);
  EXPECT_EQ(first->dump(), R"({"status":"pending"})");
  auto second = poll();
  ASSERT_OK(second);
  EXPECT_EQ(second->dump(), R"({"status":"slow_down"})");
  // Checked before the third poll, because that one stores a session.
  EXPECT_EQ(session_secret(), std::nullopt);

  auto third = poll();
  ASSERT_OK(third);
  // Just the two tokens are taken out; the user, the expiries, the status and "extra" stay.
  json::Value expected = approved;
  expected.erase("sessionToken");
  expected.erase("refreshToken");
  EXPECT_EQ(third->dump(), expected.dump());

  const auto sent = server_.requests("POST", "/v1/device/token");
  ASSERT_EQ(sent.size(), 3u);
  EXPECT_EQ(sent[0].body, R"({"deviceCode":"dc-secret-1","deviceName":"Desk"})");
  EXPECT_EQ(sent[0].header("Authorization"), std::nullopt);

  // The session in the credential store and the four account rows beside it.
  auto stored = cloud().read_stored_session();
  ASSERT_OK(stored);
  ASSERT_TRUE(stored->has_value());
  EXPECT_EQ((*stored)->session_token, "st-rt-new");
  EXPECT_EQ((*stored)->refresh_token, "rt-new");
  EXPECT_EQ((*stored)->user_id, "u1");
  EXPECT_EQ(cloud_row("profile"),
            R"({"displayName":"User u1","email":"u1@example.com","userId":"u1"}|global)");
  // The default grant expires 3600 seconds after kNow, which is midnight, hence 01:00; its refresh
  // expiry is 86400 seconds after, hence the next day.
  EXPECT_EQ(cloud_row("sessionExpiresAt"), "2026-01-01T01:00:00Z|global");
  EXPECT_EQ(cloud_row("refreshExpiresAt"), "2026-01-02T00:00:00Z|global");
  EXPECT_EQ(cloud_row("deviceId"), "d1|global");

  // The attempt is over.
  EXPECT_FALSE(cloud().sign_in_pending());
  // The same id and code again, now answered without asking the service: the number of token
  // requests stays at three.
  auto again = poll();
  ASSERT_FALSE(again);
  EXPECT_EQ(again.error().what_happened, attempt_replaced_error().what_happened);
  EXPECT_EQ(sent.size(), server_.requests("POST", "/v1/device/token").size());

  // Neither the device code nor the tokens reach a log line.
  for (const log::Event& line : logs.events())
    for (std::string_view secret : {"dc-secret-1", "st-rt-new", "rt-new"})
      EXPECT_EQ(line.text.find(secret), std::string::npos) << line;
}

// What else an approved answer says reaches the caller without the new session's tokens.
TEST_F(SignInTest, AnApprovedAnswerEchoingTheNewSessionPassesOnWithoutIt) {
  serve_code();
  auto started = start();
  ASSERT_OK(started);
  json::Value approved = *json::parse(grant_body("u1", "d1", "rt-echoed-0123456789"));
  approved.set("status", "approved");
  // The session token contains the refresh token ("st-" plus the same text). Replacing the refresh
  // token first would leave a stray "st-" behind, and the expected note has none.
  approved.set("note", "issued st-rt-echoed-0123456789 with rt-echoed-0123456789");
  server_.serve_once("POST", "/v1/device/token", cloud_json(200, approved.dump()));
  auto answered = poll();
  ASSERT_OK(answered);
  EXPECT_EQ(answered->find("note")->as_string(),
            "issued [REDACTED:device-secret] with [REDACTED:device-secret]");
}

constexpr const char* kUnknownStatus =
    "the sign-in poll answered with no status this app knows; the sign-in is still waiting";

// An answer can end the attempt without being an error (denied, expired), and an error can leave
// it waiting (a refusal, a drop, an unknown status). The table states both results separately for
// each answer.
TEST_F(SignInTest, EachAnswerEndsOrKeepsTheAttemptAsItSays) {
  struct Case {
    std::string name;
    ProviderReply answer;
    bool kept;
    std::string error;  // empty: the answer comes back
  };
  // Statuses are compared exactly, so "Approved" is as unknown as "weird". The last case is
  // approved but lacks its user: the poll fails, the attempt is over, and nothing is stored.
  const Case cases[] = {
      {"denied", cloud_json(200, R"({"status":"denied"})"), false, ""},
      {"expired", cloud_json(200, R"({"status":"expired"})"), false, ""},
      {"pending", cloud_json(200, R"({"status":"pending"})"), true, ""},
      {"slow down", cloud_json(200, R"({"interval":10,"status":"slow_down"})"), true, ""},
      // Anything the service is not known to send is refused, the attempt kept.
      {"another status", cloud_json(200, R"({"status":"Approved"})"), true, kUnknownStatus},
      {"a status never sent", cloud_json(200, R"({"status":"weird"})"), true, kUnknownStatus},
      {"no status", cloud_json(200, R"({"x":1})"), true, kUnknownStatus},
      {"not an object", cloud_json(200, "[1,2]"), true, kUnknownStatus},
      {"a refusal", cloud_refusal(503, "VNT-CLOUD-0503", "maintenance"), true,
       "The request to the cloud service could not be completed: maintenance."},
      {"a drop", fakes::cloud_dropped(), true, "?"},
      {"approved, but no grant", cloud_json(200, R"({"status":"approved","sessionToken":"st-x"})"),
       false, "the approved sign-in carried no user id"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    serve_code();
    {
      auto done = start();
      ASSERT_OK(done);
    }
    // Served for one request only, so the second poll further down cannot receive this answer
    // again.
    server_.serve_once("POST", "/v1/device/token", c.answer);
    log::CapturingSink logs;
    auto polled = poll();
    if (c.error.empty()) {
      ASSERT_OK(polled);
      EXPECT_EQ(polled->dump(), json::parse(c.answer.body)->dump());
    } else {
      ASSERT_FALSE(polled);
      // "?" stands for a failure whose text is not compared; the poll still has to fail, and its
      // text is still searched for secrets.
      if (c.error != "?") {
        EXPECT_EQ(polled.error().what_happened, c.error);
      }
      EXPECT_EQ(polled.error().what_happened.find("dc-secret-1"), std::string::npos);
      // "st-x" is the session token of the incomplete grant, which must not turn up in the error
      // about it.
      EXPECT_EQ(polled.error().what_happened.find("st-x"), std::string::npos);
    }
    EXPECT_EQ(cloud().sign_in_pending(), c.kept);
    EXPECT_EQ(session_secret(), std::nullopt);
    for (const log::Event& line : logs.events())
      EXPECT_EQ(line.text.find("dc-secret-1"), std::string::npos) << line;
    if (!c.kept) {
      // An attempt that has ended is refused under its own id and code, with the same error as a
      // replaced one.
      auto next = poll();
      ASSERT_FALSE(next);
      EXPECT_EQ(next.error().what_happened, attempt_replaced_error().what_happened);
    }
    // Clears the attempts that were kept. For the others there is nothing to cancel, so the result
    // is not looked at.
    cloud().cancel_sign_in("attempt-1");
  }
}

// Covers the moments at which an attempt can lose its place: while its own start is still waiting
// for the service, when it is polled later, and when it is cancelled. In each of them the loser
// gets the error of a replaced attempt.
TEST_F(SignInTest, ANewerStartOrACancelReplacesAnAttemptOnEverySide) {
  // The first start's answer is held until the second start has replaced it.
  server_.serve_sequence("POST", "/v1/device/code",
                         {[] {
                            // The held reply is the first of the sequence, so it goes to whichever
                            // start asks first. The two device codes differ, to show later which
                            // attempt a poll belongs to.
                            ProviderReply held = cloud_json(200, code_answer(kLink, "dc-first"));
                            held.held_head = true;
                            return held;
                          }(),
                          cloud_json(200, code_answer(kLink, "dc-second"))});
  // A placeholder that the thread overwrites. It may only be read after the join.
  Result<json::Value> first = json::Value();
  std::thread racing([&] { first = cloud().start_sign_in("attempt-first", "Desk"); });
  while (code_requests() == 0) std::this_thread::yield();
  // Begins only once the wait above has seen the first request, so the held answer is surely the
  // first start's and the second start gets the other one.
  auto second = start("attempt-second");
  // Released after the second start has returned, so the first answer arrives when its attempt is
  // already replaced and must be thrown away, though the answer itself is good.
  server_.api().release_held_heads();
  // Joined before any assertion, so that a failure reports itself instead of ending the program.
  racing.join();
  ASSERT_OK(second);
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error().what_happened, attempt_replaced_error().what_happened);

  server_.serve("POST", "/v1/device/token", cloud_json(200, R"({"status":"pending"})"));
  // The first attempt is gone, under its own code or the newer one's.
  for (std::string_view code : {"dc-first", "dc-second"}) {
    auto polled = poll("attempt-first", code);
    ASSERT_FALSE(polled);
    EXPECT_EQ(polled.error().code, "VNT-CLOUD-0510");
    EXPECT_EQ(polled.error().what_happened, attempt_replaced_error().what_happened);
  }
  // The newer attempt answers only to its own code.
  EXPECT_FALSE(poll("attempt-second", "dc-first"));
  {
    auto done = poll("attempt-second", "dc-second");
    ASSERT_OK(done);
  }
  // Four polls were made: two for the old attempt, one for the new attempt with the wrong code,
  // and one that matched. Only the last reached the service.
  EXPECT_EQ(server_.requests("POST", "/v1/device/token").size(), 1u);

  // Cancel: only of the pending id, byte for byte.
  EXPECT_FALSE(cloud().cancel_sign_in("attempt-first"));
  // The same letters in another case do not match.
  EXPECT_FALSE(cloud().cancel_sign_in("ATTEMPT-SECOND"));
  EXPECT_TRUE(cloud().sign_in_pending());
  EXPECT_TRUE(cloud().cancel_sign_in("attempt-second"));
  // The attempt is gone after the first cancel, so a repeated one reports that it cancelled
  // nothing.
  EXPECT_FALSE(cloud().cancel_sign_in("attempt-second"));
  EXPECT_FALSE(cloud().sign_in_pending());

  // A cancel during the start's request fails that start.
  server_.reset();
  ProviderReply held = cloud_json(200, code_answer());
  held.held_head = true;
  server_.serve("POST", "/v1/device/code", held);
  Result<json::Value> cancelled = json::Value();
  std::thread starting([&] { cancelled = cloud().start_sign_in("attempt-3", "Desk"); });
  while (code_requests() == 0) std::this_thread::yield();
  // Returns true although the start has no answer yet, so the attempt must be recorded before its
  // request goes out.
  EXPECT_TRUE(cloud().cancel_sign_in("attempt-3"));
  server_.api().release_held_heads();
  starting.join();
  ASSERT_FALSE(cancelled);
  // The start sees a cancel and a replacement as the same error.
  EXPECT_EQ(cancelled.error().what_happened, attempt_replaced_error().what_happened);
  EXPECT_FALSE(cloud().sign_in_pending());
}

// The link is not taken from the caller: the opener receives the one kept from the start's checked
// answer. An attempt id is optional and, when given, has to be the pending one.
TEST_F(SignInTest, TheApprovalOpenerOpensOnlyThePendingAttemptsCheckedLink) {
  std::vector<std::string> opened;
  // Stands in for a browser and records each link. No value means that it opened; a text would be
  // the reason it did not.
  auto open = [&](std::string_view link) -> std::optional<std::string> {
    opened.emplace_back(link);
    return std::nullopt;
  };
  auto none = cloud().open_sign_in_approval(std::nullopt, open);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().what_happened, "there is no sign-in waiting to be approved");

  // Started, its request not answered yet: no link.
  ProviderReply held = cloud_json(200, code_answer());
  // Holding the answer keeps the attempt pending but without a link, the state in which the next
  // call has to be refused.
  held.held_head = true;
  server_.serve_once("POST", "/v1/device/code", held);
  std::thread starting([&] { (void)start(); });
  while (code_requests() == 0) std::this_thread::yield();
  // Called while the reply is still held. The release and the join come before the assertions,
  // since an ASSERT that returned with the thread unjoined would end the whole program.
  auto early = cloud().open_sign_in_approval(std::nullopt, open);
  server_.api().release_held_heads();
  starting.join();
  ASSERT_FALSE(early);
  EXPECT_EQ(early.error().what_happened, "the sign-in has no approval link yet");

  // By now the pending attempt has its link, so the wrong id is the only reason left to refuse.
  auto other = cloud().open_sign_in_approval("attempt-2", open);
  ASSERT_FALSE(other);
  EXPECT_EQ(other.error().what_happened, attempt_replaced_error().what_happened);
  EXPECT_TRUE(opened.empty());

  {
    auto done = cloud().open_sign_in_approval(std::nullopt, open);
    ASSERT_OK(done);
  }
  {
    auto done = cloud().open_sign_in_approval("attempt-1", open);
    ASSERT_OK(done);
  }
  // Two entries, one for the call without an id and one for the call with it. The three refused
  // calls before them added none.
  EXPECT_EQ(opened, (std::vector<std::string>{std::string(kLink), std::string(kLink)}));

  // The opener's own failure is its answer, not an error.
  auto failed = cloud().open_sign_in_approval(
      std::nullopt, [](std::string_view) -> std::optional<std::string> { return "no browser"; });
  ASSERT_OK(failed);
  EXPECT_EQ(*failed, std::optional<std::string>("no browser"));
}

}  // namespace
}  // namespace vnt::cloud::testing

namespace vnt::cloud::testing {
namespace {

// The device name goes out under the display name's rules: trimmed, refused before anything
// is recorded or sent when it is too long or holds a control or formatting character, and
// this computer's name (or the program's) when it is empty.
TEST_F(SignInTest, TheDeviceNameIsCheckedBeforeItGoesOut) {
  struct Case {
    std::string name;
    std::string device_name;
    std::string sent;     // the deviceName sent; empty: refused
    std::string refusal;  // what happened when refused
  };
  // Far beyond the limit, and refused with the same message as a name just one character over it.
  const std::string long_name(5'000'000, 'a');
  // The ideographic space U+3000 is trimmed like an ASCII one. The NUL case passes its length of
  // 5, because a string made from the bare literal would stop at the NUL and hold just "De".
  // U+202E is invisible but changes the direction of the text shown after it. The line break
  // stands between letters, where trimming cannot remove it.
  const Case cases[] = {
      {"trimmed", "  Desk\u3000 ", "Desk", ""},
      {"too long", long_name, "", "a device name must be at most 64 characters"},
      {"65 characters", std::string(65, 'x'), "", "a device name must be at most 64 characters"},
      {"a NUL", std::string("De\0sk", 5), "", "a device name cannot contain control or formatting characters"},
      {"a bidi override", "Desk\u202e", "", "a device name cannot contain control or formatting characters"},
      {"a line break inside", "De\nsk", "", "a device name cannot contain control or formatting characters"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    server_.reset();
    serve_code();
    // The first case leaves its attempt pending. Without this, that older attempt could still show
    // as pending after a refused start and fail the check below.
    cloud().cancel_sign_in("attempt-1");
    auto started = cloud().start_sign_in("attempt-1", c.device_name);
    if (c.sent.empty()) {
      ASSERT_FALSE(started);
      EXPECT_EQ(started.error().code, "VNT-OPERATION-0002");
      EXPECT_EQ(started.error().what_happened, c.refusal);
      // Asks for requests of any method and path, so a refused name must cause no traffic at all.
      EXPECT_TRUE(server_.requests().empty());
      EXPECT_FALSE(cloud().sign_in_pending());
      continue;
    }
    ASSERT_OK(started);
    const auto sent = server_.requests("POST", "/v1/device/code");
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(json::parse(sent[0].body)->find("deviceName")->as_string(), c.sent);
  }
  // Empty once trimmed: a default, itself within the rules.
  auto fallback = device_name_to_send(" \t ");
  ASSERT_OK(fallback);
  EXPECT_FALSE(fallback->empty());
  // The default depends on the computer the test runs on, so it is held to the rules and not to a
  // fixed text.
  EXPECT_TRUE(validate_shown_name(*fallback, "a device name"));
}

}  // namespace
}  // namespace vnt::cloud::testing
