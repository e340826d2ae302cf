// Reading Git's patch text, and the whole file-diff operation (state tokens before and after,
// the diff, the whole-file view) against the one bare git diff at its heart.
#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-native-adapter/diff.h"

namespace {
namespace fs = std::filesystem;

constexpr std::size_t kPatchBytes = 8u << 20;
constexpr int kFileLines = 10000;

// Standard output of git run in `dir`; throws when it cannot start or fails.
std::string git_output(const fs::path& dir, const std::vector<std::string>& args) {
  return vnt::bench::git(dir, args);
}

// Hunks of a modified source file: context, a changed pair, now and then a moved-looking run.
std::string synthetic_patch() {
  std::string s = "diff --git a/src/big.cpp b/src/big.cpp\nindex 1111111..2222222 100644\n"
                  "--- a/src/big.cpp\n+++ b/src/big.cpp\n";
  uint64_t line = 1;
  for (int hunk = 0; s.size() < kPatchBytes; ++hunk) {
    s += "@@ -" + std::to_string(line) + ",12 +" + std::to_string(line) + ",12 @@ void f" +
         std::to_string(hunk) + "()\n";
    for (int k = 0; k < 4; ++k) s += "   int value_" + std::to_string(k) + " = compute(x, y);\n";
    for (int k = 0; k < 4; ++k) s += "-  return old_result(value_" + std::to_string(k) + ");\n";
    for (int k = 0; k < 4; ++k) s += "+  return new_result(value_" + std::to_string(k) + ");\n";
    for (int k = 0; k < 4; ++k) s += "   // trailing context line " + std::to_string(k) + "\n";
    line += 40;
  }
  return s;
}

void BM_ParseUnifiedDiff(benchmark::State& state) {
  const std::string patch = synthetic_patch();
  for (auto _ : state) {
    vnt::git::FileDiff diff = vnt::git::parse_unified_diff(patch, "src/big.cpp", false);
    benchmark::DoNotOptimize(diff);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patch.size()));
}

void BM_ParseAndMarkMovedBlocks(benchmark::State& state) {
  const std::string patch = synthetic_patch();
  for (auto _ : state) {
    vnt::git::FileDiff diff = vnt::git::parse_unified_diff(patch, "src/big.cpp", false);
    vnt::git::mark_moved_blocks(diff);
    benchmark::DoNotOptimize(diff);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * patch.size()));
}

// A repository holding a committed 10,000-line file with one line in every 100 changed.
struct Repo {
  Repo() {
    char pattern[] = "/tmp/vnt-bench-diff-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    git_output(dir, {"init", "-q", "-b", "main"});
    write_lines(false);
    git_output(dir, {"add", "big.txt"});
    git_output(dir, {"-c", "user.name=Bench", "-c", "user.email=bench@example.com", "commit",
                     "-q", "-m", "base"});
    write_lines(true);
    ctx.git_executable = "git";
    ctx.working_dir = dir;
  }
  ~Repo() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
  void write_lines(bool changed) {
    std::ofstream out(dir / "big.txt", std::ios::binary);
    for (int k = 0; k < kFileLines; ++k)
      out << "line " << k << (changed && k % 100 == 50 ? " changed" : "") << " of the file\n";
  }
  fs::path dir;
  vnt::git::GitContext ctx;
};

Repo& repo() {
  static Repo r;
  return r;
}

void BM_BareGitDiff(benchmark::State& state) {
  for (auto _ : state)
    benchmark::DoNotOptimize(git_output(repo().dir, {"diff", "--no-ext-diff", "--src-prefix=a/",
                                                     "--dst-prefix=b/", "--", "big.txt"}));
}

void BM_FileDiff(benchmark::State& state) {
  for (auto _ : state) {
    auto diff = vnt::git::ops::file_diff_default(repo().ctx, "big.txt", false);
    if (!diff || diff->hunks.size() != 100) {
      state.SkipWithError("file_diff failed");
      return;
    }
    benchmark::DoNotOptimize(diff);
  }
}

BENCHMARK(BM_ParseUnifiedDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseAndMarkMovedBlocks)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BareGitDiff)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FileDiff)->Unit(benchmark::kMillisecond);

std::size_t heap_in_use() {
  struct mallinfo2 info = ::mallinfo2();
  return info.uordblks + info.hblkhd;
}

double cpu_seconds() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

long peak_rss_kib() {
  struct rusage usage {};
  ::getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// One parse in this fresh process, where none of the records' memory has been touched before:
// what a first diff view costs, unlike the warm loop above. The patch is handed over as the
// file-diff operations hand over Git's output, so the records keep it as their text; their
// size counts it.
int first_parse() {
  std::string patch = synthetic_patch();
  const std::size_t patch_bytes = patch.size();
  const std::size_t heap_before = heap_in_use();
  const long rss_before = peak_rss_kib();
  const double cpu_start = cpu_seconds();
  const auto start = std::chrono::steady_clock::now();
  vnt::git::FileDiff diff = vnt::git::parse_unified_diff_owned(std::move(patch), "src/big.cpp", false);
  const auto stop = std::chrono::steady_clock::now();
  const double cpu = cpu_seconds() - cpu_start;
  benchmark::DoNotOptimize(diff);
  const double seconds = std::chrono::duration<double>(stop - start).count();
  const double mb = static_cast<double>(patch_bytes) / 1e6;
  const double added = static_cast<double>(heap_in_use() - heap_before);
  const double records = added + static_cast<double>(patch_bytes);
  std::printf("first parse: %.1f MB patch, %zu hunks, %.2f ms (%.0f MB/s), %.2f ms CPU (%.0f MB/s)\n",
              mb, diff.hunks.size(), seconds * 1e3, mb / seconds, cpu * 1e3, mb / cpu);
  std::printf("records: %.1f MB with the patch text they keep (%.2fx the patch; %.1f MB new); "
              "peak RSS %ld KiB (+%ld KiB in the parse)\n",
              records / 1e6, records / static_cast<double>(patch_bytes), added / 1e6,
              peak_rss_kib(), peak_rss_kib() - rss_before);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--first-parse") == 0) return first_parse();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "repository in %s\n", repo().dir.c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
