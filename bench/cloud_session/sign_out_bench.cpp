// A sign-out over a data folder with 50 catalogued repositories, 100,000 flight events and
// 10,000 journal rows (all of which it keeps), the logout answered at once by the fake cloud
// on 127.0.0.1, against the same logout sent bare through the transport and the session and
// its four account rows removed bare, on a copy of the same app.db, alternating in one run
// (goal: under 50 ms, whatever the size of the local work it keeps; the user waits on it with
// the window blocked. The ratio counts the recorded intent and the one transaction of the
// account's data beyond the bare side).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>

#include "fakes/cloud_server.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"

namespace {

using namespace vnt;
namespace fs = std::filesystem;

void must(const Result<void>& done) {
  if (!done) throw std::runtime_error(done.error().what_happened);
}

// One app.db with the account's local work, written once and copied for every side.
fs::path seeded_template(const fs::path& folder) {
  const fs::path path = folder / "template" / "app.db";
  fs::create_directories(path.parent_path());
  auto opened = store::open_app_db(path);
  if (!opened) throw std::runtime_error(opened.error().what_happened);
  auto guard = store::lock_app_db(*opened);
  if (!guard) throw std::runtime_error(guard.error().what_happened);
  auto seeded = (*guard)->execute_batch(R"sql(
    BEGIN;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 49)
      INSERT INTO repositories SELECT 'r' || i, 'h' || i, '{}', '2026-01-01T00:00:00Z' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 99999)
      INSERT INTO flight_events (id, repository_id, timestamp, origin, initiator,
        attribution_confidence, type, title, ref_movements_json, before_state_hash,
        after_state_hash, restorable_domains_json)
      SELECT 'fe-' || i, 'r' || (i % 50), '2026-01-01T00:00:00Z', 'app', 'user', 'confirmed',
        'operation', 'event ' || i, '[]', 'a', 'b', '[]' FROM n;
    WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 9999)
      INSERT INTO operations (id, repository_id, type, intent, initiator, origin, risk_level,
        preconditions_json, input_parameters_json, affected_refs_json, affected_paths_json,
        started_at, validation_results_json, rollback_plan_json, status)
      SELECT 'op-' || i, 'r' || (i % 50), 'commit', 'i', 'user', 'ui', 'low', '[]', '{}', '[]',
        '[]', '2026-01-01T00:00:00Z', '[]', '{}', 'succeeded' FROM n;
    COMMIT;)sql");
  if (!seeded) throw std::runtime_error(seeded.error().message);
  return path;
}

// A fresh copy of the template as app.db of its own folder, opened.
store::AppStore fresh_copy(const fs::path& from, const fs::path& folder) {
  fs::remove_all(folder);
  fs::create_directories(folder);
  fs::copy_file(from, folder / "app.db");
  auto opened = store::open_app_db(folder / "app.db");
  if (!opened) throw std::runtime_error(opened.error().what_happened);
  return *opened;
}

void BM_SignOut(benchmark::State& state) {
  bench::TempFolder dir{"vnt-bench-cloud-sign-out"};
  const fs::path from = seeded_template(dir.path());
  fakes::CloudServer server;
  server.serve("POST", "/v1/session/logout", fakes::cloud_json(200, "{}"));
  const cloud::CloudEndpoint endpoint = server.endpoint();
  auto transport = cloud::HttpCloudTransport::for_endpoint(endpoint);

  std::optional<store::AppStore> bare_store;
  std::optional<store::AppStore> ours_store;
  std::unique_ptr<cloud::CloudSync> cloud;
  std::unique_ptr<cloud::CloudSync> bare_cloud;
  std::shared_ptr<broker::CredentialBroker> bare_broker;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets;
  bench::alternate(
      state,
      [&] {
        auto origin = cloud::cloud_api_base_url(endpoint);
        if (!origin) throw std::runtime_error(origin.error().what_happened);
        auto logout = transport->post_json(*origin, cloud::cloud_api_path("/session/logout"),
                                           json::Value::object(), std::string("st-1"));
        if (!logout) throw std::runtime_error(logout.error().what_happened);
        must(bare_broker->delete_entry(broker::CLOUD_SESSION_ENTRY));
        must(bare_cloud->clear_cloud_account_settings());
      },
      [&] {
        auto result = cloud->sign_out();
        return result && result->remote_session_revoked;
      },
      [&] {
        // Both sides start from the same file; the signed-in session only on ours.
        cloud.reset();
        bare_cloud.reset();
        bare_broker.reset();
        bare_store.reset();
        ours_store.reset();
        bare_store = fresh_copy(from, dir.path() / "bare");
        ours_store = fresh_copy(from, dir.path() / "ours");
        secrets = std::make_shared<credentials::MemoryCredentialAccess>();
        auto broker = std::make_shared<broker::CredentialBroker>(
            *ours_store, std::make_unique<broker::OsCredentialStore>(secrets));
        cloud = std::make_unique<cloud::CloudSync>(*ours_store, broker, endpoint, transport);
        bare_broker = std::make_shared<broker::CredentialBroker>(
            *bare_store, std::make_unique<broker::OsCredentialStore>(
                             std::make_shared<credentials::MemoryCredentialAccess>()));
        bare_cloud = std::make_unique<cloud::CloudSync>(*bare_store, bare_broker, endpoint, transport);
        must(bare_broker->store(broker::CLOUD_SESSION_ENTRY,
                                broker::write_stored_session({"st-1", "rt-1", "u1", "d1", std::nullopt})));
        must(broker->store(broker::CLOUD_SESSION_ENTRY,
                           broker::write_stored_session({"st-1", "rt-1", "u1", "d1", std::nullopt})));
        must(cloud->write_setting("cloud", "profile",
                                  R"({"displayName":"","email":"e","userId":"u1"})"));
      });
}

BENCHMARK(BM_SignOut)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
