// `share_list` on a started core over real repositories with provider links in a real app.db,
// signed in to the fake cloud: its checks in their order (the catalogue before the sign-in,
// the account byte for byte, the link on "origin" or the only one, GitHub or GitLab), each
// sending nothing, and the listing of a linked source with its full shares first.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/share_documents.h"
#include "provider_commands_fixture.h"
#include "vantorel/app-core/share_commands.h"
#include "vantorel/share-engine/share-engine.h"

namespace vnt::core::testing {
namespace {

using fakes::opaque_share_document;
using fakes::share_document;

// The route pattern the fake matches; the recorded targets in the tests have the real organization
// in place of {orgId}.
const std::string kShares = "/v1/organizations/{orgId}/shares";

// The kinds and ids of a listing, in order.
std::vector<std::string> listed(const share::ShareList& entries) {
  // Keeps the order of the input, so a test can check the sorting. Both kinds of share are read
  // through the same generic visitor and therefore both need an id.
  std::vector<std::string> out;
  for (const share::ShareListEntry& entry : entries) {
    out.push_back(std::visit(
        [](const auto& s) {
          using T = std::decay_t<decltype(s)>;
          return (std::is_same_v<T, share::Share> ? "full " : "opaque ") + s.id;
        },
        entry.share));
  }
  return out;
}

class ShareCommandsListTest : public CataloguedProviderTest {
 protected:
  // Gives "ok" for a listing that succeeded and the code with its text for a refusal.
  std::string list(std::string_view account, std::string_view org, std::string_view repo) {
    return outcome(core_->share_commands().share_list(account, org, repo));
  }
  // Only writes Git configuration and fetches nothing, so the URL need not lead anywhere.
  void add_remote(const std::string& name, const std::string& url) {
    repo_.git({"remote", "add", name, url});
  }
};

// Builds the state up step by step. Each setup removes the cause of the previous refusal, so the
// next call gets one check further; moving a step would make a different check answer first.
TEST_F(ShareCommandsListTest, EachCheckRefusesInItsTurnAndSendsNothing) {
  const std::string unknown =
      "VNT-REPO-DISCOVERY-0001: " + repository_not_catalogued_error("repo-9").what_happened;
  EXPECT_EQ(list("acct-1", "o1", "repo-9"), unknown);
  // The signed-in id is acct-1. Differing only in case is already a different account.
  EXPECT_EQ(list("ACCT-1", "o1", id_),
            "VNT-OPERATION-0002: this request names a different Vantorel account than the one "
            "signed in on this computer");
  const std::string no_link =
      "VNT-OPERATION-0002: this repository has no current provider link; relink its source "
      "before listing shares";
  EXPECT_EQ(list("acct-1", "o1", id_), no_link);
  // A link through a connection this account cannot see is no link.
  link("gw-other");
  EXPECT_EQ(list("acct-1", "o1", id_), no_link);

  add_remote("upstream", "https://github.com/octo/app.git");
  add_remote("fork", "https://github.com/octo/app.git");
  // The link on origin would win over all others, so it is removed first. With two links left and
  // neither on origin, the choice is ambiguous.
  ASSERT_TRUE(core_->provider_service().link_store().unlink_repository(id_, "origin"));
  link("lk-1", "upstream");
  link("lk-1", "fork");
  EXPECT_EQ(list("acct-1", "o1", id_),
            "VNT-OPERATION-0002: more than one provider-linked remote exists; link the review "
            "surface to origin");

  // A link on origin ends the ambiguity although the other two remain. It names octo/other, which
  // is not what the remote's URL says, so the next check refuses.
  link("lk-1", "origin", "octo", "other");
  EXPECT_EQ(list("acct-1", "o1", id_),
            "VNT-OPERATION-0002: the linked Git remote has changed; review and relink it before "
            "provider data is loaded");
  // Puts a matching link back so that the organization check is reached. Its id below is not empty
  // in bytes, but spaces around a no-break space count as empty.
  link("lk-1");
  EXPECT_EQ(list("acct-1", " \u00a0 ", id_),
            "VNT-OPERATION-0002: a cached share list is keyed by an explicit organization; an "
            "empty one would match rows belonging to another context");

  ASSERT_TRUE(core_->provider_service().connection_store().save_local_connection(
      record("bb-1", ProviderKind::Bitbucket, "https://bitbucket.example.test", "bb",
             pa::CredentialLocation::LocalKeychain)));
  // The remote moves together with the link; otherwise the changed-remote refusal would come
  // before the one about the provider.
  repo_.git({"remote", "set-url", "origin", "https://bitbucket.example.test/octo/app.git"});
  link("bb-1");
  EXPECT_EQ(list("acct-1", "o1", id_),
            "VNT-OPERATION-0002: this provider is not supported for Virtual Repository source "
            "listing");

  exec("DELETE FROM settings WHERE group_id = 'cloud' AND key = 'profile'");
  // Signed out, an unknown repository is still reported as unknown; only a catalogued one gets as
  // far as the sign-in refusal.
  EXPECT_EQ(list("acct-1", "o1", "repo-9"), unknown);
  EXPECT_EQ(list("acct-1", "o1", id_),
            "VNT-CLOUD-0401: " + cloud_sign_in_required_error().what_happened);
  EXPECT_TRUE(cloud_.requests().empty());
}

// The repository still has origin, but without a link. The single link on upstream is used, and
// the query carries that link's provider repository id.
TEST_F(ShareCommandsListTest, TheOnlyLinkListsWhateverItsRemoteIsCalled) {
  add_remote("upstream", "https://github.com/octo/app.git");
  link("lk-1", "upstream");
  cloud_.serve_once("GET", kShares, cloud_json(200, R"({"shares":[]})"));
  EXPECT_EQ(list("acct-1", "o1", id_), "ok");
  ASSERT_EQ(cloud_.requests().size(), 1u);
  EXPECT_EQ(cloud_.requests()[0].target,
            "/v1/organizations/o1/shares?provider=github&instanceOrigin=https%3A%2F%2Fgithub.com"
            "&providerRepositoryId=101");
}

TEST_F(ShareCommandsListTest, ASelfManagedGitLabListsFullSharesBeforeOpaqueOnes) {
  // Saved with capitals and a trailing slash, while the remote below is in lower case. The two
  // must still match, and the request must carry the canonical form.
  ASSERT_TRUE(core_->provider_service().connection_store().save_local_connection(
      record("gl-1", ProviderKind::Gitlab, "https://GitLab.example.test:8443/", "lab",
             pa::CredentialLocation::LocalKeychain)));
  repo_.git({"remote", "set-url", "origin", "https://gitlab.example.test:8443/group/app.git"});
  ASSERT_TRUE(core_->provider_service().link_store().upsert_repository_link(
      {id_, "origin", "gl-1", "42", "group", "app", std::nullopt, "2027-01-01T00:00:00Z"}));
  // The answer lists the opaque share first and s2 before s1. The result must put full shares
  // first but otherwise keep the server's order, so s2 stays ahead of s1.
  cloud_.serve_once("GET", kShares,
                    cloud_json(200, R"({"opaqueShares":[)" + opaque_share_document("x1", "o1") +
                                        R"(],"shares":[)" + share_document("s2", "o1") + "," +
                                        share_document("s1", "o1") + "]}"));
  auto shares = core_->share_commands().share_list("acct-1", "o1", id_);
  ASSERT_OK(shares);
  EXPECT_EQ(listed(*shares), (std::vector<std::string>{"full s2", "full s1", "opaque x1"}));
  ASSERT_EQ(cloud_.requests().size(), 1u);
  EXPECT_EQ(cloud_.requests()[0].target,
            "/v1/organizations/o1/shares?provider=gitlab&instanceOrigin=https%3A%2F%2F"
            "gitlab.example.test%3A8443&providerRepositoryId=42");
  // Only the two full shares are cached; x1 leaves no row. The query sorts by share id, hence s1
  // before s2 here.
  EXPECT_EQ(rows("SELECT account_id, org_id, repository_id, share_id FROM share_cache ORDER BY 4"),
            (std::vector<std::string>{"acct-1|o1|" + id_ + "|s1", "acct-1|o1|" + id_ + "|s2"}));
}

}  // namespace
}  // namespace vnt::core::testing
