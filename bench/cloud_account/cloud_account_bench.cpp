// The signed-in account as the page asks for it on every account view: 10,000
// `cloud_account` calls against 10,000 `cached_profile` reads of the same row, alternating in
// one run (goal: ratio at most 1.1). And `validate_display_name` over 100,000 names of 64
// characters (goal: under 1 s in all).
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/bench/cloud_bench.h"

namespace {

using namespace vnt;

constexpr int kReads = 10000;

// The signed-in account's session and its cached profile.
std::shared_ptr<credentials::MemoryCredentialAccess> signed_in() {
  auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
  secrets->put(broker::CLOUD_SESSION_ENTRY,
               broker::write_stored_session(broker::StoredSession{
                   "st-1", "rt-1", "u-4f1c", "d-1", "2026-02-01T00:00:00Z"}));
  return secrets;
}

struct Setup : bench::CloudBench {
  Setup() : CloudBench("vnt-bench-cloud-account", signed_in()) {
    auto written = cloud->write_setting(
        "cloud", "profile", R"({"displayName":"Ana","email":"ana@example.com","userId":"u-4f1c"})");
    if (!written) throw std::runtime_error(written.error().what_happened);
  }
};

void BM_CloudAccount(benchmark::State& state) {
  Setup setup;
  bool ok = true;
  bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kReads; ++i) {
          auto profile = setup.cloud->cached_profile();
          ok = ok && profile && profile->has_value();
          benchmark::DoNotOptimize(profile);
        }
      },
      [&] {
        for (int i = 0; i < kReads; ++i) {
          auto account = setup.cloud->cloud_account();
          if (!account || !*account) return false;
          benchmark::DoNotOptimize(account);
        }
        return ok;
      });
}

// Names of 64 scalar values mixing ASCII, accented letters (some decomposed, so that NFC
// has work to do) and astral symbols, with outer spaces to trim.
std::vector<std::string> names() {
  const std::string pieces[] = {"a", "Z", "\xC3\xA9", "e\xCC\x81", "\xF0\x9F\x98\x80", "\xE6\x97\xA5", "-"};
  std::vector<std::string> out;
  out.reserve(100000);
  for (int n = 0; n < 100000; ++n) {
    std::string name = " ";
    for (int i = 0; i < 64; ++i) name += pieces[(n + i * 3) % 7];
    out.push_back(name + " ");
  }
  return out;
}

void BM_ValidateDisplayName(benchmark::State& state) {
  const std::vector<std::string> all = names();
  for (auto _ : state) {
    for (const std::string& name : all) {
      auto validated = cloud::validate_display_name(name);
      if (!validated) {
        state.SkipWithError(validated.error().what_happened.c_str());
        return;
      }
      benchmark::DoNotOptimize(validated);
    }
  }
}

BENCHMARK(BM_CloudAccount)->Unit(benchmark::kMillisecond)->Iterations(15);
BENCHMARK(BM_ValidateDisplayName)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
