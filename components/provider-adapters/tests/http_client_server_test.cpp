// The client over the real transport against fake providers on loopback addresses: gzip and
// bodies that end early or never, a socket that never answers, and redirects towards a second
// listener that must never receive a request.
#include "vantorel/provider-adapters/http_client.h"

#include <gtest/gtest.h>

#include "fakes/provider_server.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/testing.h"

namespace vnt::provider_adapters {
namespace {

using fakes::ProviderReply;
using fakes::ProviderServer;

constexpr const char* kServerToken = "glpat-recognisable-7c1d";

http::EnvironmentReader no_environment() {
  return [](const std::string&) -> std::optional<std::string> { return std::nullopt; };
}

// The product's transport, trusting the test CA besides the system's roots.
std::shared_ptr<http::HttpTransport> trusting_transport() {
  http::CurlOptions options = provider_transport_options(no_environment());
  options.ca_file = fakes::loopback_certificates().ca_file();
  return http::make_curl_transport(std::move(options));
}

// Waits one second instead of twenty, for the socket that never answers.
class ImpatientTransport final : public http::HttpTransport {
 public:
  explicit ImpatientTransport(std::shared_ptr<http::HttpTransport> inner) : inner_(std::move(inner)) {}
  Expected<http::ResponseHead, std::string> get(const http::Request& request,
                                               const http::ResponseHandler& handler) override {
    return send(request, handler);
  }
  Expected<http::ResponseHead, std::string> send(const http::Request& request,
                                                const http::ResponseHandler& handler) override {
    EXPECT_EQ(request.timeout, std::chrono::seconds(20));
    http::Request shortened = request;
    shortened.timeout = std::chrono::seconds(1);
    return inner_->send(shortened, handler);
  }

 private:
  std::shared_ptr<http::HttpTransport> inner_;
};

struct ServerFixture {
  ProviderServer server{"127.0.0.1"};
  ProviderServer second{"127.0.0.2"};
  std::vector<uint64_t> sleeps;

  ProviderHttpClient client(const std::string& path = "/api/v4",
                            std::shared_ptr<http::HttpTransport> transport = trusting_transport()) {
    return ProviderHttpClient(std::move(transport), server.url(path), std::string(kServerToken),
                              [this](uint64_t s) { sleeps.push_back(s); });
  }
};

std::vector<std::string> targets(const ProviderServer& server) {
  std::vector<std::string> out;
  for (const auto& r : server.requests()) out.push_back(r.method + " " + r.target);
  return out;
}

TEST(ProviderHttpClientServer, ReadsGzipAndCutBodiesAndGivesUpOnSilence) {
  ServerFixture f;
  const std::string json = R"([{"id":1,"title":"caf\u00e9"}])";
  f.server.serve("GET", "/api/v4/gzip", {.body = json, .gzip = true});
  f.server.serve("GET", "/api/v4/endless", {.endless_gzip = true});
  f.server.serve("GET", "/api/v4/cut", {.body = "0123456789", .cut_after = 4});
  f.server.serve("GET", "/api/v4/silent", {.silent = true});
  f.server.serve("GET", "/api/v4/plain", {.body = "plain"});

  struct Case {
    const char* path;
    std::string expected;  // "HTTP {status} {body}" or "{code} {part of what happened}"
  };
  const Case cases[] = {
      {"/gzip", "HTTP 200 " + json},
      {"/endless", "HTTP 200 "},
      {"/cut", "HTTP 200 0123"},
      {"/plain", "HTTP 200 plain"},
      {"/silent", "VNT-PROVIDER-0001 timed out"},
  };
  auto client = f.client("/api/v4", std::make_shared<ImpatientTransport>(trusting_transport()));
  for (const Case& c : cases) {
    auto got = client.get(c.path);
    if (got) {
      EXPECT_EQ("HTTP " + std::to_string(got->status) + " " + got->body, c.expected) << c.path;
      continue;
    }
    const std::string text = got.error().code + " " + got.error().what_happened;
    EXPECT_NE(text.find("VNT-PROVIDER-0001"), std::string::npos) << c.path << ": " << text;
    EXPECT_NE(c.expected.find("VNT-PROVIDER-0001"), std::string::npos) << c.path << ": " << text;
    EXPECT_NE(text.find(c.expected.substr(18)), std::string::npos) << c.path << ": " << text;
  }

  const auto requests = f.server.requests();
  ASSERT_FALSE(requests.empty());
  for (const auto& r : requests) {
    EXPECT_EQ(r.header("Authorization"), std::string("Bearer ") + kServerToken) << r.target;
    EXPECT_EQ(r.header("User-Agent"), "Vantorel/0.1.18") << r.target;
    EXPECT_EQ(r.header("Accept-Encoding"), "gzip") << r.target;
    EXPECT_FALSE(r.header("If-None-Match")) << r.target;
  }

  // Nobody listens: unreachable, not an empty answer.
  const fakes::ClosedPort closed;
  ProviderHttpClient orphan(trusting_transport(), closed.url("/api/v4"), std::string(kServerToken));
  auto refused = orphan.get("/user");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-PROVIDER-0001");
}

TEST(ProviderHttpClientServer, RedirectsAndNextLinksNeverReachASecondListener) {
  ServerFixture f;
  const std::string second_port = std::to_string(f.second.port());
  f.server.serve("GET", "/api/v4/to-second", {.status = 302, .headers = {{"Location", f.second.url("/x")}}});
  f.server.serve("GET", "/api/v4/scheme-relative",
                 {.status = 301, .headers = {{"Location", "//127.0.0.2:" + second_port + "/x"}}});
  f.server.serve("GET", "/api/v4/same-path", {.status = 302, .headers = {{"Location", "/api/v4/x"}}});
  f.server.serve("GET", "/api/v4/x", {.body = "x"});
  f.server.serve("GET", "/api/v4/hop", {.status = 307, .headers = {{"Location", "hop2"}}});
  f.server.serve("GET", "/api/v4/hop2", {.status = 308, .headers = {{"Location", "./hop3?page=2"}}});
  f.server.serve("GET", "/api/v4/hop3", {.status = 303, .headers = {{"Location", "/api/v4/x"}}});
  f.server.serve("POST", "/api/v4/write", {.status = 307, .headers = {{"Location", "/api/v4/x"}}});
  f.second.serve("GET", "/x", {.body = "stolen"});

  const std::string pinned = "this connection is pinned to " + f.server.origin();
  const std::string to_second = "refused to send provider credentials to " + f.second.origin();
  auto client = f.client();
  struct Case {
    const char* name;
    std::function<Result<ProviderResponse>()> call;
    std::string expected;  // the body, or the error's what happened
    std::vector<std::string> targets;
  };
  const Case cases[] = {
      {"absolute Location", [&] { return client.get("/to-second"); }, to_second + ": " + pinned,
       {"GET /api/v4/to-second"}},
      {"scheme-relative Location", [&] { return client.get("/scheme-relative"); },
       to_second + ": " + pinned, {"GET /api/v4/scheme-relative"}},
      {"next link on the second listener", [&] { return client.get(f.second.url("/x")); },
       to_second + ": " + pinned, {}},
      {"a path Location asks for exactly that path", [&] { return client.get("/same-path"); }, "x",
       {"GET /api/v4/same-path", "GET /api/v4/x"}},
      {"three hops, relative to each answer", [&] { return client.get("/hop"); }, "x",
       {"GET /api/v4/hop", "GET /api/v4/hop2", "GET /api/v4/hop3?page=2", "GET /api/v4/x"}},
      {"a redirected write is not replayed", [&] { return client.post_form("/write", {{"a", "b"}}); },
       "The API could not be reached: the provider redirected a write request; Vantorel does not "
       "replay writes to a new location.",
       {"POST /api/v4/write"}},
  };
  std::size_t seen = 0;
  for (const Case& c : cases) {
    auto got = c.call();
    EXPECT_EQ(got ? got->body : got.error().what_happened.substr(0, c.expected.size()), c.expected)
        << c.name;
    const auto all = targets(f.server);
    EXPECT_EQ(std::vector<std::string>(all.begin() + static_cast<long>(seen), all.end()), c.targets)
        << c.name;
    seen = all.size();
  }
  EXPECT_TRUE(f.second.requests().empty());
}

TEST(ProviderHttpClientServer, RetriesARateLimitedWriteOnceAndKeepsTheTokenToItself) {
  ServerFixture f;
  log::CapturingSink logs;
  f.server.serve_sequence("POST", "/login/oauth/access_token",
                          {{.status = 429, .headers = {{"Retry-After", "1"}}},
                           {.status = 200, .body = "{\"access_token\":\"new\"}"}});
  f.server.serve("GET", "/api/v4/limited",
                 {.status = 403, .body = "{\"message\":\"rate limited\"}",
                  .headers = {{"X-RateLimit-Remaining", "0"}, {"Retry-After", "30"}}});
  auto client = f.client("");
  auto posted = client.post_form("/login/oauth/access_token",
                                 {{"device_code", "dc 1"}, {"grant_type", "urn:x"}});
  ASSERT_OK(posted);
  EXPECT_EQ(posted->body, "{\"access_token\":\"new\"}");
  const auto requests = f.server.requests();
  ASSERT_EQ(requests.size(), 2u);
  for (const auto& r : requests) {
    EXPECT_EQ(r.body, "device_code=dc+1&grant_type=urn%3Ax");
    EXPECT_EQ(r.header("Content-Type"), "application/x-www-form-urlencoded");
  }

  auto limited = client.get("/api/v4/limited");
  ASSERT_FALSE(limited);
  EXPECT_EQ(limited.error().code, "VNT-PROVIDER-0003");
  EXPECT_EQ(limited.error().what_happened, "The API asked us to wait 30s before the next request.");
  EXPECT_EQ(f.sleeps, (std::vector<uint64_t>{1, 2}));
  EXPECT_EQ(f.server.requests().size(), 4u);

  // A failing call with a recognisable token: neither the error nor any log line holds it.
  const fakes::ClosedPort closed;
  ProviderHttpClient orphan(trusting_transport(), closed.url(""), std::string(kServerToken));
  auto unreachable = orphan.get("/user");
  ASSERT_FALSE(unreachable);
  for (const VntError* error : {&limited.error(), &unreachable.error()})
    EXPECT_EQ(error->to_json().find(kServerToken), std::string::npos) << error->to_json();
  ASSERT_FALSE(logs.events().empty());
  for (const auto& event : logs.events()) EXPECT_EQ(event.text.find(kServerToken), std::string::npos) << event;
}

}  // namespace
}  // namespace vnt::provider_adapters
