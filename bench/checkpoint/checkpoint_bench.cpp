// Capturing light checkpoints and standard capsules of repositories of 10,000 and 100,000
// files (1 % modified and staged, 1,000 untracked files of 64 KiB), against the same Git
// children started bare plus `tar -cf` of the files the capsule copies, both sides in every
// iteration (the ratio counter is the median of ours/bare); and verifying a capsule, kept in
// a store of its own, against `sha256sum` of its files, alternated the same way. Wall time;
// the machine may be shared.
#include <functional>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include <benchmark/benchmark.h>

#include "vantorel/app-store/app-store.h"
#include "vantorel/bench/bench_support.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"

namespace {

namespace fs = std::filesystem;
namespace bench = vnt::bench;
using vnt::checkpoint::CapsuleCreator;
using vnt::checkpoint::CapsuleRecord;
using vnt::checkpoint::CapsuleType;
using vnt::checkpoint::CheckpointStore;

constexpr int kUntracked = 1000;
constexpr std::size_t kUntrackedSize = 64 * 1024;

struct Fixture {
  explicit Fixture(int files) : repo("vnt-bench-checkpoint", files), data("vnt-bench-capsules") {
    repo.append_to(files / 100, 100, 0, "appended\n");
    bench::git(repo.path(), {"add", "-u"});
    std::string list;
    for (const std::string& rel : repo.write_untracked(kUntracked, kUntrackedSize))
      list += rel + "\n";
    untracked_list = data.path() / "untracked.list";
    bench::write_file(untracked_list, list, "w");

    auto app = vnt::store::open_app_db(data.path() / "app.db");
    if (!app) throw std::runtime_error(app.error().what_happened);
    store.emplace(CheckpointStore::root_beside(data.path() / "app.db"), *app);
    ctx = {bench::find_git(), repo.path(), false};
  }

  bench::GeneratedRepository repo;
  bench::TempFolder data;
  fs::path untracked_list;
  std::optional<CheckpointStore> store;
  vnt::git::GitContext ctx;
};

Fixture& fixture(int files) {
  static std::map<int, std::unique_ptr<Fixture>> fixtures;
  auto& slot = fixtures[files];
  if (!slot) slot = std::make_unique<Fixture>(files);
  return *slot;
}

// The children capture runs, exactly as the adapter starts them, and tar -cf of the
// metadata it copies (and of the untracked files for a standard capsule), into `out`.
std::function<void()> bare_children(const Fixture& f, bool standard, const fs::path& out) {
  std::vector<vnt::git::GitCommandSpec> children;
  // A command the adapter refuses would measure nothing: stop the benchmark instead.
  const auto git_command_spec = [](const vnt::git::GitContext& ctx,
                                   std::vector<std::string> args, vnt::git::EnvPairs env) {
    auto spec = vnt::git::git_command_spec(ctx, args, env);
    if (!spec) throw std::runtime_error(spec.error().what_happened);
    return std::move(spec).value();
  };
  for (const char* option : {"--absolute-git-dir", "--git-common-dir", "--is-bare-repository",
                             "--show-toplevel"})
    children.push_back(git_command_spec(f.ctx, {"rev-parse", option}, {}));
  children.push_back(git_command_spec(f.ctx, {"--version"}, {}));
  children.push_back(git_command_spec(
      f.ctx, {"diff", "--cached", "--binary", "--src-prefix=a/", "--dst-prefix=b/"}, {}));
  children.push_back(
      git_command_spec(f.ctx, {"diff", "--binary", "--src-prefix=a/", "--dst-prefix=b/"}, {}));
  children.push_back(git_command_spec(f.ctx, {"config", "--local", "--list"}, {}));
  if (standard) {
    children.push_back(
        git_command_spec(f.ctx, {"ls-files", "--others", "--exclude-standard", "-z"}, {}));
    children.push_back(git_command_spec(
        f.ctx, {"bundle", "create", (out / "repository.bundle").string(), "--all"}, {}));
  }
  children.push_back(git_command_spec(f.ctx, {"symbolic-ref", "HEAD"}, {}));
  children.push_back(git_command_spec(f.ctx, {"rev-parse", "HEAD"}, {}));
  std::vector<std::string> tar_metadata = {"tar", "-cf", (out / "metadata.tar").string(), "-C",
                                           (f.repo.path() / ".git").string(), "HEAD", "refs",
                                           "logs", "index"};
  std::vector<std::string> tar_untracked = {"tar", "-cf", (out / "untracked.tar").string(), "-C",
                                            f.repo.path().string(), "-T", f.untracked_list.string()};
  return [=] {
    fs::create_directories(out);
    for (const auto& child : children) benchmark::DoNotOptimize(bench::run_bare(child));
    bench::run_child(tar_metadata);
    if (standard) bench::run_child(tar_untracked);
  };
}

// Both sides in every iteration, so that they see the same load; what each left behind is
// removed outside the timing.
void capture_against_bare(benchmark::State& state, CapsuleType type) {
  Fixture& f = fixture(static_cast<int>(state.range(0)));
  const fs::path out = f.data.path() / "bare";
  const fs::path capsules = f.store->capsule_dir("repo", "x").parent_path();
  bench::alternate(
      state, bare_children(f, type == CapsuleType::Standard, out),
      [&] {
        auto record = f.store->capture(f.ctx, "repo", type, "bench", CapsuleCreator::Operation,
                                       std::nullopt, 90);
        return record.has_value();
      },
      [&] {
        std::error_code ec;
        fs::remove_all(out, ec);
        fs::remove_all(capsules, ec);
      });
}

void BM_LightCheckpointAgainstBareChildren(benchmark::State& state) {
  capture_against_bare(state, CapsuleType::LightCheckpoint);
}
void BM_StandardCapsuleAgainstBareChildren(benchmark::State& state) {
  capture_against_bare(state, CapsuleType::Standard);
}

// The capsule the verify benchmarks read lives in a store of its own: the capture
// benchmarks remove their whole capsule folder after every side, and with random
// interleaving they run between these.
struct Kept {
  bench::TempFolder data{"vnt-bench-kept-capsule"};
  std::optional<CheckpointStore> store;
  CapsuleRecord record;
  std::vector<std::string> files;
};
const Kept& kept_capsule(int files) {
  static std::map<int, std::unique_ptr<Kept>> kept;
  auto& slot = kept[files];
  if (slot) return *slot;
  const Fixture& f = fixture(files);
  auto k = std::make_unique<Kept>();
  auto app = vnt::store::open_app_db(k->data.path() / "app.db");
  if (!app) throw std::runtime_error(app.error().what_happened);
  k->store.emplace(CheckpointStore::root_beside(k->data.path() / "app.db"), *app);
  auto record = k->store->capture(f.ctx, "repo", CapsuleType::Standard, "bench",
                                  CapsuleCreator::Operation, std::nullopt, 90);
  if (!record) throw std::runtime_error(record.error().what_happened);
  k->record = *record;
  const fs::path dir = k->store->capsule_dir("repo", k->record.id);
  // A capsule that cannot be listed is a broken fixture: timing it would mean nothing.
  auto listed = vnt::checkpoint::list_files_recursive(dir);
  if (!listed) throw std::runtime_error(listed.error().what_happened);
  for (const fs::path& file : *listed)
    if (file.filename() != "checksums.json") k->files.push_back(file.string());
  slot = std::move(k);
  return *slot;
}

// Verifying the kept capsule against `sha256sum` of its files, both in every iteration.
void BM_VerifyAgainstSha256sum(benchmark::State& state) {
  const Kept& k = kept_capsule(static_cast<int>(state.range(0)));
  std::vector<std::string> argv = {"sha256sum", "--"};
  argv.insert(argv.end(), k.files.begin(), k.files.end());
  bench::alternate(
      state, [&] { benchmark::DoNotOptimize(bench::run_child(argv)); },
      [&] {
        auto verdict = k.store->verify_integrity("repo", k.record.id);
        return verdict && *verdict == vnt::checkpoint::CapsuleIntegrity::Verified;
      });
}

#define CHECKPOINT_SIZES ->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()
BENCHMARK(BM_LightCheckpointAgainstBareChildren) CHECKPOINT_SIZES;
BENCHMARK(BM_StandardCapsuleAgainstBareChildren) CHECKPOINT_SIZES;
BENCHMARK(BM_VerifyAgainstSha256sum) CHECKPOINT_SIZES;

}  // namespace

BENCHMARK_MAIN();
