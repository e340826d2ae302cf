// Every repair is undone byte for byte: a recipe runs on a real repository, then a complete
// restore from its checkpoint, and the state after equals the state before (files, index,
// refs, stashes, HEAD and the Git folder's operation files). Also the faults a repair must not
// have: a lock decided on another clock, a lock followed through a link, a made-up group, a
// registration that names someone else's folder, an index rebuild that claims too much.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include <map>

#include "doctor_fixture.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/testing/repository_state.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

// The files of the Git folder that say what operation is under way, with their bytes.
std::map<std::string, std::string> operation_files(const GitRepo& repo) {
  std::map<std::string, std::string> out;
  const fs::path git_dir = repo / ".git";
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "CHERRY_PICK_HEAD", "REBASE_HEAD",
                           "ORIG_HEAD", "index.lock"})
    if (fs::exists(fs::symlink_status(git_dir / name)))
      out[name] = ::vnt::testing::read_file(git_dir / name);
  for (const char* folder : {"rebase-merge", "rebase-apply"}) {
    if (!fs::is_directory(git_dir / folder)) continue;
    for (const auto& entry : fs::recursive_directory_iterator(git_dir / folder))
      if (entry.is_regular_file())
        out[fs::relative(entry.path(), git_dir).generic_string()] = ::vnt::testing::read_file(entry.path());
  }
  return out;
}

struct State {
  ::vnt::testing::RepositoryState repository;
  std::map<std::string, std::string> operation;
  friend bool operator==(const State&, const State&) = default;
};
void PrintTo(const State& state, std::ostream* out) {
  PrintTo(state.repository, out);
  for (const auto& [name, bytes] : state.operation) *out << "\n" << name << ": " << bytes;
}

class RepairUndoTest : public DoctorTest {
 protected:
  RepairUndoTest() : orchestrator_(capsules(), db_, flight(), 90, nullptr) {
    repo_.git({"config", "user.name", "Tester"});
    repo_.git({"config", "user.email", "tester@example.com"});
  }

  State state() const { return {::vnt::testing::read_repository_state(repo_), operation_files(repo_)}; }

  std::string group_with(const HealthReport& report, std::string_view title) {
    for (const FindingGroup& g : report.groups)
      for (const DoctorFinding& f : g.findings)
        if (f.title.rfind(title, 0) == 0) return g.id;
    ADD_FAILURE() << "no finding " << title;
    return {};
  }
  Result<RepairRun> repair_of(std::string_view title, std::string_view recipe) {
    auto report = scan();
    EXPECT_OK(report);
    if (!report) return std::move(report).error();
    return repair().run_recipe(orchestrator_, ctx(), "repo-1", group_with(*report, title), recipe);
  }
  OperationRecord operation(const std::string& id) {
    auto stored = journal::get_operation(db_, id);
    EXPECT_OK(stored);
    return stored && *stored ? **stored : OperationRecord{};
  }
  // The complete restore of the operation's checkpoint, which must end "succeeded".
  void undo(const OperationRecord& op) {
    ASSERT_TRUE(op.checkpoint_id) << "the journal offers nothing to restore";
    orchestrator::restore::RestoreRequest request;
    request.repository_id = "repo-1";
    request.checkpoint_id = op.checkpoint_id;
    request.domains = {checkpoint::CapsuleDomain::Complete};
    auto restored = orchestrator_.restore(ctx(), request);
    ASSERT_OK(restored);
    std::string failed;
    for (const ValidationResult& r : restored->validation_results)
      if (!r.passed) failed += r.description + "\n";
    EXPECT_EQ(restored->status, OperationStatus::Succeeded)
        << failed << restored->redacted_error.value_or("");
  }
  orchestrator::OperationOrchestrator orchestrator_;
};

TEST_F(RepairUndoTest, AnInterruptedMergeComesBackWithItsResolutions) {
  ::vnt::testing::stop_on_conflicts(repo_, false);
  const State before = state();
  ASSERT_TRUE(before.operation.contains("MERGE_HEAD"));
  auto ran = repair_of("A merge is in progress", "interrupted-merge-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  ASSERT_NE(state(), before) << "the abort changed nothing";
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

TEST_F(RepairUndoTest, AnInterruptedRebaseComesBackWithItsStateAndResolution) {
  ::vnt::testing::stop_on_conflicts(repo_, true);
  const State before = state();
  ASSERT_FALSE(before.operation.empty());
  auto ran = repair_of("A rebase is in progress", "interrupted-rebase-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_FALSE(fs::exists(repo_ / ".git/rebase-merge"));
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
  // Git takes the rebase up again where it stopped: on to the next commit (c.txt's conflict).
  repo_.git({"add", "b.txt"});
  (void)repo_.git_result({"-c", "core.editor=true", "rebase", "--continue"});
  EXPECT_EQ(::vnt::testing::read_file(repo_ / ".git/rebase-merge/msgnum"), "2\n");
}

TEST_F(RepairUndoTest, TheUndoOfABranchRecoveryDeletesTheBranchItMade) {
  const std::string tip = repo_.commit("two", "b.txt", "b\n");
  repo_.git({"checkout", "-q", "-b", "gone"});
  repo_.git({"checkout", "-q", "main"});
  repo_.git({"branch", "-D", "gone"});
  record_event("fe-1", "2026-01-01T00:00:00Z", "Branch deleted: gone", {{"refs/heads/gone", tip, std::nullopt}});
  const State before = state();
  auto ran = repair_of("Branch deleted: gone", "deleted-branch-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  ASSERT_EQ(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/gone"}).exit_code, 0);
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

TEST_F(RepairUndoTest, TheUndoOfADetachedHeadAnchorDeletesTheRecoveryBranch) {
  repo_.git({"checkout", "-q", "--detach"});
  repo_.commit("detached", "d.txt", "d\n");
  const State before = state();
  auto ran = repair_of("Unanchored commits on a detached HEAD", "detached-head-preservation");
  ASSERT_OK(ran);
  ASSERT_EQ(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/vantorel-recovery-detached"}).exit_code,
            0);
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

// A lock whose modification time has a fractional second, written well before the scan.
void stale_lock(const fs::path& lock, std::string_view bytes) {
  ::vnt::testing::write_file(lock, bytes);
  const timespec times[2] = {{::time(nullptr) - 120, 999'999'999}, {::time(nullptr) - 120, 999'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(RepairUndoTest, AStaleLockIsQuarantinedEveryTimeAndTheUndoPutsItBack) {
  const fs::path lock = repo_ / ".git/index.lock";
  for (int attempt = 0; attempt < 5; ++attempt) {
    stale_lock(lock, "lock bytes " + std::to_string(attempt) + "\n");
    const State before = state();
    auto ran = repair_of("Stale lock file: index.lock", "stale-lock-quarantine");
    ASSERT_OK(ran);
    ASSERT_EQ(ran->result, RepairOutcome::VerifiedHealthy) << "attempt " << attempt;
    EXPECT_FALSE(fs::exists(lock));
    undo(operation(ran->operation_id));
    EXPECT_EQ(state(), before) << "attempt " << attempt;
    fs::remove(lock);
  }
}

TEST_F(RepairUndoTest, AnUndoNeverMovesALockOverANewOne) {
  const fs::path lock = repo_ / ".git/index.lock";
  stale_lock(lock, "old\n");
  auto ran = repair_of("Stale lock file: index.lock", "stale-lock-quarantine");
  ASSERT_OK(ran);
  ::vnt::testing::write_file(lock, "a live process's lock\n");
  const OperationRecord op = operation(ran->operation_id);
  orchestrator::restore::RestoreRequest request{"repo-1", op.checkpoint_id, std::nullopt, std::nullopt,
                                                {checkpoint::CapsuleDomain::OperationState}};
  auto restored = orchestrator_.restore(ctx(), request);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(::vnt::testing::read_file(lock), "a live process's lock\n");
}

TEST_F(RepairUndoTest, AQuarantineMovesALinkNotWhatItNames) {
  ::vnt::testing::TempDir outside;
  ::vnt::testing::write_file(outside / "secret", "private key\n");
  const fs::path lock = repo_ / ".git/index.lock";
  fs::create_symlink(outside / "secret", lock);
  const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  auto ran = repair_of("Stale lock file: index.lock", "stale-lock-quarantine");
  ASSERT_OK(ran);
  ASSERT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  const OperationRecord op = operation(ran->operation_id);
  const fs::path kept = capsules().capsule_dir("repo-1", *op.checkpoint_id) / "quarantine/index.lock";
  EXPECT_TRUE(fs::is_symlink(kept));
  EXPECT_EQ(fs::read_symlink(kept), outside / "secret");
  EXPECT_EQ(::vnt::testing::read_file(outside / "secret"), "private key\n");
  EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
}

TEST_F(RepairUndoTest, AGroupTheStoredReportDoesNotHoldIsRefused) {
  stale_lock(repo_ / ".git/index.lock", "");
  {
    auto report = scan();
    ASSERT_OK(report);
  }
  auto ran = repair().run_recipe(orchestrator_, ctx(), "repo-1", "grp-made-up", "stale-lock-quarantine");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(count("SELECT COUNT(*) FROM repair_runs"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), 0);
  EXPECT_TRUE(fs::exists(repo_ / ".git/index.lock"));
}

TEST_F(RepairUndoTest, ARegistrationNamingSomeoneElsesFolderIsNeverRepaired) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  fs::rename(place.path() / "wt", place.path() / "moved");
  // A second registration that names a folder of nobody's: Git's repair would make it a worktree.
  ::vnt::testing::TempDir stranger;
  fs::create_directories(repo_ / ".git/worktrees/planted");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/gitdir", (stranger.path() / ".git").string() + "\n");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/HEAD", repo_.head() + "\n");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/commondir", "../..\n");
  auto ran = repair_of("Worktree moved or deleted", "moved-worktree-repair");
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().what_happened.find("own .git file pointing back"), std::string::npos)
      << ran.error().what_happened;
  EXPECT_FALSE(fs::exists(fs::symlink_status(stranger.path() / ".git")));
}

TEST_F(RepairUndoTest, AnIndexCutInHalfIsNotCalledHealthy) {
  for (int i = 0; i < 40; ++i) repo_.write("s/f" + std::to_string(i) + ".txt", "staged " + std::to_string(i) + "\n");
  repo_.git({"add", "s"});
  std::string index = ::vnt::testing::read_file(repo_ / ".git/index");
  index.resize(index.size() / 2);
  ::vnt::testing::write_file(repo_ / ".git/index", index);
  auto ran = repair_of("The index is corrupt", "repair-index-rebuild");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::Partial);
  const OperationRecord op = operation(ran->operation_id);
  bool named = false;
  for (const ValidationResult& r : op.validation_results)
    named = named || (!r.passed && r.description.find("could not be read and were not staged again") != std::string::npos);
  EXPECT_TRUE(named) << op.redacted_error.value_or("");
}

}  // namespace
}  // namespace vnt::repair_engine::testing
