// The checks of every value that goes into a gateway path, and of the browser destination a
// start's answer names, rule by rule.
#include <gtest/gtest.h>

#include <string>

#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/testing/testing.h"

namespace vnt::cloud {
namespace {

// "ok", or the error's code and what happened.
template <class T>
std::string outcome(const Result<T>& result) {
  if (result) return "ok";
  return result.error().code + " " + result.error().what_happened;
}

TEST(GatewayChecks, IdentifiersAreOneTo128LettersDigitsDashesOrUnderscores) {
  const std::string refused = "VNT-OPERATION-0002 invalid provider connection id";
  const std::pair<std::string, std::string> cases[] = {
      {"gw-1_A", "ok"},
      {std::string(128, 'a'), "ok"},
      {std::string(129, 'a'), refused},
      {"", refused},
      {"a.b", refused},
      {"a/b", refused},
      {"..", refused},
      {"a b", refused},
      {"a?b", refused},
      {"caf\xc3\xa9", refused},
  };
  for (const auto& [id, expected] : cases) {
    auto checked = validate_gateway_id(id, "provider connection");
    EXPECT_EQ(outcome(checked), expected) << id;
    if (checked) {
      EXPECT_EQ(*checked, id);
    }
  }
  EXPECT_EQ(outcome(validate_gateway_id("x y", "provider authorization attempt")),
            "VNT-OPERATION-0002 invalid provider authorization attempt id");
}

TEST(GatewayChecks, RepositoryIdsAreDigitsWithoutALeadingZeroAndCursorsMayHaveOne) {
  const std::string refused = "VNT-OPERATION-0002 invalid provider repository id";
  const std::pair<std::string, std::string> ids[] = {
      {"7", "ok"},
      {"1" + std::string(31, '0'), "ok"},
      {"1" + std::string(32, '0'), refused},
      {"0", refused},
      {"01", refused},
      {"-1", refused},
      {"+1", refused},
      {"1 ", refused},
      {"", refused},
      {"1a", refused},
  };
  for (const auto& [id, expected] : ids)
    EXPECT_EQ(outcome(validate_provider_repository_id(id, "provider repository")), expected) << id;

  struct Cursor {
    std::optional<std::string> given;
    std::string expected;  // "none", the cursor, or the error
  };
  const std::string bad = "VNT-OPERATION-0002 invalid provider page cursor";
  const Cursor cursors[] = {
      {std::nullopt, "none"},
      {"", "none"},
      {"0", "0"},
      {"000", "000"},
      {std::string(32, '9'), std::string(32, '9')},
      {std::string(33, '9'), bad},
      {"12a", bad},
      {" 1", bad},
      {"-1", bad},
  };
  for (const Cursor& c : cursors) {
    auto parsed = parse_provider_page_cursor(c.given ? std::optional<std::string_view>(*c.given)
                                                     : std::nullopt);
    const std::string got = !parsed ? outcome(parsed) : *parsed ? **parsed : "none";
    EXPECT_EQ(got, c.expected) << c.given.value_or("<absent>");
  }

  for (const char* state : {"open", "closed", "merged", "all"})
    EXPECT_EQ(outcome(validate_pull_request_state(state)), "ok") << state;
  for (const char* state : {"Open", "draft", "", "all "})
    EXPECT_EQ(outcome(validate_pull_request_state(state)),
              "VNT-OPERATION-0002 invalid pull request state")
        << state;
}

TEST(GatewayChecks, EachDestinationProviderHasOnePageAndEveryRuleRefusesOnItsOwn) {
  const std::string unexpected =
      "VNT-CLOUD-0510 the provider authorization response carried an unexpected browser "
      "destination";
  const std::string github = "https://github.com/login/oauth/authorize?client_id=c&state=s";
  const std::string gitlab = "https://gitlab.com/oauth/authorize?client_id=c&state=s";
  const std::string app = "https://github.com/apps/vantorel/installations/new?state=abc";
  auto padded = [](std::string url, std::size_t size) {
    url += "&pad=";
    return url + std::string(size - url.size(), 'x');
  };
  struct Case {
    const char* name;
    std::string provider;
    std::string url;
    std::string expected;
  };
  const Case cases[] = {
      {"the GitHub OAuth page", "github", github, "ok"},
      {"the GitLab OAuth page", "gitlab", gitlab, "ok"},
      {"the app installation page", "github-app", app, "ok"},
      {"another provider", "bitbucket", github,
       "VNT-OPERATION-0002 browser authorization is available for github or gitlab cloud only"},
      {"a provider in capitals", "GitHub", github,
       "VNT-OPERATION-0002 browser authorization is available for github or gitlab cloud only"},
      {"the GitLab page for github", "github", gitlab, unexpected},
      // 1: length.
      {"4096 bytes", "github", padded(github, 4096), "ok"},
      {"4097 bytes", "github", padded(github, 4097), unexpected},
      // 2: surrounding white space.
      {"a leading space", "github", " " + github, unexpected},
      {"a trailing space", "github", github + " ", unexpected},
      {"a trailing no-break space", "github", github + "\xc2\xa0", unexpected},
      // 3 and 4: backslash, fragment.
      {"a backslash", "github", github + "\\x", unexpected},
      {"a fragment", "github", github + "#top", unexpected},
      // 5: controls, C0 and C1.
      {"a tab", "github", "https://github.com/login/oauth/authorize?a=\tb", unexpected},
      {"a C1 control", "github", github + "\xc2\x85", unexpected},
      {"shorter than the prefix", "github", "https://github.com/login", unexpected},
      // 6: the prefix, byte for byte.
      {"the scheme in capitals", "github", "HTTPS://github.com/login/oauth/authorize?a=b", unexpected},
      {"the host in capitals", "github", "https://GitHub.com/login/oauth/authorize?a=b", unexpected},
      {"clear text", "github", "http://github.com/login/oauth/authorize?a=b", unexpected},
      {"a longer path before the query", "github",
       "https://github.com/login/oauth/authorize/x?a=b", unexpected},
      {"a host that only begins so", "github",
       "https://github.com.evil.test/login/oauth/authorize?a=b", unexpected},
      {"a port", "gitlab", "https://gitlab.com:444/oauth/authorize?a=b", unexpected},
      {"credentials", "gitlab", "https://user@gitlab.com/oauth/authorize?a=b", unexpected},
      // 7: the app installation page's path and state.
      {"a state among others", "github-app",
       "https://github.com/apps/vantorel/installations/new?a=1&state=abc", "ok"},
      {"no state", "github-app", "https://github.com/apps/vantorel/installations/new?a=1",
       unexpected},
      {"an empty state", "github-app", "https://github.com/apps/v/installations/new?state=",
       unexpected},
      {"a state key that only ends so", "github-app",
       "https://github.com/apps/v/installations/new?xstate=abc", unexpected},
      {"a state without '='", "github-app", "https://github.com/apps/v/installations/new?state",
       unexpected},
      {"no query", "github-app", "https://github.com/apps/v/installations/new", unexpected},
      {"a trailing slash", "github-app", "https://github.com/apps/v/installations/new/?state=abc",
       unexpected},
      {"the state in a fragment", "github-app",
       "https://github.com/apps/v/installations/new?a=1#state=abc", unexpected},
      {"the OAuth page for an app", "github-app", github, unexpected},
      {"an app page for OAuth", "github", app, unexpected},
  };
  for (const Case& c : cases)
    EXPECT_EQ(outcome(check_authorization_destination(c.provider, c.url)), c.expected) << c.name;
}

}  // namespace
}  // namespace vnt::cloud
