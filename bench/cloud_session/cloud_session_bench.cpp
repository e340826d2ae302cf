// The signed-in account as the provider commands learn it before every call: 10,000
// `cached_account_id` reads against 10,000 bare reads of the same settings row through the
// same locked connection, alternating in one run (goal: ratio at most 1.3). And a session
// coordination lock taken and released with nobody else waiting (goal: under 50 µs a pair).
// And 200 sign-ins stored (the grant of an approved sign-in: the session in the secret store
// and its four account rows) against the same secret written and the same four rows upserted
// bare, alternating in one run; and a start's settling of interrupted changes when there is
// none (goal: under 5 ms).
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

void BM_SignIn(benchmark::State& state) {
  constexpr int kSignIns = 200;
  auto secrets = std::make_shared<credentials::MemoryCredentialAccess>();
  bench::CloudBench setup("vnt-bench-cloud-sign-in", secrets);
  broker::CredentialBroker bare_broker(
      setup.store, std::make_unique<broker::OsCredentialStore>(secrets));
  auto grant_of = [](int i) {
    cloud::SignInGrant grant;
    grant.session = broker::StoredSession{"st-" + std::to_string(i), "rt-" + std::to_string(i),
                                          "u1", "d1", "2099-02-01T00:00:00Z"};
    grant.profile = R"({"displayName":"Ana","email":"ana@example.com","userId":"u1"})";
    // Each sign-in's rows differ from the last one's, as a refresh's expiries do.
    grant.session_expires_at = unix_secs_to_utc_text(4'000'000'000 + static_cast<std::uint64_t>(i));
    grant.refresh_expires_at = unix_secs_to_utc_text(4'100'000'000 + static_cast<std::uint64_t>(i));
    grant.device_id = "d1";
    return grant;
  };
  bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kSignIns; ++i) {
          cloud::SignInGrant grant = grant_of(i);
          if (!bare_broker.store(broker::CLOUD_SESSION_ENTRY,
                                 broker::write_stored_session(grant.session)))
            throw std::runtime_error("bare store failed");
          for (auto [key, value] : {std::pair{"profile", &grant.profile},
                                    {"sessionExpiresAt", &grant.session_expires_at},
                                    {"refreshExpiresAt", &grant.refresh_expires_at},
                                    {"deviceId", &grant.device_id}})
            if (!setup.cloud->write_setting("cloud", key, *value))
              throw std::runtime_error("bare row failed");
        }
      },
      [&] {
        auto guard = setup.cloud->lock_session();
        if (!guard) return false;
        cloud::SessionHold second = setup.cloud->lock_second();
        for (int i = 0; i < kSignIns; ++i)
          if (!setup.cloud->persist_sign_in_grant(grant_of(i))) return false;
        return true;
      });
}

// What a start adds when no change was interrupted: the cloud's settling and the provider
// connections' look for unfinished saves, on a database that has never recorded one and on
// one whose intents table exists but is empty.
void BM_NothingToSettleAtStart(benchmark::State& state) {
  bench::CloudBench setup("vnt-bench-cloud-settle");
  broker::CredentialBroker broker(setup.store, std::make_unique<broker::OsCredentialStore>(
                                                   std::make_shared<credentials::MemoryCredentialAccess>()));
  double worst_ms = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!setup.cloud->finish_unfinished_changes() || !broker.intents("provider-connection-")) {
      state.SkipWithError("settling failed");
      return;
    }
    worst_ms = std::max(worst_ms, std::chrono::duration<double, std::milli>(
                                      std::chrono::steady_clock::now() - start)
                                      .count());
    // From the second round on the table exists and is empty.
    auto made = broker.record_intent("bench", "bench/entry", std::nullopt, "{}");
    if (!made || !broker.clear_intent(made->id)) state.SkipWithError("intent failed");
  }
  state.counters["start_ms_worst"] = worst_ms;
}

BENCHMARK(BM_CachedAccountId)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_NothingToSettleAtStart)->Unit(benchmark::kMillisecond)->Iterations(20);
BENCHMARK(BM_SignIn)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_SessionLockPair)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace

BENCHMARK_MAIN();
