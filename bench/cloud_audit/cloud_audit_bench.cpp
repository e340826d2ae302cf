// The offline audit queue, each side alternated with its bare counterpart in one run:
//   BM_Flush    `flush_audit_queue` of 100 due rows of three organizations (the re-checks,
//               the grouping, the bodies, the deletes), against the three same POSTs sent
//               bare through the transport to the fake cloud. Goal: at most 1.2x. The rows
//               are queued again outside the timing.
//   BM_Enqueue  250 `enqueue_audit_event` calls one after another (the key read, the
//               canonical text, the HMAC, the row and its owner in one transaction), against
//               250 bare inserts of the same row text through the same locked connection,
//               each its own transaction as the product's are. Goal: at most 1.3x. The
//               product queues one event per finished operation, so each event is its own
//               durable transaction: the counters bare_kib_written and ours_kib_written give
//               what one event writes to the disk on each side (the process's write_bytes),
//               which is what the 250 are there to average; ten thousand of them wrote
//               gigabytes in one run for no better figure.
//   BM_EnqueueRows  the same against bare inserts of every row one event has: its queue row,
//               the account that owns it and its local check code, in one immediate
//               transaction: the floor of what the product writes per event.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "fakes/cloud_server.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/credentials/memory_access.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"

namespace {

using namespace vnt;

constexpr int kRows = 100;
constexpr int kEnqueues = 250;
const char* const kOrganizations[] = {"org-a", "org-b", "org-c"};

json::Value event(int i) {
  json::Value value = json::Value::object();
  value.set("operationType", "commit");
  value.set("riskLevel", "safe");
  value.set("result", "success");
  value.set("repoAlias", "repo-" + std::to_string(i % 7));
  value.set("refName", nullptr);
  value.set("policyDecision", nullptr);
  value.set("appVersion", "0.1.18");
  value.set("approval", nullptr);
  return value;
}

// The bytes this process has caused to be written to storage (its write_bytes).
double written_bytes() {
  std::ifstream io("/proc/self/io");
  std::string name;
  double value = 0;
  while (io >> name >> value)
    if (name == "write_bytes:") return value;
  return 0;
}

void check(const Result<void>& done) {
  if (!done) throw std::runtime_error(done.error().what_happened);
}

struct Setup {
  bench::TempFolder dir{"vnt-bench-cloud-audit"};
  store::AppStore store;
  fakes::CloudServer server;
  std::shared_ptr<credentials::MemoryCredentialAccess> secrets =
      std::make_shared<credentials::MemoryCredentialAccess>();
  std::unique_ptr<cloud::CloudSync> cloud;

  Setup() {
    log::set_stderr_level(log::Level::error);
    auto opened = store::open_app_db(dir.path() / "app.db");
    if (!opened) throw std::runtime_error(opened.error().what_happened);
    store = *opened;
    const cloud::CloudEndpoint endpoint = server.endpoint();
    cloud = std::make_unique<cloud::CloudSync>(
        store,
        std::make_shared<broker::CredentialBroker>(
            store, std::make_unique<broker::OsCredentialStore>(secrets)),
        endpoint, cloud::HttpCloudTransport::for_endpoint(endpoint));
    secrets->put(broker::CLOUD_SESSION_ENTRY,
                 broker::write_stored_session({"st-1", "rt-1", "u1", "d1", "2999-01-01T00:00:00Z"}));
    auto guard = store::lock_app_db(store);
    if (!guard) throw std::runtime_error(guard.error().what_happened);
    auto seeded = (*guard)->execute(
        "INSERT INTO settings VALUES ('cloud', 'profile', '{\"userId\":\"u1\"}', 'global')");
    if (!seeded) throw std::runtime_error(seeded.error().message);
    server.serve("POST", "/v1/audit/batch", fakes::cloud_json(200, "{}"));
  }
};

void BM_Flush(benchmark::State& state) {
  Setup setup;
  // The bodies the flush sends, built once from rows queued the same way.
  for (int i = 0; i < kRows; ++i)
    check(setup.cloud->enqueue_audit_event(kOrganizations[i % 3], event(i)));
  auto first = setup.cloud->flush_audit_queue();
  if (!first || first->sent != kRows) throw std::runtime_error("the first flush did not send");
  std::vector<json::Value> bodies;
  for (const auto& request : setup.server.requests("POST", "/v1/audit/batch"))
    bodies.push_back(*json::parse(request.body));
  const cloud::CloudEndpoint endpoint = setup.server.endpoint();
  auto bare = cloud::HttpCloudTransport::for_endpoint(endpoint);
  bool ok = true;
  bench::alternate(
      state,
      [&] {
        for (const json::Value& body : bodies) {
          auto sent = bare->post_json(endpoint.api_origin, "/v1/audit/batch", body, "st-1");
          ok = ok && sent && sent->status == 200;
        }
      },
      [&] {
        auto flushed = setup.cloud->flush_audit_queue();
        return ok && flushed && flushed->sent == kRows;
      },
      [&] {
        // Before the bare side the queue is empty (the last flush sent it): queue again.
        auto queued = cloud::audit::count_queued(setup.store);
        if (queued && *queued > 0) return;
        for (int i = 0; i < kRows; ++i)
          check(setup.cloud->enqueue_audit_event(kOrganizations[i % 3], event(i)));
      });
}
BENCHMARK(BM_Flush)->Unit(benchmark::kMillisecond)->Iterations(7);

// One bare event: the queue's row alone, or, with `all_rows`, the queue's, owner's and seal's
// rows of one event in one immediate transaction, as the product writes them.
bool insert_bare(store::Connection& db, bool all_rows, const std::string& text,
                 const std::string& integrity) {
  const std::string id = "aq-" + crypto::uuid_v4();
  const char* const now = "2026-01-01T00:00:00Z";
  auto queued = [&] {
    return static_cast<bool>(db.execute(
        "INSERT INTO cloud_audit_queue (id, org_id, event_json, integrity, created_at, "
        "attempts, next_retry_at) VALUES (?1, ?2, ?3, ?4, ?5, 0, ?5)",
        id, "org-a", text, integrity, now));
  };
  if (!all_rows) return queued();
  auto transaction = db.begin(store::TransactionKind::immediate);
  return transaction && queued() &&
         db.execute("INSERT INTO cloud_audit_owner (id, account_id) VALUES (?1, ?2)", id, "u1") &&
         db.execute("INSERT INTO cloud_audit_seal (id, check_code) VALUES (?1, ?2)", id, integrity) &&
         transaction->commit();
}

void enqueues_against_bare(benchmark::State& state, bool all_rows) {
  Setup setup;
  const std::string key = *setup.cloud->audit_key();
  const std::string text = cloud::canonical_json(event(1));
  const std::string integrity = crypto::hmac_sha256_hex(key, text);
  // The owner and seal tables exist once an event was queued.
  check(setup.cloud->enqueue_audit_event("org-a", event(0)));
  bool ok = true;
  double bare_written = 0, ours_written = 0;
  bench::alternate(
      state,
      [&] {
        const double before = written_bytes();
        for (int i = 0; i < kEnqueues; ++i) {
          auto guard = store::lock_app_db(setup.store);
          ok = ok && guard && insert_bare(guard->connection(), all_rows, text, integrity);
        }
        bare_written += written_bytes() - before;
      },
      [&] {
        const double before = written_bytes();
        for (int i = 0; i < kEnqueues; ++i)
          if (!setup.cloud->enqueue_audit_event("org-a", event(i))) return false;
        ours_written += written_bytes() - before;
        return ok;
      });
  const double events = static_cast<double>(state.iterations()) * kEnqueues * 1024;
  state.counters["bare_kib_written"] = bare_written / events;
  state.counters["ours_kib_written"] = ours_written / events;
}

void BM_Enqueue(benchmark::State& state) { enqueues_against_bare(state, false); }
void BM_EnqueueRows(benchmark::State& state) { enqueues_against_bare(state, true); }
BENCHMARK(BM_Enqueue)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_EnqueueRows)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
