// Previews of a branch deletion and of a force push on a generated history of 200,000
// commits with 10,000 refs: build_preview, and the same Git children started bare. The
// children's argument lists are logged once by a wrapper script; the bare runs start them
// as the adapter would (git_command_spec: same program, folder and environment).
//
// Counter own_share: the fraction of the preview's CPU not spent in those children.
#include <sys/stat.h>

#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "vantorel/bench/bench_support.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace {
namespace fs = std::filesystem;
namespace bench = vnt::bench;
using vnt::OperationType;
using vnt::orchestrator::ParameterMap;

constexpr int kCommits = 200'000;
constexpr int kRefs = 10'000;

// main: a line of kCommits commits; kRefs - 3 branches spread along it; "lonely" with 20
// commits of its own; origin/main at a commit of its own beside main's tip, as after
// someone else pushed, with main tracking it.
struct History {
  History() {
    std::ostringstream stream;
    auto commit = [&](const std::string& ref, int mark, int parent, const std::string& message) {
      stream << "commit " << ref << "\nmark :" << mark << "\ncommitter B <b@example.invalid> "
             << 1700000000 + mark << " +0000\ndata " << message.size() << "\n" << message << "\n";
      if (parent > 0) stream << "from :" << parent << "\n";
      stream << "\n";
    };
    for (int i = 1; i <= kCommits; ++i) commit("refs/heads/main", i, i - 1, "c" + std::to_string(i));
    for (int r = 0; r < kRefs - 3; ++r)
      stream << "reset refs/heads/b" << r << "\nfrom :" << 1 + (r * 19) % (kCommits - 100)
             << "\n\n";
    int mark = kCommits;
    for (int i = 0; i < 20; ++i, ++mark)
      commit("refs/heads/lonely", mark + 1, i == 0 ? kCommits - 50 : mark, "lonely " + std::to_string(i));
    commit("refs/remotes/origin/main", mark + 1, kCommits - 1, "theirs");
    bench::git(dir.path(), {"init", "-q", "-b", "main"});
    bench::git(dir.path(), {"fast-import", "--quiet"}, stream.str());
    bench::git(dir.path(), {"checkout", "-q", "main"});
    bench::git(dir.path(), {"remote", "add", "origin", (dir.path() / "nowhere.git").string()});
    bench::git(dir.path(), {"config", "branch.main.remote", "origin"});
    bench::git(dir.path(), {"config", "branch.main.merge", "refs/heads/main"});
    bench::git(dir.path(), {"pack-refs", "--all"});
  }
  bench::TempFolder dir{"vnt-bench-refs"};
};

History& history() {
  static History h;
  return h;
}

vnt::orchestrator::OperationOrchestrator& orchestrator() {
  static bench::TempFolder folder{"vnt-bench-ref-db"};
  static auto store = vnt::store::open_app_db(folder.path() / "app.db");
  static vnt::orchestrator::OperationOrchestrator o(
      vnt::checkpoint::CheckpointStore(folder.path() / "capsules", *store), *store, std::nullopt,
      90, nullptr);
  return o;
}

struct Case {
  OperationType type;
  ParameterMap params;
};

Case case_of(int which) {
  if (which == 0) return {OperationType::BranchDelete, {{"name", "lonely"}}};
  return {OperationType::ForcePush, {}};
}

// A git that appends each start's arguments, NUL-separated and ended by an empty one, to a
// log and then runs the real git.
struct ArgvLog {
  ArgvLog() {
    program = folder.path() / "git";
    log = folder.path() / "argv.log";
    std::ofstream(program) << "#!/bin/sh\nprintf '%s\\0' \"$@\" '' >> '" << log.string()
                           << "'\nexec '" << bench::find_git().string() << "' \"$@\"\n";
    ::chmod(program.c_str(), 0755);
  }
  std::vector<std::vector<std::string>> take() {
    std::ifstream in(log, std::ios::binary);
    std::vector<std::vector<std::string>> starts(1);
    std::string piece;
    while (std::getline(in, piece, '\0')) {
      if (piece.empty()) {
        starts.emplace_back();
      } else {
        starts.back().push_back(piece);
      }
    }
    starts.pop_back();
    fs::remove(log);
    return starts;
  }
  bench::TempFolder folder{"vnt-bench-argv"};
  fs::path program;
  fs::path log;
};

void BM_Preview(benchmark::State& state) {
  const Case c = case_of(static_cast<int>(state.range(0)));
  const vnt::git::GitContext ctx{bench::find_git(), history().dir.path(), false};
  (void)orchestrator().build_preview(ctx, c.type, "bench", c.params);  // warms the config cache
  const bench::CpuCounter cpu;
  for (auto _ : state) {
    auto preview = orchestrator().build_preview(ctx, c.type, "bench", c.params);
    if (!preview) state.SkipWithError(preview.error().what_happened.c_str());
    benchmark::DoNotOptimize(preview);
  }
  cpu.report(state);
}

void BM_BareChildren(benchmark::State& state) {
  const Case c = case_of(static_cast<int>(state.range(0)));
  ArgvLog argv_log;
  const vnt::git::GitContext logged{argv_log.program, history().dir.path(), false};
  (void)orchestrator().build_preview(logged, c.type, "bench", c.params);
  argv_log.take();
  (void)orchestrator().build_preview(logged, c.type, "bench", c.params);
  const vnt::git::GitContext ctx{bench::find_git(), history().dir.path(), false};
  std::vector<vnt::git::GitCommandSpec> children;
  for (const auto& args : argv_log.take()) {
    auto spec = vnt::git::git_command_spec(ctx, args, {});
    if (!spec) {
      state.SkipWithError(spec.error().what_happened.c_str());
      return;
    }
    children.push_back(std::move(*spec));
  }
  state.counters["children"] = static_cast<double>(children.size());
  const bench::CpuCounter cpu;
  for (auto _ : state)
    for (const auto& child : children) benchmark::DoNotOptimize(bench::run_bare(child));
  cpu.report(state);
}

void cases(benchmark::internal::Benchmark* b) {
  for (int which : {0, 1}) b->Arg(which);
  b->ArgName("op")->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_Preview)->Apply(cases);
BENCHMARK(BM_BareChildren)->Apply(cases);

}  // namespace

BENCHMARK_MAIN();
