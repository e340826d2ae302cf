// What the bridge, the dispatcher and the core add to the doctor's own work, each call
// alternated with the repair store called directly in this process on the program's app.db:
//   BM_HealthLast       "health_last" of each of 100 catalogued, scanned repositories in turn
//                       over one kept-alive connection, against RepairStore::latest_report.
//                       Goal: at most 1 ms added per call (counter added_ms).
//   BM_DoctorScanQuick  "doctor_scan" (quick) of a 20,000-file repository with 1 % modified,
//                       against RepairStore::scan of the same repository. Goal: at most 2 %
//                       added (counter ratio at most 1.02).
// Run pinned to one core (taskset) on a quiet machine; the load at the time belongs with the
// figures.
#include <httplib.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "bridge_session.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/log/log.h"
#include "vantorel/repair-engine/repair-engine.h"
#include "vantorel/repo-discovery/catalogue.h"
#include "vantorel/repo-discovery/open.h"

namespace {
namespace fs = std::filesystem;

constexpr int kRepositories = 100;
constexpr int kScanFiles = 20'000;

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    large.append_to(kScanFiles / 100, 100, 0, "modified\n");
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    auto opened = vnt::store::open_app_db(bridge.database());
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    db = *opened;
    client = std::make_unique<httplib::Client>(bridge.origin());
    client->set_keep_alive(true);
    client->set_tcp_nodelay(true);
    client->set_read_timeout(600);

    for (int i = 0; i < kRepositories; ++i) {
      small.push_back(std::make_unique<vnt::bench::GeneratedRepository>("vnt-bench-health", 6));
      ids.push_back(catalogue(small.back()->path()));
      if (!call("doctor_scan", R"({"repoId":")" + ids.back() + R"(","deep":false})"))
        throw std::runtime_error("the first scan failed");
    }
    large_id = catalogue(large.path());
  }

  std::string catalogue(const fs::path& dir) const {
    auto found = vnt::discovery::open::open_repository_folder(vnt::bench::find_git(), dir);
    if (!found) throw std::runtime_error(found.error().fmt_display());
    auto inserted = vnt::discovery::catalogue::insert_repository(db, *found);
    if (!inserted) throw std::runtime_error(inserted.error().fmt_display());
    return found->repository.id;
  }

  // True when the bridge answered the call with ok.
  bool call(const std::string& command, const std::string& arguments) {
    const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
    auto result = client->Post("/ipc/" + command, headers, arguments, "application/json");
    return result && result->status == 200 && result->body.rfind(R"({"ok":true)", 0) == 0;
  }

  vnt::bench::GeneratedRepository large{"vnt-bench-scan", kScanFiles};
  std::vector<std::unique_ptr<vnt::bench::GeneratedRepository>> small;
  vnt::bridge::testing::BridgeSession bridge;
  vnt::store::AppStore db;
  std::unique_ptr<httplib::Client> client;
  std::vector<std::string> ids;
  std::string large_id;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The milliseconds the program side added to the median call.
void count_added(benchmark::State& state) {
  state.counters["added_ms"] = state.counters["ours_ms"] - state.counters["bare_ms"];
}

void BM_HealthLast(benchmark::State& state) {
  Fixture& f = fixture();
  const vnt::repair_engine::RepairStore store(f.db);
  std::size_t bare_next = 0, ours_next = 0;
  vnt::bench::alternate(
      state,
      [&] {
        auto report = store.latest_report(f.ids[bare_next++ % f.ids.size()]);
        if (!report || !*report) throw std::runtime_error("no stored report");
      },
      [&] {
        return f.call("health_last", R"({"repoId":")" + f.ids[ours_next++ % f.ids.size()] + R"("})");
      });
  count_added(state);
}

void BM_DoctorScanQuick(benchmark::State& state) {
  Fixture& f = fixture();
  const vnt::repair_engine::RepairStore store(f.db);
  const vnt::flight::FlightRecorder flight(f.db);
  const vnt::checkpoint::CheckpointStore capsules(
      vnt::checkpoint::CheckpointStore::root_beside(f.bridge.database()), f.db);
  const vnt::git::GitContext ctx{vnt::bench::find_git(), f.large.path(), false};
  const std::string arguments = R"({"repoId":")" + f.large_id + R"(","deep":false})";
  vnt::bench::alternate(
      state,
      [&] {
        if (!store.scan(ctx, f.large_id, false, flight, capsules))
          throw std::runtime_error("the direct scan failed");
      },
      [&] { return f.call("doctor_scan", arguments); });
  count_added(state);
}

BENCHMARK(BM_HealthLast)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DoctorScanQuick)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
