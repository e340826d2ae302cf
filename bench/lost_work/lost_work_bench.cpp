// lost_work::scan, quick and deep, on a generated repository: 50,000 commits on main, 2,000
// branches spread over them, 40 HEAD reflog entries of commits reset away, 200 dangling
// commits, 5 capsule bundles holding some of them and 100 flight events, 60 of which record
// a deleted branch. Each side is compared with the Git children the scan started (recorded
// once, then replayed bare), alternating. Counters: the children of one scan, in all and by
// subcommand.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/lost-work/lost-work.h"

namespace {

// side_commits counts back from this number to find parents, so i * parent_stride has to stay
// below it: the last dangling commit sits on mark 50000 - 199 * 211 = 8011.
constexpr int kCommits = 50000;
constexpr int kFiles = 200;
constexpr int kBranches = 2000;
constexpr int kLostReflog = 40;
// Must be at least kDeletions, as each of those events takes its own dangling commit, and above 3
// * (kBundles - 1) = 12, the highest one that is bundled.
constexpr int kDangling = 200;
constexpr int kBundles = 5;
constexpr int kFlightEvents = 100;
constexpr int kDeletions = 60;

using vnt::bench::git;
namespace fs = std::filesystem;

// Appends to `out` and takes only lines closed by a newline: "a\nb" adds "a" and drops "b".
void lines_of(const std::string& text, std::vector<std::string>& out) {
  std::size_t start = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; end = text.find('\n', start)) {
    out.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// Commits on refs/<prefix>/<i>, each on top of a commit of main's history (by mark).
std::string side_commits(const std::string& prefix, int count, int parent_stride) {
  std::string s;
  for (int i = 0; i < count; ++i) {
    const std::string message = prefix + " work " + std::to_string(i) + "\n";
    const std::string content = prefix + " " + std::to_string(i) + "\n";
    s += "commit refs/" + prefix + "/" + std::to_string(i) + "\n";
    s += "committer C O Mitter <c@example.com> " + std::to_string(1700000000 + i) + " +0000\n";
    s += "data " + std::to_string(message.size()) + "\n" + message;
    // Marks are known only within one fast-import run, so this text has to follow main's history
    // in the same stream. With a stride of 211, commit 3 starts from mark 50000 - 633 = 49367.
    s += "from :" + std::to_string(kCommits - i * parent_stride) + "\n";
    s += "M 100644 inline " + prefix + "/" + std::to_string(i) + ".txt\ndata " +
         std::to_string(content.size()) + "\n" + content + "\n";
  }
  return s;
}

// The order of the steps matters: the side commits get temporary refs so that the reflog, the
// bundles and the events can find them by name, and those refs are deleted near the end, which is
// what makes the commits lost.
struct Fixture {
  Fixture() {
    const fs::path repo = path();
    fs::create_directories(repo);
    git(repo, {"init", "-q", "-b", "main"});
    git(repo, {"fast-import", "--quiet"},
        vnt::bench::history_stream(kFiles, kCommits, 2) + side_commits("lost", kLostReflog, 7) +
            side_commits("dangling", kDangling, 211));
    git(repo, {"checkout", "-q", "-f", "main"});

    std::vector<std::string> history;
    // rev-list prints the newest commit first, so history[0] is the tip of main.
    lines_of(git(repo, {"rev-list", "main"}), history);
    std::string refs;
    // The step is 50000 / 2000 = 25 commits: b0 is at the tip, b1 at history[25] and b1999 at
    // history[49975].
    for (int i = 0; i < kBranches; ++i)
      refs += "create refs/heads/b" + std::to_string(i) + " " +
              history[static_cast<std::size_t>(i) * (history.size() / kBranches)] + "\n";
    // One child creates all the branches in a single transaction instead of one child per branch.
    git(repo, {"update-ref", "--stdin"}, refs);

    // Reset away: HEAD moved onto each lost commit in turn, then back to main.
    for (int i = 0; i < kLostReflog; ++i)
      git(repo, {"update-ref", "--no-deref", "-m", "reset: moving to lost " + std::to_string(i),
                 "HEAD", "refs/lost/" + std::to_string(i)});
    // Because of --no-deref the updates moved HEAD itself and left main where it was, with HEAD
    // detached on the last lost commit. This attaches it to main again; its reflog keeps the 40
    // entries.
    git(repo, {"checkout", "-q", "-f", "main"});

    auto opened = vnt::store::open_app_db(folder.path() / "app.db");
    if (!opened) throw std::runtime_error(opened.error().fmt_display());
    store = *opened;
    // The recorder and the checkpoint store work on the same database, the one that seed() writes
    // to.
    recorder = std::make_unique<vnt::flight::FlightRecorder>(store);
    checkpoints =
        std::make_unique<vnt::checkpoint::CheckpointStore>(folder.path() / "capsules", store);

    // The full ids are read while the refs still exist; the cut to 40 characters drops the newline
    // after the SHA-1.
    std::vector<std::string> dangling;
    for (int i = 0; i < kDangling; ++i)
      dangling.push_back(
          vnt::bench::git(repo, {"rev-parse", "refs/dangling/" + std::to_string(i)}).substr(0, 40));
    for (int i = 0; i < kBundles; ++i) {
      const std::string id = "cap-" + std::to_string(i);
      // The day is "0" followed by one digit, giving 2024-01-01 to 2024-01-05, so this date form
      // holds for at most nine bundles.
      seed("INSERT INTO capsules (id, repository_id, type, label, created_at, created_by, "
           "size_bytes, checksum, domains_json, pinned, integrity) VALUES ('" + id +
           "', 'repo', 'standard', 'capsule " + std::to_string(i) + "', '2024-01-0" +
           std::to_string(i + 1) + "T00:00:00Z', 'user', 0, '', '[]', 0, 'verified')");
      const fs::path dir = checkpoints->capsule_dir("repo", id);
      // git bundle does not create missing folders. With "^main" each bundle holds only its one
      // dangling commit, numbers 0, 3, 6, 9 and 12, and needs the parent from main to be present.
      fs::create_directories(dir);
      git(repo, {"bundle", "create", "-q", (dir / "repository.bundle").string(),
                 "refs/dangling/" + std::to_string(i * 3), "^main"});
    }
    for (int i = 0; i < kFlightEvents; ++i) {
      vnt::flight::FlightEvent event;
      event.id = vnt::flight::new_flight_event_id();
      event.repository_id = "repo";
      event.timestamp = "2024-02-01T00:00:00Z";
      event.type = vnt::flight::FlightEventType::RefChange;
      event.title = "Branch change " + std::to_string(i);
      // Events 0 to 59 record a dangling commit as the old value; events 60 to 99 record
      // history[60] to history[99], which main still reaches.
      const std::string before =
          i < kDeletions ? dangling[static_cast<std::size_t>(i)] : history[static_cast<std::size_t>(i)];
      event.ref_movements = {{"refs/heads/gone-" + std::to_string(i), before, std::nullopt}};
      if (!recorder->record_external_event(event)) throw std::runtime_error("flight event");
    }
    // Only the names go, the objects stay in the repository. Afterwards the lost commits are
    // reachable through HEAD's reflog alone, and the dangling ones through no ref or reflog.
    std::string deletions;
    for (int i = 0; i < kLostReflog; ++i) deletions += "delete refs/lost/" + std::to_string(i) + "\n";
    for (int i = 0; i < kDangling; ++i) deletions += "delete refs/dangling/" + std::to_string(i) + "\n";
    git(repo, {"update-ref", "--stdin"}, deletions);
    // Written after the deletions, so the graph covers what the remaining refs reach and leaves
    // the lost and dangling commits out.
    git(repo, {"commit-graph", "write", "--reachable"});

    ctx.git_executable = "git";
    ctx.working_dir = repo;
  }
  fs::path path() const { return folder.path() / "repo"; }
  // The lock is held through `guard` until the batch is done; a failed lock and a failed statement
  // both end in the same exception.
  void seed(const std::string& sql) const {
    auto guard = vnt::store::lock_app_db(store);
    if (!guard || !guard->connection().execute_batch(sql)) throw std::runtime_error("seed");
  }

  // Declared first, so it is built before the members that use paths in it and destroyed after
  // them.
  vnt::bench::TempFolder folder{"vnt-bench-lost-work"};
  vnt::store::AppStore store;
  std::unique_ptr<vnt::flight::FlightRecorder> recorder;
  std::unique_ptr<vnt::checkpoint::CheckpointStore> checkpoints;
  vnt::git::GitContext ctx;
};

Fixture& fixture() {
  static Fixture f;
  return f;
}

// The subcommand of a recorded start: its first argument after the program that is no option.
std::string subcommand(const vnt::bench::GitRecorder::Start& start) {
  for (std::size_t i = 1; i < start.argv.size(); ++i)
    if (!start.argv[i].starts_with("-")) return start.argv[i];
  // Reached when the start had nothing but options; it is then counted as "children_?".
  return "?";
}

// Runs one untimed scan through the recorder to learn its Git children and its number of
// candidates, then times replaying those children against fresh scans with plain git. Quick and
// deep each record their own scan, as the list of children belongs to the mode.
void scan_against_its_children(benchmark::State& state, bool deep) {
  Fixture& f = fixture();
  vnt::bench::GitRecorder recorder;
  vnt::git::GitContext recording = f.ctx;
  // Changed on a copy, so the fixture's context keeps plain git and the timed scans do not pass
  // through the recorder.
  recording.git_executable = recorder.program();
  const auto found = vnt::lost_work::scan(recording, "repo", *f.recorder, *f.checkpoints, deep);
  if (!found) {
    state.SkipWithError(found.error().fmt_display().c_str());
    return;
  }
  const auto children = recorder.take();
  state.counters["candidates"] = static_cast<double>(found->size());
  state.counters["children"] = static_cast<double>(children.size());
  std::map<std::string, int> by_subcommand;
  // A new key starts at 0, so the children_ counters add up to "children".
  for (const auto& start : children) ++by_subcommand[subcommand(start)];
  for (const auto& [name, count] : by_subcommand)
    state.counters["children_" + name] = static_cast<double>(count);

  vnt::bench::alternate(
      state, [&] { vnt::bench::replay(children, f.path()); },
      [&] {
        // A round counts as good only if it finds as many candidates as the recorded scan;
        // otherwise the two sides would not have done the same work.
        const auto again = vnt::lost_work::scan(f.ctx, "repo", *f.recorder, *f.checkpoints, deep);
        return again && again->size() == found->size();
      });
}

void BM_ScanQuick(benchmark::State& state) { scan_against_its_children(state, false); }
void BM_ScanDeep(benchmark::State& state) { scan_against_its_children(state, true); }

// Wall time is used because much of the work happens in child processes, which this thread's CPU
// time leaves out.
BENCHMARK(BM_ScanQuick)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ScanDeep)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  // The call to fixture() in the arguments builds the whole repository here, ahead of the
  // benchmarks.
  std::fprintf(stderr, "generated %d commits, %d branches in %s\n", kCommits, kBranches,
               fixture().path().c_str());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
