// The provisioning jobs, from the start command to the job's last "provisioning-progress"
// event, each alternated with the bare program doing the same work:
//   BM_CloneJob      Provisioning::clone_repository_start of a local repository of 5,000 files in
//                    500 commits (clone, checks and the catalogue entry), against
//                    `git clone --no-hardlinks` of the same source. Goal: at most 1.05x.
//   BM_DiscoverJob   Provisioning::discover_repositories_start over 20,000 folders holding 200
//                    repositories, against `find ROOT -maxdepth 7 -name .git`. Goal: at most
//                    1.1x.
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <vector>

#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/app-core/provisioning.h"
#include "vantorel/app-core/provisioning_commands.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/catalogue.h"

namespace {
namespace fs = std::filesystem;
using vnt::bench::git;
using vnt::core::ProvisioningProgress;
using vnt::core::ProvisioningState;

constexpr int kFiles = 5000, kCommits = 500;
constexpr int kTop = 20, kMiddle = 10, kLeaves = 100;

// Waits for a job's last progress event.
class JobSink : public vnt::core::CoreEventSink {
 public:
  void emit(const vnt::core::CoreEvent& event) override {
    const auto* progress = std::get_if<ProvisioningProgress>(&event);
    if (!progress || progress->state == ProvisioningState::Running) return;
    std::lock_guard lock(mutex_);
    finished_.push_back(*progress);
    changed_.notify_all();
  }
  // True when the job succeeded; otherwise its error goes to standard error.
  bool wait_for(const std::string& job_id) {
    std::unique_lock lock(mutex_);
    for (;;) {
      for (const ProvisioningProgress& done : finished_) {
        if (done.job_id != job_id) continue;
        if (done.state == ProvisioningState::Succeeded) return true;
        std::fprintf(stderr, "job %s ended: %s\n", job_id.c_str(),
                     done.error ? done.error->fmt_display().c_str() : "without an error");
        return false;
      }
      changed_.wait(lock);
    }
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<ProvisioningProgress> finished_;
};

// A core on "<data>/vantorel/app.db" that runs `git`.
std::shared_ptr<vnt::core::AppCore> start_core(const fs::path& data, const fs::path& git,
                                               std::shared_ptr<JobSink> sink) {
  vnt::core::GitRuntimeResolution resolution;
  resolution.runtime =
      vnt::core::SelectedGitRuntime{git, "", vnt::core::GitRuntimeSource::System, false};
  auto built = vnt::core::AppCore::construct(data / "vantorel" / "app.db", std::move(resolution),
                                             std::move(sink));
  if (!built) throw std::runtime_error(built.error().fmt_display());
  return std::move(*built);
}

struct Fixture {
  Fixture() {
    vnt::log::set_stderr_level(vnt::log::Level::error);
    ::setenv("VANTOREL_ALLOW_LOCAL_CLONE_SOURCE", "1", 1);
    source = folder.path() / "source";
    fs::create_directories(source);
    git(source, {"init", "-q", "-b", "main"});
    git(source, {"fast-import", "--quiet"}, vnt::bench::history_stream(kFiles, kCommits, 10));
    git(source, {"checkout", "-q", "main"});
    tree = folder.path() / "tree";
    for (int t = 0; t < kTop; ++t)
      for (int m = 0; m < kMiddle; ++m) {
        const fs::path middle = tree / ("t" + std::to_string(t)) / ("m" + std::to_string(m));
        for (int l = 0; l < kLeaves; ++l) fs::create_directories(middle / ("l" + std::to_string(l)));
        git(middle / ("l" + std::to_string((t + m) % kLeaves)), {"init", "-q", "--template="});
      }
    core = start_core(folder.path() / "data", vnt::bench::find_git(), sink);
  }

  vnt::bench::TempFolder folder{"vnt-bench-provisioning"};
  fs::path source, tree;
  std::shared_ptr<JobSink> sink = std::make_shared<JobSink>();
  std::shared_ptr<vnt::core::AppCore> core;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

void BM_CloneJob(benchmark::State& state) {
  Fixture& f = fixture();
  const fs::path parent = f.folder.path() / "clones";
  int n = 0;
  std::string name;
  {
    // The Git children of one job, counted once through a recording git that a core of its
    // own (in a data folder of its own) runs.
    vnt::bench::GitRecorder recorder;
    auto counting = start_core(f.folder.path() / "counting-data", recorder.program(), f.sink);
    fs::create_directories(parent);
    vnt::core::CloneJobRequest request;
    request.url = f.source.string();
    request.parent_directory = parent.string();
    request.directory_name = "counted";
    auto job = counting->provisioning().clone_repository_start(request);
    const bool done = job && f.sink->wait_for(*job);
    counting.reset();
    const auto children = recorder.take();
    state.counters["children"] = static_cast<double>(children.size());
    for (const auto& child : children)
      std::fprintf(stderr, "clone job child: %s\n", child.argv.size() > 1 ? child.argv[1].c_str() : "");
    if (!done) {
      state.SkipWithError("the counted clone failed");
      return;
    }
  }
  vnt::bench::alternate(
      state,
      [&] {
        git(parent, {"clone", "-q", "--no-hardlinks", f.source.string(), name + "-bare"});
      },
      [&] {
        vnt::core::CloneJobRequest request;
        request.url = f.source.string();
        request.parent_directory = parent.string();
        request.directory_name = name;
        auto job = f.core->provisioning().clone_repository_start(request);
        if (!job) std::fprintf(stderr, "clone refused: %s\n", job.error().fmt_display().c_str());
        return job && f.sink->wait_for(*job);
      },
      [&] {
        // Every clone is the same repository to the catalogue: the last one's entry goes.
        auto listed = vnt::discovery::catalogue::list_repositories(f.core->store());
        if (!listed) throw std::runtime_error(listed.error().fmt_display());
        for (const vnt::Repository& entry : *listed)
          if (!vnt::discovery::catalogue::delete_repository(f.core->store(), entry.id))
            throw std::runtime_error("cannot remove a clone's catalogue entry");
        std::error_code ec;
        fs::remove_all(parent, ec);
        fs::create_directories(parent);
        name = "clone-" + std::to_string(++n);
      });
}
BENCHMARK(BM_CloneJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(20);

void BM_DiscoverJob(benchmark::State& state) {
  Fixture& f = fixture();
  vnt::bench::alternate(
      state,
      [&] {
        vnt::bench::ChildOptions options;
        options.keep_stdout = false;
        vnt::bench::run_child({"find", f.tree.string(), "-maxdepth", "7", "-name", ".git"},
                              options);
      },
      [&] {
        vnt::core::DiscoverJobRequest request;
        request.root = f.tree.string();
        auto job = f.core->provisioning().discover_repositories_start(request);
        return job && f.sink->wait_for(*job);
      });
}
BENCHMARK(BM_DiscoverJob)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(20);

}  // namespace

BENCHMARK_MAIN();
