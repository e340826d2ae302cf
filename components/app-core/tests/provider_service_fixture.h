// The provider service over a real app.db, the credential broker over a secret store in
// memory whose calls a test scripts, fake GitHub and GitLab servers over HTTPS trusted
// through the test CA, and a clock the test moves.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/provider_server.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/testing/testing.h"

namespace vnt::core::providers::testing {

using Op = credentials::MemoryCredentialAccess::Operation;
using Answer = credentials::MemoryCredentialAccess::Answer;
namespace pa = ::vnt::provider_adapters;

// Success of a call whose value is not needed; a failure shows the error's code and text.
template <class R>
::testing::AssertionResult done(const R& result) {
  if (result) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << result.error().code << ": " << result.error().what_happened;
}

// "METHOD target" of every request the server received, in order.
std::vector<std::string> request_lines(const fakes::ProviderServer& server);

// A provider transport that trusts the fakes' test CA.
std::shared_ptr<http::HttpTransport> test_ca_transport();

inline constexpr uint64_t kStartSecs = 1'800'000'000;  // 2027-01-15T08:00:00Z

fakes::ProviderReply json_reply(std::string body, int status = 200);
// {"login":..,"id":..,"name":..} as GitHub answers /user.
std::string github_user(std::string_view login, uint64_t id);
// {"username":..,"id":..,"name":..} as GitLab answers /user.
std::string gitlab_user(std::string_view username, uint64_t id);

// One world per instance, so that a table of cases can give each case its own.
class ProviderHarness {
 public:
  ProviderHarness();

  // A service whose public GitHub (web and API) is `github_` and public GitLab `gitlab_`.
  ProviderService& service() { return *service_; }

  // Scripts GitHub's /user and /user/orgs (organisations: a JSON array text).
  void serve_github_user(std::string_view login, uint64_t id,
                         std::string orgs = R"([{"login":"acme"}])");
  // Scripts GitLab's /user and /groups below `installation_path` ("" at the root).
  void serve_gitlab_user(fakes::ProviderServer& server, std::string_view installation_path,
                         std::string_view username, uint64_t id,
                         std::string groups = R"([{"full_path":"team/sub"}])");

  // A stored local connection with its token, through the service itself.
  pa::ProviderConnection connect_github(std::string_view login, uint64_t id,
                                        std::string_view token);
  // A stored connection written straight through the store (no token).
  pa::ProviderConnection store_connection(std::string id, std::string login,
                                          std::string provider_user_id, std::string origin,
                                          pa::CredentialLocation location =
                                              pa::CredentialLocation::LocalKeychain);
  // An account row without connection metadata, as older versions stored them.
  void legacy_account(std::string_view id, std::string_view login, std::string_view base_url);

  std::optional<std::string> token_of(std::string_view connection_id) const;
  void put_token(std::string_view connection_id, std::string_view token);
  void sql(std::string_view batch);
  std::vector<std::string> rows(std::string_view query);
  // Every row of the provider tables and the credential metadata, with every stored secret.
  std::vector<std::string> world_state();
  // A trigger that refuses `event` ("INSERT", "UPDATE", "DELETE") on `table`.
  void refuse(std::string_view event, std::string_view table);
  void add_repository(std::string_view id);
  // Refuses every insert and update of connection metadata.
  void refuse_connection_rows();

  ::vnt::testing::TempDir dir_;
  store::AppStore app_store_;
  std::shared_ptr<credentials::MemoryCredentialAccess> access_ =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::shared_ptr<broker::CredentialBroker> broker_;
  fakes::ProviderServer github_{"127.0.0.1"};
  fakes::ProviderServer gitlab_{"127.0.0.2"};
  fakes::ProviderServer enterprise_{"127.0.0.3"};
  uint64_t now_ = kStartSecs;
  std::map<std::string, std::string> environment_{
      {"VANTOREL_DESKTOP_PROVIDER_GITHUB_DEVICE_OAUTH_CLIENT_ID", "client-1"}};
  std::unique_ptr<ProviderService> service_;
};

class ProviderServiceTest : public ::testing::Test, public ProviderHarness {};

// The connection a connect flow saves for `login` (provider id `user_id`) at `origin`.
pa::ProviderConnection github_record(std::string id, std::string login, std::string user_id,
                                     std::string origin);

}  // namespace vnt::core::providers::testing
