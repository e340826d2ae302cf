// The facts of one commit as the explanation gathers them (diff summary, metadata, branch
// relationship) against the bare Git runs they wrap, on the tip commit of a 50,000-commit
// history that changes 2,000 files; and the answer reader on a 64 KiB answer cut short.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "ai/explanation.h"
#include "vantorel/ai-tools/ai-tools.h"
#include "vantorel/bench/bench_support.h"

namespace {

constexpr int kCommits = 50000;
constexpr int kFiles = 3000;
constexpr int kTipChanges = 2000;

using vnt::bench::git;

// The history, then a tip that rewrites the first 2,000 files.
std::string tip_stream() {
  std::string s = "commit refs/heads/main\nmark :" + std::to_string(kCommits) + "\n";
  s += "committer C O Mitter <c@example.com> 1700000000 +0000\ndata 4\ntip\n";
  s += "from :" + std::to_string(kCommits - 1) + "\n";
  for (int f = 0; f < kTipChanges; ++f) {
    const std::string content = "file " + std::to_string(f) + " at the tip\nsecond line\n";
    s += "M 100644 inline " + vnt::bench::generated_path(f) + "\ndata " +
         std::to_string(content.size()) + "\n" + content;
  }
  return s + "\n";
}

struct Fixture {
  Fixture() {
    git(folder.path(), {"init", "-q", "-b", "main"});
    git(folder.path(), {"fast-import", "--quiet"},
        vnt::bench::history_stream(kFiles, kCommits - 1, 1) + tip_stream());
    git(folder.path(), {"commit-graph", "write", "--reachable"});
    tip = git(folder.path(), {"rev-parse", "main"});
    tip.pop_back();
    ctx.git.git_executable = "git";
    ctx.git.working_dir = folder.path();
  }
  vnt::bench::TempFolder folder{"vnt-bench-ai-tools"};
  std::string tip;
  vnt::ai_tools::ToolContext ctx;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Both sides in turn: the bare show --numstat of the commit and the merge base with HEAD, as
// the adapter would start them, then the three facts as the explanation reads them.
void BM_ExplanationFacts(benchmark::State& state) {
  const Fixture& f = fixture();
  const auto show = vnt::bench::command_spec(f.ctx.git, {"show", "--numstat", "--format=", f.tip});
  const auto merge_base = vnt::bench::command_spec(f.ctx.git, {"merge-base", f.tip, "HEAD"});
  vnt::bench::alternate(
      state,
      [&] {
        benchmark::DoNotOptimize(vnt::bench::run_bare(show));
        benchmark::DoNotOptimize(vnt::bench::run_bare(merge_base));
      },
      [&] {
        auto facts = vnt::ai_tools::get_commit_facts(f.ctx, f.tip, "HEAD");
        return facts && facts->diff_summary.truncated;
      });
}

// Each tool alone, to see where the time of the facts goes: 0 metadata, 1 relationship, 2 diff.
void BM_OneTool(benchmark::State& state) {
  const Fixture& f = fixture();
  for (auto _ : state) {
    bool ok = false;
    switch (state.range(0)) {
      case 0: ok = vnt::ai_tools::get_commit_metadata(f.ctx, f.tip).has_value(); break;
      case 1: ok = vnt::ai_tools::get_branch_relationship(f.ctx, f.tip, "HEAD").has_value(); break;
      default: ok = vnt::ai_tools::get_diff_summary(f.ctx, f.tip + "^", f.tip).has_value(); break;
    }
    if (!ok) state.SkipWithError("a tool failed");
  }
}

// An answer of 64 KiB that stops inside a string of its last list.
void BM_ReadCutAnswer(benchmark::State& state) {
  std::string answer = "Here is the explanation: {\"summary\": [\"";
  while (answer.size() < 65536) answer += "a \\\"quoted\\\" word, [with] {brackets} ";
  answer.resize(65536);
  const vnt::json::Value facts = vnt::json::Value::object();
  for (auto _ : state) {
    auto result = vnt::core::ai::parse_explanation_result(answer, facts);
    benchmark::DoNotOptimize(result);
    if (result.summary.empty()) state.SkipWithError("the cut answer was not read");
  }
}

BENCHMARK(BM_ExplanationFacts)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_OneTool)->DenseRange(0, 2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ReadCutAnswer)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // Generated before any timing starts.
  std::fprintf(stderr, "generated %d commits in %s\n", kCommits, fixture().folder.path().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
