// What a user waits for when the share wizard opens its tree and its manifest, on generated
// trees: 100,000 files in 5,000 folders under "src" (and 10,000 in 500 for the memory
// comparison), and one folder of 100,000 entries. Alternating in one run:
// - the manifest preview with one include and one exclude rule, against the bare
//   `git ls-tree -r -t -z --long --full-tree` of the tree read to its end; goal at most 1.2
//   times, and the manifest's peak heap the same at 10,000 and 100,000 files within 10 %;
// - a path search, against the bare `git ls-tree -r -t -z --full-tree`; goal at most 1.2 times;
// - a 500-entry share page of the 100,000-entry folder (ids, display names, rule states),
//   against tree::list_folder's page of the same folder alone; goal at most 1.3 times.
#include <cstdio>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/bench/bench_support.h"
#include "vantorel/bench/heap.h"
#include "vantorel/share-engine/share-engine.h"

namespace {

namespace fs = std::filesystem;
using namespace vnt;

// A commit of `files` files, twenty to a folder ("src/d<i/20>/f<i>.txt", each of a few
// bytes), and beside it "big", one folder of 100,000 entries, through one fast-import.
std::string tree_stream(int files, bool with_big) {
  std::string stream = "blob\nmark :1\ndata 6\nshare\n\n";
  stream += "commit refs/heads/main\nmark :2\n"
            "committer Bench <bench@example.com> 1700000000 +0000\ndata 4\ntree\n";
  char line[96];
  for (int i = 0; i < files; ++i) {
    std::snprintf(line, sizeof line, "M 100644 :1 src/d%05d/f%06d.txt\n", i / 20, i);
    stream += line;
  }
  if (with_big) {
    for (int i = 0; i < 100000; ++i) {
      std::snprintf(line, sizeof line, "M 100644 :1 big/e%06d\n", i);
      stream += line;
    }
  }
  return stream + "\n";
}

struct Repo {
  bench::TempFolder folder{"vnt-bench-share-tree"};
  std::string commit;
  std::string tree;
  engine::GitRepoContext ctx;

  Repo(int files, bool with_big) {
    bench::git(folder.path(), {"init", "-q", "."});
    bench::git(folder.path(), {"fast-import", "--quiet"}, tree_stream(files, with_big));
    commit = bench::git(folder.path(), {"rev-parse", "refs/heads/main"});
    commit.resize(40);
    tree = bench::git(folder.path(), {"rev-parse", "refs/heads/main^{tree}"});
    tree.resize(40);
    ctx = engine::GitRepoContext{bench::find_git(), folder.path(), false};
  }
};

Repo& large() {
  static Repo repo(100000, true);
  return repo;
}

share::ShareManifestRequest manifest_request(const Repo& repo) {
  return {repo.commit,
          {{"src", ShareRuleKind::Include, true}, {"src/d00007", ShareRuleKind::Exclude, true}},
          std::nullopt};
}

void BM_ManifestPreview100k(benchmark::State& state) {
  Repo& repo = large();
  static engine::tree::TreeSessionRegistry registry;
  const auto spec = bench::command_spec(
      repo.ctx, {"ls-tree", "-r", "-t", "-z", "--long", "--full-tree", repo.tree});
  bench::alternate(
      state, [&] { benchmark::DoNotOptimize(bench::run_bare(spec)); },
      [&] {
        auto manifest = share::preview_share_manifest(repo.ctx, registry, manifest_request(repo));
        return manifest && manifest->file_count == 99980;
      });

  // The manifest's own heap at its peak, at a tenth of the size and at the full size.
  Repo small(10000, false);
  auto peak = [&](const Repo& r) {
    const bench::HeapPeak heap;
    auto manifest = share::preview_share_manifest(r.ctx, registry, manifest_request(r));
    benchmark::DoNotOptimize(manifest);
    return static_cast<double>(heap.held());
  };
  // The first read of a source asks Git for its tree and remembers it; the large tree's is
  // known from the runs above, so the small one's is learnt before either peak is taken.
  benchmark::DoNotOptimize(
      share::preview_share_manifest(small.ctx, registry, manifest_request(small)));
  const double at_10k = peak(small), at_100k = peak(repo);
  state.counters["heap_10k_kb"] = at_10k / 1024.0;
  state.counters["heap_100k_kb"] = at_100k / 1024.0;
  state.counters["heap_growth"] = at_100k / at_10k;
}
BENCHMARK(BM_ManifestPreview100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_PathSearch100k(benchmark::State& state) {
  Repo& repo = large();
  static engine::tree::TreeSessionRegistry registry;
  const auto spec =
      bench::command_spec(repo.ctx, {"ls-tree", "-r", "-t", "-z", "--full-tree", repo.tree});
  // A query that matches few paths, so the search reads the whole tree.
  const share::ShareTreeSearchRequest request{repo.commit, "F099999", std::nullopt,
                                              {{"src", ShareRuleKind::Include, true}}};
  bench::alternate(
      state, [&] { benchmark::DoNotOptimize(bench::run_bare(spec)); },
      [&] {
        auto found = share::search_share_tree(repo.ctx, registry, request);
        return found && found->entries.size() == 1 && !found->truncated;
      });
}
BENCHMARK(BM_PathSearch100k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);

void BM_SharePage500(benchmark::State& state) {
  Repo& repo = large();
  static engine::tree::TreeSessionRegistry registry;
  engine::tree::FolderListingRequest listing{500, "bench-listing", "acct", repo.tree, "big",
                                             std::nullopt};
  share::ShareTreeRequest request{repo.commit, "big", std::nullopt, 500, "bench-share",
                                  {{"big", ShareRuleKind::Include, true},
                                   {"big/e000010", ShareRuleKind::Exclude, false}}};
  bench::alternate(
      state,
      [&] {
        auto page = engine::tree::list_folder(repo.ctx, registry, listing);
        benchmark::DoNotOptimize(page);
        registry.cancel_request("bench-listing");
      },
      [&] {
        auto page = share::list_share_tree_children(repo.ctx, registry, "acct", request);
        registry.cancel_request("bench-share");
        return page && page->entries.size() == 500;
      });
}
BENCHMARK(BM_SharePage500)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(30);

}  // namespace

BENCHMARK_MAIN();
