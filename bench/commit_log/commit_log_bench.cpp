// Reading pages of 100, 1,000 and 10,000 commits of a 100,000-commit history with a
// commit-graph, with its tags and without: the bare git log with the same arguments against
// ops::commit_log, alternating, and the parsing and lane assignment alone on the same output.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/log.h"

namespace {
namespace fs = std::filesystem;

constexpr int kCommits = 100000;

using vnt::bench::git;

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
    git(dir, {"init", "-q", "-b", "main"});
    git(dir, {"fast-import", "--quiet"}, history_stream());
    git(dir, {"checkout", "-q", "main"});
    git(dir, {"commit-graph", "write", "--reachable"});
    // The same history without tags, where the walk stops soon after the page instead of
    // reaching down to the oldest tag: the page whose cost is mostly ours.
    untagged = dir.string() + "-untagged";
    git(dir.parent_path(), {"clone", "-q", "--no-tags", "--local", dir.string(), untagged.string()});
    git(untagged, {"commit-graph", "write", "--reachable"});
    for (auto* c : {&ctx, &untagged_ctx}) c->git_executable = "git";
    ctx.working_dir = dir;
    untagged_ctx.working_dir = untagged;
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir, ec);
    fs::remove_all(untagged, ec);
  }
  fs::path dir;
  fs::path untagged;
  vnt::git::GitContext ctx;
  vnt::git::GitContext untagged_ctx;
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

// Both sides in turn in every iteration: the bare git log read through a pipe to its end
// (nothing parsed), then ops::commit_log (one Git run, parsing, lanes). Arguments: page size,
// and 1 for the history with its tags, 0 for the one without.
void BM_LogPage(benchmark::State& state) {
  const auto count = static_cast<uint32_t>(state.range(0));
  const bool tagged = state.range(1) != 0;
  const vnt::git::GitContext& ctx = tagged ? fixture().ctx : fixture().untagged_ctx;
  const auto args = log_args(static_cast<int>(count));
  vnt::bench::alternate(
      state, [&] { benchmark::DoNotOptimize(git(ctx.working_dir, args)); },
      [&] {
        auto page = vnt::git::ops::commit_log(ctx, 0, count);
        benchmark::DoNotOptimize(page);
        return page && page->size() == count;
      });
}

void BM_ParseAndLanes(benchmark::State& state) {
  const std::string out = git(fixture().dir, log_args(static_cast<int>(state.range(0))));
  for (auto _ : state) {
    auto commits = vnt::git::parse_commit_records(vnt::git::lossy_utf8_string(out));
    benchmark::DoNotOptimize(commits);
  }
  state.counters["bytes"] = static_cast<double>(out.size());
}

BENCHMARK(BM_LogPage)
    ->ArgsProduct({{100, 1000, 10000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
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
