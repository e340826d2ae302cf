// The client's rules over an in-memory transport: where requests go, what they carry, how
// rate limits, failing statuses, redirects and bodies are answered, and that the token stays
// out of every log line and error.
#include "vantorel/provider-adapters/http_client.h"

#include <gtest/gtest.h>

#include <map>

#include "recording_transport.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/testing.h"

namespace vnt::provider_adapters {
namespace {

using testing::RecordingTransport;
using testing::Scripted;
using Headers = std::vector<http::Header>;

constexpr const char* kRulesToken = "tok-9f8e7d6c5b4a";

struct RulesFixture {
  std::shared_ptr<RecordingTransport> transport = std::make_shared<RecordingTransport>();
  std::vector<uint64_t> sleeps;

  ProviderHttpClient client(std::string_view base = "https://git.example/api/v4",
                            std::optional<std::string> token = std::string(kRulesToken)) {
    return ProviderHttpClient(transport, base, std::move(token),
                              [this](uint64_t s) { sleeps.push_back(s); });
  }
};

// "code: what happened", the parts a caller reads.
std::string outcome(const Result<ProviderResponse>& got) {
  if (got) return "HTTP " + std::to_string(got->status) + " " + got->body;
  return got.error().code + ": " + got.error().what_happened;
}

std::string refused_to(std::string_view target, std::string_view pinned) {
  return "VNT-OPERATION-0002: refused to send provider credentials to " + std::string(target) +
         ": this connection is pinned to " + std::string(pinned);
}

TEST(ProviderHttpClientRules, SendsOnlyToThePinnedOrigin) {
  struct Case {
    const char* base;
    const char* target;
    std::string expected;  // the URL requested, or the outcome of a refused call
  };
  const std::string relative =
      "VNT-OPERATION-0002: refused to send provider credentials: a relative request target "
      "must begin with a single \"/\"";
  const std::string no_base =
      "VNT-OPERATION-0002: this provider connection has no valid base URL, so no request can "
      "be authorized";
  const Case cases[] = {
      {"https://git.example/api/v4//", "/user", "https://git.example/api/v4/user"},
      {"https://git.example/api/v4", "/projects/1/merge_requests?page=2",
       "https://git.example/api/v4/projects/1/merge_requests?page=2"},
      {"https://git.example/api/v4", "https://git.example/api/v4/projects?page=3",
       "https://git.example/api/v4/projects?page=3"},
      {"https://git.example/api/v4", "HTTPS://GIT.EXAMPLE:443/x", "HTTPS://GIT.EXAMPLE:443/x"},
      // Glued to the base this would change the base's last segment or its host.
      {"https://git.example/api/v4//", "user", relative},
      {"https://git.example/api/v4", "@evil.example/x", relative},
      {"https://git.example/api/v4", "//evil.example/x", relative},
      {"https://git.example/api/v4", "/x\r\nX-Injected: 1",
       "VNT-OPERATION-0002: refused to send provider credentials: the request target contains "
       "a control character"},
      {"https://git.example", "https://git.example:8443/user",
       refused_to("https://git.example:8443", "https://git.example")},
      {"https://git.example", "https://evil.example/user",
       refused_to("https://evil.example", "https://git.example")},
      {"https://git.example", "/search?q=https://evil.example/",
       "VNT-OPERATION-0002: the provider URL scheme \"/search?q=https\" is not supported; use https"},
      {"git.example/api/v4", "/user", no_base},
      {"https://me:pw@git.example", "/user", no_base},
      {"https://git.example:99999", "/user", no_base},
  };
  for (const Case& c : cases) {
    RulesFixture f;
    f.transport->script = {{.status = 200, .body = "{}"}};
    auto got = f.client(c.base).get(c.target);
    if (got) {
      ASSERT_EQ(f.transport->urls(), std::vector<std::string>{c.expected}) << c.target;
      continue;
    }
    EXPECT_EQ(outcome(got), c.expected) << c.base << " " << c.target;
    EXPECT_TRUE(f.transport->requests.empty()) << c.target;
  }
}

TEST(ProviderHttpClientRules, EveryRequestCarriesTheTokenTheProductAndTheLimits) {
  RulesFixture f;
  f.transport->script = {{.status = 200}, {.status = 201}, {.status = 200}};
  auto client = f.client();
  const auto read_answer = client.get("/user", {{"Accept", "application/json"}, {"X-Trace", "1"}});
  ASSERT_OK(read_answer);
  const auto write_answer =
      client.post_form("https://git.example/login/device/code",
                       {{"client_id", "abc"}, {"scope", "repo read:org"},
                        {"x", "&=\xC3\xA9*-._~+/"}, {"", ""}},
                       {{"Accept", "application/json"}});
  ASSERT_OK(write_answer);
  const auto anonymous_answer = f.client("https://git.example", std::nullopt).get("/rate_limit");
  ASSERT_OK(anonymous_answer);

  ASSERT_EQ(f.transport->requests.size(), 3u);
  const auto& read = f.transport->requests[0];
  const auto& write = f.transport->requests[1];
  const auto& anonymous = f.transport->requests[2];
  EXPECT_EQ(read.headers, (Headers{{"Authorization", std::string("Bearer ") + kRulesToken},
                                   {"User-Agent", "Vantorel/0.1.18"},
                                   {"Accept", "application/json"},
                                   {"X-Trace", "1"}}));
  EXPECT_EQ(read.method, http::Method::get);
  EXPECT_TRUE(read.body.empty());
  EXPECT_EQ(write.method, http::Method::post);
  EXPECT_EQ(write.body, "client_id=abc&scope=repo+read%3Aorg&x=%26%3D%C3%A9*-._%7E%2B%2F&=");
  EXPECT_EQ(write.headers, (Headers{{"Authorization", std::string("Bearer ") + kRulesToken},
                                    {"User-Agent", "Vantorel/0.1.18"},
                                    {"Accept", "application/json"},
                                    {"Content-Type", "application/x-www-form-urlencoded"}}));
  EXPECT_EQ(anonymous.headers, (Headers{{"User-Agent", "Vantorel/0.1.18"}}));
  for (const auto& r : f.transport->requests) {
    EXPECT_FALSE(r.follow_redirects) << r.url;
    EXPECT_TRUE(r.accept_gzip) << r.url;
    EXPECT_EQ(r.timeout, std::chrono::seconds(20)) << r.url;
  }

  // A token with a line break would add a header of its own; nothing is sent.
  RulesFixture g;
  auto got = g.client("https://git.example", std::string("tok\r\nX-Evil: 1")).get("/user");
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(got.error().what_happened.find("tok"), std::string::npos);
  EXPECT_TRUE(g.transport->requests.empty());
}

TEST(ProviderHttpClientRules, TheTransportNamesTheProductAndAProxyEvenWhenThereIsNone) {
  auto env = [](std::map<std::string, std::string> vars) {
    return [vars](const std::string& name) -> std::optional<std::string> {
      auto found = vars.find(name);
      if (found == vars.end()) return std::nullopt;
      return found->second;
    };
  };
  const auto none = provider_transport_options(env({}));
  EXPECT_EQ(none.proxy, std::string());
  EXPECT_EQ(none.user_agent, "Vantorel/0.1.18");
  EXPECT_TRUE(none.ca_file.empty());
  const auto proxied = provider_transport_options(
      env({{"HTTPS_PROXY", "http://proxy.corp:3128"}, {"http_proxy", "http://other:1"}}));
  EXPECT_EQ(proxied.proxy, "http://proxy.corp:3128");
}

http::Header retry_after(const char* v) { return {"Retry-After", v}; }
http::Header remaining(const char* v) { return {"X-RateLimit-Remaining", v}; }

TEST(ProviderHttpClientRules, ARateLimitWaitsAtMostTwoSecondsOnceAndReportsTheProvidersNumber) {
  struct Case {
    const char* name;
    std::vector<Scripted> script;
    std::vector<uint64_t> sleeps;
    std::string expected;
  };
  const std::string limited_120 =
      "VNT-PROVIDER-0003: The API asked us to wait 120s before the next request.";
  const std::string limited_1 =
      "VNT-PROVIDER-0003: The API asked us to wait 1s before the next request.";
  const std::string forbidden = "VNT-PROVIDER-0002: access forbidden (scope or SSO restriction)";
  const Case cases[] = {
      {"429 twice with Retry-After 120",
       {{429, {retry_after("120")}}, {429, {retry_after("120")}}}, {2}, limited_120},
      {"429 then an answer", {{429, {retry_after("120")}}, {200, {}, "ok"}}, {2}, "HTTP 200 ok"},
      {"403 with nothing remaining", {{403, {remaining("0")}}, {200, {}, "ok"}}, {1}, "HTTP 200 ok"},
      {"403 with requests remaining", {{403, {remaining("12")}}}, {}, forbidden},
      {"429 without either header", {{429, {}, "slow down"}}, {},
       "VNT-PROVIDER-0001: The API could not be reached: HTTP 429: slow down."},
      {"Retry-After 0", {{429, {retry_after("0")}}, {200, {}, "ok"}}, {0}, "HTTP 200 ok"},
      {"HTTP date with nothing remaining",
       {{403, {retry_after("Wed, 21 Oct 2026 07:28:00 GMT"), remaining("0")}},
        {403, {retry_after("Wed, 21 Oct 2026 07:28:00 GMT"), remaining("0")}}},
       {1}, limited_1},
      {"Retry-After 1 then 2", {{429, {retry_after("1")}}, {429, {retry_after("+2")}}}, {1},
       "VNT-PROVIDER-0003: The API asked us to wait 2s before the next request."},
      {"remaining +0", {{403, {remaining("+0")}}, {403, {remaining("+0")}}}, {1}, limited_1},
      {"remaining 000", {{429, {remaining("000")}}, {200, {}, "ok"}}, {1}, "HTTP 200 ok"},
      {"remaining -0", {{403, {remaining("-0")}}}, {}, forbidden},
      {"remaining with a blank inside", {{403, {remaining("0 0")}}}, {}, forbidden},
      {"remaining beyond 32 bits", {{403, {remaining("4294967296")}}}, {}, forbidden},
      {"Retry-After beyond 64 bits", {{403, {retry_after("18446744073709551616")}}}, {}, forbidden},
      {"Retry-After at 64 bits",
       {{429, {retry_after("18446744073709551615")}}, {429, {retry_after("18446744073709551615")}}},
       {2}, "VNT-PROVIDER-0003: The API asked us to wait 18446744073709551615s before the next request."},
      {"a 500 is not retried", {{500, {retry_after("1")}, "down"}}, {},
       "VNT-PROVIDER-0001: The API could not be reached: HTTP 500: down."},
  };
  for (const Case& c : cases) {
    RulesFixture f;
    f.transport->script.assign(c.script.begin(), c.script.end());
    EXPECT_EQ(outcome(f.client().get("/user")), c.expected) << c.name;
    EXPECT_EQ(f.sleeps, c.sleeps) << c.name;
    EXPECT_TRUE(f.transport->script.empty()) << c.name << ": fewer attempts than scripted";
    for (const auto& r : f.transport->requests) EXPECT_EQ(r.url, "https://git.example/api/v4/user");
  }

  // A write is retried once with the same form.
  RulesFixture f;
  f.transport->script = {{429, {retry_after("1")}}, {200, {}, "done"}};
  EXPECT_EQ(outcome(f.client().post_form("/form", {{"a", "1"}})), "HTTP 200 done");
  EXPECT_EQ(f.sleeps, std::vector<uint64_t>{1});
  ASSERT_EQ(f.transport->requests.size(), 2u);
  EXPECT_EQ(f.transport->requests[1].body, "a=1");
  EXPECT_EQ(f.transport->requests[1].headers, f.transport->requests[0].headers);
}

TEST(ProviderHttpClientRules, FailingStatusesBecomeTheProviderErrors) {
  std::string long_body;
  for (int i = 0; i < 400; ++i) long_body += "\xC3\xA9";  // two bytes, one character
  std::string excerpt;
  for (int i = 0; i < 300; ++i) excerpt += "\xC3\xA9";
  struct Case {
    int status;
    std::string body;
    std::string expected;
  };
  const Case cases[] = {
      {401, "{}", "VNT-PROVIDER-0002: the token was rejected (expired or revoked)"},
      {403, "{}", "VNT-PROVIDER-0002: access forbidden (scope or SSO restriction)"},
      {404, "{}",
       "VNT-PROVIDER-0004: the requested resource does not exist (or is not visible to this "
       "token)"},
      {500, long_body, "VNT-PROVIDER-0001: The API could not be reached: HTTP 500: " + excerpt + "."},
      {502, "", "VNT-PROVIDER-0001: The API could not be reached: HTTP 502: ."},
      {418, "bad \xFF byte", "VNT-PROVIDER-0001: The API could not be reached: HTTP 418: bad \xEF\xBF\xBD byte."},
      {400, std::string(kProviderBodyLimit + 1, 'x'),
       "VNT-PROVIDER-0001: The API could not be reached: HTTP 400: ."},
  };
  for (const Case& c : cases) {
    RulesFixture f;
    f.transport->script = {{c.status, {}, c.body}};
    EXPECT_EQ(outcome(f.client().get("/user")), c.expected) << c.status;
    EXPECT_TRUE(f.sleeps.empty());
  }
}

Scripted redirect(int status, std::string location) {
  return {status, {{"Location", std::move(location)}}};
}

TEST(ProviderHttpClientRules, ReadsFollowThreeCheckedRedirectsAndWritesNone) {
  struct Case {
    const char* name;
    std::vector<Scripted> script;
    std::vector<std::string> urls;
    std::string expected;
    std::vector<uint64_t> sleeps{};
    bool post = false;
  };
  const std::string base = "https://git.example/api/v4";
  const std::string too_many =
      "VNT-PROVIDER-0001: The API could not be reached: the provider redirected too many times.";
  const Case cases[] = {
      {"three hops then an answer",
       {redirect(301, base + "/a"), redirect(302, "/api/v4/b"), redirect(308, "c"),
        {200, {}, "ok"}},
       {base + "/start", base + "/a", base + "/b", base + "/c"}, "HTTP 200 ok"},
      {"a fourth redirect",
       {redirect(302, "/1"), redirect(303, "/2"), redirect(307, "/3"), redirect(302, "/4")},
       {base + "/start", "https://git.example/1", "https://git.example/2", "https://git.example/3"},
       too_many},
      {"a fourth redirect off the origin is refused first",
       {redirect(302, "/1"), redirect(302, "/2"), redirect(302, "/3"),
        redirect(302, "https://evil.example/4")},
       {base + "/start", "https://git.example/1", "https://git.example/2", "https://git.example/3"},
       refused_to("https://evil.example", "https://git.example")},
      {"a path Location keeps its own path", {redirect(302, "/api/v4/x"), {200}},
       {base + "/start", base + "/x"}, "HTTP 200 "},
      {"a relative Location is merged with the answering URL",
       {redirect(302, "../projects/2?page=2#frag"), {200}},
       {base + "/start", "https://git.example/api/projects/2?page=2#frag"}, "HTTP 200 "},
      {"a query-only Location", {redirect(302, "?page=2"), {200}},
       {base + "/start", base + "/start?page=2"}, "HTTP 200 "},
      {"a scheme-relative Location names a host", {redirect(302, "//evil.example/x")},
       {base + "/start"}, refused_to("https://evil.example", "https://git.example")},
      {"another port", {redirect(302, "https://git.example:444/x")}, {base + "/start"},
       refused_to("https://git.example:444", "https://git.example")},
      {"clear text on the same host", {redirect(302, "http://git.example/x")}, {base + "/start"},
       refused_to("http://git.example", "https://git.example")},
      {"a scheme without an authority", {redirect(302, "https:/x")}, {base + "/start"},
       "VNT-OPERATION-0002: refused to send provider credentials: a relative request target "
       "must begin with a single \"/\""},
      {"a control character", {redirect(302, "/x\ny")}, {base + "/start"},
       "VNT-OPERATION-0002: refused to send provider credentials: the request target contains "
       "a control character"},
      {"no Location", {{302, {}}}, {base + "/start"},
       "VNT-PROVIDER-0001: The API could not be reached: the provider returned a redirect "
       "without a location."},
      {"each hop has its own retry",
       {{429, {retry_after("1")}}, redirect(302, "/api/v4/next"), {429, {retry_after("5")}},
        {200, {}, "ok"}},
       {base + "/start", base + "/start", base + "/next", base + "/next"}, "HTTP 200 ok", {1, 2}},
      {"a retry is not carried to the next hop",
       {{429, {retry_after("1")}}, redirect(302, "/api/v4/next"), {429, {retry_after("1")}},
        {429, {retry_after("1")}}},
       {base + "/start", base + "/start", base + "/next", base + "/next"},
       "VNT-PROVIDER-0003: The API asked us to wait 1s before the next request.", {1, 1}},
      {"304 is an answer", {{304, {{"Location", "/elsewhere"}}}}, {base + "/start"}, "HTTP 304 "},
      {"300 is an answer", {{300, {}, "choices"}}, {base + "/start"}, "HTTP 300 choices"},
      {"a write answered with a redirect", {redirect(307, base + "/again")}, {base + "/start"},
       "VNT-PROVIDER-0001: The API could not be reached: the provider redirected a write "
       "request; Vantorel does not replay writes to a new location.",
       {}, true},
      {"a write answered with 303", {redirect(303, base + "/done")}, {base + "/start"},
       "VNT-PROVIDER-0001: The API could not be reached: the provider redirected a write "
       "request; Vantorel does not replay writes to a new location.",
       {}, true},
  };
  for (const Case& c : cases) {
    RulesFixture f;
    f.transport->script.assign(c.script.begin(), c.script.end());
    auto client = f.client();
    auto got = c.post ? client.post_form("/start", {{"a", "1"}}) : client.get("/start");
    EXPECT_EQ(outcome(got), c.expected) << c.name;
    EXPECT_EQ(f.transport->urls(), c.urls) << c.name;
    EXPECT_EQ(f.sleeps, c.sleeps) << c.name;
    for (const auto& r : f.transport->requests) {
      EXPECT_EQ(r.headers, f.transport->requests[0].headers) << c.name;
      EXPECT_EQ(r.method, c.post ? http::Method::post : http::Method::get) << c.name;
    }
  }
}

TEST(ProviderHttpClientRules, BodiesAreCappedDecodedAndKeptWhenCutShort) {
  struct Case {
    const char* name;
    Scripted answer;
    std::string expected;
  };
  const Case cases[] = {
      {"at the limit", {200, {}, std::string(kProviderBodyLimit, 'a')},
       "HTTP 200 " + std::string(kProviderBodyLimit, 'a')},
      {"one byte over", {200, {}, std::string(kProviderBodyLimit + 1, 'a')}, "HTTP 200 "},
      {"ill-formed UTF-8", {200, {}, "a\xC3(b\xF0\x9F\x98"}, "HTTP 200 a\xEF\xBF\xBD(b\xEF\xBF\xBD"},
      {"cut short after the head", {.status = 200, .body = "[{\"id\":1", .cut = "transfer closed"},
       "HTTP 200 [{\"id\":1"},
      {"cut short over the limit",
       {.status = 200, .body = std::string(kProviderBodyLimit + 5, 'a'), .cut = "closed"},
       "HTTP 200 "},
      {"no head at all", {.failure = "Connection refused"},
       "VNT-PROVIDER-0001: The API could not be reached: Connection refused."},
  };
  for (const Case& c : cases) {
    RulesFixture f;
    f.transport->script = {c.answer};
    const std::string got = outcome(f.client().get("/user"));
    EXPECT_EQ(got.size(), c.expected.size()) << c.name;
    EXPECT_TRUE(got == c.expected) << c.name << ": " << got.substr(0, 120);
  }

  RulesFixture f;
  f.transport->script = {{200,
                          {{"link", "<https://git.example/api/v4/p?page=2>; rel=\"next\", "
                                    "<https://git.example/api/v4/p?page=9>; rel=\"last\""},
                           {"location", "/created/1"}},
                          "[]"}};
  auto got = f.client().get("/p");
  ASSERT_OK(got);
  EXPECT_EQ(got->next_link, "https://git.example/api/v4/p?page=2");
  EXPECT_EQ(got->location, "/created/1");
}

TEST(ProviderHttpClientRules, TheTokenReachesNoLogAndNoError) {
  log::CapturingSink logs;
  const std::string echoed = std::string("bad credentials Bearer ") + kRulesToken;
  const std::vector<Scripted> failures[] = {
      {{.failure = "could not connect with " + std::string(kRulesToken)}},
      {{500, {}, echoed}},
      {{429, {retry_after("1")}, echoed}, {429, {retry_after("1")}, echoed}},
      {redirect(302, std::string("https://evil.example/?t=") + kRulesToken)},
  };
  for (const auto& script : failures) {
    RulesFixture f;
    f.transport->script.assign(script.begin(), script.end());
    auto got = f.client().get("/user");
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().to_json().find(kRulesToken), std::string::npos) << got.error().to_json();
  }
  ASSERT_FALSE(logs.events().empty());
  for (const auto& event : logs.events())
    EXPECT_EQ(event.text.find(kRulesToken), std::string::npos) << event;
}


// What a provider says may hold more than its own token: another connection's, the cloud
// session's (both handled by this process's broker) or a credential of any known shape. None
// reaches an error.
TEST(ProviderHttpClientRules, AnErrorCarriesNoOtherSecretOfTheDeviceNorACredentialShape) {
  ::vnt::testing::TempDir dir;
  auto opened = store::open_app_db(dir / "app.db");
  ASSERT_TRUE(opened);
  broker::CredentialBroker broker(*opened, std::make_unique<broker::OsCredentialStore>(
                                               std::make_shared<credentials::MemoryCredentialAccess>()));
  const std::string other = "other-connection-token-5f4e3d2c";
  auto stored = broker.store_provider_connection("c-other", other);
  ASSERT_TRUE(stored);
  const std::string session = "cloud-session-token-0a1b2c3d";
  (void)broker::write_stored_session(broker::StoredSession{session, "cloud-refresh-token-4e5f6a7b",
                                                           "u1", std::nullopt, std::nullopt});
  const std::string shaped = "ghp_ZZZZzzzz9999yyyy8888xxxx7777wwww6666";
  const std::string echoed = "denied " + other + " " + session + " " + shaped;
  for (const Scripted& answer : {Scripted{500, {}, echoed}, Scripted{.failure = echoed}}) {
    RulesFixture f;
    f.transport->script = {answer};
    auto got = f.client().get("/user");
    ASSERT_FALSE(got);
    const std::string texts = got.error().to_json();
    for (const std::string& secret : {other, session, shaped})
      EXPECT_EQ(texts.find(secret), std::string::npos) << secret << " in " << texts;
    EXPECT_NE(texts.find("[REDACTED:device-secret]"), std::string::npos) << texts;
  }
}

}  // namespace
}  // namespace vnt::provider_adapters
