// A doctor scan, quick and deep, of a repository of 100,000 tracked files with 1 % of them
// modified, 5,000 loose refs, 3,000 loose objects and 20 lock files: RepairStore::scan, and
// the same Git children started bare. The children are recorded once by a wrapper script
// (argv, environment and input as the runner gave them) and replayed in every iteration,
// alternating with the scan so that both see the same load.
//
// Counters beyond alternate()'s: children (Git starts per scan), db_lock_ms (how long the scan
// held the app.db lock, from its own log event), findings, outside_share (the median of the
// iterations' (ours - bare) / ours: the scan's time outside its Git children), and the CPU
// this process spent on each side per iteration (bare_own_cpu_ms for starting and draining the
// replayed children, ours_own_cpu_ms for the scan), with ours_own_share = the scan's CPU over
// its wall time. The process listing is an empty one, so that every child of the scan is a Git child.
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/log/log.h"
#include "vantorel/repair-engine/repair-engine.h"

namespace {

namespace fs = std::filesystem;
using vnt::bench::git;

constexpr int kFiles = 100'000;
constexpr int kRefs = 5'000;
constexpr int kLooseObjects = 3'000;
constexpr int kLocks = 20;

struct Fixture {
  Fixture() {
    const fs::path& dir = repo.path();
    repo.append_to(kFiles / 100, 100, 0, "modified\n");
    std::string head = git(dir, {"rev-parse", "HEAD"});
    head.pop_back();
    std::string refs;
    for (int i = 0; i < kRefs; ++i) refs += "create refs/heads/b" + std::to_string(i) + " " + head + "\n";
    git(dir, {"update-ref", "--stdin"}, refs);
    std::string paths;
    for (int i = 0; i < kLooseObjects; ++i) {
      const fs::path blob = scratch.path() / ("o" + std::to_string(i));
      vnt::bench::write_file(blob, "loose object " + std::to_string(i) + "\n", "w");
      paths += blob.string() + "\n";
    }
    git(dir, {"hash-object", "-w", "--stdin-paths"}, paths);
    for (int i = 0; i < kLocks; ++i)
      vnt::bench::write_file(dir / ".git/refs/heads" / ("b" + std::to_string(i) + ".lock"), "", "w");

    auto opened = vnt::store::open_app_db(data.path() / "app.db");
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    db = *opened;
  }

  vnt::bench::GeneratedRepository repo{"vnt-bench-doctor", kFiles};
  vnt::bench::TempFolder scratch{"vnt-bench-doctor-objects"};
  vnt::bench::TempFolder data{"vnt-bench-doctor-data"};
  vnt::store::AppStore db;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

vnt::repair_engine::RepairStore repair_store(const Fixture& f) {
  vnt::repair_engine::evidence::CollectOptions options;
  using Listing = std::vector<vnt::repair_engine::evidence::ProcessEntry>;
  options.list_processes = [] { return std::optional<Listing>(Listing{}); };
  return vnt::repair_engine::RepairStore(f.db, options);
}

// The lock time the scan's own log event names, in milliseconds; 0 when there is none.
double lock_ms(const vnt::log::CapturingSink& sink) {
  const auto events = sink.events("repair_engine");
  if (events.empty()) return 0;
  const std::string& text = events.back().text;
  const std::size_t at = text.find("lock_us=");
  return at == std::string::npos ? 0 : std::strtod(text.c_str() + at + 8, nullptr) / 1000.0;
}

void BM_Scan(benchmark::State& state) {
  Fixture& f = fixture();
  const bool deep = state.range(0) != 0;
  const auto store = repair_store(f);
  const vnt::flight::FlightRecorder flight(f.db);
  const vnt::checkpoint::CheckpointStore capsules(f.data.path() / "capsules", f.db);

  vnt::bench::GitRecorder recorder;
  const vnt::git::GitContext recorded{recorder.program(), f.repo.path(), false};
  (void)store.scan(recorded, "repo-bench", deep, flight, capsules);
  recorder.take();
  (void)store.scan(recorded, "repo-bench", deep, flight, capsules);
  const auto children = recorder.take();

  const vnt::git::GitContext ctx{vnt::bench::find_git(), f.repo.path(), false};
  vnt::log::CapturingSink sink;
  double lock_total = 0;
  std::size_t findings = 0, scans = 0;
  std::vector<double> bare_ms, ours_ms, outside;
  double bare_cpu = 0, ours_cpu = 0;
  using Clock = std::chrono::steady_clock;
  auto ms_since = [](Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
  };
  vnt::bench::alternate(
      state,
      [&] {
        const double cpu = vnt::bench::cpu_ms(RUSAGE_SELF);
        const auto start = Clock::now();
        vnt::bench::replay(children, f.repo.path());
        bare_ms.push_back(ms_since(start));
        bare_cpu += vnt::bench::cpu_ms(RUSAGE_SELF) - cpu;
      },
      [&] {
        sink.clear();
        const double cpu = vnt::bench::cpu_ms(RUSAGE_SELF);
        const auto start = Clock::now();
        auto report = store.scan(ctx, "repo-bench", deep, flight, capsules);
        ours_ms.push_back(ms_since(start));
        ours_cpu += vnt::bench::cpu_ms(RUSAGE_SELF) - cpu;
        outside.push_back((ours_ms.back() - bare_ms.back()) / ours_ms.back());
        if (!report) {
          state.SkipWithError(report.error().fmt_display().c_str());
          return false;
        }
        findings = 0;
        for (const auto& g : report->groups) findings += g.findings.size();
        lock_total += lock_ms(sink);
        ++scans;
        return true;
      });
  state.counters["children"] = static_cast<double>(children.size());
  state.counters["db_lock_ms"] = scans ? lock_total / static_cast<double>(scans) : 0;
  state.counters["findings"] = static_cast<double>(findings);
  const double n = static_cast<double>(ours_ms.size());
  if (n > 0) {
    std::sort(outside.begin(), outside.end());
    double ours_total = 0;
    for (double ms : ours_ms) ours_total += ms;
    state.counters["outside_share"] = outside[outside.size() / 2];
    state.counters["bare_own_cpu_ms"] = bare_cpu / n;
    state.counters["ours_own_cpu_ms"] = ours_cpu / n;
    state.counters["ours_own_share"] = ours_cpu / ours_total;
  }
}

BENCHMARK(BM_Scan)->Arg(0)->Arg(1)->ArgName("deep")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
