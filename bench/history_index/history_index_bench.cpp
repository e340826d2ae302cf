// The commit search index of a 100,000-commit history on five branches with a commit-graph:
// - the first refresh against the same Git children started bare one after the other (the
//   pages of the listing and the commit count), with one bare `git log --all --name-only` of
//   the whole history beside it, which shows what paging the listing costs Git;
// - a refresh with nothing new against its bare first page and commit count;
// - a search with an author and two terms against the git log that filters the same way.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/history-tools/history-tools.h"

namespace {
namespace fs = std::filesystem;
namespace indexer = vnt::history_tools::indexer;

constexpr int kMainCommits = 90000;
constexpr int kBranches = 4;
constexpr int kBranchCommits = 2500;
constexpr uint64_t kCommits = kMainCommits + kBranches * kBranchCommits;
constexpr std::string_view kRepo = "bench-repo";

using vnt::bench::git;

// Four branches forked from main at even intervals, each with its own author, dated after
// every commit of main.
std::string branch_stream(const fs::path& dir) {
  std::string s;
  int mark = 0;
  for (int b = 0; b < kBranches; ++b) {
    const std::string fork = git(dir, {"rev-parse", "main~" + std::to_string(20000 * b + 1000)});
    for (int c = 0; c < kBranchCommits; ++c) {
      ++mark;
      const std::string date = std::to_string(1700000000 + mark) + " +0000";
      const std::string message = "topic " + std::to_string(b) + " step " + std::to_string(c) +
                                  "\n\nDetails of the step.\n";
      s +=
          "commit refs/heads/topic-" + std::to_string(b) + "\nmark :" + std::to_string(mark) + "\n";
      s += "author Topic Author " + std::to_string(b) + " <topic" + std::to_string(b) +
           "@example.com> " + date + "\n";
      s += "committer C O Mitter <c@example.com> " + date + "\n";
      s += "data " + std::to_string(message.size()) + "\n" + message;
      if (c == 0) s += "from " + fork.substr(0, 40) + "\n";
      const std::string content = "topic " + std::to_string(b) + " " + std::to_string(c) + "\n";
      s += "M 100644 inline topic" + std::to_string(b) + "/f" + std::to_string(c % 50) +
           ".txt\ndata " + std::to_string(content.size()) + "\n" + content + "\n";
    }
  }
  return s;
}

struct Fixture {
  Fixture() {
    git(folder.path(), {"init", "-q", "-b", "main"});
    git(folder.path(), {"fast-import", "--quiet"},
        vnt::bench::history_stream(200, kMainCommits, 2));
    git(folder.path(), {"fast-import", "--quiet"}, branch_stream(folder.path()));
    git(folder.path(), {"commit-graph", "write", "--reachable"});
    ctx.git_executable = "git";
    ctx.working_dir = folder.path();
    auto opened = vnt::store::open_app_db(folder.path() / "data" / "app.db");
    if (!opened) throw std::runtime_error(opened.error().what_happened);
    store = *opened;
  }
  // Runs the statements outside any timing.
  void sql(std::string_view batch) {
    auto guard = vnt::store::lock_app_db(store);
    if (!guard || !guard->connection().execute_batch(batch))
      throw std::runtime_error("cannot reset the index");
  }
  void clear_index() { sql("DELETE FROM indexed_commits; DELETE FROM indexer_state;"); }
  void fill_index() {
    clear_index();
    auto indexed = indexer::index_commits(store, ctx, kRepo);
    if (!indexed || *indexed != kCommits) throw std::runtime_error("the index is not full");
  }

  vnt::bench::TempFolder folder{"vnt-bench-history-index"};
  vnt::git::GitContext ctx;
  vnt::store::AppStore store;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// A listing page as the refresh asks for it (its marker has the length of a UUID).
std::vector<std::string> page_args(std::optional<uint64_t> skip, std::string_view fields) {
  std::vector<std::string> args = {
      "log",         "--all",
      "--name-only", "--format=%x1e01234567-89ab-4cde-8f01-23456789abcd" + std::string(fields),
      "-n",          "400"};
  if (skip) args.push_back("--skip=" + std::to_string(*skip));
  return args;
}
constexpr std::string_view kFields = "%H%x1f%an%x1f%ae%x1f%aI%x1f%s%x1f%b";

void run_bare(const std::vector<std::string>& args) {
  vnt::bench::run_bare(vnt::bench::command_spec(fixture().ctx, args));
}

// The children of a first refresh: the newest page, the count, then a page from every
// multiple of 400 until the index is full.
void BM_FirstRefresh(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::alternate(
      state,
      [&] {
        run_bare(page_args(std::nullopt, kFields));
        run_bare({"rev-list", "--count", "--all"});
        for (uint64_t skip = 400; skip < kCommits; skip += 400) run_bare(page_args(skip, kFields));
      },
      [&] {
        auto indexed = indexer::index_commits(f.store, f.ctx, kRepo);
        return indexed && *indexed == kCommits;
      },
      [&] { f.clear_index(); });
}

// The whole history in one bare listing, for comparison with the paged one.
void BM_WholeListingBare(benchmark::State& state) {
  std::vector<std::string> args = page_args(std::nullopt, kFields);
  args.resize(4);
  for (auto _ : state) run_bare(args);
}

void BM_RefreshNothingNew(benchmark::State& state) {
  Fixture& f = fixture();
  f.fill_index();
  vnt::bench::alternate(
      state,
      [&] {
        run_bare(page_args(std::nullopt, kFields));
        run_bare({"rev-list", "--count", "--all"});
      },
      [&] {
        auto indexed = indexer::index_commits(f.store, f.ctx, kRepo);
        return indexed && *indexed == 0;
      });
}

// An author and two terms: the index query (with the refresh left out, as it has its own
// figure) against git log filtering the whole history the same way.
void BM_Search(benchmark::State& state) {
  Fixture& f = fixture();
  f.fill_index();
  const auto query = indexer::parse_query("author:topic step details");
  vnt::bench::alternate(
      state,
      [&] {
        run_bare({"log", "--all", "-i", "--author=topic", "--grep=step", "--grep=details",
                  "--all-match"});
      },
      [&] {
        auto found = indexer::search(f.store, kRepo, query, 100);
        return found && found->size() == 100;
      });
}

BENCHMARK(BM_FirstRefresh)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_WholeListingBare)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_RefreshNothingNew)->Iterations(30)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Search)->Iterations(10)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  std::fprintf(stderr, "generated %llu commits in %s\n", static_cast<unsigned long long>(kCommits),
               fixture().folder.path().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
