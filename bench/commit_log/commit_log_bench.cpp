// Reading pages of 100, 1,000 and 10,000 commits of a 100,000-commit history: the bare git log
// (read to its end, nothing parsed), ops::commit_log (runner, parsing, lanes), and the parsing
// and lane assignment alone on the same output.
#include <fcntl.h>
#include <sys/resource.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/git-native-adapter/log.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

constexpr int kCommits = 100000;

// Runs git with `args` in `dir`, feeding `input`, and returns its standard output.
std::string run(const fs::path& dir, const std::vector<std::string>& args,
                const std::string& input = {}) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  ::posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  ::posix_spawn_file_actions_addclose(&actions, in[1]);
  ::posix_spawn_file_actions_addclose(&actions, out[0]);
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
  ::close(out[1]);
  if (rc != 0) throw std::runtime_error("cannot start git");
  // The generator's stream is written whole before reading; fast-import prints nothing.
  for (std::size_t done = 0; done < input.size();) {
    const ssize_t n = ::write(in[1], input.data() + done, input.size() - done);
    if (n <= 0) throw std::runtime_error("write to git failed");
    done += static_cast<std::size_t>(n);
  }
  ::close(in[1]);
  std::string output;
  char buffer[65536];
  for (ssize_t n; (n = ::read(out[0], buffer, sizeof buffer)) > 0;) output.append(buffer, n);
  ::close(out[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    throw std::runtime_error("git " + args.front() + " failed");
  }
  return output;
}

// A mainline with a feature branch forked every 25 commits, four commits long, merged back
// three mainline commits later, and a tag every 1,000 commits: a few lanes wide throughout.
std::string history_stream() {
  std::string s;
  int mark = 0;
  int main_tip = 0;
  int made = 0;
  auto commit = [&](const std::string& ref, int from, int merge) {
    ++mark;
    ++made;
    const std::string message = "Change number " + std::to_string(made) + "\n\nSome body text.\n";
    const std::string content = "line " + std::to_string(made) + "\n";
    s += "commit " + ref + "\nmark :" + std::to_string(mark) + "\n";
    s += "author A U Thor <author@example.com> " + std::to_string(1600000000 + made) + " +0000\n";
    s += "committer C O Mitter <committer@example.com> " + std::to_string(1600000000 + made) +
         " +0000\n";
    s += "data " + std::to_string(message.size()) + "\n" + message;
    if (from > 0) s += "from :" + std::to_string(from) + "\n";
    if (merge > 0) s += "merge :" + std::to_string(merge) + "\n";
    s += "M 100644 inline f" + std::to_string(made % 200) + ".txt\ndata " +
         std::to_string(content.size()) + "\n" + content + "\n";
    if (made % 1000 == 0) {
      s += "tag v" + std::to_string(made) + "\nfrom :" + std::to_string(mark) +
           "\ntagger C O Mitter <committer@example.com> 1600000000 +0000\ndata 0\n\n";
    }
    return mark;
  };
  while (made < kCommits) {
    main_tip = commit("refs/heads/main", main_tip, 0);
    if (made % 25 != 0 || made + 8 > kCommits) continue;
    int side = main_tip;
    for (int i = 0; i < 4; ++i) side = commit("refs/heads/feature", side, 0);
    for (int i = 0; i < 3; ++i) main_tip = commit("refs/heads/main", main_tip, 0);
    main_tip = commit("refs/heads/main", main_tip, side);
  }
  return s;
}

struct Fixture {
  Fixture() {
    char pattern[] = "/tmp/vnt-bench-commit-log-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    run(dir, {"init", "-q", "-b", "main"});
    run(dir, {"fast-import", "--quiet"}, history_stream());
    run(dir, {"checkout", "-q", "main"});
    run(dir, {"commit-graph", "write", "--reachable"});
    ctx.git_executable = "git";
    ctx.working_dir = dir;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  fs::path dir;
  vnt::git::GitContext ctx;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The log command exactly as ops::commit_log gives it to the runner.
std::vector<std::string> log_args(int count) {
  return {"log",    "--no-textconv",  "--no-ext-diff", "--topo-order", "--branches",
          "--remotes", "--tags",      "--decorate=full",
          "--format=" + std::string(vnt::git::COMMIT_RECORD_FORMAT),
          "-n",     std::to_string(count), "HEAD", "--"};
}

// CPU time of the reaped child processes so far: Git's own work, unaffected by how busy the
// machine is otherwise.
double children_cpu_ms() {
  rusage usage{};
  ::getrusage(RUSAGE_CHILDREN, &usage);
  auto ms = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
  return ms(usage.ru_utime) + ms(usage.ru_stime);
}

void report_git_cpu(benchmark::State& state, double before) {
  state.counters["git_cpu_ms"] = (children_cpu_ms() - before) / static_cast<double>(state.iterations());
}

void BM_BareGitLog(benchmark::State& state) {
  const auto args = log_args(static_cast<int>(state.range(0)));
  const double before = children_cpu_ms();
  for (auto _ : state) benchmark::DoNotOptimize(run(fixture().dir, args));
  report_git_cpu(state, before);
}

void BM_CommitLog(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const double before = children_cpu_ms();
  for (auto _ : state) {
    auto page = vnt::git::ops::commit_log(fixture().ctx, 0, count);
    if (!page || page->size() != count) {
      state.SkipWithError("commit_log failed");
      return;
    }
    benchmark::DoNotOptimize(page);
  }
  report_git_cpu(state, before);
}

void BM_ParseAndLanes(benchmark::State& state) {
  const std::string out = run(fixture().dir, log_args(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto commits = vnt::git::parse_commit_records(vnt::git::lossy_utf8_string(out));
    benchmark::DoNotOptimize(commits);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

BENCHMARK(BM_BareGitLog)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitLog)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndLanes)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Generated before any timing starts.
  std::fprintf(stderr, "generated %d commits in %s\n", kCommits, fixture().dir.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
