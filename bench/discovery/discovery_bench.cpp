// Scanning a generated tree of 50,051 folders (50 × 10 × 99 below the root) in which 500
// leaves are repositories, hot in the page cache:
//   BM_FindDotGit      `find ROOT -name .git`, read to its end
//   BM_ScanWalk        scan_for_repositories over the same tree (no Git runs)
// and opening repositories, per repository:
//   BM_RawGitProbes    the seven Git commands of opening, spawned bare
//   BM_OpenFirstTime   open_repository_folder on repositories not opened before
//   BM_OpenAgain       open_repository_folder on repositories opened before
// Git runs per opening are counted once, through a wrapper script that logs each start.
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace {
namespace fs = std::filesystem;

constexpr int kTop = 50, kMiddle = 10, kLeaves = 99;
constexpr int kRepositories = kTop * kMiddle;  // one leaf of every middle folder
constexpr int kProbeBatch = 25;
const fs::path kGit = "/usr/bin/git";

// Runs `argv` in `dir` and returns its standard output; throws when it was killed.
std::string run(const std::vector<std::string>& argv, const fs::path& dir = {}) {
  vnt::bench::ChildOptions options;
  options.dir = dir;
  vnt::bench::ChildRun child = vnt::bench::run_child(argv, options);
  if (child.exit_code < 0) throw std::runtime_error(argv[0] + " was killed");
  return std::move(child.out);
}

struct Tree {
  Tree() {
    char pattern[] = "/tmp/vnt-bench-discovery-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    root = dir / "tree";
    for (int t = 0; t < kTop; ++t) {
      for (int m = 0; m < kMiddle; ++m) {
        const fs::path middle = root / ("t" + std::to_string(t)) / ("m" + std::to_string(m));
        for (int l = 0; l < kLeaves; ++l)
          fs::create_directories(middle / ("l" + std::to_string(l)));
        const fs::path repo = middle / ("l" + std::to_string((t * kMiddle + m) % kLeaves));
        run({kGit.string(), "init", "-q", "--template=", repo.string()});
        repositories.push_back(repo);
      }
    }
    counting_git = dir / "counting-git";
    std::ofstream script(counting_git);
    script << "#!/bin/sh\necho run >> " << (dir / "runs").string() << "\nexec " << kGit.string()
           << " \"$@\"\n";
    script.close();
    fs::permissions(counting_git, fs::perms::owner_all);
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }

  // Git runs of one opening of `repo` through the counting wrapper.
  int runs_of_opening(const fs::path& repo) const {
    fs::remove(dir / "runs");
    if (!vnt::discovery::open::open_repository_folder(counting_git, repo))
      throw std::runtime_error("cannot open " + repo.string());
    std::ifstream log(dir / "runs");
    int lines = 0;
    for (std::string line; std::getline(log, line);) ++lines;
    return lines;
  }

  fs::path dir, root, counting_git;
  std::vector<fs::path> repositories;
};

Tree& tree() {
  static Tree t;
  return t;
}

// CPU time (user and system) of this process or of its reaped children, in milliseconds:
// what the walk itself costs, whatever else the machine is busy with.
using vnt::bench::cpu_ms;

void report_cpu(benchmark::State& state, int who, double before) {
  state.counters["cpu_ms"] = (cpu_ms(who) - before) / static_cast<double>(state.iterations());
}

void BM_FindDotGit(benchmark::State& state) {
  const double before = cpu_ms(RUSAGE_CHILDREN);
  for (auto _ : state) {
    const std::string out = run({"find", tree().root.string(), "-name", ".git"});
    if (std::count(out.begin(), out.end(), '\n') != kRepositories) {
      state.SkipWithError("find did not list every repository");
      return;
    }
  }
  report_cpu(state, RUSAGE_CHILDREN, before);
}

void BM_ScanWalk(benchmark::State& state) {
  std::uint64_t visited = 0;
  const double before = cpu_ms(RUSAGE_SELF);
  for (auto _ : state) {
    std::atomic<bool> cancel = false;
    std::uint64_t found = 0;
    auto outcome = vnt::discovery::open::scan_for_repositories(tree().root, {6, 2000}, cancel,
                                                               [&](const auto&) { ++found; });
    if (!outcome || found != kRepositories) {
      state.SkipWithError("the scan did not find every repository");
      return;
    }
    visited = outcome->folders_visited;
  }
  report_cpu(state, RUSAGE_SELF, before);
  state.counters["folders_visited"] = static_cast<double>(visited);
}

// What opening runs, spawned directly: the four probes, two configuration reads, the remotes.
void BM_RawGitProbes(benchmark::State& state) {
  const std::vector<std::vector<std::string>> commands = {
      {"rev-parse", "--absolute-git-dir"},
      {"rev-parse", "--git-common-dir"},
      {"rev-parse", "--is-bare-repository"},
      {"rev-parse", "--show-toplevel"},
      {"config", "--get", "extensions.objectformat"},
      {"config", "--get", "extensions.refstorage"},
      {"remote", "-v"}};
  for (auto _ : state) {
    for (int i = 0; i < kProbeBatch; ++i) {
      for (const auto& command : commands) {
        std::vector<std::string> argv = {kGit.string()};
        argv.insert(argv.end(), command.begin(), command.end());
        benchmark::DoNotOptimize(run(argv, tree().repositories[i]));
      }
    }
  }
  state.SetItemsProcessed(state.iterations() * kProbeBatch);
}

void open_batch(benchmark::State& state, std::size_t first) {
  for (std::size_t i = first; i < first + kProbeBatch; ++i) {
    auto opened = vnt::discovery::open::open_repository_folder(kGit, tree().repositories[i]);
    if (!opened) {
      state.SkipWithError(opened.error().what_happened.c_str());
      return;
    }
  }
}

// Repositories 100 and on, a fresh batch per iteration: the adapter has seen none of them.
void BM_OpenFirstTime(benchmark::State& state) {
  std::size_t next = 100;
  for (auto _ : state) {
    if (next + kProbeBatch > tree().repositories.size()) {
      state.SkipWithError("ran out of unopened repositories");
      return;
    }
    open_batch(state, next);
    next += kProbeBatch;
  }
  state.SetItemsProcessed(state.iterations() * kProbeBatch);
}

void BM_OpenAgain(benchmark::State& state) {
  open_batch(state, 0);  // seen once before timing
  for (auto _ : state) open_batch(state, 0);
  state.SetItemsProcessed(state.iterations() * kProbeBatch);
}

BENCHMARK(BM_FindDotGit)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_ScanWalk)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);
BENCHMARK(BM_RawGitProbes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_OpenFirstTime)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);
BENCHMARK(BM_OpenAgain)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(4);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Tree& t = tree();
  // The wrapper is another Git program to the adapter, so these openings warm nothing the
  // timed ones use. Repositories from 450 on are not timed.
  const int first = t.runs_of_opening(t.repositories[450]);
  const int again = t.runs_of_opening(t.repositories[450]);
  const int other = t.runs_of_opening(t.repositories[451]);
  std::fprintf(stderr,
               "tree: %s, %d repositories\ngit runs per opening: first %d, again %d, "
               "another repository %d\n",
               t.root.c_str(), kRepositories, first, again, other);
  run({"find", t.root.string(), "-name", ".git"});  // warm the page cache
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
