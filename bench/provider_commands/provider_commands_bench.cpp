// What the bridge, the dispatcher and the core add to the provider service's own work, each
// call alternated with the service called directly in this process on the program's app.db:
//   BM_AccountsList  "provider_accounts_list" with 20 stored connections over one kept-alive
//                    connection, against providers::list_connections. The settings page lists
//                    them on every view. Goal: at most 1 ms added per call (counter added_ms).
// Run pinned to one core (taskset) on a quiet machine; the load at the time belongs with the
// figures.
#include <httplib.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "bridge_session.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/log/log.h"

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

}  // namespace

BENCHMARK_MAIN();
