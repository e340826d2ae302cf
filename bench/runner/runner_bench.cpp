// run_git against the same child started bare (posix_spawn, read both pipes, wait): the
// difference is what hardening, draining and the configuration cache cost per run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/stream_child.h"
#include "vantorel/git-native-adapter/write.h"

namespace {

namespace fs = std::filesystem;
using vnt::git::GitCommandSpec;
using vnt::git::GitContext;
using vnt::bench::find_git;
using vnt::bench::run_bare;

// Runs one git command in `dir` through the runner itself and throws if it fails, so a broken
// set-up stops the program. The output comes back as raw bytes, with the line end git prints still
// attached.
std::string git_out(const fs::path& git, const fs::path& dir, std::vector<std::string> args) {
  GitContext ctx{git, dir, false};
  auto out = vnt::git::ops::run_write(ctx, args, vnt::git::checked_write());
  if (!out) throw std::runtime_error(out.error().what_happened);
  return out->stdout_bytes;
}

// A repository holding one 5 MB blob; removed at exit.
struct BlobRepo {
  fs::path git = find_git();
  fs::path root;
  std::string blob;
  BlobRepo() {
    std::string pattern = (fs::temp_directory_path() / "vnt-bench-XXXXXX").string();
    // mkdtemp overwrites the X's in the buffer it is given, which is why the pattern is a mutable
    // string.
    root = ::mkdtemp(pattern.data());
    git_out(git, root, {"init", "-q", "."});
    {
      // The inner block closes the stream, and so flushes it, before hash-object reads the file.
      std::ofstream file(root / "big.bin", std::ios::binary);
      // 99 characters and a newline make 100 bytes; 50,000 such lines give the 5,000,000 bytes
      // that the 5 MB benchmarks check for.
      std::string line(99, 'x');
      line += '\n';
      for (int i = 0; i < 50'000; ++i) file << line;
    }
    // `-w` stores the object in the repository, so `cat-file` can read it by its id without any
    // commit. The id is printed with a newline, which has to go before it can serve as an
    // argument.
    blob = git_out(git, root, {"hash-object", "-w", "big.bin"});
    blob.pop_back();
  }
  ~BlobRepo() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
};

// Built on the first call. The benchmarks call it before their loops, so the set-up is not timed.
BlobRepo& repo() {
  static BlobRepo instance;
  return instance;
}

void BM_RunGitVersion(benchmark::State& state) {
  GitContext ctx{repo().git, repo().root, false};
  for (auto _ : state) {
    auto out = vnt::git::ops::run_write(ctx, {"--version"}, vnt::git::checked_write());
    if (!out) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(out);
  }
}

void BM_BareVersion(benchmark::State& state) {
  GitContext ctx{repo().git, repo().root, false};
  // The spec is built once, ahead of the loop, so the timed part is the child's run alone.
  const GitCommandSpec spec = vnt::bench::command_spec(ctx, {"--version"}, {});
  for (auto _ : state) benchmark::DoNotOptimize(run_bare(spec));
}

void BM_RunGit5MB(benchmark::State& state) {
  GitContext ctx{repo().git, repo().root, false};
  const std::vector<std::string> args = {"cat-file", "blob", repo().blob};
  for (auto _ : state) {
    auto out = vnt::git::ops::run_write(ctx, args, vnt::git::checked_write());
    // The size is checked as well as the success, since a truncated read would otherwise pass for
    // a fast run.
    if (!out || out->stdout_bytes.size() != 5'000'000) state.SkipWithError("run failed");
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 5'000'000);
}

void BM_Bare5MB(benchmark::State& state) {
  GitContext ctx{repo().git, repo().root, false};
  const GitCommandSpec spec = vnt::bench::command_spec(ctx, {"cat-file", "blob", repo().blob}, {});
  for (auto _ : state) {
    if (run_bare(spec) != 5'000'000) state.SkipWithError("bare run failed");
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * 5'000'000);
}

// Both children back to back in each iteration, so that a busy machine's drift falls on both
// alike; reports the medians of the bare time and of the runner's extra time per run.
void paired(benchmark::State& state, const std::vector<std::string>& args) {
  GitContext ctx{repo().git, repo().root, false};
  const GitCommandSpec spec = vnt::bench::command_spec(ctx, args, {});
  using Ms = std::chrono::duration<double, std::milli>;
  std::vector<double> bare, extra;
  bool runner_first = false;
  for (auto _ : state) {
    using Clock = std::chrono::steady_clock;
    auto time_bare = [&] {
      auto t0 = Clock::now();
      benchmark::DoNotOptimize(run_bare(spec));
      return Ms(Clock::now() - t0).count();
    };
    auto time_runner = [&] {
      auto t0 = Clock::now();
      auto out = vnt::git::ops::run_write(ctx, args, vnt::git::checked_write());
      if (!out) state.SkipWithError("run failed");
      return Ms(Clock::now() - t0).count();
    };
    // Alternating the order keeps whatever the first run leaves behind off one side.
    double b, r;
    if (runner_first) {
      r = time_runner();
      b = time_bare();
    } else {
      b = time_bare();
      r = time_runner();
    }
    runner_first = !runner_first;
    bare.push_back(b);
    // The difference is taken within one iteration and the median afterwards. With bare times 2,
    // 3, 10 and runner times 3, 5, 11 the extras are 1, 2, 1: the overhead is 1, whereas
    // subtracting the medians would give 2.
    extra.push_back(r - b);
  }
  // Reorders the vector it is given, so values of one iteration no longer share an index
  // afterwards. An even count yields the upper middle value: 1, 2, 3, 4 gives 3.
  auto median = [](std::vector<double>& v) {
    if (v.empty()) return 0.0;
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(v.size() / 2), v.end());
    return v[v.size() / 2];
  };
  // The benchmark's own time column covers both children together; only these counters tell them
  // apart.
  state.counters["bare_ms"] = median(bare);
  state.counters["overhead_ms"] = median(extra);
}

void BM_PairedVersion(benchmark::State& state) { paired(state, {"--version"}); }
void BM_Paired5MB(benchmark::State& state) { paired(state, {"cat-file", "blob", repo().blob}); }

// The work happens in child processes, whose CPU time the benchmark's default clock does not
// count, so wall time is used to measure and to choose the number of iterations.
BENCHMARK(BM_PairedVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Paired5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BareVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunGitVersion)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Bare5MB)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RunGit5MB)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
