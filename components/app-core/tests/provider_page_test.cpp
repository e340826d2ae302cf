// Which provider page addresses the core lets through to the browser: clean text, absolute
// http(s), and on exactly the linked connection's server; an address that passes comes back
// byte for byte as sent.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "provider_commands_fixture.h"
#include "vantorel/app-core/provider_commands.h"

namespace vnt::core::testing {
namespace {

// outcome() joins code and message with a colon, so these constants hold the whole string and are
// compared in full.
constexpr std::string_view kUnsafe = "VNT-OPERATION-0002: the provider page URL is not a safe absolute URL";
constexpr std::string_view kElsewhere =
    "VNT-OPERATION-0002: the provider page is on a different server than the linked repository "
    "connection";

class ProviderPageTest : public CataloguedProviderTest {
 protected:
  // Hides the base class's link, so a test that needs other arguments has to call it by its
  // qualified name.
  void link() { CataloguedProviderTest::link("lk-1"); }
};

// An address of exactly `size` bytes on the linked server.
std::string page_of_size(std::size_t size) {
  std::string url = "https://github.com/octo/app/";
  // The prefix is 28 bytes long, so page_of_size(4096) adds 4068 letters. A size below 28 would
  // make the unsigned subtraction wrap around.
  url.append(size - url.size(), 'a');
  return url;
}

TEST_F(ProviderPageTest, TheConfinementTable) {
  // Without a link every case would end in the refusal to open pages for an unlinked repository,
  // before its address was judged.
  link();
  struct Case {
    const char* name;
    std::string url;
    std::string outcome;  // "ok" or the refusal
  };
  const std::string in_path = "https://github.com/octo/app/";
  // The pairs mark the borders: 4096 bytes pass and 4097 do not; a space or no-break space may
  // stand inside but not at the end; U+0080 to U+009F are refused while U+00A0 is not. Browsers
  // commonly treat a backslash as a slash, so it is refused both in the host and in the path.
  const std::vector<Case> cases = {
      {"a pull request page", in_path + "pull/1?tab=files#r2", "ok"},
      {"port 443 written out", "https://github.com:443/octo/app", "ok"},
      {"scheme and host in capitals", "HTTPS://GitHub.COM/octo/App", "ok"},
      {"a space inside the path", in_path + "a b", "ok"},
      {"a no-break space inside", in_path + "a\u00A0b", "ok"},
      {"4096 bytes", page_of_size(4096), "ok"},
      {"4097 bytes", page_of_size(4097), std::string(kUnsafe)},
      {"empty", "", std::string(kUnsafe)},
      {"a trailing space", in_path + " ", std::string(kUnsafe)},
      {"a leading tab", "\thttps://github.com/", std::string(kUnsafe)},
      {"a trailing no-break space", in_path + "\u00A0", std::string(kUnsafe)},
      {"a tab inside", in_path + "a\tb", std::string(kUnsafe)},
      {"a backslash in the path", in_path + "a\\b", std::string(kUnsafe)},
      {"a backslash in the host", "https://github.com\\evil.test/", std::string(kUnsafe)},
      {"U+007F", in_path + "\x7f", std::string(kUnsafe)},
      {"U+0080", in_path + "\u0080", std::string(kUnsafe)},
      {"U+0085", in_path + "\u0085x", std::string(kUnsafe)},
      {"U+009B", in_path + "\u009Bx", std::string(kUnsafe)},
      {"U+009F", in_path + "\u009F", std::string(kUnsafe)},
      {"another port", "https://github.com:444/octo/app", std::string(kElsewhere)},
      {"another host", "https://gitlab.com/octo/app", std::string(kElsewhere)},
      {"a subdomain", "https://api.github.com/repos/octo/app", std::string(kElsewhere)},
      {"the other scheme", "http://github.com/octo/app", std::string(kElsewhere)},
      {"a user before the host", "https://me@github.com/octo/app",
       "VNT-OPERATION-0002: the provider URL must not embed credentials (user:pass@host)"},
      {"no scheme", "//github.com/octo/app",
       "VNT-OPERATION-0002: the provider URL must be absolute (https://…)"},
      {"ftp", "ftp://github.com/octo/app",
       "VNT-OPERATION-0002: the provider URL scheme \"ftp\" is not supported; use https"},
      // Never an option to the opener: refused before anything is started.
      {"an option in front", "-x https://github.com/",
       "VNT-OPERATION-0002: the provider URL scheme \"-x https\" is not supported; use https"},
  };
  for (const Case& c : cases) {
    auto confined = core_->provider_commands().provider_resource_open(id_, c.url);
    EXPECT_EQ(outcome(confined), c.outcome) << c.name;
    if (confined) {
      // The capitals and the written-out :443 must come back unchanged, so the parsed form serves
      // only for the comparison.
      EXPECT_EQ(*confined, c.url) << c.name;
    }
  }
  // The decision is made from stored data, the Git remote and the address alone; the provider is
  // never asked.
  EXPECT_TRUE(provider_.requests().empty());
}

TEST_F(ProviderPageTest, TheLinkIsResolvedBeforeTheAddressIsLookedAt) {
  const std::string unlinked =
      "VNT-OPERATION-0002: connect and link this repository to its provider before opening "
      "provider pages";
  // An empty address would be refused as unsafe, so getting the unlinked message shows which check
  // comes first.
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open(id_, "")), unlinked);
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open(id_, "https://github.com/octo/app")), unlinked);
  // The first 23 characters are exactly the error code, so the wording after it is left open.
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open("repo-x", "https://github.com/")).substr(0, 23),
            "VNT-REPO-DISCOVERY-0001");

  link();
  // Changes the remote after linking, so the stored link still says octo/app while Git says
  // octo/other. The address below is acceptable in itself and is refused only for that mismatch.
  repo_.git({"remote", "set-url", "origin", "https://github.com/octo/other.git"});
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open(id_, "https://github.com/octo/app")),
            "VNT-OPERATION-0002: the linked Git remote has changed; review and relink it before "
            "provider data is loaded");
}

TEST_F(ProviderPageTest, PagesFollowTheOriginLinkWhenTwoRemotesAreLinked) {
  repo_.git({"remote", "add", "lab", "https://gitlab.example.test/group/proj.git"});
  link();
  // Links the second remote through a GitLab connection, so the repository now has two linked
  // servers.
  CataloguedProviderTest::link("lkg-1", "lab", "group", "proj");
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open(id_, "https://github.com/octo/app")), "ok");
  // This page is on a linked server too, but origin's link decides, so it counts as elsewhere.
  EXPECT_EQ(outcome(core_->provider_commands().provider_resource_open(id_, "https://gitlab.example.test/group/proj")),
            kElsewhere);
}

}  // namespace
}  // namespace vnt::core::testing
