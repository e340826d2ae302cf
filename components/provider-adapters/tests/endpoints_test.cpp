// Base URLs brought into their canonical text, and the endpoints derived from them.
#include "vantorel/provider-adapters/endpoints.h"

#include <gtest/gtest.h>

#include "vantorel/testing/testing.h"

namespace vnt::provider_adapters {
namespace {

constexpr const char* kUnsafe =
    "the provider base URL must not contain whitespace, query parameters, fragments, or "
    "backslashes";
constexpr const char* kRelative = "the provider base URL must not contain relative path segments";
// Expected only from the endpoint resolver. normalize_provider_base_url itself accepts a
// clear-text loopback URL, as its table below shows.
constexpr const char* kHttps = "a provider base URL must use HTTPS; TLS verification cannot be disabled";

// The default for `refusal` lets an accepted case be written with two values.
struct NormalizeCase {
  const char* input;
  const char* canonical;  // empty: refused with `refusal`
  const char* refusal = "";
};

// Exact texts are compared, so each refused row also fixes which check speaks first.
TEST(NormalizeProviderBaseUrl, GivesOneCanonicalTextOrTheFirstRefusal) {
  // The fourth row combines three changes: the host is lowercased, the default port 443 dropped
  // and the trailing slash removed. Port 8443 stays, and port 80 goes for http. Dots are refused
  // only as a whole segment, "." or "..", so "a..b" passes. The literal before "b" is split
  // because a hex escape would otherwise swallow the b as one more digit.
  const NormalizeCase cases[] = {
      {"https://git.example", "https://git.example"},
      {"https://git.example///", "https://git.example"},
      {"https://git.example/gitlab///", "https://git.example/gitlab"},
      {"https://Git.Example:443/a/b/", "https://git.example/a/b"},
      {"https://git.example:8443/x", "https://git.example:8443/x"},
      {"http://127.0.0.1:80/", "http://127.0.0.1"},
      {"https://git.example/a..b/c.d", "https://git.example/a..b/c.d"},
      {"https://git.example/with space", "https://git.example/with space"},
      {" https://git.example", "", kUnsafe},
      {"https://git.example ", "", kUnsafe},
      {"https://git.example/a\tb", "", kUnsafe},
      {"https://git.example/a\nb", "", kUnsafe},
      {"https://git.example/a\xC2\x85" "b", "", kUnsafe},
      {"https://git.example/a\x7F", "", kUnsafe},
      {"https://git.example/?x=1", "", kUnsafe},
      {"https://git.example/#top", "", kUnsafe},
      {"https://git.example\\path", "", kUnsafe},
      {"https://git.example/a/../b", "", kRelative},
      {"https://git.example/a/./b", "", kRelative},
      {"https://git.example/..", "", kRelative},
      {"https://git.example/../", "", kRelative},
      {"git.example", "", "the provider URL must be absolute (https://\xE2\x80\xA6)"},
      {"ftp://git.example", "", "the provider URL scheme \"ftp\" is not supported; use https"},
      {"https://", "", "the provider URL has no host"},
      {"https://me:pw@git.example", "", "the provider URL must not embed credentials (user:pass@host)"},
      {"https://git.example:99999", "", "the provider URL has an invalid port"},
      {"https://[::1", "", "the provider URL has a malformed IPv6 host"},
  };
  for (const NormalizeCase& c : cases) {
    auto got = normalize_provider_base_url(c.input);
    // Looks at the first character: an empty literal starts with the terminating zero and so marks
    // a refusal.
    if (*c.canonical) {
      ASSERT_OK(got);
      EXPECT_EQ(*got, c.canonical) << c.input;
      continue;
    }
    // The streamed text is evaluated only when the assertion fails, that is when `got` does hold a
    // value to print.
    ASSERT_FALSE(got) << c.input << " gave " << *got;
    // The refusals share one code, so the message below is what tells the checks apart.
    EXPECT_EQ(got.error().code, "VNT-OPERATION-0002") << c.input;
    EXPECT_EQ(got.error().what_happened, c.refusal) << c.input;
  }
}

// Cases leave `expected` as {} to announce a refusal; check() recognises this by the empty API
// base.
struct EndpointCase {
  const char* name;
  ProviderKind kind;
  std::optional<std::string> base;
  ProviderEndpoints expected;  // empty: refused with `refusal`
  const char* refusal = "";
};

// Puts one case to both resolver methods, which must agree: the web base has to equal the one in
// the endpoint pair, and a refusal has to carry the same message. A failed ASSERT leaves only this
// helper, so the caller's loop goes on with the next case and the case name in the message tells
// them apart.
void check(const EndpointResolver& resolver, const EndpointCase& c) {
  auto got = resolver.provider_endpoints(c.kind, c.base);
  if (!c.expected.api_base_url.empty()) {
    ASSERT_TRUE(got) << c.name << ": " << got.error().what_happened;
    // Both bases are streamed by hand so that a mismatch shows them as readable text.
    EXPECT_EQ(*got, c.expected) << c.name << ": " << got->api_base_url << " " << got->web_base_url;
    auto web = resolver.provider_web_base_url(c.kind, c.base);
    ASSERT_TRUE(web) << c.name;
    EXPECT_EQ(*web, c.expected.web_base_url) << c.name;
    return;
  }
  ASSERT_FALSE(got) << c.name;
  EXPECT_EQ(got.error().code, "VNT-OPERATION-0002") << c.name;
  EXPECT_EQ(got.error().what_happened, c.refusal) << c.name;
  // The web base alone must be refused as well, even though it needs no API path.
  auto web = resolver.provider_web_base_url(c.kind, c.base);
  ASSERT_FALSE(web) << c.name;
  EXPECT_EQ(web.error().what_happened, c.refusal) << c.name;
}

// Covers the public services, self-managed hosts and the refusals with a default-constructed
// resolver.
TEST(ProviderEndpoints, DerivesApiAndWebBasesPerKind) {
  const ProviderEndpoints github{"https://api.github.com", "https://github.com"};
  const ProviderEndpoints gitlab{"https://gitlab.com/api/v4", "https://gitlab.com"};
  const EndpointCase cases[] = {
      {"public GitHub", ProviderKind::Github, std::nullopt, github},
      {"public GitLab", ProviderKind::Gitlab, std::nullopt, gitlab},
      {"GitHub web origin as base", ProviderKind::Github, "https://github.com", github},
      {"GitHub web origin with a path", ProviderKind::Github, "https://GitHub.com:443/org//", github},
      {"GitHub Enterprise", ProviderKind::Github, "https://ghe.example/",
       {"https://ghe.example/api/v3", "https://ghe.example"}},
      {"GitHub Enterprise ending in its API path", ProviderKind::Github,
       "https://ghe.example/api/v3", {"https://ghe.example/api/v3/api/v3", "https://ghe.example/api/v3"}},
      {"GitHub API origin is not the web origin", ProviderKind::Github, "https://api.github.com",
       {"https://api.github.com/api/v3", "https://api.github.com"}},
      {"self-managed GitLab below a path", ProviderKind::Gitlab, "https://git.example/gitlab///",
       {"https://git.example/gitlab/api/v4", "https://git.example/gitlab"}},
      {"GitLab ending in its API path", ProviderKind::Gitlab, "https://git.example/api/v4",
       {"https://git.example/api/v4/api/v4", "https://git.example/api/v4"}},
      {"GitLab on a port", ProviderKind::Gitlab, "https://git.example:8443",
       {"https://git.example:8443/api/v4", "https://git.example:8443"}},
      {"clear-text loopback", ProviderKind::Gitlab, "http://127.0.0.1:8080", {}, kHttps},
      {"clear text", ProviderKind::Github, "http://ghe.example", {}, kHttps},
      {"URL checked first", ProviderKind::Bitbucket, "https://git.example/?q", {}, kUnsafe},
      {"Bitbucket", ProviderKind::Bitbucket, std::nullopt, {},
       "provider kind Bitbucket has no GitHub/GitLab connector"},
      {"Azure DevOps with a base", ProviderKind::AzureDevops, "https://dev.example", {},
       "provider kind AzureDevops has no GitHub/GitLab connector"},
  };
  const EndpointResolver resolver;
  for (const EndpointCase& c : cases) check(resolver, c);
  // The free functions must give the same answers as a default-constructed resolver.
  EXPECT_EQ(provider_endpoints(ProviderKind::Github, std::nullopt).value(), github);
  EXPECT_EQ(provider_web_base_url(ProviderKind::Gitlab, std::nullopt).value(), "https://gitlab.com");
}

// Replaces the public addresses to show that no method falls back on a built-in one.
TEST(ProviderEndpoints, PublicEndpointsComeOnlyFromTheResolversConstructor) {
  // The order is GitHub web, GitHub API, GitLab web, whereas ProviderEndpoints below lists the API
  // base first; hence 4432 comes before 4431 in the expected pairs.
  const EndpointResolver resolver(
      {"https://127.0.0.1:4431", "https://127.0.0.2:4432", "https://127.0.0.3:4433"});
  const EndpointCase cases[] = {
      {"public GitHub", ProviderKind::Github, std::nullopt,
       {"https://127.0.0.2:4432", "https://127.0.0.1:4431"}},
      {"public GitHub web origin given", ProviderKind::Github, "https://127.0.0.1:4431/x",
       {"https://127.0.0.2:4432", "https://127.0.0.1:4431"}},
      {"the real public GitHub is now Enterprise", ProviderKind::Github, "https://github.com",
       {"https://github.com/api/v3", "https://github.com"}},
      {"public GitLab", ProviderKind::Gitlab, std::nullopt,
       {"https://127.0.0.3:4433/api/v4", "https://127.0.0.3:4433"}},
  };
  for (const EndpointCase& c : cases) check(resolver, c);
}

}  // namespace
}  // namespace vnt::provider_adapters
