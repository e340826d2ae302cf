// The key a provider-linked repository's shares are listed under: the connection's origin in
// its one canonical spelling, and the URL policy's own refusal before any other.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::core::testing {
namespace {

TEST(ShareSourceKey, TheOriginIsWrittenCanonicallyThenChecked) {
  struct Case {
    const char* name;
    std::string provider;
    std::string origin;
    std::string id;
    std::string outcome;  // the instance origin, or the refusal
  };
  const std::string not_https =
      "VNT-OPERATION-0002: the source instance origin must be a canonical https origin";
  const std::vector<Case> cases = {
      {"443 written out", "github", "https://github.com:443", "101", "https://github.com"},
      {"8443 kept", "gitlab", "https://gitlab.example.test:8443/", "7",
       "https://gitlab.example.test:8443"},
      {"capitals and a path", "gitlab", "HTTPS://GitLab.Example.Test/group/", "7",
       "https://gitlab.example.test"},
      // Clear text is refused by the share source check's own URL security rule.
      {"http refused", "github", "http://github.com", "101",
       "VNT-OPERATION-0002: a provider base URL must use https; the account token would "
       "otherwise be sent in clear text"},
      {"another provider", "bitbucket", "https://bitbucket.org", "101",
       "VNT-OPERATION-0002: the source provider must be github or gitlab"},
      {"a bad repository id", "github", "https://github.com", "a/b",
       "VNT-OPERATION-0002: the provider repository id may contain only letters, digits, "
       "hyphen, and underscore"},
      {"an empty repository id", "github", "https://github.com", "",
       "VNT-OPERATION-0002: the provider repository id must be between 1 and 128 characters"},
      // The policy speaks first, whatever else is wrong.
      {"policy before provider", "bitbucket", "https://me@github.com", "",
       "VNT-OPERATION-0002: the provider URL must not embed credentials (user:pass@host)"},
      {"no scheme", "bitbucket", "github.com", "101",
       "VNT-OPERATION-0002: the provider URL must be absolute (https://…)"},
      {"longer than 200 bytes", "github", "https://" + std::string(200, 'a') + ".test", "101",
       not_https},
  };
  for (const Case& c : cases) {
    auto key = ProviderCommands::share_source_key_from_remote(c.provider, c.origin, c.id);
    if (!key) {
      EXPECT_EQ(outcome(key), c.outcome) << c.name;
      continue;
    }
    EXPECT_EQ(key->instance_origin, c.outcome) << c.name;
    EXPECT_EQ(key->provider, c.provider) << c.name;
    EXPECT_EQ(key->provider_repository_id, c.id) << c.name;
  }
}

}  // namespace
}  // namespace vnt::core::testing
