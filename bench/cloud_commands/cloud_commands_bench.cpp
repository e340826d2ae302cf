// What the bridge, the dispatcher and the core's forwarders add to the cloud account's own
// work, each side alternated with its direct counterpart in one run. Both processes keep the
// session in the same private keyring (the desktop's secret store, reached over its bus) and
// talk to the same fake cloud on 127.0.0.1, which runs in a process of its own: were it a
// server in this process, every TLS exchange of the direct side would stay within one process
// while the bridge's crossed to another, a cost of the bench's layout alone (about 1 ms a
// status on one core).
//   BM_CloudAccount  1,000 "cloud_account" calls through the real bridge program over one
//                    kept-alive connection, against 1,000 AppCore::cloud_account calls in this
//                    process. Goal: at most 1 ms added per call (counter added_ms).
//   BM_CloudStatus   100 "cloud_status" calls (signed in, the fake answering the session probe
//                    at once, nothing queued to flush) through the bridge, against 100
//                    CloudSync::status calls in this process. Goal: at most 2 % added (counter
//                    ratio at most 1.02).
// Run pinned to one core (taskset) on a quiet machine; the load at the time belongs with the
// figures.
#include <stdlib.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "fake_cloud_process.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/cloud_account.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/bridge_client.h"
#include "vantorel/bench/core.h"
#include "vantorel/cloud-sync/cloud-sync.h"
#include "vantorel/json/json.h"
#include "vantorel/log/log.h"
#include "vantorel/testing/private_keyring.h"

namespace {

namespace fs = std::filesystem;

constexpr int kAccountCalls = 1000;
constexpr int kStatusCalls = 100;
constexpr const char* kApproval = "https://app.cloud.test/device/authorize#code=WXYZ-2345";
constexpr const char* kGrant =
    R"({"status":"approved","user":{"id":"acct-1","email":"a@example.test","displayName":"A"},)"
    R"("sessionToken":"tok-1","refreshToken":"rt-1","expiresAt":"2099-01-01T00:00:00Z",)"
    R"("refreshExpiresAt":"2099-02-01T00:00:00Z","deviceId":"d1"})";

// The fake cloud and the keyring exist before the program pointed at them starts.
struct Peers {
  Peers() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    if (!keyring.ready()) throw std::runtime_error("the private keyring did not come up");
    // This process's core reads the same secret store as the program.
    ::setenv("DBUS_SESSION_BUS_ADDRESS", keyring.address().c_str(), 1);
    server.serve("GET", "/v1/session", 200,
                 R"({"user":{"id":"acct-1","email":"a@example.test"},"deviceId":"d1"})");
  }
  // One device sign-in answered by the fake: the code, then the approval.
  void answer_one_sign_in() {
    server.serve_times("POST", "/v1/device/code", 200,
                       std::string(R"({"deviceCode":"dc-1","userCode":"WXYZ-2345",)") +
                           R"("verificationUri":")" + kApproval + R"(","expiresIn":600,"interval":5})",
                       1);
    server.serve_times("POST", "/v1/device/token", 200, kGrant, 1);
  }

  vnt::bench::FakeCloudProcess server;
  vnt::testing::PrivateKeyring keyring;
};

vnt::bridge::testing::BridgeOptions bridge_options(Peers& peers) {
  vnt::bridge::testing::BridgeOptions options;
  options.extra_arguments = {"--cloud-connect-to", std::to_string(peers.server.port()),
                             "--cloud-ca", peers.server.ca_file()};
  options.environment["DBUS_SESSION_BUS_ADDRESS"] = peers.keyring.address();
  return options;
}

struct Fixture : Peers {
  Fixture() {
    if (!bridge.started()) throw std::runtime_error("bridge: " + bridge.failure());
    client = std::make_unique<vnt::bench::BridgeClient>(bridge);
    answer_one_sign_in();
    call("cloud_sign_in_start", R"({"attemptId":"attempt-1","deviceName":"Desk"})");
    call("cloud_sign_in_poll", R"({"attemptId":"attempt-1","deviceCode":"dc-1","deviceName":"Desk"})");

    // A core of this process on an app.db of its own, signed in the same way; the secret it
    // stores is the program's, byte for byte.
    vnt::core::AppCoreOptions options;
    options.cloud_endpoint = std::make_shared<const vnt::cloud::CloudEndpoint>(server.endpoint());
    core = vnt::bench::constructed_core(folder.path() / "vantorel" / "app.db", std::move(options));
    answer_one_sign_in();
    if (!core->cloud().start_sign_in("attempt-1", "Desk") ||
        !core->cloud().poll_sign_in("attempt-1", "dc-1", "Desk"))
      throw std::runtime_error("the direct sign-in failed");
    auto account = core->cloud().cloud_account();
    if (!account || !*account) throw std::runtime_error("the direct core is not signed in");
    if (call("cloud_account").dump() != (*account)->dump())
      throw std::runtime_error("the program and the core see different accounts");
  }

  vnt::json::Value call(const std::string& command, const std::string& arguments = "{}") {
    return client->value(command, arguments);
  }

  vnt::bench::TempFolder folder{"vnt-bench-cloud-commands"};
  vnt::bridge::testing::BridgeSession bridge{bridge_options(*this)};
  std::unique_ptr<vnt::bench::BridgeClient> client;
  std::shared_ptr<vnt::core::AppCore> core;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

std::string text_of(const vnt::json::Value& value, std::string_view key) {
  const vnt::json::Value* found = value.find(key);
  return found && found->is_string() ? found->as_string() : std::string();
}

void BM_CloudAccount(benchmark::State& state) {
  Fixture& f = fixture();
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kAccountCalls; ++i) {
          auto account = f.core->cloud().cloud_account();
          ok = ok && account && *account;
        }
      },
      [&] {
        for (int i = 0; i < kAccountCalls; ++i)
          if (text_of(f.call("cloud_account"), "state") != "signed-in") return false;
        return ok;
      });
  state.counters["added_ms"] = (state.counters["ours_ms"] - state.counters["bare_ms"]) / kAccountCalls;
}

// kStatusCalls status reads of each side alternated: CloudSync::status of the core in this
// process against `ours`, which answers the state its status document names.
void statuses_against_direct(benchmark::State& state, const std::function<std::string()>& ours) {
  Fixture& f = fixture();
  bool ok = true;
  vnt::bench::alternate(
      state,
      [&] {
        for (int i = 0; i < kStatusCalls; ++i) {
          auto status = f.core->cloud().status();
          ok = ok && status && text_of(*status, "state") == "online";
        }
      },
      [&] {
        for (int i = 0; i < kStatusCalls; ++i)
          if (ours() != "online") return false;
        return ok;
      });
}

void BM_CloudStatus(benchmark::State& state) {
  statuses_against_direct(state, [] { return text_of(fixture().call("cloud_status"), "state"); });
}

// Where BM_CloudStatus's difference lies: CloudAccount::cloud_status in this process, whose flush
// of the (empty) audit queue reads the stored session and the audit key first, against
// CloudSync::status alone. No goal of its own.
void BM_CloudStatusInProcess(benchmark::State& state) {
  statuses_against_direct(state, [] {
    auto status = fixture().core->cloud_account().cloud_status();
    return status ? text_of(*status, "state") : std::string();
  });
}

BENCHMARK(BM_CloudAccount)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_CloudStatus)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_CloudStatusInProcess)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
