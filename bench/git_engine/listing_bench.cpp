// Listing one folder of 100,000 entries: the bare `git ls-tree -z` of the folder's tree read to
// its end (nothing parsed), against tree::list_folder page by page from the root tree and the
// folder path (opening lookups, the kept-alive child, parsing, cursors), alternating.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/git-engine/tree.h"

namespace {
namespace fs = std::filesystem;
using namespace vnt::engine;

constexpr int kEntries = 100000;

// Runs git in `dir` with standard input from `input_file` (when given) and returns its
// standard output; throws unless it exits 0.
std::string run(const fs::path& dir, const std::vector<std::string>& args,
                const fs::path& input_file = {}) {
  std::vector<std::string> argv = {"git"};
  argv.insert(argv.end(), args.begin(), args.end());
  vnt::bench::ChildOptions options;
  options.dir = dir;
  options.input_file = input_file;
  vnt::bench::ChildRun child = vnt::bench::run_child(argv, options);
  if (child.exit_code != 0) throw std::runtime_error("git failed");
  return std::move(child.out);
}

std::string first_line(std::string text) {
  text.resize(text.find('\n'));
  return text;
}

struct Fixture {
  fs::path dir;
  std::string root_tree;
  std::string folder_tree;

  Fixture() {
    char pattern[] = "/tmp/vnt-bench-engine-XXXXXX";
    if (!::mkdtemp(pattern)) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    run(dir, {"init", "-q", "repo"});
    dir /= "repo";
    {
      std::ofstream(dir.parent_path() / "blob") << "x\n";
    }
    const std::string blob =
        first_line(run(dir, {"hash-object", "-w", "--stdin"}, dir.parent_path() / "blob"));
    {
      std::ofstream listing(dir.parent_path() / "entries");
      char name[16];
      for (int i = 0; i < kEntries; ++i) {
        std::snprintf(name, sizeof name, "f%06d", i);
        listing << "100644 blob " << blob << '\t' << name << '\n';
      }
    }
    folder_tree = first_line(run(dir, {"mktree"}, dir.parent_path() / "entries"));
    {
      std::ofstream(dir.parent_path() / "root") << "040000 tree " << folder_tree << "\tbig\n";
    }
    root_tree = first_line(run(dir, {"mktree"}, dir.parent_path() / "root"));
  }
  ~Fixture() {
    std::error_code ec;
    fs::remove_all(dir.parent_path(), ec);
  }
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// Every page of the folder from tree::list_folder; false unless all entries came.
bool list_all_pages(const Fixture& f, uint32_t page_size) {
  const GitRepoContext ctx{"git", f.dir, false};
  static tree::TreeSessionRegistry registry;
  tree::FolderListingRequest request;
  request.limit = page_size;
  request.request_id = "bench";
  request.tree_id = f.root_tree;
  request.folder_path = "big";
  std::size_t entries = 0;
  for (;;) {
    auto page = tree::list_folder(ctx, registry, request);
    if (!page) return false;
    entries += page->entries.size();
    benchmark::DoNotOptimize(page->entries.data());
    if (!page->next_cursor) break;
    request.cursor = page->next_cursor;
  }
  return entries == kEntries;
}

// Both sides in turn in every iteration: the bare `git ls-tree -z` of the folder's tree read
// through a pipe to its end (nothing parsed), then the whole folder page by page. Argument:
// the page size asked for.
void BM_FolderListing(benchmark::State& state) {
  Fixture& f = fixture();
  const auto page_size = static_cast<uint32_t>(state.range(0));
  vnt::bench::alternate(
      state,
      [&] {
        std::string out = run(f.dir, {"ls-tree", "-z", "--full-tree", f.folder_tree});
        benchmark::DoNotOptimize(out.data());
      },
      [&] { return list_all_pages(f, page_size); });
  state.SetItemsProcessed(state.iterations() * kEntries);
}
BENCHMARK(BM_FolderListing)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The lookups a listing makes only when its first page holds nothing of the folder.
void BM_FolderLookup(benchmark::State& state) {
  Fixture& f = fixture();
  const GitRepoContext ctx{"git", f.dir, false};
  for (auto _ : state) {
    auto id = tree::folder_object(ctx, f.root_tree, "big");
    if (!id) state.SkipWithError(id.error().what_happened.c_str());
  }
}
BENCHMARK(BM_FolderLookup)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
