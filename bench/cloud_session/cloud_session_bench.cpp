// The signed-in account as the provider commands learn it before every call: 10,000
// `cached_account_id` reads against 10,000 bare reads of the same settings row through the
// same locked connection, alternating in one run (goal: ratio at most 1.3). And a session
// coordination lock taken and released with nobody else waiting (goal: under 50 µs a pair).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>

#include "vantorel/bench/cloud_bench.h"

namespace {

using namespace vnt;

constexpr int kReads = 10000;

struct Setup : bench::CloudBench {
  Setup() : CloudBench("vnt-bench-cloud-session") {
    auto guard = store::lock_app_db(store);
    if (!guard) throw std::runtime_error(guard.error().what_happened);
    auto written = (*guard)->execute(
        "INSERT INTO settings (group_id, key, value, source) VALUES ('cloud', 'profile', ?1, "
        "'global')",
        R"({"displayName":"Ana","email":"ana@example.com","userId":"u-4f1c"})");
    if (!written) throw std::runtime_error(written.error().message);
  }
};

// The row read as the settings reader reads it, with nothing after: lock, prepare, bind, step.
bool bare_read(const store::AppStore& store) {
  auto guard = store::lock_app_db(store);
  if (!guard) return false;
  auto statement =
      (*guard)->prepare("SELECT value FROM settings WHERE group_id = ?1 AND key = ?2");
  if (!statement || !statement->bind_all("cloud", "profile")) return false;
  auto row = statement->step();
  if (!row || !*row) return false;
  auto value = statement->column_optional_text(0);
  benchmark::DoNotOptimize(value);
  return value && value->has_value();
}

void BM_CachedAccountId(benchmark::State& state) {
  Setup setup;
  bool ok = true;
  bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kReads; ++i) {
          ok = ok && bare_read(setup.store);
        }
      },
      [&] {
        for (int i = 0; i < kReads; ++i) {
          auto id = setup.cloud->cached_account_id();
          if (!id || !*id) return false;
          benchmark::DoNotOptimize(id);
        }
        return ok;
      });
}

void BM_SessionLockPair(benchmark::State& state) {
  Setup setup;
  constexpr int kPairs = 1000;
  double worst_us = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kPairs; ++i) {
      auto guard = setup.cloud->lock_session();
      if (!guard) {
        state.SkipWithError(guard.error().what_happened.c_str());
        return;
      }
    }
    const double us =
        std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() /
        kPairs;
    worst_us = std::max(worst_us, us);
  }
  state.counters["pair_us_worst_iteration"] = worst_us;
}

BENCHMARK(BM_CachedAccountId)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SessionLockPair)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
