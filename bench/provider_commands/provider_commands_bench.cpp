// What the bridge, the dispatcher and the core add to the provider service's own work, each
// call alternated with the service called directly in this process on the program's app.db:
//   BM_AccountsList  "provider_accounts_list" with 20 stored connections over one kept-alive
//                    connection, against providers::list_connections. The settings page lists
//                    them on every view. Goal: at most 1 ms added per call (counter added_ms).
//   BM_PullRequestsCached  "provider_prs" of a repository linked through a token connection
//                    while its provider is down (its port refuses), answered from the response
//                    cache, against providers::pull_requests called directly with the same
//                    refused connect and the same cache read. Goal: at most 2 ms added per call.
//   BM_PullRequestsGateway  ProviderCommands::provider_prs of a repository linked through a
//                    cloud-held connection, the gateway's five pages of 12 answered at once by
//                    the fake cloud, against the same five GETs sent bare through the cloud
//                    transport with the same token. A core in this process, its secrets in
//                    memory: each gateway frame reads the stored session, and the desktop's
//                    secret store would add its own round trips to one side only. Goal: ratio at most 1.2.
// Run pinned to one core (taskset) on a quiet machine; the load at the time belongs with the
// figures.
#include <httplib.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "fakes/cloud_server.h"
#include "provider_bridge.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/provider_commands.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/bridge_client.h"
#include "vantorel/bench/core.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"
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
    client = std::make_unique<vnt::bench::BridgeClient>(bridge);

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

  vnt::json::Value call(const std::string& command, const std::string& arguments) {
    return client->value(command, arguments);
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
  std::unique_ptr<vnt::bench::BridgeClient> client;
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

constexpr int kGatewayPages = 5;
constexpr std::string_view kGatewayPulls =
    "/v1/oauth/connections/{connectionId}/repositories/{repositoryId}/pull-requests";
constexpr std::string_view kGatewayTarget =
    "/v1/oauth/connections/gw-1/repositories/101/pull-requests?state=all&limit=12";

// Page `page` (from 1) of the gateway's listing: 12 pull requests, and the next page's cursor
// on every page but the last.
vnt::fakes::ProviderReply gateway_page(int page) {
  std::string items;
  for (int i = 0; i < 12; ++i) {
    const std::string n = std::to_string((page - 1) * 12 + i + 1);
    items += std::string(i ? "," : "") +
             R"({"provider":"github","state":"open","source":{"ref":"f)" + n + R"(","oid":"abc"},)"
             R"("target":{"ref":"main"},"labels":[],"providerPullRequestId":"p)" + n +
             R"(","number":)" + n + R"(,"title":"t)" + n + R"(","author":{"login":"ann"},)"
             R"("createdAt":"2027-01-01T00:00:00Z","updatedAt":"2027-01-01T00:00:00Z",)"
             R"("webUrl":"https://github.com/octo/app/pull/)" + n + "\"}";
  }
  const std::string next =
      page < kGatewayPages ? R"(,"nextCursor":")" + std::to_string(page + 1) + "\"" : "";
  return vnt::fakes::cloud_json(200, R"({"pullRequests":[)" + items +
                                         R"(],"partial":false,"warnings":[])" + next + "}");
}

// A core of this process signed in as "acct-1", its secrets in memory, over a catalogued
// repository whose origin (github.com/octo/app) is linked through the cloud-held "gw-1".
struct GatewayFixture {
  GatewayFixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    repo.commit("first", "a.txt", "a\n");
    repo.git({"remote", "add", "origin", "https://github.com/octo/app.git"});
    secrets->put(vnt::broker::CLOUD_SESSION_ENTRY,
                 vnt::broker::write_stored_session({"tok-1", "rt-1", "acct-1", "d1", "2099-02-01T00:00:00Z"}));
    vnt::core::AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<const vnt::cloud::CloudEndpoint>(cloud.endpoint());
    options.cloud_transport = vnt::cloud::HttpCloudTransport::for_endpoint(*options.cloud_endpoint);
    options.credential_access = secrets;
    transport = options.cloud_transport;
    core = vnt::bench::constructed_core(folder.path() / "vantorel" / "app.db", std::move(options));
    for (auto [key, value] : {std::pair{"profile", R"({"userId":"acct-1"})"},
                              std::pair{"sessionExpiresAt", "2099-01-01T00:00:00Z"}})
      if (auto written = core->cloud().write_setting("cloud", key, value); !written)
        throw std::runtime_error(written.error().fmt_display());
    pa::ProviderConnection c;
    c.id = "gw-1";
    c.kind = vnt::ProviderKind::Github;
    c.origin = "https://github.com";
    c.provider_user_id = "77";
    c.login = c.display_name = "gw";
    c.auth_method = pa::AuthMethod::BrowserOauth;
    c.credential_location = pa::CredentialLocation::Gateway;
    c.state = pa::ConnectionState::Connected;
    c.created_at = c.updated_at = "2026-01-01T00:00:00Z";
    if (!core->provider_service().connection_store().reconcile_gateway_connection(c, "acct-1"))
      throw std::runtime_error("the gateway connection could not be stored");
    auto added = core->repositories().catalogue_add(repo.root().string());
    if (!added) throw std::runtime_error(added.error().fmt_display());
    id = added->id;
    if (!core->provider_service().link_store().upsert_repository_link(
            {id, "origin", "gw-1", "101", "octo", "app", std::nullopt, "2027-01-01T00:00:00Z"}))
      throw std::runtime_error("the link could not be stored");
  }

  // The five pages, queued afresh for the next side.
  void queue_pages() {
    std::vector<vnt::fakes::ProviderReply> pages;
    for (int page = 1; page <= kGatewayPages; ++page) pages.push_back(gateway_page(page));
    cloud.serve_sequence("GET", std::string(kGatewayPulls), std::move(pages));
  }

  vnt::bench::TempFolder folder{"vnt-bench-provider-gateway"};
  vnt::testing::GitRepo repo;
  vnt::fakes::CloudServer cloud;
  std::shared_ptr<vnt::credentials::MemoryCredentialAccess> secrets =
      std::make_shared<vnt::credentials::MemoryCredentialAccess>();
  std::shared_ptr<vnt::cloud::CloudTransport> transport;
  std::shared_ptr<vnt::core::AppCore> core;
  std::string id;
};

void BM_PullRequestsGateway(benchmark::State& state) {
  static GatewayFixture f;
  const std::string origin(vnt::fakes::CloudServer::kOrigin);
  vnt::bench::alternate(
      state,
      [&] {
        for (int page = 1; page <= kGatewayPages; ++page) {
          const std::string target = std::string(kGatewayTarget) +
                                     (page > 1 ? "&cursor=" + std::to_string(page) : "");
          auto answer = f.transport->get_json(origin, target, "tok-1");
          if (!answer || answer->status != 200) throw std::runtime_error("a bare page failed");
        }
      },
      [&] {
        auto listed = f.core->provider_commands().provider_prs(f.id);
        // Five pages read, the listing ended by the last one: no bound was reached.
        return listed && listed->pull_requests.size() == 12 * kGatewayPages &&
               listed->warnings.empty();
      },
      [&] { f.queue_pages(); });
}

BENCHMARK(BM_PullRequestsGateway)->Unit(benchmark::kMillisecond)->Iterations(15);

}  // namespace

BENCHMARK_MAIN();
