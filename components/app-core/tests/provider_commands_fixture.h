// A started core over a real app.db holding one provider connection of each credential
// location, signed in (or not) to the fake cloud for the gateway, with a fake provider reached
// under the public host names (its sockets sent to 127.0.0.1).
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app_core_fixture.h"
#include "fakes/cloud_server.h"
#include "fakes/provider_server.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/providers_json.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/http/http.h"
#include "vantorel/log/log.h"
#include "vantorel/provider-adapters/provider-adapters.h"

namespace vnt::core::testing {

namespace pa = ::vnt::provider_adapters;
using fakes::cloud_json;
using fakes::ProviderReply;

// The names the fake provider's certificate is valid for. A host that a test reaches over TLS has
// to be among them, or the host name check fails even though the socket goes to 127.0.0.1.
constexpr std::string_view kPublicNames =
    "DNS:github.com,DNS:api.github.com,DNS:gitlab.com,DNS:gitlab.example.test,IP:127.0.0.1";
// The self-managed GitLab origin of the tests; its host is one of the certificate names above.
constexpr std::string_view kSelfManaged = "https://gitlab.example.test";
// Tests search stored rows and log lines for this text, so it has to differ from whatever else
// they write there.
constexpr std::string_view kSecret = "glpat-Secret-Token-0123";

// Made on the first call and then shared by the whole test process. The fake server and the
// transport must use the same instance, since the transport trusts the CA file that belongs to it.
inline const fakes::TestCertificates& public_certificates() {
  static const fakes::TestCertificates certificates(kPublicNames);
  return certificates;
}

inline ProviderReply reply(std::string body, int status = 200) { return {status, std::move(body)}; }

// Builds a connection as the gateway describes it. The arguments are joined in without escaping,
// so they must not contain quotes or backslashes. Provider and origin are GitHub's whatever the
// test is about, which lets tests see whose facts win when they differ from the local ones.
inline std::string gateway_connection(std::string_view id, std::string_view status = "connected",
                                      std::string_view login = "gw") {
  return R"({"provider":"github","id":")" + std::string(id) +
         R"(","origin":"https://github.com","account":{"id":"77","login":")" +
         std::string(login) + R"("},"authMethod":"oauth",)"
         R"("capabilities":{"repositoryDiscovery":true,"pullRequests":true,"mergeRequests":false,)"
         R"("reviews":true,"comments":true,"checks":true,"pipelines":false,"write":false},)"
         R"("scopes":["repo"],"status":")" + std::string(status) +
         R"(","createdAt":"2026-01-01T00:00:00Z","updatedAt":"2026-01-02T00:00:00Z"})";
}

inline pa::ProviderConnection record(std::string id, ProviderKind kind, std::string origin,
                                     std::string login, pa::CredentialLocation location) {
  pa::ProviderConnection c;
  c.id = std::move(id);
  c.kind = kind;
  c.origin = std::move(origin);
  // The login is used for this id and for the display name before it is moved from below; moving
  // it earlier would leave both without it.
  c.provider_user_id = "id-" + login;
  c.display_name = login;
  c.login = std::move(login);
  c.auth_method = pa::AuthMethod::PersonalAccessToken;
  c.credential_location = location;
  c.state = pa::ConnectionState::Connected;
  c.created_at = c.updated_at = "2026-01-01T00:00:00Z";
  return c;
}

// There is no SetUp here: a test chooses its own sign-in state by calling start_core, and has to
// do so before it uses core_. The fakes and the secret store are members, so tests can inspect
// what the core sent and stored.
class ProviderCommandsTest : public AppCoreTest {
 protected:
  // Seeds the three locations, then starts; signed in as "acct-1" unless `signed_in` is false.
  // Without `git` the core has no Git at all.
  void start_core(bool signed_in = true, GitRuntimeResolution git = {}) {
    seed("");
    if (signed_in) {
      // Sign-in consists of these settings and the stored session below, both written before the
      // core starts so that it finds them. The account id must be the same in the two places and
      // in seed_connections, or the gateway connection would belong to someone else. The expiry
      // dates lie far ahead to keep the session valid.
      seed(
          "INSERT INTO settings (group_id, key, value, source) VALUES "
          "('cloud', 'profile', '{\"userId\":\"acct-1\"}', 'global'),"
          "('cloud', 'sessionExpiresAt', '2099-01-01T00:00:00Z', 'global');");
      secrets_->put(broker::CLOUD_SESSION_ENTRY,
                    broker::write_stored_session(
                        {"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
    }
    AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<const cloud::CloudEndpoint>(cloud_.endpoint());
    options.cloud_transport = cloud::HttpCloudTransport::for_endpoint(*options.cloud_endpoint);
    // The core works on the same in-memory store that the tests read and compare.
    options.credential_access = secrets_;
    http::CurlOptions curl;
    curl.ca_file = public_certificates().ca_file();
    // In libcurl an empty proxy string turns proxies off, including those named in the
    // environment.
    curl.proxy = "";
    curl.connect_to = {"::127.0.0.1:" + std::to_string(provider_.port())};
    options.provider_transport = http::make_curl_transport(curl);
    start(std::move(git), std::move(options));
    // Needs the stores and the broker of the started core, so it cannot come before start.
    seed_connections();
  }

  // Writes (again) the four connections and the two tokens this device holds.
  void seed_connections() {
    // A failed assertion in here leaves this helper and not the calling test, which then goes on
    // with fewer connections.
    const auto& store = core_->provider_service().connection_store();
    ASSERT_TRUE(store.save_local_connection(record("lk-1", ProviderKind::Github,
                                                   "https://github.com", "lk",
                                                   pa::CredentialLocation::LocalKeychain)));
    ASSERT_TRUE(core_->credential_broker().store_provider_connection("lk-1", "ghp_local_1"));
    // Old and new id are the same, so the row is stored under its own id, registered for "acct-1".
    ASSERT_TRUE(store.replace_connection(
        "lkg-1",
        record("lkg-1", ProviderKind::Gitlab, std::string(kSelfManaged), "lkg",
               pa::CredentialLocation::LocalKeychainWithGateway),
        "acct-1"));
    ASSERT_TRUE(core_->credential_broker().store_provider_connection("lkg-1", "glpat_lkg_1"));
    // Two gateway connections that differ in their owner; "gw-other" must stay invisible to
    // "acct-1". Neither gets a token on this device.
    for (auto [id, owner] : {std::pair{"gw-1", "acct-1"}, std::pair{"gw-other", "acct-2"}})
      ASSERT_TRUE(store.reconcile_gateway_connection(
          record(id, ProviderKind::Github, "https://github.com", "gw",
                 pa::CredentialLocation::Gateway),
          owner));
  }

  bool holds_token(std::string_view id) {
    // The entry name is dereferenced without a check, so pass an id for which the broker gives
    // one.
    return secrets_->get(*broker::CredentialBroker::provider_connection_entry(id)).has_value();
  }

  // The provider rows and every stored secret, to tell "nothing changed" from a change.
  std::vector<std::string> world() {
    // The rows are read in a fixed order, as two snapshots are compared element by element.
    auto out = rows("SELECT id, state FROM provider_accounts ORDER BY id");
    for (auto& row : rows("SELECT * FROM provider_connection_metadata ORDER BY 1"))
      out.push_back(row);
    for (auto& entry : secrets_->entries()) out.push_back(entry.first + "=" + entry.second);
    return out;
  }

  std::vector<std::string> connection_ids() {
    // Goes through the command and not the table, so the result holds just what the current
    // account may see. If the command fails, the test is marked failed and the list is empty.
    auto listed = core_->provider_commands().provider_connections_list();
    EXPECT_TRUE(listed) << outcome(listed);
    std::vector<std::string> ids;
    if (listed)
      for (const auto& c : *listed) ids.push_back(c.id);
    return ids;
  }

  void serve_gitlab_user() {
    // Answers the two reads used when a GitLab token is connected: the token's user and the
    // groups, here none. A test has to call this before it connects a token.
    provider_.serve("GET", "/api/v4/user",
                    reply(R"({"username":"lab","id":5,"name":"Lab User"})"));
    provider_.serve("GET", "/api/v4/groups", reply("[]"));
  }

  fakes::CloudServer cloud_;
  fakes::ProviderServer provider_{"127.0.0.1", public_certificates()};
  // Shared with the core through its options, and kept here so that it can be read from the test.
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
};

// The same, signed in and with Git, over a catalogued repository whose origin names the
// repository octo/app on github.com.
class CataloguedProviderTest : public ProviderCommandsTest {
 protected:
  void SetUp() override {
    repo_.commit("first", "a.txt", "a\n");
    // The remote is set before the repository is catalogued, so it is already there when the core
    // looks at it.
    repo_.git({"remote", "add", "origin", "https://github.com/octo/app.git"});
    start_core(true, system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    id_ = added->id;
  }

  // Links `remote` to the provider repository 101 (`namespace_`/`name`) through `connection_id`.
  void link(std::string connection_id, std::string remote = "origin",
            std::string namespace_ = "octo", std::string name = "app") {
    auto linked = core_->provider_service().link_store().upsert_repository_link(
        {id_, std::move(remote), std::move(connection_id), "101", std::move(namespace_),
         std::move(name), std::nullopt, "2027-01-01T00:00:00Z"});
    ASSERT_OK(linked);
  }

  ::vnt::testing::GitRepo repo_;
  // The catalogue's id for repo_, filled at the end of SetUp; link needs it.
  std::string id_;
};

}  // namespace vnt::core::testing
