// Remote URLs taken apart, one table over both forms and every refusal.
#include "vantorel/provider-adapters/mapping.h"

#include <gtest/gtest.h>

namespace vnt::provider_adapters::mapping {
namespace {

// An empty expected value means that the URL must be refused.
struct Case {
  const char* url;
  std::optional<ParsedRemote> expected;
};

// Port and provider default to empty, so a row that leaves them out also claims that neither was
// found. An https URL, for instance, gets no port, not 443.
ParsedRemote remote(std::string host, std::string namespace_, std::string name,
                    std::optional<uint16_t> port = std::nullopt,
                    std::optional<ProviderKind> provider = std::nullopt) {
  return {std::move(host), std::move(namespace_), std::move(name), port, provider};
}

TEST(ParseRemoteUrl, TakesApartSchemeAndScpFormsAndRefusesTheRest) {
  // A port may carry a plus sign but must not be empty, negative or above the uint16_t range, so
  // 99999 is refused. An IPv6 host needs its brackets and keeps them in the result. The scheme
  // matches in either case, while the host keeps its spelling, and GitHub.com therefore gets no
  // provider.
  const Case cases[] = {
      {"https://git.example/org/repo.git", remote("git.example", "org", "repo")},
      {"  git@git.example:org/repo.git \n", remote("git.example", "org", "repo")},
      {"ssh://git@git.example:2222/org/repo.git", remote("git.example", "org", "repo", 2222)},
      {"ssh://git@git.example:+22/org/repo", remote("git.example", "org", "repo", 22)},
      {"ssh://git@git.example:/org/repo", std::nullopt},
      {"ssh://git@git.example:99999/org/repo", std::nullopt},
      {"ssh://git@git.example:-1/org/repo", std::nullopt},
      {"ssh://git@git.example:+/org/repo", std::nullopt},
      {"ssh://:22/org/repo", std::nullopt},
      {"https://user:pw@git.example/org/repo", remote("git.example", "org", "repo")},
      {"https://a@b:pw@git.example/org/repo", remote("git.example", "org", "repo")},
      {"https://user@/org/repo", std::nullopt},
      {"https://git.example/group/sub/project.git/", remote("git.example", "group/sub", "project")},
      {"https://git.example/org/repo?x=1#y", remote("git.example", "org", "repo")},
      {"https://git.example/org/repo#frag/ment", remote("git.example", "org", "repo")},
      {"https://git.example//org//repo", remote("git.example", "org/", "repo")},
      {"HTTPS://git.example/org/repo", remote("git.example", "org", "repo")},
      {"git://git.example/org/repo", remote("git.example", "org", "repo")},
      {"ftp://git.example/org/repo", std::nullopt},
      {"file:///srv/org/repo", std::nullopt},
      {"git+ssh://git.example/org/repo", std::nullopt},
      {"ssh://git@[::1]:22/org/repo", remote("[::1]", "org", "repo", 22)},
      {"ssh://git@[::1]/org/repo", remote("[::1]", "org", "repo")},
      {"ssh://git@[::1]:/org/repo", std::nullopt},
      {"ssh://git@::1/org/repo", std::nullopt},
      {"ssh://git@[::1]x/org/repo", std::nullopt},
      {"ssh://git@[::1/org/repo", std::nullopt},
      {"https://git.example/repo", std::nullopt},
      {"git.example:repo", std::nullopt},
      {"https://git.example", std::nullopt},
      {"https://git.example/", std::nullopt},
      {"", std::nullopt},
      {" \t", std::nullopt},
      {"/srv/git/repo.git", std::nullopt},
      {"C:/work/repo", std::nullopt},
      {"./a:b/c", std::nullopt},
      {"@:org/repo", std::nullopt},
      {"me@git.example:org/sub/repo", remote("git.example", "org/sub", "repo")},
      {"https://git.example/org/.git", std::nullopt},
      {"https://git.example/org/repo.git.git", remote("git.example", "org", "repo.git")},
      {"https://git.example/org/repo.GIT", remote("git.example", "org", "repo.GIT")},
      {"https://git.example/org/.git/", std::nullopt},
      {"https://github.com/org/repo", remote("github.com", "org", "repo", std::nullopt,
                                             ProviderKind::Github)},
      {"git@gitlab.com:group/sub/repo.git", remote("gitlab.com", "group/sub", "repo",
                                                   std::nullopt, ProviderKind::Gitlab)},
      {"ssh://git@bitbucket.org:22/team/repo", remote("bitbucket.org", "team", "repo", 22,
                                                      ProviderKind::Bitbucket)},
      {"https://GitHub.com/org/repo", remote("GitHub.com", "org", "repo")},
      {"https://api.github.com/org/repo", remote("api.github.com", "org", "repo")},
  };
  // Whole optionals are compared, so a row checks host, namespace, name, port and provider at
  // once, and an unexpected success fails as much as a wrong field.
  for (const Case& c : cases) {
    EXPECT_EQ(parse_remote_url(c.url), c.expected) << c.url;
  }
}

TEST(ParseRemoteUrl, NamesTheRepositoryAndThePublicHostsExactly) {
  // The full name joins namespace and name with a slash. The .git suffix is already gone by then,
  // and nested groups stay in the namespace.
  const auto parsed = parse_remote_url("https://git.example/group/sub/project.git");
  ASSERT_TRUE(parsed);
  EXPECT_EQ(repository_full_name(*parsed), "group/sub/project");

  // The lookup takes a bare host: github.com:443 finds nothing. In the table above the port is
  // split off first, which is why bitbucket.org with port 22 still gets its provider. Subdomains,
  // a trailing dot and other capitals do not match either.
  const std::pair<const char*, std::optional<ProviderKind>> hosts[] = {
      {"github.com", ProviderKind::Github},   {"gitlab.com", ProviderKind::Gitlab},
      {"bitbucket.org", ProviderKind::Bitbucket}, {"GITHUB.COM", std::nullopt},
      {"www.github.com", std::nullopt},       {"github.com.", std::nullopt},
      {"github.example.com", std::nullopt},   {"[::1]", std::nullopt},
      {"github.com:443", std::nullopt},
  };
  for (const auto& [host, kind] : hosts) EXPECT_EQ(provider_kind_for_public_host(host), kind) << host;
}

}  // namespace
}  // namespace vnt::provider_adapters::mapping
