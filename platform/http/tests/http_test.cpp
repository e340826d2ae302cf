// The transport against real peers on 127.0.0.1: an HTTPS host whose certificate a CA made
// for the test signs, one whose certificate names another host, and a clear-text host that
// must never be reached, directly or through a redirect.
#include "vantorel/http/http.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <atomic>
#include <thread>

#include "fakes/release_host.h"

namespace vnt::http {
namespace {

using updates::testing::ReleaseHost;

// A clear-text server that counts the requests that reach it.
class ClearTextHost {
 public:
  ClearTextHost() {
    server_.Get(".*", [this](const httplib::Request&, httplib::Response& res) {
      ++requests_;
      res.set_content("clear text", "text/plain");
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    vnt::testing::eventually([this] { return server_.is_running(); });
  }
  ~ClearTextHost() {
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
  std::atomic<int> requests_{0};
};

TEST(HttpTransportTest, ReadsOnlyVerifiedHttpsWithinItsLimits) {
  ReleaseHost host;
  ReleaseHost misnamed({.certificate_names = "DNS:elsewhere.test"});
  ClearTextHost clear;
  host.serve("/doc", {.body = "document"});
  host.serve("/to-https", {.status = 302, .headers = {{"Location", host.url("/doc")}}});
  host.serve("/to-clear", {.status = 302, .headers = {{"Location", clear.url("/doc")}}});
  host.serve("/fits", {.body = std::string(1000, 'f')});
  host.serve("/over", {.body = std::string(1001, 'o')});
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
    ASSERT_FALSE(got) << c.name << " was read: " << got->body.substr(0, 80);
    EXPECT_NE(got.error().find(c.refusal), std::string::npos) << c.name << ": " << got.error();
  }
  EXPECT_EQ(clear.requests(), 0);
}

}  // namespace
}  // namespace vnt::http
