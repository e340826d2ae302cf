// A repair cut short by a crash: the back end is killed (kill -9) in the middle of a recipe,
// right after one of its Git commands did its work. The next start finds the repair in the
// journal and offers its checkpoint in the flight history, and the restore from there puts
// the repository back as it was before the repair. Nothing of the run is half-written: no
// repair run is stored and the findings stay open.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <csignal>
#include <fstream>
#include <functional>
#include <optional>
#include <string>

#include "doctor_fixture.h"
#include "evidence_fixture.h"
#include "repair_state.h"
#include "vantorel/app-store/app-store.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/flight-recorder/flight-recorder.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repair-engine/repair_store.h"
#include "vantorel/testing/cut_git.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/testing.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

constexpr const char* kRepo = "repo-1";

// One start of the back end over the data folder: app.db, its capsules and the flight history.
struct Backend {
  explicit Backend(const fs::path& data) {
    auto opened = store::open_app_db(data / "app.db");
    EXPECT_OK(opened);
    if (opened) db = *opened;
    flight.emplace(db);
    orchestrator.emplace(checkpoint::CheckpointStore(data / "capsules", db), db, *flight, 90, nullptr);
  }
  RepairStore repair() const { return RepairStore(db, evidence::quiet_options()); }
  store::AppStore db;
  std::optional<flight::FlightRecorder> flight;
  std::optional<orchestrator::OperationOrchestrator> orchestrator;
};

std::int64_t count(const store::AppStore& db, std::string_view sql) {
  auto guard = store::lock_app_db(db);
  EXPECT_OK(guard);
  auto statement = guard->connection().prepare(sql);
  EXPECT_TRUE(statement);
  EXPECT_TRUE(statement->step());
  return *statement->column_int64(0);
}

struct KillPoint {
  const char* name;
  const char* recipe;
  const char* finding;  // the start of its finding's title
  const char* word;     // an argument of the Git command after which the back end dies
  std::function<void(GitRepo&, const Backend&)> make;
  // A shell test that must hold as well ("true": the word alone decides); @REPO@ stands for
  // the repository's folder.
  std::string also_when = "true";
  // The index is corrupt: its bytes are compared, and the rest with the sound index.
  bool corrupt_index = false;
  // A linked worktree moved to another folder, which the run is given as its new place.
  bool moves_worktree = false;
};
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

void record_deletion(const Backend& backend, const std::string& tip) {
  flight::FlightEvent event;
  event.id = "fe-1";
  event.repository_id = kRepo;
  event.timestamp = "2026-01-01T00:00:00Z";
  event.type = flight::FlightEventType::RefChange;
  event.title = "Branch deleted: gone";
  event.ref_movements = {{"refs/heads/gone", tip, std::nullopt}};
  auto inserted = backend.flight->insert_event(event);
  ASSERT_OK(inserted);
}

const KillPoint kKillPoints[] = {
    {"MergeRecoveryAfterTheAbort", "interrupted-merge-recovery", "A merge is in progress", "--abort",
     [](GitRepo& repo, const Backend&) { ::vnt::testing::stop_on_conflicts(repo, false); }},
    {"RebaseRecoveryAfterTheAbort", "interrupted-rebase-recovery", "A rebase is in progress", "--abort",
     [](GitRepo& repo, const Backend&) { ::vnt::testing::stop_on_conflicts(repo, true); }},
    // The back end dies at the first Git command after the branch exists again.
    {"BranchRecoveryAfterTheBranchIsMade", "deleted-branch-recovery", "Branch deleted: gone", "",
     [](GitRepo& repo, const Backend& backend) {
       const std::string tip = repo.commit("two", "b.txt", "b\n");
       repo.git({"checkout", "-q", "-b", "gone"});
       repo.git({"checkout", "-q", "main"});
       repo.git({"branch", "-D", "gone"});
       record_deletion(backend, tip);
     },
     "[ -e '@REPO@/.git/refs/heads/gone' ]"},
    {"DetachedAnchorAfterTheRef", "detached-head-preservation", "Unanchored commits on a detached HEAD",
     "update-ref",
     [](GitRepo& repo, const Backend&) {
       repo.git({"checkout", "-q", "--detach"});
       repo.commit("detached", "d.txt", "d\n");
     }},
    {"UpstreamRepairAfterTheUnset", "invalid-upstream-repair", "Invalid upstream on refs/heads/other",
     "--unset-upstream",
     [](GitRepo& repo, const Backend&) {
       repo.git({"remote", "add", "origin", (repo.root() / "nowhere").string()});
       repo.git({"branch", "other"});
       repo.git({"config", "branch.other.remote", "origin"});
       repo.git({"config", "branch.other.merge", "refs/heads/gone"});
     }},
    {"IndexRebuildAfterTheReadTree", "repair-index-rebuild", "The index is corrupt", "read-tree",
     [](GitRepo& repo, const Backend&) {
       repo.write("new.txt", "staged new\n");
       repo.write("a.txt", "a staged\n");
       repo.git({"add", "new.txt", "a.txt"});
     },
     "true", true},
    // The lock is quarantined without Git; the back end dies at the first Git command after.
    {"StaleLockAfterTheQuarantine", "stale-lock-quarantine", "Stale lock file: index.lock", "",
     [](GitRepo& repo, const Backend&) {
       ::vnt::testing::write_file(repo / ".git/index.lock", "held by nobody\n");
       const timespec times[2] = {{::time(nullptr) - 120, 500'000'000}, {::time(nullptr) - 120, 500'000'000}};
       ASSERT_EQ(::utimensat(AT_FDCWD, (repo / ".git/index.lock").c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
     },
     "[ ! -e '@REPO@/.git/index.lock' ]"},
    {"MovedWorktreeAfterTheRepair", "moved-worktree-repair", "Worktree moved or deleted", "repair",
     [](GitRepo&, const Backend&) {}, "true", false, true},
};

class RepairAfterAKill : public ::testing::TestWithParam<KillPoint> {
 protected:
  RepairAfterAKill() {
    repo_.git({"config", "user.name", "Tester"});
    repo_.git({"config", "user.email", "tester@example.com"});
    repo_.commit("one", "a.txt", "a\n");
  }
  ::vnt::testing::TempDir data_;
  ::vnt::testing::TempDir place_;
  GitRepo repo_;
};

// The back end to be killed runs as a process of its own, this program started again (see
// `HelperProcess`), never as a fork of the test process: a fork would inherit the test's
// threads' locks and task pools half-way. Its folder holds "repair": the data folder, the git
// program, the repository, the finding group, the recipe and the worktree's new folder (empty
// for none), one a line. It exits 0 when the repair ended.
TEST(RepairAfterAKillHelper, RepairsInTheRoleOfTheBackEnd) {
  const auto helper = ::vnt::testing::helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  std::ifstream in(helper->second / "repair");
  std::string data, git, root, group, recipe, moved;
  if (!std::getline(in, data) || !std::getline(in, git) || !std::getline(in, root) ||
      !std::getline(in, group) || !std::getline(in, recipe) || !std::getline(in, moved))
    ::vnt::testing::end_helper(2);
  std::optional<fs::path> folder;
  if (!moved.empty()) folder = moved;
  Backend cut(data);
  auto ran = cut.repair().run_recipe(*cut.orchestrator, {git, root, false}, kRepo, group, recipe, folder);
  ::vnt::testing::end_helper(ran ? 0 : 1);
}

TEST_P(RepairAfterAKill, TheNextStartOffersTheUndoAndItPutsEverythingBack) {
  const KillPoint& point = GetParam();
  std::string group;
  RepairState before;
  std::string corrupt;
  std::string sound_index;
  std::optional<fs::path> folder;
  if (point.moves_worktree) {
    repo_.git({"worktree", "add", "-q", (place_ / "wt").string(), "-b", "side"});
    fs::rename(place_ / "wt", place_ / "moved");
    folder = place_ / "moved";
  }
  {
    Backend first(data_.path());
    point.make(repo_, first);
    before = repair_state(repo_);
    if (point.corrupt_index) {
      sound_index = ::vnt::testing::read_file(repo_ / ".git/index");
      corrupt = sound_index;
      corrupt.back() = static_cast<char>(corrupt.back() ^ 0x5a);
      ::vnt::testing::write_file(repo_ / ".git/index", corrupt);
    }
    auto report = first.repair().scan(evidence::context_for(repo_.root()), kRepo, false, *first.flight,
                                      first.orchestrator->checkpoint_store());
    ASSERT_OK(report);
    group = group_with(*report, point.finding);
  }

  ::vnt::testing::TempDir bin;
  std::string also_when = point.also_when;
  if (const std::size_t at = also_when.find("@REPO@"); at != std::string::npos)
    also_when.replace(at, 6, repo_.root().string());
  const fs::path killer = ::vnt::testing::git_that(bin, point.word, ::vnt::testing::kKillAfterItsWork, also_when);
  ASSERT_FALSE(killer.empty());
  ::vnt::testing::TempDir job;
  ::vnt::testing::write_file(job.path() / "repair",
                             data_.path().string() + "\n" + killer.string() + "\n" +
                                 repo_.root().string() + "\n" + group + "\n" + point.recipe + "\n" +
                                 (folder ? folder->string() : std::string()) + "\n");
  ::vnt::testing::HelperProcess cut("RepairAfterAKillHelper.*", "repair", job.path());
  ASSERT_EQ(cut.wait().signal, SIGKILL) << "the repair was not cut";

  // The next start, as the application core makes it.
  Backend again(data_.path());
  auto interrupted = journal::recover_interrupted(again.db);
  ASSERT_OK(interrupted);
  ASSERT_EQ(interrupted->size(), 1u);
  const OperationRecord& repair = interrupted->front();
  EXPECT_EQ(repair.type, OperationType::Repair);
  EXPECT_EQ(repair.status, OperationStatus::RequiresIntervention);
  ASSERT_TRUE(repair.checkpoint_id) << "the journal offers nothing to restore";
  auto recorded = again.flight->record_interrupted_operations(*interrupted);
  ASSERT_OK(recorded);
  EXPECT_EQ(count(again.db, "SELECT COUNT(*) FROM repair_runs"), 0) << "no run is stored for a cut repair";
  EXPECT_EQ(count(again.db, "SELECT COUNT(*) FROM doctor_findings WHERE status != 'open'"), 0);

  auto events = again.flight->list_events(kRepo, 10);
  ASSERT_OK(events);
  std::optional<std::string> offered;
  for (const flight::FlightEvent& event : *events)
    if (event.operation_id == repair.id && event.checkpoint_id == repair.checkpoint_id) offered = event.id;
  ASSERT_TRUE(offered) << "the flight history offers no undo of the cut repair";

  orchestrator::restore::RestoreRequest request;
  request.repository_id = kRepo;
  request.flight_event_id = offered;
  request.domains = {checkpoint::CapsuleDomain::Complete};
  auto restored = again.orchestrator->restore(evidence::context_for(repo_.root()), request);
  ASSERT_OK(restored);
  std::string failed;
  for (const ValidationResult& r : restored->validation_results)
    if (!r.passed) failed += r.description + "\n";
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << failed << restored->redacted_error.value_or("");
  if (point.corrupt_index) {
    EXPECT_EQ(::vnt::testing::read_file(repo_ / ".git/index"), corrupt);
    ::vnt::testing::write_file(repo_ / ".git/index", sound_index);
  }
  EXPECT_EQ(repair_state(repo_), before);
}

INSTANTIATE_TEST_SUITE_P(InsideEachRepair, RepairAfterAKill, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& point) { return point.param.name; });

}  // namespace
}  // namespace vnt::repair_engine::testing
