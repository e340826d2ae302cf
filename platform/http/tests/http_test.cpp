// The transport against real peers on 127.0.0.1: an HTTPS host whose certificate a CA made
// for the test signs, one whose certificate names another host, and a clear-text host that
// must never be reached, directly or through a redirect.
#include "vantorel/http/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "fakes/provider_server.h"
#include "fakes/release_host.h"
#include "vantorel/testing/scoped_env.h"

namespace vnt::http {
namespace {

using updates::testing::ReleaseHost;

// A clear-text server that counts the requests that reach it.
class ClearTextHost {
 public:
  // Binding comes before the thread starts, so port_ holds the real port before url() can read it.
  // The constructor then waits for is_running(), so the destructor's stop() meets a listening
  // server.
  ClearTextHost() {
    // The pattern takes a GET of whatever path, so a stray request counts even where the test
    // foresaw no such route.
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("clear text", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    vnt::testing::eventually([this] { return server_.is_running(); });
  }
  ~ClearTextHost() {
    // stop() makes listen_after_bind() return. Joining first would block for good, and destroying
    // an unjoined std::thread would end the process.
    server_.stop();
    thread_.join();
  }
  std::string url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }
  int requests() const { return requests_; }

 private:
  httplib::Server server_;
  std::thread thread_;
  int port_ = 0;
  // The server's threads increment this while the test thread reads it, hence the atomic.
  std::atomic<int> requests_{0};
};

TEST(HttpTransportTest, ReadsOnlyVerifiedHttpsWithinItsLimits) {
  ReleaseHost host;
  ReleaseHost misnamed({.certificate_names = "DNS:elsewhere.test"});
  ClearTextHost clear;
  host.serve("/doc", {.body = "document"});
  host.serve("/to-https", {.status = 302, .headers = {{"Location", host.url("/doc")}}});
  host.serve("/to-clear", {.status = 302, .headers = {{"Location", clear.url("/doc")}}});
  // This body and the next sit on either side of the 1000-byte limit in the cases below: 1000
  // bytes pass, 1001 do not.
  host.serve("/fits", {.body = std::string(1000, 'f')});
  host.serve("/over", {.body = std::string(1001, 'o')});
  // The 100000 bytes stay far below the default limit of 16 MiB, so the size cap cannot be what
  // ends this transfer.
  host.serve("/stall", {.body = std::string(100000, 's'), .announce_length = false, .piece = 10,
                        .stall = true});
  misnamed.serve("/doc", {.body = "document"});

  struct Case {
    const char* name;
    std::string url;
    std::filesystem::path trusted;  // the CA the client adds to its trust store
    std::size_t limit = 16u << 20;
    // The transfer is cut when slower than 1 KiB/s for this long.
    std::chrono::seconds low_speed_time{60};
    std::string refusal;  // a part of the error text; empty: the body arrives whole
    std::string body{};
  };
  // The two certificate cases each break one check: the first has the right host but trusts the
  // wrong CA, the second trusts the right CA but the name differs. Several refusal texts are
  // fragments of libcurl's own messages, so a libcurl that words them otherwise fails the case.
  const Case cases[] = {
      {.name = "verified host", .url = host.url("/doc"), .trusted = host.ca_file(), .body = "document"},
      {.name = "redirect to the same host", .url = host.url("/to-https"), .trusted = host.ca_file(),
       .body = "document"},
      {.name = "clear-text URL", .url = clear.url("/doc"), .trusted = host.ca_file(),
       .refusal = "\"http\" not supported"},
      {.name = "redirect to clear text", .url = host.url("/to-clear"), .trusted = host.ca_file(),
       .refusal = "\"http\" not supported"},
      {.name = "certificate from another CA", .url = host.url("/doc"), .trusted = misnamed.ca_file(),
       .refusal = "certificate"},
      {.name = "certificate for another host", .url = misnamed.url("/doc"),
       .trusted = misnamed.ca_file(), .refusal = "127.0.0.1"},
      {.name = "body at the size cap", .url = host.url("/fits"), .trusted = host.ca_file(),
       .limit = 1000, .body = std::string(1000, 'f')},
      {.name = "body over the size cap", .url = host.url("/over"), .trusted = host.ca_file(),
       .limit = 1000, .refusal = "is larger than 1000 bytes"},
      {.name = "stalled body", .url = host.url("/stall"), .trusted = host.ca_file(),
       .low_speed_time = std::chrono::seconds(1), .refusal = "Operation too slow"},
  };
  // Trust and low-speed settings belong to the transport, so each case makes its own. That also
  // keeps a connection verified under one CA from serving a case that trusts another.
  for (const Case& c : cases) {
    auto transport = make_curl_transport(
        {.ca_file = c.trusted, .low_speed_limit = 1024, .low_speed_time = c.low_speed_time});
    auto got = get_whole(*transport, {.url = c.url}, c.limit);
    if (c.refusal.empty()) {
      ASSERT_TRUE(got) << c.name << ": " << got.error();
      EXPECT_EQ(got->head.status, 200) << c.name;
      EXPECT_EQ(got->body, c.body) << c.name;
      continue;
    }
    // The body is read for the message only when this assertion fails, which is when `got` does
    // hold a value.
    ASSERT_FALSE(got) << c.name << " was read: " << got->body.substr(0, 80);
    EXPECT_NE(got.error().find(c.refusal), std::string::npos) << c.name << ": " << got.error();
  }
  // A refusal text alone would not show that nothing was sent. The count covers both clear-text
  // cases, the direct URL and the redirect.
  EXPECT_EQ(clear.requests(), 0);
}

// The head as the handler saw it, then the body, or the transport's failure.
struct Received {
  // Stays empty unless on_head ran, which separates a transfer cut after its head from one that
  // got no answer.
  std::optional<int> head_status;
  std::string body;
  // Starts as a failure, so a Received that no send has filled cannot pass for a success.
  Expected<ResponseHead, std::string> outcome = std::string("not sent");
};

// The callbacks refer to the local `received`, so the handler must not outlive this call. Chunks
// are appended because a string_view only borrows its bytes.
Received send_and_read(HttpTransport& transport, const Request& request) {
  Received received;
  ResponseHandler handler;
  handler.on_head = [&](const ResponseHead& head) -> Expected<void, std::string> {
    received.head_status = head.status;
    return {};
  };
  handler.on_chunk = [&](std::string_view chunk) -> Expected<void, std::string> {
    received.body.append(chunk);
    return {};
  };
  received.outcome = transport.send(request, handler);
  return received;
}

TEST(HttpTransportTest, SendsWritesAndLeavesRedirectsGzipAndTimeOutsToTheRequest) {
  fakes::ProviderServer host;
  host.serve("POST", "/form", {.status = 201, .body = "made"});
  // /form is served for POST alone and the target is relative, so the test can compare the
  // Location text exactly as the host gave it.
  host.serve("GET", "/moved", {.status = 302, .headers = {{"Location", "/form"}}});
  host.serve("GET", "/gzip", {.body = "unpacked", .gzip = true});
  host.serve("GET", "/cut", {.body = "0123456789", .cut_after = 0});
  host.serve("GET", "/silent", {.silent = true});
  auto transport = make_curl_transport({.ca_file = host.ca_file()});

  const std::vector<Header> form_headers{{"Content-Type", "application/x-www-form-urlencoded"}};
  auto posted = send_and_read(*transport, {.url = host.url("/form"), .headers = form_headers,
                                           .method = Method::post, .body = "a=1&b=2"});
  ASSERT_TRUE(posted.outcome) << posted.outcome.error();
  EXPECT_EQ(posted.outcome->status, 201);
  EXPECT_EQ(posted.body, "made");

  auto moved = send_and_read(*transport, {.url = host.url("/moved"), .follow_redirects = false});
  ASSERT_TRUE(moved.outcome) << moved.outcome.error();
  EXPECT_EQ(moved.outcome->status, 302);
  // Asked for in lower case though served as `Location`: the lookup must not depend on the case of
  // the name.
  EXPECT_EQ(moved.outcome->header("location"), "/form");

  auto unpacked = send_and_read(*transport, {.url = host.url("/gzip"), .accept_gzip = true});
  ASSERT_TRUE(unpacked.outcome) << unpacked.outcome.error();
  EXPECT_EQ(unpacked.body, "unpacked");

  // The head arrived whole, the body never: the handler still saw the head.
  auto cut = send_and_read(*transport, {.url = host.url("/cut")});
  ASSERT_FALSE(cut.outcome);
  EXPECT_EQ(cut.head_status, 200);

  // The host gives no head at all, so the one-second limit of this request has to end it, and
  // head_status stays empty.
  auto silent = send_and_read(*transport, {.url = host.url("/silent"),
                                           .timeout = std::chrono::seconds(1)});
  ASSERT_FALSE(silent.outcome);
  EXPECT_NE(silent.outcome.error().find("timed out"), std::string::npos) << silent.outcome.error();
  EXPECT_FALSE(silent.head_status);

  const auto requests = host.requests();
  // Five requests were sent, but the test leaves open whether /cut and /silent are recorded. Three
  // are enough for the indexing below.
  ASSERT_GE(requests.size(), 3u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, "a=1&b=2");
  EXPECT_EQ(requests[0].header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(requests[1].target, "/moved");  // and nothing more: the redirect was not followed
  // Had the redirect been followed, a request for /form would stand here and push /gzip to the
  // next place.
  EXPECT_EQ(requests[2].target, "/gzip");
  EXPECT_EQ(requests[2].header("Accept-Encoding"), "gzip");
  EXPECT_FALSE(requests[0].header("Accept-Encoding"));

  // A transport written only to read refuses other methods.
  class ReadOnly final : public HttpTransport {
   public:
    // Answers 200 so that a base-class send() which fell back to get() for a POST would succeed
    // and fail the test.
    Expected<ResponseHead, std::string> get(const Request&, const ResponseHandler&) override {
      return ResponseHead{200, {}};
    }
  } read_only;
  auto refused = read_only.send({.url = host.url("/form"), .method = Method::post}, {});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "this transport sends only GET requests");
}

TEST(HttpTransportTest, RequestsOfOneTransportReuseItsConnections) {
  fakes::ProviderServer host;
  host.serve("GET", "/doc", {.body = "document"});
  auto first = make_curl_transport({.ca_file = host.ca_file()});
  auto second = make_curl_transport({.ca_file = host.ca_file()});
  // Both transports stay alive through the loop, so the first one's open connection keeps its
  // client port taken. Equal ports thus mean one connection, and the third request must show
  // another port.
  for (HttpTransport* transport : {first.get(), first.get(), second.get()}) {
    auto got = get_whole(*transport, {.url = host.url("/doc")});
    ASSERT_TRUE(got) << got.error();
  }
  const auto requests = host.requests();
  ASSERT_EQ(requests.size(), 3u);
  EXPECT_EQ(requests[0].client_port, requests[1].client_port);
  EXPECT_NE(requests[1].client_port, requests[2].client_port);

  // A request that asks for a fresh connection neither takes one left open nor leaves its own.
  host.reset();
  host.serve("GET", "/doc", {.body = "document"});
  // The first request may take the connection left by the loop above. The second must open its
  // own, and the third must not pick that one up. Whether the first and third share a connection
  // is not checked.
  for (bool fresh : {false, true, false}) {
    auto got = get_whole(*first, {.url = host.url("/doc"), .fresh_connection = fresh});
    ASSERT_TRUE(got) << got.error();
  }
  const auto fresh = host.requests();
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_NE(fresh[0].client_port, fresh[1].client_port);
  EXPECT_NE(fresh[1].client_port, fresh[2].client_port);
}

// The methods a cloud request may use, each with its body, sent to a host known by name only
// (its certificate names "named.test") whose connections go to the loopback port.
TEST(HttpTransportTest, SendsEveryMethodWithItsBodyToANamedHostThroughConnectTo) {
  const fakes::TestCertificates named("DNS:named.test");
  fakes::ProviderServer host("127.0.0.1", named);
  for (const char* method : {"PUT", "PATCH", "DELETE"}) host.serve(method, "/item", {.status = 200});
  auto transport = make_curl_transport(
      {.ca_file = host.ca_file(),
       .connect_to = {"named.test:443:127.0.0.1:" + std::to_string(host.port())}});
  const std::string url = "https://named.test/item";
  struct Case {
    Method method;
    std::string body;
    const char* sent_method;
  };
  // DELETE comes with and without a body, since a transport could drop the first or send something
  // in place of the second.
  const Case cases[] = {
      {Method::put, "raw bytes", "PUT"},
      {Method::patch, R"({"a":1})", "PATCH"},
      {Method::delete_, R"({"ids":[1]})", "DELETE"},
      {Method::delete_, "", "DELETE"},
  };
  for (const Case& c : cases) {
    // The handler has no callbacks set, and the send must still succeed.
    auto sent = transport->send({.url = url, .method = c.method, .body = c.body}, {});
    ASSERT_TRUE(sent) << c.sent_method << ": " << sent.error();
  }
  const auto requests = host.requests();
  // An equal count rules out repeated requests and lets the loop pair request i with case i.
  ASSERT_EQ(requests.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(requests[i].method, cases[i].sent_method) << i;
    EXPECT_EQ(requests[i].body, cases[i].body) << i;
    // No port follows the name because 443 is the https default; the loopback port must not show
    // here.
    EXPECT_EQ(requests[i].header("Host"), "named.test") << i;
  }
  // Without the entry the name does not resolve, and the address alone fails the name check.
  auto unnamed = make_curl_transport({.ca_file = host.ca_file()});
  EXPECT_FALSE(unnamed->send({.url = url, .method = Method::put}, {}));
  EXPECT_FALSE(transport->send({.url = host.url("/item"), .method = Method::put}, {}));
}

TEST(HttpTransportTest, AnExplicitProxyReplacesTheOneLibcurlWouldReadItself) {
  fakes::ProviderServer host;
  host.serve("GET", "/doc", {.body = "document"});
  // Nothing listens on this port, so a request sent through the proxy fails and success proves
  // that the proxy was bypassed.
  const fakes::ClosedPort closed;
  const std::string dead_proxy = "http://127.0.0.3:" + std::to_string(closed.port());
  vnt::testing::ScopedEnv no_proxy_upper("NO_PROXY", nullptr);
  vnt::testing::ScopedEnv no_proxy_lower("no_proxy", nullptr);
  vnt::testing::ScopedEnv https_proxy("https_proxy", dead_proxy.c_str());
  vnt::testing::ScopedEnv https_proxy_upper("HTTPS_PROXY", dead_proxy.c_str());

  struct Case {
    const char* name;
    std::optional<std::string> proxy;
    bool reaches_host;
  };
  // An absent option leaves the choice to libcurl, while a present but empty text turns proxies
  // off despite the variables.
  const Case cases[] = {
      {"libcurl's default reads the variables", std::nullopt, false},
      {"none, set explicitly", std::string(), true},
      {"the given proxy", dead_proxy, false},
  };
  for (const Case& c : cases) {
    auto transport = make_curl_transport({.ca_file = host.ca_file(), .proxy = c.proxy});
    auto got = get_whole(*transport, {.url = host.url("/doc")});
    EXPECT_EQ(got.has_value(), c.reaches_host) << c.name << ": " << (got ? got->body : got.error());
  }
}

TEST(HttpTransportTest, TakesTheFirstUsableProxyOfTheSixVariables) {
  using Env = std::map<std::string, std::string>;
  struct Case {
    Env env;
    std::optional<std::string> proxy;
  };
  const Case cases[] = {
      {{}, std::nullopt},
      {{{"http_proxy", "http://p6:1"}, {"HTTP_PROXY", "http://p5:1"}}, "http://p5:1"},
      {{{"https_proxy", "http://p4:1"}, {"HTTP_PROXY", "http://p5:1"}}, "http://p4:1"},
      {{{"HTTPS_PROXY", "http://p3:1"}, {"https_proxy", "http://p4:1"}}, "http://p3:1"},
      {{{"all_proxy", "socks5h://p2:1080"}, {"HTTPS_PROXY", "http://p3:1"}}, "socks5h://p2:1080"},
      {{{"ALL_PROXY", "https://p1"}, {"all_proxy", "socks5h://p2:1080"}}, "https://p1"},
      {{{"ALL_PROXY", ""}, {"HTTPS_PROXY", "proxy.corp:3128"}}, "proxy.corp:3128"},
      {{{"ALL_PROXY", "ftp://p1"}, {"http_proxy", "http://p6:1"}}, "http://p6:1"},
      {{{"ALL_PROXY", "http://"}, {"all_proxy", "http://bad host"}}, std::nullopt},
  };
  for (const Case& c : cases) {
    // Stands in for the process environment, so proxies set on the machine that runs the test
    // cannot change the outcome.
    auto read = [&](const std::string& name) -> std::optional<std::string> {
      auto found = c.env.find(name);
      if (found == c.env.end()) return std::nullopt;
      return found->second;
    };
    EXPECT_EQ(proxy_from_environment(read), c.proxy) << c.env.size() << " variables";
  }
}

}  // namespace
}  // namespace vnt::http
