// Connecting with a pasted token: the identity read, the record stored with its token, and
// every refusal before anything is written.
#include <string>
#include <vector>

#include "provider_service_fixture.h"

namespace vnt::core::providers::testing {
namespace {

using ConnectTokenTest = ProviderServiceTest;

// Each case runs the same connect against a different kind of server and expects the same record,
// apart from the origin and the capabilities that depend on the provider.
TEST_F(ConnectTokenTest, ConnectsPublicAndSelfManagedServers) {
  struct Case {
    std::string name;
    ProviderKind kind;
    // These are functions because origins are known only once the harness of the case has started
    // its servers. std::nullopt asks for the provider's public endpoint, which the harness points
    // at its own fake.
    std::function<std::optional<std::string>(ProviderHarness&)> base_url;
    std::function<fakes::ProviderServer&(ProviderHarness&)> server;
    std::string prefix;  // of the API paths
    std::function<std::string(ProviderHarness&)> origin;
  };
  // Base URLs are given untidily on purpose: the trailing slash on the enterprise origin and
  // "/gitlab///" must be gone from the stored origin, which ends in "/gitlab". The lambdas
  // returning a server spell out the reference type, since a deduced one would return by value.
  const std::vector<Case> cases = {
      {"public GitHub", ProviderKind::Github, [](ProviderHarness&) { return std::nullopt; },
       [](ProviderHarness& h) -> fakes::ProviderServer& { return h.github_; }, "",
       [](ProviderHarness& h) { return h.github_.origin(); }},
      {"public GitLab", ProviderKind::Gitlab, [](ProviderHarness&) { return std::nullopt; },
       [](ProviderHarness& h) -> fakes::ProviderServer& { return h.gitlab_; }, "/api/v4",
       [](ProviderHarness& h) { return h.gitlab_.origin(); }},
      {"GitHub Enterprise", ProviderKind::Github,
       [](ProviderHarness& h) { return std::optional(h.enterprise_.origin() + "/"); },
       [](ProviderHarness& h) -> fakes::ProviderServer& { return h.enterprise_; }, "/api/v3",
       [](ProviderHarness& h) { return h.enterprise_.origin(); }},
      {"self-managed GitLab below a path", ProviderKind::Gitlab,
       [](ProviderHarness& h) { return std::optional(h.enterprise_.url("/gitlab///")); },
       [](ProviderHarness& h) -> fakes::ProviderServer& { return h.enterprise_; },
       "/gitlab/api/v4", [](ProviderHarness& h) { return h.enterprise_.url("/gitlab"); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    auto& server = c.server(h);
    const bool github = c.kind == ProviderKind::Github;
    // GitHub names an organisation by "login" and GitLab a group by "full_path". Both replies
    // carry "acme", so one expectation on `organizations` covers the two.
    if (github) {
      server.serve("GET", c.prefix + "/user", json_reply(github_user("octo", 101)));
      server.serve("GET", c.prefix + "/user/orgs", json_reply(R"([{"login":"acme"}])"));
    } else {
      server.serve("GET", c.prefix + "/user", json_reply(gitlab_user("octo", 101)));
      server.serve("GET", c.prefix + "/groups", json_reply(R"([{"full_path":"acme"}])"));
    }
    // The spaces and the newline around the token stand for a careless paste; "tok-1" without them
    // is what must be stored and sent.
    auto connected = connect_token(h.service(), {.kind = c.kind,
                                                 .token = "  tok-1 \n",
                                                 .base_url = c.base_url(h)});
    ASSERT_OK(connected);
    const auto& record = *connected;
    // Tests for the prefix only, as the rest of the id is generated by the connect.
    EXPECT_EQ(record.id.rfind("pa-", 0), 0u);
    EXPECT_EQ(record.kind, c.kind);
    EXPECT_EQ(record.origin, c.origin(h));
    // The provider sends the id as the number 101, the record keeps it as text.
    EXPECT_EQ(record.provider_user_id, "101");
    EXPECT_EQ(record.login, "octo");
    EXPECT_EQ(record.display_name, "Name octo");
    EXPECT_EQ(record.auth_method, pa::AuthMethod::PersonalAccessToken);
    EXPECT_EQ(record.credential_location, pa::CredentialLocation::LocalKeychain);
    EXPECT_EQ(record.state, pa::ConnectionState::Connected);
    EXPECT_EQ(record.organizations, std::vector<std::string>{"acme"});
    // Pull requests and checks belong to GitHub, merge requests and pipelines to GitLab, so
    // exactly one of each pair is set. `write` stays false for both.
    EXPECT_EQ(record.capabilities,
              (pa::ProviderCapabilities{.repository_discovery = true,
                                        .pull_requests = github,
                                        .merge_requests = !github,
                                        .reviews = true,
                                        .comments = true,
                                        .checks = github,
                                        .pipelines = !github,
                                        .write = false}));
    EXPECT_EQ(record.created_at, "2027-01-15T08:00:00Z");
    EXPECT_EQ(record.last_tested_at, "2027-01-15T08:00:00Z");
    EXPECT_EQ(h.token_of(record.id), "tok-1");
    auto stored = h.service().connection_store().connection_by_id(record.id);
    ASSERT_OK(stored);
    ASSERT_TRUE(stored->has_value());
    // The returned record must be the one that was stored, field for field, not one completed or
    // changed after saving.
    EXPECT_EQ(**stored, record);
    const auto requests = server.requests();
    ASSERT_FALSE(requests.empty());
    // The identity read comes first, before the organisations. The header is searched for the
    // token instead of compared, which leaves the authorization scheme open.
    EXPECT_EQ(requests.front().target, c.prefix + "/user");
    EXPECT_NE(requests.front().header("Authorization").value_or("").find("tok-1"),
              std::string::npos);
  }
}

TEST_F(ConnectTokenTest, FailedOrganisationReadStillConnects) {
  github_.serve("GET", "/user", json_reply(github_user("octo", 101)));
  // The organisation list is optional information: a status of 500 with a body that is not JSON
  // leaves it empty and must not cost the user the connection.
  github_.serve("GET", "/user/orgs", json_reply("oops", 500));
  auto connected = connect_token(service(), {.kind = ProviderKind::Github, .token = "tok"});
  ASSERT_OK(connected);
  EXPECT_TRUE(connected->organizations.empty());
}

// Refusals, with or without a provider call, leave app.db and the secret store untouched.
TEST_F(ConnectTokenTest, RefusalsWriteNothing) {
  struct Case {
    std::string name;
    ProviderTokenConnectRequest request;
    std::string code;
    std::string text;
    bool reaches_provider;
  };
  const std::string same_server = "a reconnect must keep the same provider and server";
  // Requests that name no kind are treated as GitHub. An empty `text` leaves the message
  // unchecked. The first three cases are refused from the request alone; for the others a provider
  // has been asked first, because they depend on its answer or are checked after it.
  const std::vector<Case> cases = {
      {"blank token", {.token = " \t\n"}, "VNT-OPERATION-0002", "the provider token is empty",
       false},
      {"bitbucket", {.kind = ProviderKind::Bitbucket, .token = "tok-x"}, "VNT-OPERATION-0002",
       "token connections currently support GitHub and GitLab", false},
      {"plain http", {.token = "tok-x", .base_url = "http://127.0.0.1:1"}, "VNT-OPERATION-0002",
       "a provider base URL must use HTTPS; TLS verification cannot be disabled", false},
      {"token rejected", {.token = "bad"}, "VNT-PROVIDER-0002", "", true},
      {"unknown reconnect id", {.token = "tok-x", .replacing_connection_id = "pa-none"},
       "VNT-OPERATION-0002",
       "no provider connection with id \"pa-none\"; add this as a separate account", true},
      {"reconnect of another kind",
       {.kind = ProviderKind::Gitlab, .token = "tok-x", .replacing_connection_id = "pa-1"},
       "VNT-OPERATION-0002", same_server, true},
      {"reconnect on another server",
       {.token = "tok-x", .replacing_connection_id = "pa-1"},  // on the enterprise server
       "VNT-OPERATION-0002", same_server, true},
      {"reconnect of a gateway-held connection",
       {.token = "tok-x", .replacing_connection_id = "pa-gw"}, "VNT-OPERATION-0002",
       "this browser-authorized connection must be reconnected through the provider gateway",
       true},
      {"reconnect with another person's token",
       {.token = "other", .replacing_connection_id = "pa-1"}, "VNT-OPERATION-0002",
       "this token belongs to a different provider identity; add it as a separate account",
       true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ProviderHarness h;
    // Each case has "pa-1" stored with a token, so a refusal that wrongly touched an existing
    // connection would show in the snapshot.
    h.store_connection("pa-1", "octo", "101", h.github_.origin());
    h.put_token("pa-1", "old-token");
    if (c.name == "token rejected") {
      h.github_.serve("GET", "/user", json_reply(R"({"message":"Bad credentials"})", 401));
    } else if (c.name == "reconnect with another person's token") {
      // The login is the same as that of "pa-1" but the id is 202 instead of 101. The refusal
      // therefore has to rest on the provider's id, not on the name.
      h.serve_github_user("octo", 202);
    } else {
      h.serve_github_user("octo", 101);
    }
    // GitLab and the enterprise server both answer with login "octo" and id 101, matching "pa-1".
    // Only the kind or the server differs then, so the refusal cannot come from the identity
    // check.
    h.serve_gitlab_user(h.gitlab_, "", "octo", 101);
    h.enterprise_.serve("GET", "/api/v3/user", json_reply(github_user("octo", 101)));
    // The stored user id 303 also differs from the 101 the server reports, yet the message
    // expected is the one about the gateway: that check has to come before the comparison of
    // identities.
    h.store_connection("pa-gw", "gw", "303", h.github_.origin(),
                       pa::CredentialLocation::Gateway);
    auto request = c.request;
    // The table is built before any harness exists, so the address of this case's enterprise
    // server can be filled in only here.
    if (c.name == "reconnect on another server") request.base_url = h.enterprise_.origin();
    // Taken after the whole setup, so a difference can come only from the connect.
    const auto before = h.world_state();
    auto connected = connect_token(h.service(), request);
    ASSERT_FALSE(connected);
    EXPECT_EQ(connected.error().code, c.code);
    if (!c.text.empty()) {
      EXPECT_EQ(connected.error().what_happened, c.text);
    }
    EXPECT_EQ(h.world_state(), before);
    const bool reached = !h.github_.requests().empty() || !h.gitlab_.requests().empty() ||
                         !h.enterprise_.requests().empty();
    EXPECT_EQ(reached, c.reaches_provider);
  }
}

// A reconnect updates the connection in place. If it got a new id instead, the repository link
// stored under the first one would no longer lead to it.
TEST_F(ConnectTokenTest, ReconnectKeepsIdCreationTimeAndLinks) {
  add_repository("repo-1");
  const auto first = connect_github("octo", 101, "old-token");
  ASSERT_TRUE(done(pa::ProviderStore(app_store_).upsert_repository_link(
      {"repo-1", "origin", first.id, "r1", "octo", "tool", std::nullopt, "2027-01-01T00:00:00Z"})));
  // One hour later, so that 08:00 and 09:00 tell the kept creation time from the renewed update
  // and test times. The trailing slash in the base URL must not make the server count as a
  // different one.
  now_ += 3600;
  auto again = connect_token(service(), {.kind = ProviderKind::Github,
                                         .token = "new-token",
                                         .base_url = github_.origin() + "/",
                                         .replacing_connection_id = first.id});
  ASSERT_OK(again);
  EXPECT_EQ(again->id, first.id);
  EXPECT_EQ(again->created_at, first.created_at);
  EXPECT_EQ(again->updated_at, "2027-01-15T09:00:00Z");
  EXPECT_EQ(again->last_tested_at, "2027-01-15T09:00:00Z");
  EXPECT_EQ(token_of(first.id), "new-token");
  EXPECT_EQ(rows("SELECT connection_id FROM repository_provider_links"),
            std::vector<std::string>{first.id});
}

// Rows carried over from before immutable ids hold the login as the id; the provider's id
// replaces it once the same login reconnects.
TEST_F(ConnectTokenTest, ReconnectOfMigratedRowStoresTheImmutableId) {
  // The third argument is the provider's user id, here set to the login. Comparing it strictly
  // with the reported 101 would refuse the reconnect as another identity, so a stored id equal to
  // the login has to be accepted by login.
  store_connection("pa-1", "octo", "octo", github_.origin());
  put_token("pa-1", "old-token");
  serve_github_user("octo", 101);
  auto again = connect_token(service(), {.kind = ProviderKind::Github,
                                         .token = "new-token",
                                         .replacing_connection_id = "pa-1"});
  ASSERT_OK(again);
  // The stored value must have become "101", so that later reconnects are matched by id.
  EXPECT_EQ(rows("SELECT provider_user_id FROM provider_connection_metadata"),
            std::vector<std::string>{"101"});
}

}  // namespace
}  // namespace vnt::core::providers::testing
