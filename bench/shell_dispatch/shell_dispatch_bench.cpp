// What the shell adds to a command's own work:
//   BM_BareSettingsGet        Settings::settings_get and its JSON text, called directly
//   BM_DispatchCorePing       "core_ping" through Dispatcher::invoke (answered in place)
//   BM_DispatchSettingsGet    "settings_get" through Dispatcher::invoke (answered on the pool)
//   BM_BridgeCorePing         "core_ping" through the bridge program, one kept-alive connection
//   BM_BridgeSettingsGet      "settings_get" the same way
// Goals: the dispatcher adds under 50 µs to a call, the bridge under 1 ms.
#include <benchmark/benchmark.h>
#include <httplib.h>

#include <future>
#include <memory>
#include <stdexcept>

#include "bridge_session.h"
#include "vantorel/app-core/settings.h"
#include "vantorel/log/log.h"
#include "vantorel/shell/shell.h"
#include "vantorel/testing/testing.h"

namespace {

// Every event is dropped and emit returns an empty optional, so event delivery adds nothing to the
// measured times.
class NullEmitter final : public vnt::shell::EventEmitter {
 public:
  std::optional<std::string> emit(std::string_view, std::string_view, std::string) override {
    return std::nullopt;
  }
};

// Builds a complete shell over a temporary data folder, with no startup steps. dir is declared
// before shell, so the shell is destroyed first, while the folder object still exists.
struct ShellFixture {
  ShellFixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    vnt::shell::SetupOptions options;
    options.app_data_folder = dir / "data";
    options.resource_folder = std::optional<std::filesystem::path>();
    options.startup_steps = {};
    auto built = vnt::shell::setup_app(std::make_shared<NullEmitter>(), options);
    if (!built) throw std::runtime_error(built.error());
    shell = std::make_unique<vnt::shell::Shell>(std::move(built).value());
  }
  vnt::testing::TempDir dir;
  std::unique_ptr<vnt::shell::Shell> shell;
};

ShellFixture& shell_fixture() {
  // Built on first use and then shared by the bare and dispatcher benchmarks, which call it before
  // their timed loops, so the setup is not counted. The bridge benchmarks do not use it.
  static ShellFixture fixture;
  return fixture;
}

void dispatch(benchmark::State& state, const char* command) {
  auto& dispatcher = *shell_fixture().shell->dispatcher;
  for (auto _ : state) {
    // A promise can be set only once, so each iteration needs its own. The get below blocks until
    // the reply callback has run, which makes one iteration the whole way from invoke to answer,
    // whichever thread answers.
    std::promise<vnt::shell::CommandReply> answered;
    auto reply = answered.get_future();
    vnt::shell::CommandInvocation call;
    call.command = command;
    call.reply = vnt::shell::ReplyChannel(
        command, [&answered](vnt::shell::CommandReply r) { answered.set_value(std::move(r)); });
    dispatcher.invoke(std::move(call));
    auto r = reply.get();
    if (!r.ok) state.SkipWithError(r.json.c_str());
    benchmark::DoNotOptimize(r);
  }
}

void BM_BareSettingsGet(benchmark::State& state) {
  auto core = shell_fixture().shell->state->core();
  for (auto _ : state) {
    auto settings = core->settings().settings_get();
    if (!settings) state.SkipWithError("settings_get failed");
    // A dispatched reply arrives as JSON text, so the bare side has to pay for the serialisation
    // too for the two to compare.
    std::string text = settings->dump();
    benchmark::DoNotOptimize(text);
  }
}

void BM_DispatchCorePing(benchmark::State& state) { dispatch(state, "core_ping"); }
void BM_DispatchSettingsGet(benchmark::State& state) { dispatch(state, "settings_get"); }

void through_bridge(benchmark::State& state, const char* command) {
  // One bridge session serves both bridge benchmarks; it starts on the first call, outside the
  // timed loop.
  static vnt::bridge::testing::BridgeSession bridge;
  if (!bridge.started()) {
    state.SkipWithError(bridge.failure().c_str());
    return;
  }
  httplib::Client client(bridge.origin());
  // Without keep-alive each Post would also time a new TCP connection, and without no-delay small
  // writes could be held back by the socket.
  client.set_keep_alive(true);
  client.set_tcp_nodelay(true);
  const httplib::Headers headers = {{"Authorization", "Bearer " + bridge.token()}};
  const std::string path = std::string("/ipc/") + command;
  for (auto _ : state) {
    auto result = client.Post(path, headers, "{}", "application/json");
    // A transport failure leaves no response to read, so result is tested first. rfind with
    // position 0 is a pure prefix test: a body starting {"ok":false fails even with status 200.
    if (!result || result->status != 200 || result->body.rfind(R"({"ok":true)", 0) != 0) {
      state.SkipWithError("the bridge did not answer ok");
      break;
    }
    benchmark::DoNotOptimize(result->body);
  }
}

void BM_BridgeCorePing(benchmark::State& state) { through_bridge(state, "core_ping"); }
void BM_BridgeSettingsGet(benchmark::State& state) { through_bridge(state, "settings_get"); }

BENCHMARK(BM_BareSettingsGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchCorePing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DispatchSettingsGet)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeCorePing)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BridgeSettingsGet)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
