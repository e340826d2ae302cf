// What the bridge, the dispatcher and the core add to the provider service's own work, each
// call alternated with the service called directly in this process on the program's app.db:
//   BM_AccountsList  "provider_accounts_list" with 20 stored connections over one kept-alive
//                    connection, against providers::list_connections. The settings page lists
//                    them on every view. Goal: at most 1 ms added per call (counter added_ms).
//   BM_PullRequestsCached  "provider_prs" of a repository linked through a token connection
//                    while its provider is down (its port refuses), answered from the response
//                    cache, against providers::pull_requests called directly with the same
//                    refused connect and the same cache read. Goal: at most 2 ms added per call.
// Run pinned to one core (taskset) on a quiet machine; the load at the time belongs with the
// figures.
#include <httplib.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "provider_bridge.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/http/http.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"
#include "vantorel/testing/private_keyring.h"
#include "vantorel/testing/testing.h"

namespace {

namespace pa = vnt::provider_adapters;
namespace providers = vnt::core::providers;

constexpr int kConnections = 20;

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto opened = vnt::store::open_app_db(bridge.database());
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    db = *opened;
    service = std::make_unique<providers::ProviderService>(
        providers::ProviderStores::clones_of(db), std::make_shared<vnt::broker::CredentialBroker>(db),
        providers::default_github_client, providers::default_gitlab_client);
    for (int i = 0; i < kConnections; ++i) {
      pa::ProviderConnection c;
      c.id = "pa-bench-" + std::to_string(i);
      c.kind = i % 2 ? vnt::ProviderKind::Gitlab : vnt::ProviderKind::Github;
      c.origin = i % 2 ? "https://gitlab.com" : "https://github.com";
      c.provider_user_id = std::to_string(1000 + i);
      c.login = "user" + std::to_string(i);
      c.display_name = "User " + std::to_string(i);
      c.auth_method = pa::AuthMethod::PersonalAccessToken;
      c.credential_location = pa::CredentialLocation::LocalKeychain;
      c.state = pa::ConnectionState::Connected;
      c.scopes = {"repo", "read:org"};
      c.organizations = {"acme"};
      c.created_at = c.updated_at = "2026-01-01T00:00:00Z";
      if (!service->connection_store().save_local_connection(c))
        throw std::runtime_error("a connection could not be stored");
    }
    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);
  }

  // True when the bridge answered the call with ok.
  bool call(const std::string& command) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/" + command, headers, "{}", "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0;
  }

  vnt::bridge::testing::BridgeSession bridge;
  vnt::store::AppStore db;
  std::unique_ptr<providers::ProviderService> service;
  std::unique_ptr<httplib::Client> client;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_AccountsList(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::alternate(
      state,
      [&] {
        auto listed = providers::list_connections(*f.service, std::nullopt);
        if (!listed || listed->size() != kConnections) throw std::runtime_error("listing failed");
      },
      [&] { return f.call("provider_accounts_list"); });
  state.counters["added_ms"] = state.counters["ours_ms"] - state.counters["bare_ms"];
}

BENCHMARK(BM_AccountsList)->Unit(benchmark::kMillisecond)->UseRealTime();

// A repository linked to octo/app through a token connection, its pull requests listed once
// live (so the cache holds them), then the provider fake gone.
struct CachedFixture {
  static vnt::bridge::testing::BridgeOptions options(const vnt::testing::PrivateKeyring& keyring,
                                                     uint16_t port) {
    vnt::bridge::testing::BridgeOptions o;
    o.extra_arguments = {"--provider-connect-to", std::to_string(port), "--provider-ca",
                         vnt::bridge::testing::public_certificates().ca_file().string()};
    o.environment["DBUS_SESSION_BUS_ADDRESS"] = keyring.address();
    return o;
  }

  CachedFixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    if (!keyring.ready()) throw std::runtime_error("the private keyring did not come up");
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    // This process reads the same secrets as the program.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1);
    auto opened = vnt::store::open_app_db(bridge.database());
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    db = *opened;
    repo.commit("first", "a.txt", "a\n");
    repo.git({"remote", "add", "origin", "https://github.com/octo/app.git"});
    auto found = vnt::discovery::open::open_repository_folder("/usr/bin/git", repo.root());
    if (!found || !vnt::discovery::catalogue::insert_repository(db, *found))
      throw std::runtime_error("the repository could not be catalogued");
    repo_id = found->repository.id;
    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);

    provider->serve("GET", "/user", {200, R"({"login":"octo","id":9,"name":"Octo"})"});
    provider->serve("GET", "/user/orgs", {200, "[]"});
    const std::string connection =
        text_of(call("provider_connect_token", R"({"request":{"kind":"github","token":"ghp_bench"}})"), "id");
    provider->serve("GET", "/repos/octo/app",
                    {200, R"({"id":1,"name":"app","full_name":"octo/app","owner":{"login":"octo"},)"
                          R"("html_url":"https://github.com/octo/app","private":false,)"
                          R"("permissions":{"pull":true,"push":false,"admin":false}})"});
    call("provider_repository_link", R"({"request":{"repositoryId":")" + repo_id +
                                         R"(","remoteName":"origin","connectionId":")" + connection +
                                         R"(","providerRepositoryId":"1","namespace":"octo","name":"app"}})");
    std::string pulls = "[";
    for (int n = 1; n <= 12; ++n)
      pulls += std::string(n > 1 ? "," : "") + R"({"id":)" + std::to_string(n) + R"(,"number":)" +
               std::to_string(n) + R"(,"title":"Change","state":"open","user":{"login":"octo"},)"
               R"("head":{"ref":"t","sha":"abc"},"base":{"ref":"main"},)"
               R"("html_url":"https://github.com/octo/app/pull/1"})";
    provider->serve("GET", "/repos/octo/app/pulls", {200, pulls + "]"});
    call("provider_prs", R"({"repoId":")" + repo_id + "\"}");
    provider.reset();

    vnt::http::CurlOptions curl;
    curl.ca_file = vnt::bridge::testing::public_certificates().ca_file();
    curl.proxy = "";
    curl.connect_to = {"::127.0.0.1:" + std::to_string(port)};
    providers::ProviderWorld world;
    world.transport = vnt::http::make_curl_transport(curl);
    service = std::make_unique<providers::ProviderService>(
        providers::ProviderStores::clones_of(db), std::make_shared<vnt::broker::CredentialBroker>(db),
        providers::default_github_client, providers::default_gitlab_client, std::move(world));
  }

  // The answer's value; throws unless the bridge answered ok.
  vnt::json::Value call(const std::string& command, const std::string& arguments) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/" + command, headers, arguments, "application/json");
    if (!result || result->status != 200) throw std::runtime_error(command + " did not answer");
    auto parsed = vnt::json::parse(result->body);
    const vnt::json::Value* ok = parsed ? parsed->find("ok") : nullptr;
    if (!ok || !ok->is_bool() || !ok->as_bool()) throw std::runtime_error(command + ": " + result->body);
    return *parsed->find("value");
  }
  static std::string text_of(const vnt::json::Value& value, std::string_view key) {
    const vnt::json::Value* found = value.find(key);
    return found && found->is_string() ? found->as_string() : std::string();
  }

  vnt::testing::PrivateKeyring keyring;
  std::optional<vnt::fakes::ProviderServer> provider{
      std::in_place, "127.0.0.1", vnt::bridge::testing::public_certificates()};
  const uint16_t port = provider->port();
  vnt::bridge::testing::BridgeSession bridge{options(keyring, port)};
  vnt::store::AppStore db;
  vnt::testing::GitRepo repo;
  std::string repo_id;
  std::unique_ptr<providers::ProviderService> service;
  std::unique_ptr<httplib::Client> client;
};

void BM_PullRequestsCached(benchmark::State& state) {
  static CachedFixture f;
  const vnt::git::GitContext context{"/usr/bin/git", f.repo.root(), false};
  const std::string arguments = R"({"repoId":")" + f.repo_id + "\"}";
  vnt::bench::alternate(
      state,
      [&] {
        auto listed = providers::pull_requests(*f.service, f.repo_id, context);
        if (!listed || !listed->cached_at || listed->items.size() != 12)
          throw std::runtime_error("the cached listing failed");
      },
      [&] {
        const vnt::json::Value listed = f.call("provider_prs", arguments);
        return CachedFixture::text_of(listed, "freshness") == "cached";
      });
  state.counters["added_ms"] = state.counters["ours_ms"] - state.counters["bare_ms"];
}

BENCHMARK(BM_PullRequestsCached)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
