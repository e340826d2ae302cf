// "catalogue_list" over 100 catalogued repositories, each with an "origin" remote:
//   BM_RawRemoteListing   100 bare `git remote -v` children, one per repository folder
//   BM_CatalogueList      Repositories::catalogue_list with the system Git (remotes unchanged, so
//                         nothing is written back)
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/log/log.h"

namespace {

namespace fs = std::filesystem;
using vnt::bench::CpuCounter;

// Sets both the size of the fixture and the count that BM_CatalogueList expects back.
constexpr int kRepositories = 100;

// Events raised while repositories are added or listed end here, so neither set-up nor timing
// depends on a receiver.
class NullSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent&) override {}
};

// Creates the repositories on disk first, then the core, then the catalogue entries, since
// catalogue_add is given folders that must already exist.
struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    const fs::path git = vnt::bench::find_git();
    for (int r = 0; r < kRepositories; ++r) {
      const fs::path repo = folder.path() / ("repo-" + std::to_string(r));
      fs::create_directories(repo);
      vnt::bench::git(repo, {"init", "-q"});
      // Adding a remote only writes to the repository's configuration; the address is never
      // contacted, so no network is needed.
      vnt::bench::git(repo, {"remote", "add", "origin",
                             "https://example.com/team/repo-" + std::to_string(r) + ".git"});
      repositories.push_back(repo);
    }
    // The Git runtime is handed over ready-made, naming the same executable that the bare side
    // starts.
    vnt::core::GitRuntimeResolution resolution;
    resolution.runtime = vnt::core::SelectedGitRuntime{git, "", vnt::core::GitRuntimeSource::System,
                                                       false};
    auto built = vnt::core::AppCore::construct(folder.path() / "vantorel" / "app.db",
                                               std::move(resolution),
                                               std::make_shared<NullSink>());
    if (!built) throw std::runtime_error(built.error().fmt_display());
    core = std::move(*built);
    for (const fs::path& repo : repositories) {
      // Entries go in through the core's own call rather than by SQL, so the listing later reads
      // what the application itself stores.
      auto added = core->repositories().catalogue_add(repo.string());
      if (!added) throw std::runtime_error(added.error().fmt_display());
    }
  }

  // Members are destroyed in reverse order: the core, whose app.db lies in this folder, is
  // released before the folder object.
  vnt::bench::TempFolder folder{"vnt-bench-catalogue"};
  std::vector<fs::path> repositories;
  std::shared_ptr<vnt::core::AppCore> core;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_RawRemoteListing(benchmark::State& state) {
  const Fixture& f = fixture();
  // Looked up once, outside the loop, so that finding Git is not charged to the children.
  const std::string git = vnt::bench::find_git().string();
  // Created after the fixture, which keeps the set-up out of its figures.
  CpuCounter cpu;
  for (auto _ : state) {
    for (const fs::path& repo : f.repositories) {
      // The children run one after another, each in its own repository folder, so an iteration
      // costs the sum of 100 process starts.
      auto run = vnt::bench::run_child({git, "remote", "-v"}, {.dir = repo});
      if (run.exit_code != 0) throw std::runtime_error("git remote -v failed");
      benchmark::DoNotOptimize(run.out);
    }
  }
  cpu.report(state);
}
BENCHMARK(BM_RawRemoteListing)->Unit(benchmark::kMillisecond);

void BM_CatalogueList(benchmark::State& state) {
  Fixture& f = fixture();
  CpuCounter cpu;
  for (auto _ : state) {
    auto listed = f.core->repositories().catalogue_list();
    // A shorter list would mean less work and a flattering time, so anything but 100 entries ends
    // the benchmark with an error and no CPU report.
    if (!listed || listed->size() != kRepositories) {
      state.SkipWithError("the catalogue did not list every repository");
      return;
    }
    benchmark::DoNotOptimize(listed);
  }
  cpu.report(state);
}
BENCHMARK(BM_CatalogueList)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
