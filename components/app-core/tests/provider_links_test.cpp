// Linking a repository's remote to a provider repository, and finding that link again: real
// repositories whose remotes name the fake providers in the https, scp-like and ssh forms, a
// real app.db, and the fake cloud for connections the gateway holds.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "fakes/cloud_server.h"
#include "provider_service_fixture.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::core::providers::testing {
namespace {

using ::vnt::testing::GitRepo;

// One provider world with a repository catalogued as "repo-1" and a GitHub connection on the
// public GitHub fake.
struct LinkWorld : ProviderHarness {
  // The constructor leaves the repository without any Git remote, so a test that expects to get
  // past the remote lookup must call remote() first. Connecting GitHub already costs the fake two
  // requests, which tests that count requests have to allow for.
  LinkWorld() {
    add_repository("repo-1");
    repo.commit("first", "a.txt", "a\n");
    github = connect_github("octo", 11, "tok-1");
  }

  // Names the git binary by absolute path, so these tests run the real git found there and work on
  // the temporary repository's root.
  git::GitContext context() const { return git::GitContext{"/usr/bin/git", repo.root(), false}; }
  // Writes only the remote's url setting. Unlike "git remote add", this works whether or not the
  // remote exists, so a second call with the same name just changes its URL.
  void remote(std::string_view name, std::string_view url) {
    repo.git({"config", "remote." + std::string(name) + ".url", std::string(url)});
  }
  // "127.0.0.1:port" of a fake.
  static std::string authority(const fakes::ProviderServer& server) {
    return server.origin().substr(std::string_view("https://").size());
  }
  // GitHub's answer for /repos/{full_name}.
  void serve_github_repo(std::string_view full_name, std::string id = "101",
                         std::optional<std::string> html_url = std::nullopt) {
    // An empty html_url is not the same as none: none falls back to the fake's own address for
    // full_name, while "" goes into the answer as it is, which the empty web URL case depends on.
    const std::string url = html_url ? *html_url : github_.url("/" + std::string(full_name));
    // The id is placed in the JSON without quotes, so it has to be a number. The link still
    // carries it as text, 101 becoming "101".
    github_.serve("GET", "/repos/" + std::string(full_name),
                  json_reply(R"({"id":)" + id + R"(,"full_name":")" + std::string(full_name) +
                             R"(","html_url":")" + url + R"("})"));
  }
  // A connection saved straight to the store, with a token unless `token` is none.
  pa::ProviderConnection local(std::string id, ProviderKind kind, std::string origin,
                               std::optional<std::string> token = "tok-x") {
    // Every identity field that can vary is built from the connection id, so two connections made
    // here in one world stand for two different provider users.
    pa::ProviderIdentity identity{"u-" + id, "login-" + id, "Name", std::nullopt};
    auto record = local_connection_record(id, kind, std::move(origin), identity,
                                          pa::AuthMethod::PersonalAccessToken, {},
                                          "2027-01-01T00:00:00Z", "2027-01-01T00:00:00Z");
    EXPECT_TRUE(done(service().connection_store().save_local_connection(record)));
    // Passing none saves the connection record but no token, the state in which linking is refused
    // for its local credential.
    if (token) put_token(id, *token);
    return record;
  }
  ProviderRepositoryLinkRequest request(std::string connection_id, std::string remote_name = "origin") {
    // The id, namespace and name match what serve_github_repo("owner/repo") answers. The web URL
    // points elsewhere on purpose: a link that stored it would show that the caller's value was
    // used instead of the provider's.
    return ProviderRepositoryLinkRequest{"repo-1", std::move(remote_name), std::move(connection_id),
                                         "101", "owner", "repo", "https://elsewhere.example/x"};
  }
  // Sorting by the first two columns gives a fixed order, so two snapshots can be compared
  // directly to see whether a call changed the table.
  std::vector<std::string> link_rows() {
    return rows("SELECT * FROM repository_provider_links ORDER BY 1, 2");
  }

  GitRepo repo;
  pa::ProviderConnection github;
};

::testing::AssertionResult refused(const Result<pa::RepositoryProviderLink>& result,
                                   std::string_view code, std::string_view text) {
  // An unexpected success also counts as a failure here, and the message names the remote that was
  // linked.
  if (result) return ::testing::AssertionFailure() << "linked " << result->remote_name;
  // The code must match exactly, the text only has to occur somewhere in the message. An empty
  // text is found in any message, so such a call checks the code alone.
  if (result.error().code != code || result.error().what_happened.find(text) == std::string::npos) {
    return ::testing::AssertionFailure() << result.error().code << ": " << result.error().what_happened;
  }
  return ::testing::AssertionSuccess();
}

// Each case arranges the world so that the checks before the expected one pass, and the message
// tells which check refused. Several cases configure no remote at all, which pins their refusal
// ahead of the remote lookup.
TEST(ProviderLinkTest, EachRefusalOfTheLinkStepsWritesNothing) {
  struct Case {
    const char* name;
    // Sets the world up and makes the call.
    std::function<Result<pa::RepositoryProviderLink>(LinkWorld&)> link;
    std::string code;
    std::string text;
    // What the world holds before the call, when it is more than the connection.
    std::function<void(LinkWorld&)> setup = nullptr;
  };
  const std::string bad_request = "VNT-OPERATION-0002";
  const Case cases[] = {
      {"identity incomplete", [](LinkWorld& w) {
         // The id holds only a space and a tab, so this case passes only if blank text is treated
         // like an empty id.
         auto request = w.request(w.github.id);
         request.provider_repository_id = " \t";
         return link_repository(w.service(), request, w.context(), std::nullopt);
       }, bad_request, "the provider repository identity is incomplete"},
      {"no such connection", [](LinkWorld& w) {
         return link_repository(w.service(), w.request("gone"), w.context(), std::nullopt);
       }, bad_request, "the provider connection no longer exists"},
      {"a gateway connection of another account", [](LinkWorld& w) {
         // The gateway connection belongs to prod-1, as later tests show by using it with that
         // account. For prod-2 the refusal reads the same as for an id that was never stored, so
         // it does not reveal that the connection exists.
         w.store_connection("gw-1", "gw", "g1", w.github_.origin(), pa::CredentialLocation::Gateway);
         return link_repository(w.service(), w.request("gw-1"), w.context(), "prod-2");
       }, bad_request, "the provider connection no longer exists"},
      {"remote linked by another product account", [](LinkWorld& w) {
         // The chosen connection is a local one that prod-2 may use; the refusal comes from the
         // row that setup stored for the same remote. With no origin configured, it must also come
         // before Git is asked for the remote.
         return link_repository(w.service(), w.request(w.github.id), w.context(), "prod-2");
       }, bad_request,
       "this repository remote is linked by another product account; switch accounts before "
       "changing that link", [](LinkWorld& w) {
         w.store_connection("gw-1", "gw", "g1", w.github_.origin(), pa::CredentialLocation::Gateway);
         // Goes straight to the store, because link_repository would refuse to make this row. It
         // also means the table is not empty, so the comparison after the call proves that the
         // other account's link was neither replaced nor removed.
         EXPECT_TRUE(done(w.service().link_store().upsert_repository_link(
             {"repo-1", "origin", "gw-1", "101", "owner", "repo", std::nullopt, "2027-01-01T00:00:00Z"})));
       }},
      {"no such remote", [](LinkWorld& w) {
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, bad_request, "repository has no remote named \"origin\""},
      {"unparseable remote", [](LinkWorld& w) {
         // A plain file path is a legal Git remote but names no host, so there is nothing to
         // compare with the connection's server.
         w.remote("origin", "/srv/git/repo.git");
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, bad_request, "the selected Git remote URL is not parseable"},
      {"nothing below the installation root", [](LinkWorld& w) {
         // The connection's origin includes the path /gitlab, which is the installation root that
         // has to be taken off a remote's path before the namespace is read.
         auto lab = w.local("lab-1", ProviderKind::Gitlab, w.gitlab_.url("/gitlab"));
         // Below /gitlab only "//repo.git" is left: a name, repo, with an empty segment where the
         // namespace would be.
         w.remote("origin", w.gitlab_.url("/gitlab//repo.git"));
         return link_repository(w.service(), w.request(lab.id), w.context(), std::nullopt);
       }, bad_request, "the Git remote is missing a provider namespace below the installation root"},
      {"another host", [](LinkWorld& w) {
         // The path is the right one, owner/repo, so only the server can cause the refusal.
         w.remote("origin", w.enterprise_.url("/owner/repo.git"));
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, bad_request, "the Git remote and provider connection are on different servers"},
      {"the public GitHub host through a GitLab connection", [](LinkWorld& w) {
         // Here the connection lives on the GitLab fake, so the server comparison refuses first
         // and the provider kind is never the reason given.
         auto lab = w.local("lab-1", ProviderKind::Gitlab, w.gitlab_.origin());
         w.remote("origin", "https://github.com/owner/repo.git");
         return link_repository(w.service(), w.request(lab.id), w.context(), std::nullopt);
       }, bad_request, "the Git remote and provider connection are on different servers"},
      {"another provider on its public host", [](LinkWorld& w) {
         auto lab = w.local("lab-1", ProviderKind::Gitlab, "https://github.com");
         w.remote("origin", "https://github.com/owner/repo.git");
         return link_repository(w.service(), w.request(lab.id), w.context(), std::nullopt);
       }, bad_request, "the Git remote belongs to a different provider"},
      {"another repository", [](LinkWorld& w) {
         // The fake serves no answer for either repository, and asking for an unserved one ends in
         // VNT-PROVIDER-0004. Getting the plain request code instead shows that the names are
         // compared before the provider is asked.
         w.remote("origin", w.github_.url("/owner/other.git"));
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, bad_request,
       "the selected provider repository does not match the Git remote namespace and name"},
      {"a gateway connection on the local route", [](LinkWorld& w) {
         // Called as prod-1, the account that may use this connection, so visibility is not the
         // obstacle. link_repository resolves with a token held on the device; gateway connections
         // go through link_repository_for_account.
         w.store_connection("gw-1", "gw", "g1", w.github_.origin(), pa::CredentialLocation::Gateway);
         w.remote("origin", w.github_.url("/owner/repo.git"));
         return link_repository(w.service(), w.request("gw-1"), w.context(), "prod-1");
       }, bad_request,
       "a gateway-owned connection must resolve repositories through the provider gateway"},
      {"no local token", [](LinkWorld& w) {
         auto bare = w.local("bare-1", ProviderKind::Github, w.github_.origin(), std::nullopt);
         w.remote("origin", w.github_.url("/owner/repo.git"));
         return link_repository(w.service(), w.request(bare.id), w.context(), std::nullopt);
       }, "VNT-PROVIDER-0002", "the local credential is missing"},
      {"Bitbucket", [](LinkWorld& w) {
         // The Bitbucket connection is put on the GitHub fake's origin, and local() gives it a
         // token, so the server and credential checks pass and only the provider kind is left to
         // refuse.
         auto bucket = w.local("bb-1", ProviderKind::Bitbucket, w.github_.origin());
         w.remote("origin", w.github_.url("/owner/repo.git"));
         return link_repository(w.service(), w.request(bucket.id), w.context(), std::nullopt);
       }, bad_request, "repository linking currently supports GitHub and GitLab"},
      {"an empty web URL in the answer", [](LinkWorld& w) {
         w.remote("origin", w.github_.url("/owner/repo.git"));
         w.serve_github_repo("owner/repo", "101", "");
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, "VNT-PROVIDER-0001", "the provider returned an incomplete repository identity"},
      {"another id in the answer", [](LinkWorld& w) {
         w.remote("origin", w.github_.url("/owner/repo.git"));
         // Name and server agree and only the id differs, 102 against the requested 101. This is
         // the situation where a repository was replaced by another under the same name.
         w.serve_github_repo("owner/repo", "102");
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, bad_request, "the selected provider repository id does not match the Git remote repository"},
      {"an id differing only by case", [](LinkWorld& w) {
         w.remote("origin", w.github_.url("/owner/repo.git"));
         // Served by hand because this answer has a text node_id and no numeric id, which
         // serve_github_repo cannot produce.
         w.github_.serve("GET", "/repos/owner/repo",
                         json_reply(R"({"node_id":"R_abc","full_name":"owner/repo","html_url":")" +
                                    w.github_.url("/owner/repo") + R"("})"));
         auto request = w.request(w.github.id);
         // Ids are compared exactly, so R_ABC is not R_abc, although namespaces and names are
         // matched without regard to letter case.
         request.provider_repository_id = "R_ABC";
         return link_repository(w.service(), request, w.context(), std::nullopt);
       }, bad_request, "the selected provider repository id does not match the Git remote repository"},
      {"an answer on another server", [](LinkWorld& w) {
         w.remote("origin", w.github_.url("/owner/repo.git"));
         // The id and full name are right, but the page lies on the enterprise fake. The
         // provider's answer is held to the connection's server just as the remote is.
         w.serve_github_repo("owner/repo", "101", w.enterprise_.url("/owner/repo"));
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, "VNT-PROVIDER-0001", "the provider returned a repository on a different server"},
      {"the provider's own refusal", [](LinkWorld& w) {
         // Nothing is served for owner/repo, so the fake itself turns the lookup down. The
         // expected text is empty because only the code matters here.
         w.remote("origin", w.github_.url("/owner/repo.git"));
         return link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
       }, "VNT-PROVIDER-0004", ""},
  };
  for (const Case& c : cases) {
    // A new world for each case keeps connections, remotes and served answers from leaking into
    // the next one.
    LinkWorld world;
    if (c.setup) c.setup(world);
    // Taken after setup and before the call, so rows that setup wrote belong to the expected
    // state. Connections stored inside the call do not disturb it, as only the link table is read.
    const auto before = world.link_rows();
    EXPECT_TRUE(refused(c.link(world), c.code, c.text)) << c.name;
    EXPECT_EQ(world.link_rows(), before) << c.name;
  }
}

TEST(ProviderLinkTest, RemoteNamesAreCheckedBeforeAnythingIsRead) {
  LinkWorld w;
  // None of these names is configured, so without the name check the refusal would say that there
  // is no such remote. A leading dash matters most, since git could read "-x" as an option.
  for (const char* name : {"-x", "/x", "x/", "a..b", "a b", "a@b", "", "o\nx"}) {
    EXPECT_TRUE(refused(link_repository(w.service(), w.request(w.github.id, name), w.context(),
                                        std::nullopt),
                        "VNT-OPERATION-0002", "the Git remote name is invalid"))
        << name;
  }
  // Well-formed names go on to the remote itself.
  for (const char* name : {"origin", "up/stream", "my_fork.2"}) {
    // The changed message proves that these names passed the check: a slash, an underscore and a
    // dot inside a name are allowed.
    EXPECT_TRUE(refused(link_repository(w.service(), w.request(w.github.id, name), w.context(),
                                        std::nullopt),
                        "VNT-OPERATION-0002", "repository has no remote named"))
        << name;
  }
  // Two requests were made when the constructor connected GitHub, so the count shows that none of
  // the refused calls above reached the provider.
  EXPECT_TRUE(w.github_.requests().size() == 2u) << "only the connect's two reads";
}

TEST(ProviderLinkTest, EachRemoteFormLinksWithTheProvidersOwnIdentity) {
  struct Case {
    const char* name;
    std::function<std::string(const LinkWorld&)> url;
  };
  // The scp-like and ssh forms carry no port although the fake listens on one of its own, so they
  // can link only because such remotes are matched by host alone.
  const Case cases[] = {
      {"https with capitals", [](const LinkWorld& w) { return w.github_.url("/Owner/Repo.git"); }},
      {"scp-like", [](const LinkWorld&) { return std::string("git@127.0.0.1:owner/repo.git"); }},
      {"ssh scheme", [](const LinkWorld&) { return std::string("ssh://git@127.0.0.1/owner/repo"); }},
      {"https with credentials", [](const LinkWorld& w) {
         // The user and password in the remote must neither stop the link nor end up in it; the
         // expected web URL below has neither.
         return "https://x:secret@" + LinkWorld::authority(w.github_) + "/owner/repo.git";
       }},
  };
  for (const Case& c : cases) {
    LinkWorld w;
    w.remote("origin", c.url(w));
    w.github_.serve("GET", "/repos/owner/repo",
                    json_reply(R"({"id":101,"full_name":"OWNER/repo","html_url":")" +
                               w.github_.url("/OWNER/repo") + R"("})"));
    // The first form spells the path Owner/Repo and the others owner/repo. Serving both spellings
    // keeps the test independent of which one the lookup sends.
    w.github_.serve("GET", "/repos/Owner/Repo",
                    json_reply(R"({"id":101,"full_name":"OWNER/repo","html_url":")" +
                               w.github_.url("/OWNER/repo") + R"("})"));
    auto linked = link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt);
    ASSERT_OK(linked) << c.name;
    // The namespace is expected as OWNER, the provider's spelling, not the request's "owner" or
    // the remote's "Owner". The web URL likewise comes from the answer and the time from the
    // harness clock.
    const pa::RepositoryProviderLink expected{"repo-1", "origin", w.github.id, "101", "OWNER", "repo",
                                              w.github_.url("/OWNER/repo"), unix_secs_to_utc_text(w.now_)};
    EXPECT_EQ(*linked, expected) << c.name;
    auto stored = w.service().link_store().repository_links("repo-1");
    ASSERT_OK(stored);
    // Comparing the whole list also shows that exactly one row was stored.
    EXPECT_EQ(*stored, std::vector<pa::RepositoryProviderLink>{expected}) << c.name;
    // rfind with position 0 is a starts-with test: it can match only at the very beginning of the
    // request line.
    EXPECT_EQ(request_lines(w.github_).back().rfind("GET /repos/", 0), 0u) << c.name;
  }
}

TEST(ProviderLinkTest, AGitLabBelowAPathLinksTheNamespaceUnderItsRoot) {
  LinkWorld w;
  auto lab = w.local("lab-1", ProviderKind::Gitlab, w.gitlab_.url("/gitlab"));
  w.remote("origin", w.gitlab_.url("/gitlab/group/sub/proj.git"));
  // The fake is told the decoded path, whereas the request line checked at the end shows the
  // encoded one.
  w.gitlab_.serve("GET", "/gitlab/api/v4/projects/group/sub/proj",
                  json_reply(R"({"id":7,"path_with_namespace":"group/sub/proj","web_url":")" +
                             w.gitlab_.url("/gitlab/group/sub/proj") + R"("})"));
  auto request = w.request(lab.id);
  request.provider_repository_id = "7";
  // The spaces around the namespace must be ignored when it is compared with group/sub from the
  // remote; the link then holds the form without them.
  request.namespace_ = " group/sub ";
  request.name = "proj";
  auto linked = link_repository(w.service(), request, w.context(), std::nullopt);
  ASSERT_OK(linked);
  EXPECT_EQ(linked->namespace_, "group/sub");
  EXPECT_EQ(linked->name, "proj");
  EXPECT_EQ(linked->web_url, w.gitlab_.url("/gitlab/group/sub/proj"));
  // GitLab takes the full project path as one URL segment, so each slash in it has to be sent as
  // %2F. The /gitlab root stays in front of the API path and is not part of the project.
  EXPECT_EQ(request_lines(w.gitlab_),
            std::vector<std::string>{"GET /gitlab/api/v4/projects/group%2Fsub%2Fproj"});
}

TEST(ProviderLinkTest, ARemoteOnAnotherPortOfTheSameAddressIsAnotherServer) {
  LinkWorld w;
  fakes::ProviderServer other{"127.0.0.1"};
  // Guards the premise of the test: with equal ports the two servers would be one and the refusal
  // would prove nothing.
  ASSERT_NE(other.port(), w.github_.port());
  w.remote("origin", other.url("/owner/repo.git"));
  // The other server offers the same id and full name, so the port is the only difference between
  // them.
  other.serve("GET", "/repos/owner/repo", json_reply(R"({"id":101,"full_name":"owner/repo"})"));
  EXPECT_TRUE(refused(link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt),
                      "VNT-OPERATION-0002",
                      "the Git remote and provider connection are on different servers"));
  // Refusing is not enough: the server named by the remote must not have been contacted at all.
  EXPECT_TRUE(other.requests().empty());
}

TEST(ProviderLinkTest, HttpRemotesCompareThePortWithTheSchemesDefaultsAndSshRemotesTheHostOnly) {
  const ProviderOrigin origin{"https", "git.example", 443};
  struct Case {
    const char* url;
    bool same;
  };
  const Case cases[] = {
      {"https://git.example/o/r.git", true},
      {"https://git.example:443/o/r.git", true},
      {"https://git.example:8443/o/r.git", false},
      {"http://git.example/o/r.git", false},
      {"http://git.example:443/o/r.git", true},
      {"https://other.example/o/r.git", false},
      {"ssh://git@git.example:2222/o/r.git", true},
      {"git@git.example:o/r.git", true},
      {"git://git.example/o/r.git", true},
  };
  for (const Case& c : cases) {
    auto remote = mapping::parse_remote_url(c.url);
    // Stops on a URL that does not parse, since the next line dereferences the result.
    ASSERT_TRUE(remote) << c.url;
    EXPECT_EQ(remote_on_server(c.url, *remote, origin), c.same) << c.url;
  }
}

TEST(ProviderLinkTest, ARelinkReplacesTheRowThroughAnotherVisibleConnection) {
  LinkWorld w;
  w.remote("origin", w.github_.url("/owner/repo.git"));
  w.serve_github_repo("owner/repo");
  ASSERT_TRUE(done(link_repository(w.service(), w.request(w.github.id), w.context(), std::nullopt)));
  auto second = w.local("gh-2", ProviderKind::Github, w.github_.origin());
  // Moves the clock so that the new link's time differs from the first one's; otherwise a row that
  // kept its old time would go unnoticed.
  w.now_ += 60;
  // Signing in as prod-9 does not block the change, because the existing link goes through a
  // connection held on this device. Only a link through another account's gateway connection is
  // protected.
  auto relinked = link_repository(w.service(), w.request(second.id), w.context(), "prod-9");
  ASSERT_OK(relinked);
  EXPECT_EQ(relinked->connection_id, "gh-2");
  EXPECT_EQ(relinked->linked_at, unix_secs_to_utc_text(w.now_));
  auto stored = w.service().link_store().repository_links("repo-1");
  ASSERT_OK(stored);
  // One row remains and equals the returned link: the repository and remote name identify a link,
  // and the connection is replaced within it.
  EXPECT_EQ(*stored, std::vector<pa::RepositoryProviderLink>{*relinked});
}

// The gateway branch: a connection the cloud holds for the signed-in product account.
class GatewayLinkTest : public ::testing::Test {
 protected:
  GatewayLinkTest() {
    w_.store_connection("gw-1", "gw", "g1", "https://github.com", pa::CredentialLocation::Gateway);
    w_.remote("origin", "git@github.com:octo/app.git");
    // Signed in as u1; the session is fresh, so nothing but the lookup is sent.
    w_.access_->put(broker::CLOUD_SESSION_ENTRY,
                    broker::write_stored_session(broker::StoredSession{
                        "st-1", "rt-1", "u1", "d1", "2999-01-01T00:00:00Z"}));
    w_.sql(R"(INSERT INTO settings VALUES ('cloud', 'profile', '{"userId":"u1"}', 'global');
              INSERT INTO settings VALUES ('cloud', 'sessionExpiresAt', '2999-01-01T00:00:00Z', 'global');
              INSERT INTO settings VALUES ('cloud', 'refreshExpiresAt', '2999-01-01T00:00:00Z', 'global');
              INSERT INTO settings VALUES ('cloud', 'deviceId', 'd1', 'global');)");
  }
  ProviderRepositoryLinkRequest request() {
    // The connection and repository ids here also appear in kLookup, so a change to one needs the
    // same change in the other.
    return {"repo-1", "origin", "gw-1", "101", "octo", "app", std::nullopt};
  }
  // The default is the account that gw-1 belongs to; passing none stands for nobody being signed
  // in.
  Result<pa::RepositoryProviderLink> link(std::optional<std::string> account = "prod-1") {
    return link_repository_for_account(w_.service(), cloud_, request(), w_.context(), account);
  }
  static constexpr std::string_view kLookup = "/v1/oauth/connections/gw-1/repositories/101";

  LinkWorld w_;
  fakes::CloudServer server_;
  // Must stay declared after w_ and server_: members are initialised in declaration order, and
  // this one uses both.
  cloud::CloudSync cloud_{w_.app_store_, w_.broker_, server_.endpoint(),
                          cloud::HttpCloudTransport::for_endpoint(server_.endpoint())};
};

TEST_F(GatewayLinkTest, TheGatewaysRepositoryIsLinked) {
  server_.serve("GET", std::string(kLookup), fakes::cloud_json(200, R"({"repository":{
      "providerRepositoryId":"101","owner":"octo","name":"app","fullName":"octo/app",
      "webUrl":"https://github.com/octo/app","isPrivate":false,
      "permissions":{"read":true,"write":false,"admin":false}}})"));
  auto linked = link();
  ASSERT_OK(linked);
  EXPECT_EQ(linked->connection_id, "gw-1");
  EXPECT_EQ(linked->web_url, "https://github.com/octo/app");
  const auto sent = server_.requests();
  // A single request means that no token refresh and no second lookup took place.
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].target, kLookup);
  // The gateway is addressed with the cloud session's token, st-1, not with a provider token.
  EXPECT_EQ(sent[0].header("Authorization"), "Bearer st-1");
}

TEST_F(GatewayLinkTest, RefusalsOfTheGatewayBranch) {
  EXPECT_TRUE(refused(link(std::nullopt), "VNT-CLOUD-0401", ""));
  EXPECT_TRUE(server_.requests().empty()) << "nothing sent without a signed-in account";

  // Each answer is served once, so it is used up by the next call and cannot answer the one after
  // it. This one has the wrong key, "repo" where "repository" is expected.
  server_.serve_once("GET", std::string(kLookup), fakes::cloud_json(200, R"({"repo":{}})"));
  EXPECT_TRUE(refused(link(), "VNT-CLOUD-0510", "provider lookup carried no repository"));
  // The repository object is there and its permissions are complete, so the refusal is about the
  // absent id.
  server_.serve_once("GET", std::string(kLookup), fakes::cloud_json(200, R"({"repository":{"permissions":{"read":true,"write":true,"admin":true}}})"));
  EXPECT_TRUE(refused(link(), "VNT-CLOUD-0510",
                      "the provider repository carried no valid providerRepositoryId"));
  server_.serve_once("GET", std::string(kLookup), fakes::cloud_json(409, "{}"));
  EXPECT_TRUE(refused(link(), "VNT-CLOUD-0510", "HTTP 409"));

  // A connection held on this device never goes to the gateway.
  auto request = this->request();
  request.connection_id = w_.github.id;
  // The remote now points at the local connection's server with the requested name, so neither can
  // explain the refusal; what remains is that the connection is not the gateway's.
  w_.remote("origin", w_.github_.url("/octo/app.git"));
  EXPECT_TRUE(refused(link_repository_for_account(w_.service(), cloud_, request, w_.context(), "prod-1"),
                      "VNT-OPERATION-0002",
                      "gateway repository resolution requires a gateway-owned connection"));
  // Checked once at the end for all the refusals above, since none of them may leave a row.
  EXPECT_TRUE(w_.link_rows().empty());
}

// ---- Linked remotes ---------------------------------------------------------------------

struct LinkedWorld : LinkWorld {
  void link(std::string remote_name, std::string connection_id, std::string namespace_ = "owner",
            std::string name = "repo") {
    // Stores the row without the checks of link_repository, so a test can set up a link whose
    // remote is absent or has changed since. Repeating a remote name overwrites its row.
    EXPECT_TRUE(done(service().link_store().upsert_repository_link(
        {"repo-1", std::move(remote_name), std::move(connection_id), "101", std::move(namespace_),
         std::move(name), std::nullopt, "2027-01-01T00:00:00Z"})));
  }
  // There are three outcomes to tell apart: an error, a success holding none when there is no
  // usable link, and a success holding the linked remote.
  Result<std::optional<LinkedRemote>> resolve(std::optional<std::string> account = std::nullopt) {
    return resolve_linked_remote(service(), "repo-1", context(), account);
  }
};

TEST(LinkedRemoteTest, OriginIsPreferredAndTheOnlyLinkOtherwise) {
  LinkedWorld w;
  w.remote("origin", w.github_.url("/owner/repo.git"));
  w.remote("fork", w.github_.url("/me/repo.git"));
  auto none = w.resolve();
  ASSERT_OK(none);
  // Two remotes exist but neither is linked, and that is an ordinary empty result, not an error.
  EXPECT_FALSE(*none);

  w.link("fork", w.github.id, "me");
  auto only = w.resolve();
  ASSERT_OK(only);
  ASSERT_TRUE(*only);
  EXPECT_EQ((*only)->link.remote_name, "fork");
  // The namespace "me" is read from the remote's current URL, so the result joins the stored link
  // with what Git says now.
  EXPECT_EQ((*only)->remote.namespace_, "me");

  w.link("origin", w.github.id);
  auto origin = w.resolve();
  ASSERT_OK(origin);
  ASSERT_TRUE(*origin);
  EXPECT_EQ((*origin)->link.remote_name, "origin");
  EXPECT_EQ((*origin)->connection.id, w.github.id);
  EXPECT_EQ((*origin)->remote.host, "127.0.0.1");

  // Removes only the link; the Git remote origin stays. Together with "third" this leaves two
  // links, neither on origin, and the choice is refused instead of guessed.
  ASSERT_TRUE(done(w.service().link_store().unlink_repository("repo-1", "origin")));
  w.remote("third", w.github_.url("/owner/repo.git"));
  w.link("third", w.github.id);
  auto many = w.resolve();
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().what_happened,
            "more than one provider-linked remote exists; link the review surface to origin");
}

TEST(LinkedRemoteTest, TheRemoteMustStillNameTheLinkedRepositoryOnTheServer) {
  struct Case {
    const char* name;
    std::function<std::string(const LinkedWorld&)> url;  // empty: the remote is removed
    std::string refusal;  // empty: accepted
  };
  const std::string changed =
      "the linked Git remote has changed; review and relink it before provider data is loaded";
  const Case cases[] = {
      {"unchanged", [](const LinkedWorld& w) { return w.github_.url("/owner/repo.git"); }, ""},
      {"now scp-like", [](const LinkedWorld&) { return std::string("git@127.0.0.1:owner/repo.git"); }, ""},
      {"other letter case", [](const LinkedWorld& w) { return w.github_.url("/OWNER/Repo"); }, ""},
      {"another repository", [](const LinkedWorld& w) { return w.github_.url("/owner/other.git"); }, changed},
      {"another server", [](const LinkedWorld& w) { return w.enterprise_.url("/owner/repo.git"); }, changed},
      {"another port", [](const LinkedWorld& w) {
         // Picks port 1, or 2 if the fake happens to listen on 1, so the port always differs from
         // the fake's.
         return "https://127.0.0.1:" + std::to_string(w.github_.port() == 1 ? 2 : 1) + "/owner/repo.git";
       }, changed},
      {"the public GitHub", [](const LinkedWorld&) { return std::string("https://github.com/owner/repo"); }, changed},
      {"unparseable", [](const LinkedWorld&) { return std::string("/srv/repo.git"); },
       "the linked Git remote URL is no longer parseable"},
      {"removed", nullptr, "repository has no remote named \"origin\""},
  };
  for (const Case& c : cases) {
    LinkedWorld w;
    w.link("origin", w.github.id);
    // The last case has a null function, so the remote is never configured although its link is
    // stored.
    if (c.url) w.remote("origin", c.url(w));
    auto resolved = w.resolve();
    if (c.refusal.empty()) {
      ASSERT_OK(resolved) << c.name;
      // A success alone could still mean "not linked", so the value inside is checked too.
      EXPECT_TRUE(*resolved) << c.name;
      continue;
    }
    ASSERT_FALSE(resolved) << c.name;
    EXPECT_EQ(resolved.error().what_happened, c.refusal) << c.name;
  }
}

TEST(LinkedRemoteTest, AHiddenConnectionLeavesTheRepositoryUnlinkedForThatAccount) {
  LinkedWorld w;
  w.store_connection("gw-1", "gw", "g1", w.github_.origin(), pa::CredentialLocation::Gateway);
  w.remote("origin", w.github_.url("/owner/repo.git"));
  w.remote("fork", w.github_.url("/owner/repo.git"));
  w.link("origin", "gw-1");
  // Both remotes name the same repository and this second link is usable by anyone, so a fallback
  // to it would succeed and be noticed.
  w.link("fork", w.github.id);

  // Nobody signed in and a different account must see the same thing. Both passes share one world,
  // so the refused unlink in the first must leave the row in place for the second.
  for (const std::optional<std::string>& account : {std::optional<std::string>(), std::optional<std::string>("prod-2")}) {
    auto resolved = w.resolve(account);
    ASSERT_OK(resolved);
    EXPECT_FALSE(*resolved) << "never falls back to the second link";
    auto pair = linked_repository(w.service(), "repo-1", w.context(), account);
    ASSERT_OK(pair);
    EXPECT_FALSE(*pair);
    auto listed = repository_links(w.service(), "repo-1", account);
    ASSERT_OK(listed);
    // Listing drops the hidden link and keeps the other, whereas resolving above returns nothing
    // because origin's link takes precedence even when hidden.
    ASSERT_EQ(listed->size(), 1u);
    EXPECT_EQ((*listed)[0].remote_name, "fork");
    auto unlinked = unlink_repository(w.service(), "repo-1", "origin", account);
    ASSERT_FALSE(unlinked);
    EXPECT_EQ(unlinked.error().what_happened,
              "the provider repository link is not available for the signed-in product account");
  }
  auto owner = linked_repository(w.service(), "repo-1", w.context(), "prod-1");
  ASSERT_OK(owner);
  ASSERT_TRUE(*owner);
  // The pair's second part is the connection, and for prod-1 the origin link resolves to gw-1
  // again.
  EXPECT_EQ((*owner)->second.id, "gw-1");
  auto listed = repository_links(w.service(), "repo-1", "prod-1");
  ASSERT_OK(listed);
  EXPECT_EQ(listed->size(), 2u);
  ASSERT_TRUE(done(unlink_repository(w.service(), "repo-1", "origin", "prod-1")));
  EXPECT_EQ(w.link_rows().size(), 1u);
  // Unlinking twice is an error, not a silent success, and its message differs from the one given
  // for a link that is merely hidden.
  auto gone = unlink_repository(w.service(), "repo-1", "origin", "prod-1");
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error().what_happened, "the provider repository link no longer exists");
}

}  // namespace
}  // namespace vnt::core::providers::testing
