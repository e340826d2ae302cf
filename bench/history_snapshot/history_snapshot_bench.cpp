// Taking a history snapshot of a 10,000-commit repository through the real bridge program
// (HTTP call, dispatcher, core, two fingerprint reads, the log, JSON of every commit), against
// the bare git log the core runs, with the same arguments and 10,001 commits asked for.
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "bridge_session.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/log.h"

namespace {
namespace fs = std::filesystem;

constexpr int kCommits = 10000;

using vnt::bench::git;

std::string history_stream() {
  std::string s;
  for (int i = 1; i <= kCommits; ++i) {
    const std::string message = "Change number " + std::to_string(i) + "\n\nSome body text.\n";
    const std::string content = "line " + std::to_string(i) + "\n";
    s += "commit refs/heads/main\nmark :" + std::to_string(i) + "\n";
    s += "author A U Thor <author@example.com> " + std::to_string(1600000000 + i) + " +0000\n";
    s += "committer C O Mitter <committer@example.com> " + std::to_string(1600000000 + i) +
         " +0000\n";
    s += "data " + std::to_string(message.size()) + "\n" + message;
    s += "M 100644 inline f" + std::to_string(i % 200) + ".txt\ndata " +
         std::to_string(content.size()) + "\n" + content + "\n";
  }
  return s;
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/vnt-bench-history-snapshot-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"fast-import", "--quiet"}, history_stream());
    git(dir, {"checkout", "-q", "main"});
    bridge = std::make_unique<vnt::bridge::testing::BridgeSession>();
    if (!bridge->started()) throw std::runtime_error("bridge: " + bridge->failure());
    const std::string json =
        R"({"id":"bench","displayName":"bench","pathAlias":")" + dir.string() +
        R"(","type":"standard","objectFormat":"sha1","refFormat":"files",)"
        R"("defaultBackend":"native","workspaceId":"","pinned":false,"archived":false,)"
        R"("monitoringEnabled":false,"lastActivityAt":"2026-01-01T00:00:00Z","remotes":[]})";
    const auto inserted = vnt::bench::run_child(
        {"sqlite3", bridge->database().string(),
         "INSERT INTO repositories (id, canonical_hash, json, last_opened_at) VALUES "
         "('bench', 'bench-hash', '" + json + "', '2026-01-01T00:00:00Z')"});
    if (inserted.exit_code != 0) throw std::runtime_error("cannot catalogue the repository");
  }
  ~Fixture() {
    bridge.reset();
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  std::unique_ptr<vnt::bridge::testing::BridgeSession> bridge;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The log command as the core's history read gives it to the runner, for 10,001 commits.
std::vector<std::string> log_args() {
  return {"log",       "--no-textconv", "--no-ext-diff",   "--topo-order",
          "--branches", "--remotes",     "--tags",          "--decorate=full",
          "--format=" + std::string(vnt::git::COMMIT_RECORD_FORMAT),
          "-n",        "10001",         "HEAD",            "--"};
}

double children_cpu_ms() { return vnt::bench::cpu_ms(RUSAGE_CHILDREN); }

void BM_BareGitLog(benchmark::State& state) {
  const auto args = log_args();
  const double before = children_cpu_ms();
  for (auto _ : state) benchmark::DoNotOptimize(git(fixture().dir, args));
  state.counters["git_cpu_ms"] =
      (children_cpu_ms() - before) / static_cast<double>(state.iterations());
}

void BM_SnapshotStartThroughBridge(benchmark::State& state) {
  auto& bridge = *fixture().bridge;
  for (auto _ : state) {
    auto answer = bridge.call("repository_history_snapshot_start", R"({"repoId":"bench","limit":0})");
    if (!answer.ok) {
      state.SkipWithError(answer.body.c_str());
      return;
    }
    benchmark::DoNotOptimize(answer.body);
  }
}

void BM_SnapshotPageOfAHeldSnapshot(benchmark::State& state) {
  auto& bridge = *fixture().bridge;
  auto started = bridge.call("repository_history_snapshot_start", R"({"repoId":"bench","limit":1})");
  const vnt::json::Value* id = started.ok ? started.value.find("snapshotId") : nullptr;
  if (!id || !id->is_string()) {
    state.SkipWithError(started.body.c_str());
    return;
  }
  const std::string request = R"({"repoId":"bench","snapshotId":")" + id->as_string() +
                              R"(","offset":5000,"limit":100})";
  for (auto _ : state) {
    auto answer = bridge.call("repository_history_snapshot_page", request);
    if (!answer.ok) {
      state.SkipWithError(answer.body.c_str());
      return;
    }
    benchmark::DoNotOptimize(answer.body);
  }
}

BENCHMARK(BM_BareGitLog)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotStartThroughBridge)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SnapshotPageOfAHeldSnapshot)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Generated and started before any timing starts.
  std::fprintf(stderr, "generated %d commits in %s\n", kCommits, fixture().dir.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
