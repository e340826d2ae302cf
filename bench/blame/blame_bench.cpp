// blame_range of a 20,000-line file that 2,000 commits touched (ten lines each, spread over
// the file) against the bare `git blame --porcelain` of the same file, alternating; and the
// porcelain reader alone. The output's size per line tells how large a file fits the
// runner's output cap: reported as lines_fitting_cap.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/history-tools/history-tools.h"

namespace {

// The commits change 2,000 x 10 = 20,000 lines in total, as many as the file has; the stream below
// relies on this to reach every line.
constexpr int kLines = 20000;
constexpr int kCommits = 2000;
constexpr int kLinesPerCommit = 10;

using vnt::bench::git;

// Renders the whole file from changed_by, which must already hold the commit's changes.
std::string file_at(std::vector<int>& changed_by, int commit) {
  std::string text;
  text.reserve(kLines * 40);
  for (int line = 0; line < kLines; ++line)
    text += "line " + std::to_string(line) + " last changed by commit " +
            std::to_string(changed_by[line]) + "\n";
  (void)commit;
  return text;
}

// The file as it stands after each commit, in one fast-import stream.
std::string blame_stream() {
  std::vector<int> changed_by(kLines, 0);
  std::string s;
  for (int c = 0; c <= kCommits; ++c) {
    if (c > 0)
      for (int k = 0; k < kLinesPerCommit; ++k)
        changed_by[(c * 7919 + k * (kLines / kLinesPerCommit)) % kLines] = c;
    const std::string content = file_at(changed_by, c);
    const std::string date = std::to_string(1600000000 + c * 60) + " +0000";
    const std::string message = "Commit " + std::to_string(c) + "\n";
    // Without a "from" line, fast-import takes the branch's current tip as parent, which makes the
    // history linear.
    s += "commit refs/heads/main\n";
    s += "author A U Thor <author@example.com> " + date + "\n";
    s += "committer C O Mitter <c@example.com> " + date + "\n";
    // The count must match the bytes that follow exactly: "Commit 12" and its newline are 10.
    s += "data " + std::to_string(message.size()) + "\n" + message;
    s += "M 100644 inline big.txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
  }
  return s;
}

struct Fixture {
  Fixture() {
    git(folder.path(), {"init", "-q", "-b", "main"});
    git(folder.path(), {"fast-import", "--quiet"}, blame_stream());
    // fast-import fills only objects and refs; blame without a revision also reads the file in the
    // working tree.
    git(folder.path(), {"checkout", "-q", "-f", "main"});
    git(folder.path(), {"commit-graph", "write", "--reachable"});
    ctx.git_executable = "git";
    ctx.working_dir = folder.path();
  }
  vnt::bench::TempFolder folder{"vnt-bench-blame"};
  vnt::git::GitContext ctx;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_BlameFile(benchmark::State& state) {
  Fixture& f = fixture();
  const auto spec = vnt::bench::command_spec(f.ctx, {"blame", "--porcelain", "--", "big.txt"});
  // Each bare run overwrites this, so the counters below describe the last one.
  std::size_t bytes = 0;
  vnt::bench::alternate(
      state, [&] { bytes = vnt::bench::run_bare(spec); },
      [&] {
        auto lines = vnt::history_tools::blame_range(f.ctx, "big.txt", std::nullopt, std::nullopt);
        // A blame that fails or returns fewer lines than the file has does not count as success.
        return lines && lines->size() == kLines;
      });
  state.counters["porcelain_bytes"] = static_cast<double>(bytes);
  // Cap divided by average bytes per line: an output of 2,000,000 bytes would be 100 a line, and a
  // cap of 10,000,000 would then fit 100,000 lines.
  state.counters["lines_fitting_cap"] =
      static_cast<double>(vnt::git::kOutputCap) / (static_cast<double>(bytes) / kLines);
}

void BM_ParsePorcelain(benchmark::State& state) {
  // Git runs once, before the loop, so only the parsing is timed.
  const std::string out = git(fixture().folder.path(), {"blame", "--porcelain", "--", "big.txt"});
  for (auto _ : state) {
    auto lines = vnt::history_tools::parse_blame_porcelain(out);
    benchmark::DoNotOptimize(lines);
  }
}

BENCHMARK(BM_BlameFile)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParsePorcelain)->Unit(benchmark::kMillisecond);

}  // namespace

// A main of its own rejects bad arguments before the costly generation, then builds the fixture
// through the message below, ahead of the first benchmark.
int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "generated %d commits of a %d-line file in %s\n", kCommits, kLines,
               fixture().folder.path().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
