// The support bundle and the log file sink, each side alternated with its baseline in one run:
//   BM_Bundle   `write_support_bundle` with three 64 MiB log files (JSON lines, one secret in
//               every hundred) and a 5 MB doctor document, against the secret scanner run
//               alone over the same bytes already in memory. Goal: at most 1.2x. The bundle
//               folders are removed outside the timing.
//   BM_LogSink  100,000 log events with their fields, with the log file sink installed and
//               until they are in the file, against the same events without it (standard
//               error, at its usual level, sent to /dev/null for the run); both sides beside
//               an idle thread, since the program never logs alone in its process. Goal: at
//               most 1.5x.
#include <fcntl.h>
#include <unistd.h>

#include <benchmark/benchmark.h>

#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "vantorel/ai-gateway/ai-gateway.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/json/json.h"
#include "vantorel/log/file_sink.h"
#include "vantorel/log/log.h"
#include "vantorel/telemetry/telemetry.h"

namespace {

using namespace vnt;
namespace fs = std::filesystem;

constexpr std::size_t kLogBytes = 64u << 20;
constexpr std::size_t kDoctorBytes = 5'000'000;
constexpr int kEvents = 100'000;

std::string log_text(int seed) {
  std::string text;
  text.reserve(kLogBytes + 512);
  for (int i = 0; text.size() < kLogBytes; ++i) {
    text += R"({"level":"INFO","message":"repository status read in 41 ms","repo":"repo-)";
    text += std::to_string((i + seed) % 13);
    text += R"(","target":"app_core","time":"2026-01-01T10:20:30.123456Z")";
    if (i % 100 == 0) text += R"(,"remote":"https://ann:ghp_0123456789abcdefghijklmnopqrstuv@example.com/r.git")";
    text += "}\n";
  }
  text.resize(text.rfind('\n', kLogBytes) + 1);
  return text;
}

json::Value doctor_document() {
  json::Value reports = json::Value::array();
  std::size_t bytes = 0;
  for (int i = 0; bytes < kDoctorBytes; ++i) {
    json::Value finding = json::Value::object();
    finding.set("id", "fnd-" + std::to_string(i));
    finding.set("title", "Stale lock file: index.lock");
    finding.set("explanation", "A lock file was left by a Git process that no longer runs; "
                               "remote https://example.com/team/app.git is unaffected.");
    finding.set("evidence", json::Value(json::Value::Array{json::Value("/home/ann/src/app/.git/index.lock"),
                                                           json::Value("modified 2026-01-01T10:20:30Z")}));
    finding.set("severity", "warning");
    bytes += finding.dump().size();
    reports.push_back(std::move(finding));
  }
  return reports;
}

struct BundleSetup {
  bench::TempFolder dir{"vnt-bench-support-bundle"};
  std::vector<std::string> logs;
  telemetry::SupportBundleRequest request;

  BundleSetup() {
    for (int i = 0; i < 3; ++i) {
      logs.push_back(log_text(i));
      const fs::path path = dir.path() / ("vantorel-2026-01-0" + std::to_string(i + 1) + "T10-00-00Z.jsonl");
      bench::write_file(path, logs.back(), "w");
      request.log_files.push_back(path);
    }
    request.app_version = "0.1.18";
    request.git_version = "2.39.5";
    request.environment = *json::parse(R"({"gitRuntimes":[],"sshAgentRunning":false})");
    request.doctor = doctor_document();
  }
};

void BM_Bundle(benchmark::State& state) {
  BundleSetup setup;
  const fs::path exports = setup.dir.path() / "exports";
  std::uint32_t bare_count = 0;
  std::uint32_t ours_count = 0;
  bench::alternate(
      state,
      [&] {
        bare_count = ai_gateway::redact_json(*setup.request.doctor).report.total();
        for (const std::string& log : setup.logs) bare_count += ai_gateway::redact_secrets(log).report.total();
        benchmark::DoNotOptimize(bare_count);
      },
      [&] {
        auto written = telemetry::write_support_bundle(exports, setup.request);
        if (!written) return false;
        ours_count = written->redactions;
        return ours_count == bare_count && ours_count > 0;
      },
      [&] { fs::remove_all(exports); });
}
BENCHMARK(BM_Bundle)->Unit(benchmark::kMillisecond)->Iterations(5);

void events() {
  for (int i = 0; i < kEvents; ++i)
    log::info("app_core", "repository status read", {{"repo", "repo-7"}, {"elapsed_ms", i % 97}});
}

void BM_LogSink(benchmark::State& state) {
  bench::TempFolder dir{"vnt-bench-log-sink"};
  // The program logs beside threads of its own (its task pool, its watchers), and the kernel
  // takes its slower way to a shared descriptor table for every write then: an idle thread
  // stands for them on both sides, so that only the sink's own cost differs.
  std::mutex idle_mutex;
  std::condition_variable_any idle_wake;
  std::jthread idle([&](std::stop_token stop) {
    std::unique_lock lock(idle_mutex);
    idle_wake.wait(lock, stop, [] { return false; });
  });
  // The events would flood the terminal; the writes to standard error are kept, cheaply.
  const int saved = ::dup(2);
  const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  ::dup2(null, 2);
  ::close(null);
  auto logs = telemetry::LogDirectory::open(dir.path() / "logs");
  if (!logs) throw std::runtime_error(logs.error().what_happened);
  std::unique_ptr<log::FileSink> sink;
  // `reset` runs before each side, bare first: every second call comes before ours.
  bool ours_next = true;
  bench::alternate(
      state, [&] { events(); },
      [&] {
        events();
        // Until the events are in the file, so that the writer's work is counted too.
        sink->flush();
        return true;
      },
      [&] {
        // The sink is there for our side only, its files started afresh each time.
        sink.reset();
        fs::remove_all(logs->folder());
        fs::create_directories(logs->folder());
        ours_next = !ours_next;
        if (!ours_next) return;
        auto installed = log::FileSink::install(logs->file_sink_options());
        if (!installed) throw std::runtime_error(installed.error());
        sink = std::move(*installed);
      });
  sink.reset();
  ::dup2(saved, 2);
  ::close(saved);
}
BENCHMARK(BM_LogSink)->Unit(benchmark::kMillisecond)->Iterations(7);

}  // namespace

BENCHMARK_MAIN();
