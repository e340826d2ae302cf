/*
 * Covers the rules for which provider URLs may receive an account token. Parsing reduces a URL to
 * scheme, host and port; the security check adds demands on the scheme and the host; pinning
 * compares a request's origin with the one a connection was set up for. Refusals are compared by
 * their full text, so a case that fails for a different reason than intended is noticed.
 */
#include <gtest/gtest.h>

#include <string>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/testing/testing.h"

namespace vnt {
namespace {

constexpr const char* kNoHost = "the provider URL has no host";
constexpr const char* kBadPort = "the provider URL has an invalid port";
// One text serves loopback, private and link-local hosts alike, so a row in the local table does
// not tell which rule refused it.
constexpr const char* kLocal =
    "that host is on a private or link-local network; Vantorel will not send provider "
    "credentials there";

// The detail of a refusal, which is always VNT-OPERATION-0002.
template <class T>
std::string refusal(const Result<T>& result) {
  // No refusal has this text, so an accepted URL fails the comparison instead of reading an error
  // that is not there.
  if (result) return "<accepted>";
  EXPECT_EQ(result.error().code, "VNT-OPERATION-0002") << result.error().what_happened;
  return result.error().what_happened;
}

TEST(ProviderUrl, ParsesOrigins) {
  const struct {
    const char* url;
    const char* scheme;
    const char* host;
    uint16_t port;
    const char* display;
  } cases[] = {
      {"HTTPS://GitHub.Example.COM/api/v3", "https", "github.example.com", 443,
       "https://github.example.com"},
      {"http://localhost:8080", "http", "localhost", 8080, "http://localhost:8080"},
      {"https://h:443", "https", "h", 443, "https://h"},
      {"http://h:443", "http", "h", 443, "http://h:443"},
      {"https://h:80", "https", "h", 80, "https://h:80"},
      {"https://[fd00::1]:8443/x", "https", "[fd00::1]", 8443, "https://[fd00::1]:8443"},
      {"https://[::1]x", "https", "[::1]", 443, "https://[::1]"},
      {"https://h/a@b", "https", "h", 443, "https://h"},
      {"https://h?q=a@b", "https", "h", 443, "https://h"},
      {"https://h:+22", "https", "h", 22, "https://h:22"},
      {"https://h:0", "https", "h", 0, "https://h:0"},
  };
  for (const auto& c : cases) {
    auto origin = parse_provider_base_url(c.url);
    // The next lines dereference the result, so a failure has to end the test here.
    ASSERT_OK(origin);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    EXPECT_EQ(*origin, (ProviderOrigin{c.scheme, c.host, c.port})) << c.url;
    EXPECT_EQ(origin->fmt_display(), c.display) << c.url;
  }
}

TEST(ProviderUrl, RefusesMalformedUrls) {
  const struct {
    const char* url;
    const char* detail;
  } cases[] = {
      {"github.example.com", "the provider URL must be absolute (https://\xE2\x80\xA6)"},
      {"ftp://h", "the provider URL scheme \"ftp\" is not supported; use https"},
      {"FTP://h", "the provider URL scheme \"ftp\" is not supported; use https"},
      {"https://user:pw@h", "the provider URL must not embed credentials (user:pass@host)"},
      {"https://[fd00::1", "the provider URL has a malformed IPv6 host"},
      {"https:///path", kNoHost},
      {"https://", kNoHost},
      {"https://:8443", kNoHost},
      {"https://h:", kBadPort},
      {"https://h:99999", kBadPort},
      {"https://h:65536", kBadPort},
      {"https://h:-1", kBadPort},
      {"https://h:+", kBadPort},
      {"https://h:8a", kBadPort},
      {"https://[::1]:", kBadPort},
  };
  for (const auto& c : cases) EXPECT_EQ(refusal(parse_provider_base_url(c.url)), c.detail) << c.url;
}

TEST(ProviderUrl, SecurityCheckRefusesClearTextAndLocalNetworks) {
  EXPECT_EQ(refusal(check_provider_url_security("http://api.example.com")),
            "a provider base URL must use https; the account token would otherwise be sent in "
            "clear text");
  // An unsupported scheme gets the parser's message, not the one about clear text.
  EXPECT_EQ(refusal(check_provider_url_security("ftp://h")),
            "the provider URL scheme \"ftp\" is not supported; use https");

  const char* local[] = {
      "https://192.168.1.10", "https://172.20.0.5", "https://172.16.0.1", "https://172.31.9.9",
      "https://[fe80::1]", "https://localhost", "https://127.8.0.1", "https://[::1]",
      "https://10.0.0.1", "https://169.254.169.254", "https://[fd12::3]", "https://[fc00::]",
      "https://10.example.net", "https://fd-git.example.com",
      // Other spellings of local addresses.
      "https://0.0.0.0", "https://0.1.2.3", "https://[::]", "https://[::ffff:10.0.0.1]",
      "https://[::ffff:127.0.0.1]", "https://[::ffff:a9fe:a9fe]", "https://[::127.0.0.1]",
      "https://100.64.0.1", "https://100.127.255.255", "https://0177.0.0.1",
      "https://0x7f.1", "https://2130706433", "https://0xa9fea9fe", "https://127.0.0.1.",
      "https://localhost.", "https://app.localhost", "https://[febf::1]",
      "https://[fe80::1%25eth0]", "https://[0:0:0:0:0:0:0:1]",
  };
  for (const char* url : local) EXPECT_EQ(refusal(check_provider_url_security(url)), kLocal) << url;

  const char* public_hosts[] = {
      "https://172.32.0.5", "https://172.15.0.1", "https://api.example.com", "https://100.63.0.1",
      "https://100.128.0.1", "https://8.8.8.8", "https://[2001:db8::1]",
      "https://[::ffff:8.8.8.8]", "https://1.2.3.4.5", "https://example.localhost.net",
      "https://172.example.com",
  };
  for (const char* url : public_hosts) {
    auto origin = check_provider_url_security(url);
    // Does not stop the loop, so one run reports every host that is wrongly refused.
    EXPECT_OK(origin) << url;
  }
}

TEST(ProviderUrl, HostClassification) {
  // Both predicates take a bare host, with or without IPv6 brackets in these cases.
  EXPECT_TRUE(is_loopback_host("::1"));
  EXPECT_TRUE(is_loopback_host("127.anything"));
  EXPECT_FALSE(is_loopback_host("10.0.0.1"));
  // The unspecified address is not loopback but does count as private, so a caller that asks only
  // the loopback question would let it through.
  EXPECT_FALSE(is_loopback_host("[::]"));
  EXPECT_TRUE(is_private_or_link_local_host("[::]"));
  EXPECT_TRUE(is_private_or_link_local_host("fd"));   // a text prefix, as written
  // Part of a prefix is not enough: "f" falls short of "fd", and "fe8" lacks the fourth digit of a
  // link-local group.
  EXPECT_FALSE(is_private_or_link_local_host("f"));
  EXPECT_FALSE(is_private_or_link_local_host("fe8"));
}

TEST(ProviderUrl, PinnedTargets) {
  // The pin is an origin without a path, while the base below carries "/api/v4/". An absolute
  // target therefore has to match scheme, host and port, but may lie outside that path.
  const ProviderOrigin pinned{"https", "gitlab.example.com", 443};
  const std::string base = "https://gitlab.example.com/api/v4/";
  const std::string pin_message = ": this connection is pinned to https://gitlab.example.com";

  // A relative target is appended to the base with a single slash between them. An absolute one
  // comes back as written, capitals and ":443" included, since only the comparison uses the
  // normalized origin.
  const struct {
    const char* target;
    const char* expected;  // the URL, or the refusal
  } cases[] = {
      {"/projects?page=2", "https://gitlab.example.com/api/v4/projects?page=2"},
      {"/@evil.example/x", "https://gitlab.example.com/api/v4/@evil.example/x"},
      {"https://GITLAB.example.com/api/v4/x", "https://GITLAB.example.com/api/v4/x"},
      {"https://gitlab.example.com:443/x", "https://gitlab.example.com:443/x"},
  };
  for (const auto& c : cases) {
    auto url = ensure_pinned_provider_host(base, pinned, c.target);
    ASSERT_OK(url);
    EXPECT_EQ(*url, c.expected) << c.target;
  }

  const std::string relative_refusal =
      "refused to send provider credentials: a relative request target must begin with a "
      "single \"/\"";
  // The first three rows each change one part of the origin: port, scheme, host. The leading slash
  // matters because "@evil.example/x" glued to a base without a final slash would turn the pinned
  // host into user information and move the request elsewhere. The last row has its slash and is
  // refused for the line break, which could start a new header.
  const struct {
    const char* target;
    std::string detail;
  } refused[] = {
      {"https://gitlab.example.com:8443/x",
       "refused to send provider credentials to https://gitlab.example.com:8443" + pin_message},
      {"http://gitlab.example.com/x",
       "refused to send provider credentials to http://gitlab.example.com" + pin_message},
      {"https://evil.example/x",
       "refused to send provider credentials to https://evil.example" + pin_message},
      {"https://gitlab.example.com@evil.example/x",
       "the provider URL must not embed credentials (user:pass@host)"},
      {"ftp://gitlab.example.com/x",
       "the provider URL scheme \"ftp\" is not supported; use https"},
      {"@evil.example/x", relative_refusal},
      {"//evil.example/x", relative_refusal},
      {"projects", relative_refusal},
      {"", relative_refusal},
      {"/x\r\nHost: evil.example",
       "refused to send provider credentials: the request target contains a control character"},
  };
  for (const auto& c : refused)
    EXPECT_EQ(refusal(ensure_pinned_provider_host(base, pinned, c.target)), c.detail) << c.target;

  // The joined URL is judged again: a base URL that is not on the pin cannot carry a token.
  EXPECT_EQ(refusal(ensure_pinned_provider_host("https://evil.example", pinned, "/x")),
            "refused to send provider credentials to https://evil.example" + pin_message);
  // With no slash at the end of the base, the target's own slash is the separator, and the result
  // still has exactly one.
  auto bare = ensure_pinned_provider_host("https://gitlab.example.com", pinned, "/x");
  ASSERT_OK(bare);
  EXPECT_EQ(*bare, "https://gitlab.example.com/x");
}

}  // namespace
}  // namespace vnt
