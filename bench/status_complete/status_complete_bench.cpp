// The completed repository status against bare `git status --porcelain=v2 --branch
// --untracked-files=all -z`, on one generated tree of 100,000 files in folders of 100, with an
// uninitialised submodule, two stashes and 1 % of the files modified.
//
// Each iteration runs both sides, one after the other, so that the load of the shared machine
// falls on both alike; the reported time is ours, bare_ms the bare status, ratio ours / bare
// over all iterations and median_ratio the median of the iterations' own ratios, which a
// burst of load on the shared machine moves least.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/git-engine/git-engine.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kFiles = 100'000;

// Runs git with `args` in `dir` (current environment), feeding `input` and dropping its
// output; throws unless it exits 0.
void git(const fs::path& dir, const std::vector<std::string>& args, const std::string& input = {}) {
  int in[2];
  if (::pipe(in) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_addclose(&actions, in[1]);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  std::vector<std::string> full = {"git"};
  full.insert(full.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (auto& a : full) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  if (rc != 0) throw std::runtime_error("cannot start git");
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) throw std::runtime_error("write to git failed");
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("git " + args.front() + " failed");
}

std::string path_of(int i) {
  return "d" + std::to_string(i / 100) + "/f" + std::to_string(i) + ".txt";
}

void append_line(const fs::path& file, const char* line) {
  std::FILE* f = std::fopen(file.c_str(), "a");
  if (!f) throw std::runtime_error("cannot open " + file.string());
  std::fputs(line, f);
  std::fclose(f);
}

struct Repo {
  Repo() {
    char pattern[] = "/tmp/vnt-bench-status-complete-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    const std::string modules = "[submodule \"sub\"]\n\tpath = sub\n\turl = ../sub.git\n";
    std::string stream = "commit refs/heads/main\nmark :1\n"
                         "committer C O Mitter <committer@example.com> 1600000000 +0000\n"
                         "data 5\nfiles\n";
    stream += "M 100644 inline .gitmodules\ndata " + std::to_string(modules.size()) + "\n" +
              modules + "\n";
    stream += "M 160000 " + std::string(40, '1') + " sub\n";
    for (int i = 0; i < kFiles; ++i) {
      const std::string content = "line one of " + std::to_string(i) + "\nline two\n";
      stream += "M 100644 inline " + path_of(i) + "\ndata " + std::to_string(content.size()) +
                "\n" + content + "\n";
    }
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"config", "user.name", "Bench"});
    git(dir, {"config", "user.email", "bench@example.com"});
    git(dir, {"fast-import", "--quiet"}, stream);
    git(dir, {"reset", "-q", "--hard"});
    for (const char* line : {"stashed once\n", "stashed twice\n"}) {
      append_line(dir / path_of(7), line);
      git(dir, {"stash", "-q"});
    }
    for (int i = 0; i < kFiles; i += 100) append_line(dir / path_of(i), "appended\n");
    // Past the index's racy window, so status trusts the recorded file times.
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    git(dir, {"update-index", "-q", "--really-refresh"});
  }
  ~Repo() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
};

Repo& repo() {
  static Repo made;
  return made;
}

double ms_since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
      .count();
}

void BM_RepositoryStatusAgainstBareStatus(benchmark::State& state) {
  Repo& r = repo();
  const vnt::engine::GitRepoContext ctx{"/usr/bin/git", r.dir, false};
  double bare_total = 0;
  double ours_total = 0;
  std::vector<double> ratios;
  for (auto _ : state) {
    auto start = std::chrono::steady_clock::now();
    git(r.dir, {"-c", "core.fsmonitor=false", "status", "--porcelain=v2", "--branch",
                "--untracked-files=all", "-z"});
    const double bare = ms_since(start);
    start = std::chrono::steady_clock::now();
    auto status = vnt::engine::repository_status(ctx);
    const double ours = ms_since(start);
    if (!status) {
      state.SkipWithError(status.error().what_happened.c_str());
      return;
    }
    benchmark::DoNotOptimize(status);
    state.SetIterationTime(ours / 1e3);
    bare_total += bare;
    ours_total += ours;
    ratios.push_back(ours / bare);
  }
  std::sort(ratios.begin(), ratios.end());
  const std::size_t mid = ratios.size() / 2;
  state.counters["median_ratio"] =
      ratios.size() % 2 ? ratios[mid] : (ratios[mid - 1] + ratios[mid]) / 2;
  state.counters["bare_ms"] = bare_total / static_cast<double>(state.iterations());
  state.counters["ratio"] = ours_total / bare_total;
}

BENCHMARK(BM_RepositoryStatusAgainstBareStatus)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
