// 100 `gateway_pull_request_list` calls, each answered at once by the fake cloud, against the
// same 100 GETs sent bare through HttpCloudTransport::get_json with the same token, alternating
// in one run. Goal: ratio at most 1.15; the frame adds its lock chain (the process-wide lock,
// the lock file, two in-process locks), one settings read for the due refresh, the stored
// session's read and the argument checks, beside the TLS handshake every request pays.
#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "fakes/cloud_server.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"

namespace {

using namespace vnt;

constexpr int kCalls = 100;
constexpr const char* kRoute = "/v1/oauth/connections/gw-1/repositories/101/pull-requests";

// A page of 12 pull requests, as the gateway sends them.
std::string page_text() {
  std::string text = R"({"nextCursor":"12","pullRequests":[)";
  for (int i = 0; i < 12; ++i)
    text += (i ? "," : "") + std::string(R"({"number":)") + std::to_string(i + 1) +
            R"(,"title":"Change )" + std::to_string(i) +
            R"(","state":"open","author":{"login":"octo"},"updatedAt":"2026-03-01T10:00:00Z"})";
  return text + "]}";
}

void BM_GatewayPullRequestList(benchmark::State& state) {
  fakes::CloudServer server;
  server.serve("GET", kRoute, fakes::cloud_json(200, page_text()));
  bench::TempFolder dir{"vnt-bench-cloud-gateway"};
  auto opened = store::open_app_db(dir.path() / "app.db");
  if (!opened) throw std::runtime_error(opened.error().what_happened);
  auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
  secrets->put(broker::CLOUD_SESSION_ENTRY,
               broker::write_stored_session({"st-1", "rt-1", "u1", "d1", "2099-01-01T00:00:00Z"}));
  auto broker = std::make_shared<broker::CredentialBroker>(
      *opened, std::make_unique<broker::OsCredentialStore>(secrets));
  const cloud::CloudEndpoint endpoint = server.endpoint();
  auto transport = cloud::HttpCloudTransport::for_endpoint(endpoint);
  cloud::CloudSync cloud(*opened, broker, endpoint, transport);
  // Far from due, so no call refreshes.
  if (auto written = cloud.write_setting("cloud", "sessionExpiresAt", "2099-01-01T00:00:00Z");
      !written)
    throw std::runtime_error(written.error().what_happened);

  std::string target(kRoute);
  target += "?state=all&limit=12";
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          auto answer = transport->get_json(endpoint.api_origin, target, "st-1");
          ok = ok && answer && answer->status == 200;
          benchmark::DoNotOptimize(answer);
        }
      },
      [&] {
        for (int i = 0; i < kCalls; ++i) {
          auto page = cloud.gateway_pull_request_list("gw-1", "101", "all", std::nullopt, 12);
          if (!page) {
            state.SkipWithError(page.error().what_happened.c_str());
            return false;
          }
          benchmark::DoNotOptimize(page);
        }
        return ok;
      });
}

BENCHMARK(BM_GatewayPullRequestList)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
