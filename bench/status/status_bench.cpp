// Capturing the status of working trees of 1,000, 10,000 and 100,000 files, clean and with
// 1 % of the files modified: ops::capture_status, and the same Git children started bare
// (argv and environment from the runner, output read and dropped, nothing parsed).
//
// Counters: git_cpu_ms is the CPU time of the Git children per capture, own_cpu_ms that of
// this process (runner threads, parsing, snapshot copies), own_share their ratio to the total;
// CPU times are used because wall time on a shared machine mostly measures the other load.
// peak_heap_kb is the most heap the capture held at once, entries the status entries it built.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/heap.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace {
namespace fs = std::filesystem;
using vnt::git::GitCommandSpec;
using vnt::git::GitContext;
using vnt::bench::CpuCounter;
using vnt::bench::run_bare;

// One commit of `files` files spread over folders of 100, checked out.
struct Tree {
  explicit Tree(int file_count) : files(file_count) {
    char pattern[] = "/tmp/vnt-bench-status-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    std::string stream = "commit refs/heads/main\nmark :1\n"
                         "committer C O Mitter <committer@example.com> 1600000000 +0000\n"
                         "data 5\nfiles\n";
    for (int i = 0; i < files; ++i) {
      const std::string content = "line one of " + std::to_string(i) + "\nline two\n";
      stream += "M 100644 inline " + path_of(i) + "\ndata " + std::to_string(content.size()) +
                "\n" + content + "\n";
    }
    vnt::bench::git(dir, {"init", "-q", "-b", "main"});
    vnt::bench::git(dir, {"fast-import", "--quiet"}, stream);
    vnt::bench::git(dir, {"reset", "-q", "--hard"});
    // Past the index's racy window, so status trusts the recorded file times.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    vnt::bench::git(dir, {"update-index", "-q", "--really-refresh"});
    ctx = GitContext{vnt::bench::find_git(), dir, false};
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  static std::string path_of(int i) {
    return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
  }
  // Appends a line to every hundredth file, once.
  void modify() {
    if (modified) return;
    for (int i = 0; i < files; i += 100) {
      std::FILE* f = std::fopen((dir / path_of(i)).c_str(), "a");
      std::fputs("appended\n", f);
      std::fclose(f);
    }
    modified = true;
  }

  fs::path dir;
  GitContext ctx;
  int files;
  bool modified = false;
};

Tree& tree(int files, bool modified) {
  static std::map<int, std::unique_ptr<Tree>> trees;
  auto& slot = trees[files];
  if (!slot) slot = std::make_unique<Tree>(files);
  if (modified) slot->modify();
  return *slot;
}

void capture(benchmark::State& state, bool modified) {
  Tree& t = tree(static_cast<int>(state.range(0)), modified);
  std::size_t entries = 0, peak = 0;
  const CpuCounter cpu;
  for (auto _ : state) {
    const vnt::bench::HeapPeak heap;
    auto status = vnt::git::ops::capture_status(t.ctx);
    if (!status) {
      state.SkipWithError(status.error().what_happened.c_str());
      return;
    }
    entries = status->staged.size() + status->unstaged.size() + status->untracked.size();
    peak = std::max(peak, heap.held());
    benchmark::DoNotOptimize(status);
  }
  cpu.report(state);
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["peak_heap_kb"] = static_cast<double>(peak) / 1024.0;
}

// The children of one stable capture: the Git directory lookup, status, write-tree on an
// index copy, status, write-tree, and the worktree numstat when files changed.
void bare_children(benchmark::State& state, bool modified) {
  Tree& t = tree(static_cast<int>(state.range(0)), modified);
  const fs::path copy = t.dir / ".git" / "bench-index-copy";
  const vnt::git::EnvPairs locks = {{"GIT_OPTIONAL_LOCKS", "0"}};
  const vnt::git::EnvPairs snapshot = {{"GIT_INDEX_FILE", copy.string()},
                                       {"GIT_OPTIONAL_LOCKS", "0"}};
  // The commands are built before timing; one that cannot be built ends the benchmark.
  auto spec = [&](std::vector<std::string> args, const vnt::git::EnvPairs& env) {
    auto built = vnt::git::git_command_spec(t.ctx, args, env);
    if (!built) throw std::runtime_error(built.error().fmt_display());
    return *built;
  };
  const auto rev_parse = spec({"rev-parse", "--absolute-git-dir"}, {});
  const auto status =
      spec({"status", "--porcelain=v2", "--branch", "--untracked-files=all", "-z"}, locks);
  const auto write_tree = spec({"write-tree"}, snapshot);
  const auto numstat = spec({"-c", "diff.autoRefreshIndex=false", "diff", "--numstat", "-z"}, locks);
  auto fresh_copy = [&] {
    state.PauseTiming();
    fs::copy_file(t.dir / ".git" / "index", copy, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
  };
  const CpuCounter cpu;
  for (auto _ : state) {
    run_bare(rev_parse);
    run_bare(status);
    fresh_copy();
    run_bare(write_tree);
    run_bare(status);
    fresh_copy();
    run_bare(write_tree);
    if (modified) run_bare(numstat);
  }
  cpu.report(state);
}

void BM_CaptureClean(benchmark::State& state) { capture(state, false); }
void BM_BareChildrenClean(benchmark::State& state) { bare_children(state, false); }
void BM_CaptureModified(benchmark::State& state) { capture(state, true); }
void BM_BareChildrenModified(benchmark::State& state) { bare_children(state, true); }

// Clean trees first: the modified runs change the trees for good.
#define STATUS_SIZES ->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)
BENCHMARK(BM_CaptureClean) STATUS_SIZES;
BENCHMARK(BM_BareChildrenClean) STATUS_SIZES;
BENCHMARK(BM_CaptureModified) STATUS_SIZES;
BENCHMARK(BM_BareChildrenModified) STATUS_SIZES;

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
