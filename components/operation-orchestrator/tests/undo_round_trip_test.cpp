// Undo puts everything back: every destructive operation type planned and executed through the
// orchestrator on a repository holding every kind of work, then a complete restore from the
// operation's checkpoint, compared exactly with the state before (every file's bytes, mode and
// link target, the index, the refs, the stash list and HEAD). The same after the back end is
// killed in the middle of a restore and a second restore runs from the same checkpoint.
#include <csignal>

#include <gmock/gmock.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "orchestrator_test_support.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/git-native-adapter/partial_json.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/restore.h"
#include "vantorel/testing/cut_git.h"
#include "vantorel/testing/helper_process.h"
#include "vantorel/testing/repository_state.h"

namespace vnt::orchestrator {
namespace {

namespace fs = std::filesystem;
using checkpoint::CapsuleDomain;
using testing::GitRepo;
using testing::TempDir;
using testing::actions_json;

constexpr const char* kUndoRepo = "repo-a";
constexpr std::string_view kUndoNow = "2026-03-01T12:00:00Z";

using Snapshot = vnt::testing::RepositoryState;
Snapshot snapshot(const GitRepo& repo, const std::set<std::string>& unkept = {}) {
  return vnt::testing::read_repository_state(repo, unkept);
}

// The paths a preview's warnings name as deleted without a copy in the checkpoint.
std::set<std::string> named_as_unkept(const OperationPreview& preview) {
  std::set<std::string> out;
  constexpr std::string_view kMarker = " are deleted without a copy in the checkpoint: ";
  for (const std::string& warning : preview.provider_policy_warnings) {
    const std::size_t at = warning.find(kMarker);
    if (at == std::string::npos) continue;
    std::string_view rest = std::string_view(warning).substr(at + kMarker.size());
    while (!rest.empty()) {
      const std::size_t comma = rest.find(", ");
      out.emplace(rest.substr(0, comma));
      if (comma == std::string_view::npos) break;
      rest.remove_prefix(comma + 2);
    }
  }
  return out;
}

enum class Work { All, UntrackedOnly };

// A repository with two commits on main, a feature branch that adds a file, a tag, a local
// bare remote one commit behind, three stash entries, and (Work::All) staged, partly staged,
// unstaged and new-staged changes; always untracked work (an executable file, a symbolic
// link, a name with a 0xFF byte, a nested folder) and an ignored file.
struct World {
  GitRepo repo;
  GitRepo remote{{"--bare"}};
  std::string c1, c2, f1;

  explicit World(Work work) {
    repo.git({"config", "user.name", "Tester"});
    repo.git({"config", "user.email", "tester@example.com"});
    c1 = vnt::testing::commit_base_for_work(repo);
    repo.git({"tag", "v1"});
    repo.git({"checkout", "-q", "-b", "feature"});
    f1 = repo.commit("f1", "feature.txt", "from feature\n");
    repo.git({"checkout", "-q", "main"});
    c2 = repo.commit("c2", "d/x.txt", "x\n");
    repo.git({"remote", "add", "origin", remote.root().string()});
    repo.git({"push", "-q", "origin", c1 + ":refs/heads/main"});
    repo.git({"fetch", "-q", "origin"});
    repo.git({"branch", "-q", "--set-upstream-to=origin/main"});
    vnt::testing::make_work_of_every_kind(repo, work == Work::All);
  }

  std::string stash_id(int index) const {
    std::string id = repo.git({"rev-parse", "stash@{" + std::to_string(index) + "}"});
    id.pop_back();
    return id;
  }
  std::string partial_discard(const std::string& path, std::vector<uint32_t> lines) const {
    auto diff = git::ops::file_diff_default({"git", repo.root(), false}, path, false);
    EXPECT_OK(diff);
    if (!diff) return {};
    const git::PartialDiffMutationRequest request{path, false, diff->state_token,
                                                  {{"h0", std::move(lines)}}};
    return json::to_json(request);
  }
};

struct Row {
  const char* name;
  OperationType type;
  Work work;
  std::function<ParameterMap(const World&)> parameters;
  // Planned at safe risk (history only grows; the reflog keeps the rest): no checkpoint, and
  // the preview must say so rather than promise an undo.
  bool checkpointed = true;
};

const Row kRows[] = {
    {"HardReset", OperationType::Reset, Work::All,
     [](const World& w) { return ParameterMap{{"mode", "hard"}, {"target", w.c1}}; }},
    {"MixedReset", OperationType::Reset, Work::All,
     [](const World& w) { return ParameterMap{{"mode", "mixed"}, {"target", w.c1}}; }},
    {"SoftReset", OperationType::Reset, Work::All,
     [](const World& w) { return ParameterMap{{"mode", "soft"}, {"target", w.c1}}; }},
    {"DiscardPaths", OperationType::Discard, Work::All,
     [](const World&) { return ParameterMap{{"paths", "u.txt,p.txt,new file.txt,deep"}}; }},
    {"DiscardPathsWithStaged", OperationType::Discard, Work::All,
     [](const World&) {
       return ParameterMap{{"paths", "a.txt,p.txt,n.txt"}, {"includeStaged", "true"}};
     }},
    {"DiscardHunk", OperationType::Discard, Work::All,
     [](const World& w) { return ParameterMap{{"partialDiff", w.partial_discard("p.txt", {})}}; }},
    {"DiscardLines", OperationType::Discard, Work::All,
     [](const World& w) { return ParameterMap{{"partialDiff", w.partial_discard("u.txt", {1})}}; }},
    {"Clean", OperationType::Clean, Work::All, [](const World&) { return ParameterMap{}; }},
    {"CleanWithIgnored", OperationType::Clean, Work::All,
     [](const World&) { return ParameterMap{{"includeIgnored", "true"}}; }},
    {"StashDrop", OperationType::StashDrop, Work::All,
     [](const World& w) { return ParameterMap{{"index", "1"}, {"stashOid", w.stash_id(1)}}; }},
    {"StashPop", OperationType::StashApply, Work::All,
     [](const World& w) {
       return ParameterMap{{"index", "0"}, {"pop", "true"}, {"stashOid", w.stash_id(0)}};
     }},
    {"StashClear", OperationType::StashClear, Work::All, [](const World&) { return ParameterMap{}; }},
    {"BranchDelete", OperationType::BranchDelete, Work::All,
     [](const World&) { return ParameterMap{{"name", "feature"}, {"force", "true"}}; }},
    {"ForcePush", OperationType::ForcePush, Work::All, [](const World&) { return ParameterMap{}; }},
    {"Rebase", OperationType::Rebase, Work::UntrackedOnly,
     [](const World&) { return ParameterMap{{"onto", "feature"}}; }},
    {"InteractiveRebase", OperationType::InteractiveRebase, Work::UntrackedOnly,
     [](const World& w) {
       return ParameterMap{{"onto", w.c1}, {"actions", actions_json({{"drop", w.c2}})}};
     }},
    {"Merge", OperationType::Merge, Work::UntrackedOnly,
     [](const World&) { return ParameterMap{{"ref", "feature"}, {"noFf", "true"}}; }},
    {"CherryPick", OperationType::CherryPick, Work::UntrackedOnly,
     [](const World& w) { return ParameterMap{{"oids", w.f1}}; }, false},
    {"Revert", OperationType::Revert, Work::UntrackedOnly,
     [](const World& w) { return ParameterMap{{"oids", w.c2}}; }, false},
    {"Amend", OperationType::Amend, Work::All,
     [](const World&) { return ParameterMap{{"message", "amended"}}; }, false},
    {"RestorePaths", OperationType::Restore, Work::All,
     [](const World&) { return ParameterMap{{"paths", "u.txt,a.txt,p.txt"}, {"staged", "true"}}; }},
};

// An orchestrator over a fresh app.db for the world's repository.
struct UndoBackend : testing::OrchestratorBackend {
  explicit UndoBackend(const fs::path& data) : OrchestratorBackend(data, std::string(kUndoNow)) {}
};

git::GitContext real(const GitRepo& repo) { return {"git", repo.root(), false}; }

Result<OperationRecord> restore_complete(OperationOrchestrator& orchestrator,
                                         const git::GitContext& ctx, const std::string& id) {
  restore::RestoreRequest request;
  request.repository_id = kUndoRepo;
  request.checkpoint_id = id;
  request.domains = {CapsuleDomain::Complete};
  return orchestrator.restore(ctx, request);
}

std::string failed_results(const OperationRecord& record) {
  std::string out;
  for (const ValidationResult& r : record.validation_results)
    if (!r.passed) out += r.description + "\n";
  return out + record.redacted_error.value_or("");
}

// Plans and executes the row's operation; returns its checkpoint id and what its preview said
// the checkpoint does not keep.
struct Executed {
  std::string checkpoint_id;
  std::set<std::string> unkept;
};
// `git` runs the operation (the real one unless a test cuts it) and the run must end `ending`.
Executed plan_and_execute(UndoBackend& backend, const World& world, const Row& row,
                          const std::optional<git::GitContext>& git = std::nullopt,
                          OperationStatus ending = OperationStatus::Succeeded) {
  PlanOperationRequest request{std::string("req-") + row.name, kUndoRepo, row.type, "round trip",
                               row.parameters(world)};
  auto preview = backend.orchestrator->plan_operation(real(world.repo), kUndoRepo, request);
  EXPECT_OK(preview);
  if (!preview || !preview->operation_id) return {};
  for (const Precondition& p : preview->preconditions)
    EXPECT_TRUE(p.satisfied) << row.name << ": " << p.description;
  auto executed = backend.orchestrator->execute_operation(
      git.value_or(real(world.repo)), kUndoRepo,
      {*preview->operation_id, std::string(kUndoNow)});
  EXPECT_OK(executed);
  if (!executed) return {};
  EXPECT_EQ(executed->status, ending) << row.name << ": " << failed_results(*executed);
  EXPECT_EQ(executed->checkpoint_id.has_value(), row.checkpointed) << row.name;
  if (!row.checkpointed) {
    EXPECT_EQ(preview->checkpoint_scope, gitops::kNoCheckpointText) << row.name;
    EXPECT_FALSE(preview->rollback_plan.checkpoint_id) << row.name;
  }
  return {executed->checkpoint_id.value_or(""), named_as_unkept(*preview)};
}

void PrintTo(const Row& row, std::ostream* out) { *out << row.name; }

class UndoRoundTrip : public ::testing::TestWithParam<Row> {};

TEST_P(UndoRoundTrip, ACompleteRestoreFromTheCheckpointPutsEverythingBack) {
  const Row& row = GetParam();
  World world(row.work);
  TempDir data;
  UndoBackend backend(data.path());
  const Snapshot before = snapshot(world.repo);

  const Executed executed = plan_and_execute(backend, world, row);
  if (!row.checkpointed) return;
  ASSERT_FALSE(executed.checkpoint_id.empty());
  ASSERT_NE(snapshot(world.repo), before) << "the operation changed nothing";

  auto restored = restore_complete(*backend.orchestrator, real(world.repo), executed.checkpoint_id);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << failed_results(*restored);
  EXPECT_EQ(failed_results(*restored), "");
  // Only what the preview named as not kept may be missing; nothing is added.
  Snapshot expected = before;
  for (const std::string& path : executed.unkept) expected.files.erase(path);
  EXPECT_EQ(snapshot(world.repo, executed.unkept), expected);
}

INSTANTIATE_TEST_SUITE_P(EveryDestructiveOperation, UndoRoundTrip, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& row) { return row.param.name; });

const Row& row_named(std::string_view name) {
  for (const Row& row : kRows)
    if (row.name == name) return row;
  ADD_FAILURE() << "no row " << name;
  return kRows[0];
}

// An operation whose command did its work and then failed: the driver rolls it back from its
// checkpoint, and the repository must be as it was before, exactly as after a restore.
struct FailingStep {
  const char* row;
  const char* git_word;  // an argument of the operation's own command
};
void PrintTo(const FailingStep& step, std::ostream* out) { *out << step.row; }

const FailingStep kFailingSteps[] = {
    {"HardReset", "reset"}, {"Clean", "clean"},   {"StashClear", "clear"},
    {"Merge", "merge"},     {"Rebase", "rebase"},
};

class RollbackRoundTrip : public ::testing::TestWithParam<FailingStep> {};

TEST_P(RollbackRoundTrip, AFailedOperationIsRolledBackToExactlyTheStateBefore) {
  const Row& row = row_named(GetParam().row);
  World world(row.work);
  TempDir data;
  TempDir bin;
  UndoBackend backend(data.path());
  const Snapshot before = snapshot(world.repo);
  const fs::path failing = vnt::testing::git_that(bin, GetParam().git_word, "\"$GIT\" \"$@\"; exit 1");
  ASSERT_FALSE(failing.empty());

  const Executed executed = plan_and_execute(backend, world, row,
                                             git::GitContext{failing, world.repo.root(), false},
                                             OperationStatus::RolledBack);
  Snapshot expected = before;
  for (const std::string& path : executed.unkept) expected.files.erase(path);
  EXPECT_EQ(snapshot(world.repo, executed.unkept), expected);
}

INSTANTIATE_TEST_SUITE_P(OperationsThatFailAfterTheirWork, RollbackRoundTrip,
                         ::testing::ValuesIn(kFailingSteps),
                         [](const ::testing::TestParamInfo<FailingStep>& step) {
                           return std::string(step.param.row);
                         });

// Where the first restore is cut: in its fresh capture, in the refs step, after the index
// was written and before the tracked files were, and while they are being written.
struct KillPoint {
  const char* name;
  const char* git_word;
  const char* also_when = "true";
};
void PrintTo(const KillPoint& point, std::ostream* out) { *out << point.name; }

const KillPoint kKillPoints[] = {
    // The capture's two patches, which it writes side by side.
    {"DuringTheFreshCapture", "--binary"},
    {"InTheRefsStep", "update-ref"},
    // The captured working tree built in a scratch index, the first Git run after the index.
    {"AfterTheIndexWasWritten", "--cached", "[ -n \"$GIT_INDEX_FILE\" ]"},
    {"WhileTrackedFilesAreWritten", "checkout-index"},
};

class UndoAfterAKill : public ::testing::TestWithParam<KillPoint> {};

// The back end to be killed runs as a process of its own, this program started again (see
// `HelperProcess`), never as a fork of the test process: a fork would inherit the test's
// threads' locks and task pools half-way. Its folder holds "restore": the data folder, the git
// program, the repository and the checkpoint, one a line. It exits 0 when the restore ended.
TEST(UndoAfterAKillHelper, RestoresInTheRoleOfTheBackEnd) {
  const auto helper = vnt::testing::helper_role();
  if (!helper) GTEST_SKIP() << "only a helper process runs this";
  std::ifstream in(helper->second / "restore");
  std::string data, git, root, checkpoint;
  if (!std::getline(in, data) || !std::getline(in, git) || !std::getline(in, root) ||
      !std::getline(in, checkpoint))
    vnt::testing::end_helper(2);
  UndoBackend backend(data);
  auto cut = restore_complete(*backend.orchestrator, {git, root, false}, checkpoint);
  vnt::testing::end_helper(cut ? 0 : 1);
}

TEST_P(UndoAfterAKill, ASecondStartAndRestoreFromTheSameCheckpointEndsInTheSameState) {
  World world(Work::All);
  TempDir data;
  const Snapshot before = snapshot(world.repo);
  std::string checkpoint;
  {
    UndoBackend backend(data.path());
    checkpoint = plan_and_execute(backend, world, kRows[0]).checkpoint_id;  // the hard reset
  }
  ASSERT_FALSE(checkpoint.empty());

  // A git that kills the back end which started it (kill -9) when asked for the word.
  TempDir bin;
  const fs::path killer = vnt::testing::git_that(bin, GetParam().git_word, vnt::testing::kKillBeforeItsWork,
                                                  GetParam().also_when);
  ASSERT_FALSE(killer.empty());

  TempDir job;
  vnt::testing::write_file(job.path() / "restore", data.path().string() + "\n" + killer.string() +
                                                       "\n" + world.repo.root().string() + "\n" +
                                                       checkpoint + "\n");
  vnt::testing::HelperProcess backend("UndoAfterAKillHelper.*", "restore", job.path());
  ASSERT_EQ(backend.wait().signal, SIGKILL) << "the restore was not cut";

  // The next start settles the restore caught in flight, then restores again.
  UndoBackend again(data.path());
  auto recovered = journal::recover_interrupted(again.store);
  ASSERT_OK(recovered);
  EXPECT_EQ(recovered->size(), 1u);
  auto restored = restore_complete(*again.orchestrator, real(world.repo), checkpoint);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << failed_results(*restored);
  EXPECT_EQ(snapshot(world.repo), before);
}

INSTANTIATE_TEST_SUITE_P(BetweenTheStepsOfARestore, UndoAfterAKill, ::testing::ValuesIn(kKillPoints),
                         [](const ::testing::TestParamInfo<KillPoint>& point) {
                           return std::string(point.param.name);
                         });

// Conflicted work: a merge or rebase stopped on conflicts, one file resolved by hand (not
// staged, made executable), another still holding its markers.
struct Conflicted {
  GitRepo repo;
  explicit Conflicted(bool rebase) {
    repo.git({"config", "user.name", "Tester"});
    repo.git({"config", "user.email", "tester@example.com"});
    repo.commit("first", "a.txt", "a\n");
    vnt::testing::stop_on_conflicts(repo, rebase);
  }
};

// The repository state with the Git folder's operation files and their bytes.
std::string operation_files(const GitRepo& repo) {
  std::string out;
  const fs::path git_dir = repo / ".git";
  for (const char* name : {"MERGE_HEAD", "MERGE_MSG", "MERGE_MODE", "REBASE_HEAD", "ORIG_HEAD"})
    if (fs::exists(git_dir / name)) out += std::string(name) + ": " + vnt::testing::read_file(git_dir / name) + "\n";
  if (!fs::is_directory(git_dir / "rebase-merge")) return out;
  // By name: a folder's listing order is its file system's own, and a restore writes anew.
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(git_dir / "rebase-merge"))
    if (entry.is_regular_file()) files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files)
    out += file.filename().string() + ": " + vnt::testing::read_file(file) + "\n";
  return out;
}

class ConflictedWorkRoundTrip : public ::testing::TestWithParam<bool> {};

TEST_P(ConflictedWorkRoundTrip, AnAbortIsUndoneWithTheResolutionsAndTheOperationState) {
  Conflicted world(GetParam());
  TempDir data;
  UndoBackend backend(data.path());
  const Snapshot before = snapshot(world.repo);
  const std::string state_before = operation_files(world.repo);
  ASSERT_NE(state_before, "");

  PlanOperationRequest request{"req-abort", kUndoRepo, OperationType::OperationAbort, "abort", {}};
  auto preview = backend.orchestrator->plan_operation(real(world.repo), kUndoRepo, request);
  ASSERT_OK(preview);
  ASSERT_TRUE(preview->operation_id);
  auto executed = backend.orchestrator->execute_operation(real(world.repo), kUndoRepo,
                                                          {*preview->operation_id, std::string(kUndoNow)});
  ASSERT_OK(executed);
  ASSERT_EQ(executed->status, OperationStatus::Succeeded) << failed_results(*executed);
  ASSERT_TRUE(executed->checkpoint_id);
  ASSERT_EQ(operation_files(world.repo).find("rebase-merge"), std::string::npos);

  auto restored = restore_complete(*backend.orchestrator, real(world.repo), *executed->checkpoint_id);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << failed_results(*restored);
  EXPECT_EQ(snapshot(world.repo), before);
  EXPECT_EQ(operation_files(world.repo), state_before);
}

TEST_P(ConflictedWorkRoundTrip, AnUntouchedInProgressStateRestoresAsSucceeded) {
  Conflicted world(GetParam());
  TempDir data;
  UndoBackend backend(data.path());
  const Snapshot before = snapshot(world.repo);
  const std::string state_before = operation_files(world.repo);
  auto capsule = backend.orchestrator->checkpoint_store().capture(
      real(world.repo), kUndoRepo, checkpoint::CapsuleType::Standard, "by hand",
      checkpoint::CapsuleCreator::User, std::nullopt, 90);
  ASSERT_OK(capsule);
  auto restored = restore_complete(*backend.orchestrator, real(world.repo), capsule->id);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << failed_results(*restored);
  EXPECT_EQ(snapshot(world.repo), before);
  EXPECT_EQ(operation_files(world.repo), state_before);
}

INSTANTIATE_TEST_SUITE_P(MergeAndRebase, ConflictedWorkRoundTrip, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& rebase) {
                           return rebase.param ? "Rebase" : "Merge";
                         });

}  // namespace
}  // namespace vnt::orchestrator
