// `providers::pull_requests` of a linked GitLab repository with 12 open merge requests, each
// detail answered by the fake after 50 ms, against the reads of one merge request alone (its
// detail and pipelines); and the listing served from the cache while the provider is down
// against `ProviderStore::cached_response` alone. Both alternate in one run.
//
// The fan-out runs at most four workers, so twelve entries take three rounds of reads: the
// listing's floor is about three single reads plus the list request.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "fakes/provider_server.h"
#include "vantorel/app-core/providers.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/credential-broker/credential-broker.h"
#include "vantorel/credentials/memory_access.h"

namespace {

using namespace vnt;
namespace pa = vnt::provider_adapters;
namespace providers = vnt::core::providers;

constexpr std::string_view kProject = "/api/v4/projects/group/proj";

std::shared_ptr<http::HttpTransport> test_ca_transport() {
  http::CurlOptions options = pa::provider_transport_options(
      [](const std::string&) -> std::optional<std::string> { return std::nullopt; });
  options.ca_file = fakes::loopback_certificates().ca_file();
  return http::make_curl_transport(std::move(options));
}

template <class T>
T must(Result<T> result) {
  if (!result) throw std::runtime_error(result.error().what_happened);
  return std::move(*result);
}
void must(Result<void> result) {
  if (!result) throw std::runtime_error(result.error().what_happened);
}

// A repository catalogued as "repo-1" whose origin is linked to group/proj on `server`
// through a GitLab connection with a token.
struct World {
  explicit World(fakes::ProviderServer& server) {
    bench::git(repo.path(), {"init", "-q", "-b", "main"});
    bench::git(repo.path(), {"remote", "add", "origin", server.url("/group/proj.git")});
    app_store = must(store::open_app_db(data.path() / "app.db"));
    auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
    broker = std::make_shared<broker::CredentialBroker>(
        app_store, std::make_unique<broker::OsCredentialStore>(secrets));
    service = std::make_unique<providers::ProviderService>(
        providers::ProviderStores::clones_of(app_store), broker, providers::default_github_client,
        providers::default_gitlab_client, providers::ProviderWorld{.transport = test_ca_transport()});
    {
      auto guard = must(store::lock_app_db(app_store));
      auto done = guard.connection().execute_batch(
          "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES "
          "('repo-1', 'repo-1', '{}', '2026-01-01T00:00:00Z')");
      if (!done) throw std::runtime_error(done.error().message);
    }
    pa::ProviderIdentity identity{"1", "ann", "Ann", std::nullopt};
    auto record = providers::local_connection_record(
        "conn-1", ProviderKind::Gitlab, server.origin(), identity,
        pa::AuthMethod::PersonalAccessToken, {}, "2026-01-01T00:00:00Z", "2026-01-01T00:00:00Z");
    must(service->connection_store().save_local_connection(record));
    must(broker->store_provider_connection("conn-1", "tok-1"));
    must(service->link_store().upsert_repository_link(
        {"repo-1", "origin", "conn-1", "7", "group", "proj", std::nullopt, "2026-01-01T00:00:00Z"}));
  }
  git::GitContext context() const { return git::GitContext{bench::find_git(), repo.path(), false}; }

  bench::TempFolder repo{"vnt-bench-prs-repo"};
  bench::TempFolder data{"vnt-bench-prs-data"};
  store::AppStore app_store;
  std::shared_ptr<broker::CredentialBroker> broker;
  std::unique_ptr<providers::ProviderService> service;
};

// The project's path with `tail` after it, appended rather than concatenated: GCC 12 warns of a
// copy out of bounds in the temporary of `std::string(kProject) + tail`.
std::string project_path(std::string_view tail) {
  std::string path(kProject);
  path += tail;
  return path;
}

void serve_listing(fakes::ProviderServer& server) {
  std::string list = "[";
  for (int i = 1; i <= 12; ++i) {
    if (i > 1) list += ',';
    list += R"({"id":)";
    list += std::to_string(100 + i);
    list += R"(,"iid":)";
    list += std::to_string(i);
    list += R"(,"title":"mr"})";
  }
  server.serve("GET", project_path("/merge_requests"),
               fakes::ProviderReply{.body = list + "]"});
  for (int i = 1; i <= 12; ++i) {
    std::string body = R"({"id":)";
    body += std::to_string(100 + i);
    body += R"(,"iid":)";
    body += std::to_string(i);
    body += R"(,"title":"mr","sha":"s)";
    body += std::to_string(i);
    body += R"("})";
    fakes::ProviderReply detail{.body = std::move(body)};
    detail.delay_head = std::chrono::milliseconds(50);
    server.serve("GET", project_path("/merge_requests/" + std::to_string(i)), detail);
  }
  server.serve("GET", project_path("/pipelines"),
               fakes::ProviderReply{.body = R"([{"id":9,"status":"success"}])"});
}

void BM_PullRequestFanOut(benchmark::State& state) {
  fakes::ProviderServer server{"127.0.0.1"};
  serve_listing(server);
  World world(server);
  const auto client = world.service->gitlab_client(server.origin(), "tok-1");
  const json::Value entry = must(client.merge_request("group/proj", 1));
  bool ok = true;
  bench::alternate(
      state,
      [&] {
        auto one = providers::gitlab_enrich_merge_request(client, "group/proj", "repo-1", false, 0, entry);
        ok = ok && !one.second.details_partial;
        benchmark::DoNotOptimize(one);
      },
      [&] {
        auto listed = providers::pull_requests(*world.service, "repo-1", world.context());
        if (!listed || listed->items.size() != 12) {
          state.SkipWithError(listed ? "not 12 items" : listed.error().what_happened.c_str());
          return false;
        }
        benchmark::DoNotOptimize(listed);
        return ok;
      });
}

void BM_PullRequestsFromCache(benchmark::State& state) {
  auto server = std::make_unique<fakes::ProviderServer>("127.0.0.1");
  serve_listing(*server);
  World world(*server);
  must(providers::pull_requests(*world.service, "repo-1", world.context()));
  // The provider goes down: its port refuses every connection from now on.
  server.reset();
  const std::string key = "prs:conn-1:repo-1:origin:7";
  bench::alternate(
      state,
      [&] { benchmark::DoNotOptimize(world.service->cache_store().cached_response(key)); },
      [&] {
        auto listed = providers::pull_requests(*world.service, "repo-1", world.context());
        if (!listed || !listed->cached_at) {
          state.SkipWithError(listed ? "not from the cache" : listed.error().what_happened.c_str());
          return false;
        }
        benchmark::DoNotOptimize(listed);
        return true;
      });
}

BENCHMARK(BM_PullRequestFanOut)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_PullRequestsFromCache)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
