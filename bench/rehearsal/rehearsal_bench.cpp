// A merge rehearsal on a generated tree of 100,000 files: rehearse_merge (sandbox worktree,
// "merge --no-commit --no-ff", the unmerged-path status and the removal), and the four bare
// git commands doing the same: "worktree add --detach", the merge, "status --porcelain=v2 -z"
// and "worktree remove --force".
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/safeops-simulator/safeops-simulator.h"

extern char** environ;

namespace {
namespace fs = std::filesystem;

void git(const fs::path& dir, std::vector<std::string> args) {
  args.insert(args.begin(), "git");
  std::vector<char*> argv;
  for (auto& s : args) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  ::posix_spawn_file_actions_init(&actions);
  ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  ::posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  pid_t pid = -1;
  const int rc = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  ::posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start git");
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || (WEXITSTATUS(status) != 0 && args[1] != "merge"))
    throw std::runtime_error("git " + args[1] + " failed");
}

struct Tree;
void bare_round(const Tree& t);

// 100,000 files in folders of 100 on main; "topic" changes one of them.
struct Tree {
  Tree() {
    char pattern[] = "/tmp/vnt-bench-rehearsal-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    root = pattern;
    dir = root / "repo";
    fs::create_directories(dir);
    git(dir, {"init", "-q", "-b", "main"});
    for (int i = 0; i < 100000; ++i) {
      const fs::path file =
          dir / ("d" + std::to_string(i / 100)) / ("f" + std::to_string(i) + ".txt");
      fs::create_directories(file.parent_path());
      std::ofstream(file) << "line " << i << "\n";
    }
    const std::vector<std::string> id = {"-c", "user.name=b", "-c", "user.email=b@example.invalid"};
    git(dir, {"add", "-A"});
    auto commit = id;
    commit.insert(commit.end(), {"commit", "-q", "-m", "base"});
    git(dir, commit);
    git(dir, {"checkout", "-q", "-b", "topic"});
    std::ofstream(dir / "d0/f0.txt") << "topic\n";
    auto topic = id;
    topic.insert(topic.end(), {"commit", "-q", "-am", "topic"});
    git(dir, topic);
    git(dir, {"checkout", "-q", "main"});
    // The set-up wrote 100,000 files and as many objects. Flushed here, and with one untimed
    // round of the bare commands, their write-back and cold caches land on no benchmark:
    // the first one registered used to pay for them alone.
    ::sync();
    bare_round(*this);
    ::sync();
  }
  ~Tree() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  fs::path dir;
};

Tree& tree() {
  static Tree t;
  return t;
}

// What both sides do: a detached worktree at HEAD, the merge in it, its status, its removal.
void bare_round(const Tree& t) {
  const std::string sandbox = (t.root / "bare-sandbox").string();
  git(t.dir, {"worktree", "add", "--detach", sandbox, "HEAD"});
  git(sandbox, {"merge", "--no-commit", "--no-ff", "topic"});
  git(sandbox, {"status", "--porcelain=v2", "-z"});
  git(t.dir, {"worktree", "remove", "--force", sandbox});
}

vnt::safeops_simulator::RehearsalRequest merge_request(const Tree& t) {
  vnt::safeops_simulator::RehearsalRequest request;
  request.preview.operation_type = vnt::OperationType::Merge;
  request.scratch_dir = t.root / "scratch";
  request.repository = {"git", t.dir, false};
  request.parameters = {{"ref", "topic"}};
  request.operation_type = vnt::OperationType::Merge;
  request.build_steps = [](const vnt::git::GitContext&, vnt::OperationType,
                           const vnt::orchestrator::ParameterMap&)
      -> vnt::Result<std::vector<vnt::orchestrator::commands::CommandStep>> {
    return std::vector<vnt::orchestrator::commands::CommandStep>{};
  };
  return request;
}

// One merge rehearsal; false (with the reason given to the benchmark) unless it was
// rehearsed in a sandbox.
bool rehearse_round(benchmark::State& state,
                    const vnt::safeops_simulator::RehearsalRequest& request) {
  auto preview = vnt::safeops_simulator::rehearse_merge(request, false);
  if (!preview) {
    state.SkipWithError(preview.error().fmt_display().c_str());
    return false;
  }
  if (preview->simulation_confidence == vnt::SimulationConfidence::Deterministic) return true;
  // The fallback drops the sandbox's error; make one again to say what it was.
  auto sandbox = vnt::safeops_simulator::create_sandbox_worktree(request.repository,
                                                                 request.scratch_dir, false);
  const std::string why = sandbox ? preview->simulation_limitations.value_or("not rehearsed")
                                  : sandbox.error().fmt_display();
  if (sandbox) vnt::safeops_simulator::remove_sandbox_worktree(*sandbox, request.repository);
  state.SkipWithError(why.c_str());
  return false;
}

void BM_RehearseMerge(benchmark::State& state) {
  Tree& t = tree();
  const auto request = merge_request(t);
  for (auto _ : state)
    if (!rehearse_round(state, request)) break;
}

void BM_BareGit(benchmark::State& state) {
  Tree& t = tree();
  for (auto _ : state) bare_round(t);
}

// Both sides in turns within each iteration (which goes first alternates), so that a change
// of the machine's load during the run reaches both alike; the counters give each side's
// mean and their ratio.
void BM_RehearsalAgainstBare(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  Tree& t = tree();
  const auto request = merge_request(t);
  double rehearsal_ms = 0;
  double bare_ms = 0;
  bool rehearsal_first = true;
  for (auto _ : state) {
    for (int side = 0; side < 2; ++side) {
      const bool rehearsal = (side == 0) == rehearsal_first;
      const auto start = Clock::now();
      if (rehearsal && !rehearse_round(state, request)) return;
      if (!rehearsal) bare_round(t);
      const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
      (rehearsal ? rehearsal_ms : bare_ms) += ms;
    }
    rehearsal_first = !rehearsal_first;
  }
  const double n = static_cast<double>(state.iterations());
  state.counters["rehearsal_ms"] = rehearsal_ms / n;
  state.counters["bare_ms"] = bare_ms / n;
  state.counters["ratio"] = bare_ms > 0 ? rehearsal_ms / bare_ms : 0;
}

BENCHMARK(BM_RehearseMerge)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BareGit)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_RehearsalAgainstBare)->Unit(benchmark::kMillisecond)->Iterations(4);

}  // namespace

BENCHMARK_MAIN();
