// Repairs end to end on real repositories: the runner's order, its steps, the stored run
// and the findings it marks, with a real orchestrator, capsule store and journal.
#include <sys/stat.h>
#include <utime.h>

#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repair-engine/runner.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

// Sets a file's modification time `seconds` into the past.
void age(const fs::path& path, int seconds) {
  // utime takes whole seconds and sets the access and modification times together. An age of 120
  // puts a lock two minutes back, and 0 stamps it with the present.
  struct utimbuf times;
  times.actime = times.modtime = ::time(nullptr) - seconds;
  // A gtest ASSERT returns from this helper alone: a utime that fails marks the test as failed,
  // but the caller carries on.
  ASSERT_EQ(::utime(path.c_str(), &times), 0);
}

// Puts an orchestrator on top of the Doctor fixture, built from the fixture's own capsule store
// and database, so a test can run a recipe and then read the journal, the findings and the run
// rows from one place.
class RepairRunTest : public DoctorTest {
 protected:
  // The base class is constructed first, so capsules(), db_ and flight() are ready when the
  // orchestrator takes them.
  RepairRunTest() : orchestrator_(capsules(), db_, flight(), 90, nullptr) {}

  // A scan that fails is recorded as a test failure and yields an empty report, so the caller
  // looks for its group in a report without findings instead of opening an error.
  HealthReport scanned(const git::GitContext& context) {
    auto report = repair().scan(context, "repo-1", false, flight(), capsules());
    EXPECT_OK(report);
    return report ? *report : HealthReport{};
  }
  // The Result goes back unopened because several tests expect a refusal. A scan has to come
  // before it: the group must belong to the stored report.
  Result<RepairRun> run(const git::GitContext& context, const std::string& group, std::string_view recipe) {
    return repair().run_recipe(orchestrator_, context, "repo-1", group, recipe);
  }
  OperationRecord operation(const RepairRun& run) {
    // There are two layers to open: the Result tells of a failed read, and the optional inside it
    // of an id the journal does not hold. Either one ends in a blank record, which the
    // expectations that follow then reject.
    auto stored = journal::get_operation(db_, run.operation_id);
    EXPECT_OK(stored);
    return stored && *stored ? **stored : OperationRecord{};
  }
  std::size_t capsule_count() {
    auto listed = capsules().list_capsules("repo-1");
    return listed ? listed->size() : 0;
  }
  // Pairs the status column with the status inside the stored JSON. "resolved/resolved" therefore
  // proves that both copies were updated, and a JSON text that cannot be read shows as "?" after
  // the slash.
  std::vector<std::string> finding_statuses() {
    std::vector<std::string> out;
    // The guard must live until the last row is read, because the statement runs on the connection
    // it lends out.
    auto guard = store::lock_app_db(db_);
    auto s = guard->connection().prepare("SELECT status, json FROM doctor_findings ORDER BY id");
    while (*s->step()) {
      const std::string status = *s->column_text(0);
      auto finding = read_doctor_finding(*s->column_text(1));
      out.push_back(status + "/" + std::string(finding ? finding_status_text(finding->status) : "?"));
    }
    return out;
  }
  std::string rev(const GitRepo& r, const std::string& name) {
    // With --verify and --quiet, a name that resolves to nothing gives a non-zero exit and no
    // message. An absent ref thus becomes an empty string, and one comparison covers both presence
    // and value.
    auto out = r.git_result({"rev-parse", "--verify", "--quiet", name});
    while (!out.out.empty() && out.out.back() == '\n') out.out.pop_back();
    return out.exit_code == 0 ? out.out : "";
  }

  // As a member of the derived class it is destroyed before the fixture's members it was built
  // from.
  orchestrator::OperationOrchestrator orchestrator_;
};

TEST_F(RepairRunTest, AStaleLockIsQuarantinedAndItsFindingResolved) {
  const fs::path lock = repo_ / ".git/index.lock";
  ::vnt::testing::write_file(lock, "");
  // The lock must be old before the scan looks at it and stay untouched until the run, since a
  // change in between makes the quarantine step refuse it.
  age(lock, 120);
  const HealthReport report = scanned(ctx());
  const std::string group = group_with(report, "Stale lock file: index.lock");
  auto ran = run(ctx(), group, "stale-lock-quarantine");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_TRUE(ran->remaining_finding_ids.empty());
  // rfind with a start position of 0 can match at the beginning alone, so a result of 0 means
  // "starts with". The prefix has 4 characters, which leaves 36 for the rest of the id.
  EXPECT_TRUE(ran->id.rfind("rrn-", 0) == 0 && ran->id.size() == 40);
  EXPECT_FALSE(fs::exists(lock));

  const OperationRecord op = operation(*ran);
  EXPECT_EQ(op.id.rfind("op-", 0), 0u);
  EXPECT_EQ(op.type, OperationType::Repair);
  EXPECT_EQ(op.status, OperationStatus::Succeeded);
  EXPECT_EQ(op.risk_level, RiskLevel::Caution);
  EXPECT_EQ(op.intent, "Quarantine a stale lock file (process-verified) (stale-lock-quarantine)");
  ASSERT_TRUE(op.checkpoint_id);
  EXPECT_EQ(op.checkpoint_id->rfind("chk-", 0), 0u);  // a light checkpoint
  // The lock is moved into the checkpoint's folder, not deleted, so a later restore has the file
  // to put back.
  EXPECT_TRUE(fs::exists(capsules().capsule_dir("repo-1", *op.checkpoint_id) / "quarantine/index.lock"));
  ASSERT_EQ(op.executed_steps.size(), 2u);
  EXPECT_EQ(op.executed_steps[1].result_summary, "index.lock quarantined");
  EXPECT_EQ(op.validation_results.size(), 3u);

  EXPECT_EQ(finding_statuses(), (std::vector<std::string>{"resolved/resolved"}));
  // The stored row is checked as text: the outcome is written by its name, an empty list as "[]",
  // and the run links no scan before or after it.
  EXPECT_EQ(count("SELECT COUNT(*) FROM repair_runs WHERE pre_scan_id IS NULL AND post_scan_id IS NULL "
                  "AND result = 'verified-healthy' AND remaining_finding_ids_json = '[]'"),
            1);
  auto history = repair().repair_history("repo-1");
  ASSERT_OK(history);
  ASSERT_EQ(history->size(), 1u);
  // The run read back from the row must equal the one run_recipe returned, so a field lost or
  // changed on the way into the database or out of it fails here.
  EXPECT_EQ(history->front(), *ran);
}

// The change is noticed by a step, not by a check before the run. That is why there is an
// operation with status RolledBack here, where the refusals in the next test leave no operation
// behind.
TEST_F(RepairRunTest, ALockTouchedAfterTheScanStaysInPlace) {
  const fs::path lock = repo_ / ".git/index.lock";
  ::vnt::testing::write_file(lock, "");
  age(lock, 120);
  const HealthReport report = scanned(ctx());
  // The file's bytes stay as they were; what differs from the scanned lock is its timestamps, and
  // that is enough to stop the move.
  age(lock, 0);
  auto ran = run(ctx(), group_with(report, "Stale lock file: index.lock"), "stale-lock-quarantine");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::RolledBack);
  EXPECT_TRUE(fs::exists(lock));
  EXPECT_EQ(ran->remaining_finding_ids.size(), 1u);
  const OperationRecord op = operation(*ran);
  EXPECT_EQ(op.status, OperationStatus::RolledBack);
  // The message is put together from the step's id and the step's own cause, in the form "step
  // <id> failed: <cause>".
  EXPECT_EQ(op.redacted_error, "step copy-quarantine failed: cannot quarantine index.lock: the lock file changed after the scan");
  // A rolled back run leaves its finding open, while a partial run leaves it as "repairing".
  EXPECT_EQ(finding_statuses(), (std::vector<std::string>{"open/open"}));
}

// The refusals come back as errors instead of runs. The counts at the end cover all the attempts
// together: none of them may leave a capsule, an operation or a run row.
TEST_F(RepairRunTest, RefusalsBeforeAnythingIsTaken) {
  const fs::path lock = repo_ / ".git/index.lock";
  ::vnt::testing::write_file(lock, "");
  age(lock, 120);
  const HealthReport report = scanned(ctx());
  const std::string group = group_with(report, "Stale lock file: index.lock");

  // Recipe ids are matched by case, so one capital letter makes the id unknown. Code 0002 answers
  // a name that is not known; 0001, below, answers a repository that is in no condition for the
  // run.
  auto unknown = run(ctx(), group, "Stale-lock-quarantine");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(unknown.error().what_happened, "unknown repair recipe \"Stale-lock-quarantine\"");
  auto view = repair().recipes_for(ctx(), "repo-1", "nope");
  ASSERT_FALSE(view);
  EXPECT_EQ(view.error().what_happened, "unknown repair recipe \"nope\"");

  // The recipe exists and the group is real, but no merge is under way, so the precondition on
  // MERGE_HEAD is what stops the run.
  auto unsatisfied = run(ctx(), group, "interrupted-merge-recovery");
  ASSERT_FALSE(unsatisfied);
  EXPECT_EQ(unsatisfied.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(unsatisfied.error().what_happened,
            "Recipe precondition is not satisfied: MERGE_HEAD exists (merge in progress). The finding may have "
            "changed: rescan first.");
  {
    // The test holds the repository's lease on the same orchestrator, so the run finds it taken
    // and is refused instead of going ahead beside its holder.
    auto held = orchestrator_.acquire_repository_lease("repo-1");
    ASSERT_OK(held);
    auto busy = run(ctx(), group, "stale-lock-quarantine");
    ASSERT_FALSE(busy);
    EXPECT_EQ(busy.error().code, "VNT-OPERATION-0001");
  }
  EXPECT_EQ(capsule_count(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), 0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM repair_runs"), 0);
  EXPECT_TRUE(fs::exists(lock));
}

// The recipe first writes an anchor ref and then aborts the merge. Making the second step fail
// shows what a rollback does once a ref has already been changed.
TEST_F(RepairRunTest, AFailingStepAfterARefChangeIsRolledBack) {
  repo_.git({"checkout", "-q", "-b", "topic"});
  repo_.commit("topic", "t.txt", "topic\n");
  repo_.git({"checkout", "-q", "main"});
  const std::string main_tip = repo_.commit("main", "m.txt", "main\n");
  // The branches change different files, so nothing conflicts: it is --no-commit that leaves the
  // merge unfinished with MERGE_HEAD in place.
  repo_.git({"merge", "--no-commit", "--no-ff", "topic"});
  const HealthReport report = scanned(ctx());
  const std::string group = group_with(report, "A merge is in progress");

  ::vnt::testing::ScriptedGit git({{{"merge", "--abort"}, "", 0, "fatal: forced\n", 128}});
  // The scan above used the ordinary context; the scripted program comes in for the run alone. It
  // forces merge --abort to exit with 128, while the anchor ref is still really written, as the
  // last expectation shows.
  git::GitContext scripted = ctx();
  scripted.git_executable = git.program();
  auto ran = run(scripted, group, "interrupted-merge-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::RolledBack);
  const OperationRecord op = operation(*ran);
  ASSERT_EQ(op.executed_steps.size(), 2u);
  EXPECT_EQ(op.executed_steps[0].status, StepStatus::Completed);
  EXPECT_EQ(op.executed_steps[0].result_summary, "refs/vantorel/recover/pre-merge-abort \u2192 " + main_tip.substr(0, 7));
  EXPECT_EQ(op.executed_steps[1].status, StepStatus::Failed);
  EXPECT_EQ(op.redacted_error, "step run-approved-git failed: fatal: forced\n");
  // The rollback appends its own entry after the other checks, so back() is the one to read, and
  // back() on an empty list would be undefined.
  ASSERT_FALSE(op.validation_results.empty());
  EXPECT_EQ(op.validation_results.back().description,
            "Rolled back from checkpoint " + *op.checkpoint_id + ": step run-approved-git failed: fatal: forced\n");
  EXPECT_EQ(op.checkpoint_id->rfind("cap-", 0), 0u);  // standard policy
  ASSERT_EQ(op.command_records.size(), 2u);
  // The record names the command as "git", although the program that ran was the scripted one.
  EXPECT_EQ(op.command_records[1].argv, (std::vector<std::string>{"git", "merge", "--abort"}));
  EXPECT_EQ(op.command_records[1].exit_code, 128);
  EXPECT_EQ(op.command_records[1].backend, "native");
  EXPECT_EQ(rev(repo_, "refs/heads/main"), main_tip);
  EXPECT_EQ(rev(repo_, "HEAD"), main_tip);
  EXPECT_TRUE(fs::exists(repo_ / ".git/MERGE_HEAD"));
  // The anchor the first step made outlives the rollback, at the tip from before.
  EXPECT_EQ(rev(repo_, "refs/vantorel/recover/pre-merge-abort"), main_tip);
}

TEST_F(RepairRunTest, ADeletedBranchComesBackAtItsRecordedTip) {
  repo_.git({"branch", "topic"});
  const std::string tip = repo_.commit("two", "b.txt", "b\n");
  // The branch is made at the older commit and then moved to the tip, so a recovery that took the
  // branch's first position would end at the wrong commit.
  repo_.git({"branch", "-f", "topic", tip});
  repo_.git({"branch", "-D", "topic"});
  // The change lists the ref, the value it had and no value after it, which is how a deletion is
  // told. Git drops a branch's own reflog along with the branch, so the event is what keeps the
  // tip tied to the name.
  record_event("fe-1", "2026-01-01T00:00:00Z", "Branch deleted: topic", {{"refs/heads/topic", tip, std::nullopt}});
  // A checkout history that names another branch, which exists: the recipe as shown judges the
  // deleted branch of the report, as the run does, not the branch checked out last.
  repo_.git({"checkout", "-q", "-b", "other"});
  repo_.git({"checkout", "-q", "main"});
  const HealthReport report = scanned(ctx());
  auto view = repair().recipes_for(ctx(), "repo-1", "deleted-branch-recovery");
  ASSERT_OK(view);
  for (const Precondition& p : view->preconditions) EXPECT_TRUE(p.satisfied) << p.description;
  auto ran = run(ctx(), group_with(report, "Branch deleted: topic"), "deleted-branch-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_EQ(rev(repo_, "refs/heads/topic"), tip);
  const OperationRecord op = operation(*ran);
  ASSERT_EQ(op.executed_steps.size(), 2u);
  EXPECT_EQ(op.executed_steps[0].result_summary, "object " + tip.substr(0, 7) + " verified");
  // The branch command gets the full object id, while the summary of the check before it shows the
  // first seven characters.
  EXPECT_EQ(op.executed_steps[1].result_summary, "git branch topic " + tip + " ok");
}

TEST_F(RepairRunTest, AReflogNameThatLooksLikeAnOptionNeverReachesGit) {
  // The line added to the reflog uses the current commit as both old and new id, so it describes a
  // checkout that moved nothing. Its one odd part is the branch name "--delete", which git branch
  // would read as an option.
  const std::string head = repo_.head();
  ::vnt::testing::write_file(repo_ / ".git/logs/HEAD",
                             ::vnt::testing::read_file(repo_ / ".git/logs/HEAD") + head + " " + head +
                                 " C O Mitter <c@example.com> 1600000000 +0000\tcheckout: moving from --delete to main\n");
  ::vnt::testing::ScriptedGit git;
  git::GitContext scripted = ctx();
  scripted.git_executable = git.program();
  auto view = repair().recipes_for(scripted, "repo-1", "deleted-branch-recovery");
  ASSERT_OK(view);
  // The view is still returned; the name is turned down by marking the first precondition
  // unsatisfied.
  EXPECT_FALSE(view->preconditions[0].satisfied);
  // A run needs a group of the stored report; without one nothing reaches Git either.
  auto ran = run(scripted, "grp-none", "deleted-branch-recovery");
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error().what_happened,
            "unknown finding group \"grp-none\": rescan and choose a group of the latest report");
  // The call log covers the view and the run alike, so this loop proves that neither of them
  // started a git branch command.
  for (const auto& call : git.calls()) EXPECT_NE(call.front(), "branch");
}

TEST_F(RepairRunTest, AnExistingRecoveryBranchKeepsItsCommit) {
  const std::string old = repo_.head();
  repo_.git({"branch", "vantorel-recovery-detached", old});
  // Detaching before the commit leaves the new commit on no branch, which is the condition the
  // scan reports.
  repo_.git({"checkout", "-q", "--detach"});
  const std::string tip = repo_.commit("detached", "d.txt", "d\n");
  const HealthReport report = scanned(ctx());
  auto ran = run(ctx(), group_with(report, "Unanchored commits on a detached HEAD"), "detached-head-preservation");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_EQ(rev(repo_, "refs/heads/vantorel-recovery-detached"), old);
  // The plain recovery name is taken by an older commit, so the new branch gets the suffix "-2"
  // and the old one is not moved.
  EXPECT_EQ(rev(repo_, "refs/heads/vantorel-recovery-detached-2"), tip);
  EXPECT_EQ(rev(repo_, "HEAD"), tip);
}

TEST_F(RepairRunTest, OnlyTheBranchWithAGoneUpstreamLosesIt) {
  const std::string head = repo_.head();
  // The remote's folder is never created, and nothing here fetches: update-ref writes the tracking
  // ref by hand, which gives main a valid upstream to contrast with the gone one.
  repo_.git({"remote", "add", "origin", (repo_.root() / "nowhere").string()});
  repo_.git({"update-ref", "refs/remotes/origin/main", head});
  repo_.git({"branch", "--set-upstream-to=origin/main", "main"});
  repo_.git({"branch", "other"});
  // The settings are written directly because git branch --set-upstream-to refuses an upstream
  // that does not exist.
  repo_.git({"config", "branch.other.remote", "origin"});
  repo_.git({"config", "branch.other.merge", "refs/heads/gone"});
  const HealthReport report = scanned(ctx());
  auto ran = run(ctx(), group_with(report, "Invalid upstream on refs/heads/other"), "invalid-upstream-repair");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  // git config --get exits with 1 when the key is not set, so this exit code is the proof that the
  // upstream is gone.
  EXPECT_EQ(repo_.git_result({"config", "--get", "branch.other.merge"}).exit_code, 1);
  EXPECT_EQ(repo_.git({"config", "--get", "branch.main.merge"}), "refs/heads/main\n");
  const OperationRecord op = operation(*ran);
  ASSERT_EQ(op.executed_steps.size(), 1u);
  // The summary keeps the remote and merge values that the command has just removed from the
  // configuration.
  EXPECT_EQ(op.executed_steps[0].result_summary,
            "git branch --unset-upstream other ok (was remote=origin, merge=refs/heads/gone)");
}

TEST_F(RepairRunTest, WithoutAStoredScanHooksStayOff) {
  for (const bool scan_first : {true, false}) {
    // A new repository for each pass keeps the marker and the recovery branch of the first out of
    // the second.
    GitRepo repo;
    repo.commit("one", "a.txt", "a\n");
    repo.git({"checkout", "-q", "--detach"});
    repo.commit("detached", "d.txt", "d\n");
    // Git runs the reference-transaction hook when refs are updated, and preserving a detached
    // HEAD creates a branch. The hook is installed after the commits, so their own ref updates
    // cannot leave the marker.
    const fs::path marker = repo.root().parent_path() / "hook-ran";
    ::vnt::testing::write_file(repo / ".git/hooks/reference-transaction",
                               "#!/bin/sh\ntouch '" + marker.string() + "'\n");
    ::chmod((repo / ".git/hooks/reference-transaction").c_str(), 0755);
    // Both repositories are scanned under the id "repo-1" in one database. Without this, the
    // second pass would still find the report stored by the first.
    exec("DELETE FROM doctor_scans; DELETE FROM doctor_findings;");
    std::string group = "grp-none";
    if (scan_first) group = group_with(scanned(evidence::context_for(repo.root())), "Unanchored commits on a detached HEAD");
    auto ran = run(evidence::context_for(repo.root()), group, "detached-head-preservation");
    // Without a stored scan there is no group to repair: nothing runs, no hook either.
    ASSERT_EQ(ran.has_value(), scan_first) << scan_first;
    if (ran) {
      EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy) << scan_first;
    }
    EXPECT_EQ(fs::exists(marker), scan_first) << "a hook runs only after a scan that is not in Safe Mode";
  }
}

TEST_F(RepairRunTest, AnIndexOf5000StagedEntriesIsRebuiltWithinItsBound) {
  for (int i = 0; i < 5000; ++i)
    ::vnt::testing::write_file(repo_ / ("s/f" + std::to_string(i) + ".txt"), "staged " + std::to_string(i) + "\n");
  repo_.git({"add", "s"});
  std::string index = ::vnt::testing::read_file(repo_ / ".git/index");
  // A Git index ends with a checksum over its contents. Changing the last byte makes Git reject
  // the file while the entries themselves stay as they were.
  index.back() = static_cast<char>(index.back() ^ 0x5a);  // the checksum no longer matches
  ::vnt::testing::write_file(repo_ / ".git/index", index);
  const HealthReport report = scanned(ctx());
  ASSERT_TRUE(report.safe_mode);
  auto ran = run(ctx(), group_with(report, "The index is corrupt"), "repair-index-rebuild");
  ASSERT_OK(ran);
  // The first 2,000 entries in order come back; the rest are named, so the repair is partial.
  EXPECT_EQ(ran->result, RepairOutcome::Partial);
  // With -z, a NUL ends each name, so counting NULs counts names. a.txt takes one of the 2,000
  // places but equals HEAD and is not listed: 2,000 - 1 = 1,999.
  const std::string staged = repo_.git({"diff", "--cached", "--name-only", "-z"});
  EXPECT_EQ(std::count(staged.begin(), staged.end(), '\0'), 1999);  // a.txt is the first entry
  const OperationRecord op = operation(*ran);
  // The 5,000 staged files and a.txt make 5,001 entries; less the 2,000 restored, 3,001 are left.
  EXPECT_EQ(op.executed_steps.back().result_summary,
            "index rebuilt from HEAD; 2000 staged path(s) restored; 3001 entr(ies) past the first 2000 were "
            "not looked at");
}

TEST_F(RepairRunTest, InterruptedMergeAndRebaseAreAborted) {
  repo_.git({"checkout", "-q", "-b", "topic"});
  repo_.commit("topic", "a.txt", "topic\n");
  repo_.git({"checkout", "-q", "main"});
  const std::string main_tip = repo_.commit("main", "a.txt", "main\n");
  // Both branches changed a.txt, so the merge must stop on a conflict; if it went through, there
  // would be nothing to recover.
  ASSERT_NE(repo_.git_result({"merge", "topic"}).exit_code, 0);
  auto merged = run(ctx(), group_with(scanned(ctx()), "A merge is in progress"), "interrupted-merge-recovery");
  ASSERT_OK(merged);
  EXPECT_EQ(merged->result, RepairOutcome::VerifiedHealthy);
  EXPECT_FALSE(fs::exists(repo_ / ".git/MERGE_HEAD"));
  EXPECT_EQ(rev(repo_, "HEAD"), main_tip);
  // The abort has already removed MERGE_HEAD, so the recipe's last step finds its work done and
  // reports that as a result, not as a failure.
  EXPECT_EQ(operation(*merged).executed_steps.back().result_summary, "MERGE_HEAD already absent");

  // The aborted merge put main back on its own commit, so the same two branches conflict again,
  // this time in a rebase.
  ASSERT_NE(repo_.git_result({"rebase", "topic"}).exit_code, 0);
  auto rebased = run(ctx(), group_with(scanned(ctx()), "A rebase is in progress"), "interrupted-rebase-recovery");
  ASSERT_OK(rebased);
  EXPECT_EQ(rebased->result, RepairOutcome::VerifiedHealthy);
  EXPECT_FALSE(fs::exists(repo_ / ".git/rebase-merge") || fs::exists(repo_ / ".git/rebase-apply"));
  EXPECT_EQ(rev(repo_, "refs/heads/main"), main_tip);
  // The anchor ref stays after a repair that succeeded, just as it outlives a rollback.
  EXPECT_EQ(rev(repo_, "refs/vantorel/recover/pre-rebase-abort").empty(), false);
}

TEST_F(RepairRunTest, AMovedWorktreeIsRepaired) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  // The folder is renamed without Git's knowledge, so the registration still names the old path.
  fs::rename(place.path() / "wt", place.path() / "moved");
  const HealthReport report = scanned(ctx());
  const std::string group = group_with(report, "Worktree moved or deleted: " + (place.path() / "wt").string());
  // Git can only repair a registration from the new place, which nothing here names: the
  // run ends partial and says which check did not pass.
  auto ran = run(ctx(), group, "moved-worktree-repair");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::Partial);
  const OperationRecord op = operation(*ran);
  EXPECT_EQ(op.status, OperationStatus::PartiallySucceeded);
  EXPECT_EQ(op.redacted_error, "Repair is partial; remaining: `git worktree list` shows consistent, existing paths");
  const auto statuses = finding_statuses();  // the group's finding; the stale metadata stays open
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "repairing/repairing"), 1);
  EXPECT_EQ(std::count(statuses.begin(), statuses.end(), "open/open"), 1);
}

// The deletions are known from the two recorded events alone; neither branch is ever created here.
// One run brings back one branch, so the group cannot be healthy after it.
TEST_F(RepairRunTest, OneOfTwoDeletedBranchesBackIsPartial) {
  const std::string first = repo_.head();
  const std::string second = repo_.commit("two", "b.txt", "b\n");
  record_event("fe-1", "2026-01-01T00:00:00Z", "Branch deleted: older", {{"refs/heads/older", first, std::nullopt}});
  record_event("fe-2", "2026-01-01T00:01:00Z", "Branch deleted: newer", {{"refs/heads/newer", second, std::nullopt}});
  const HealthReport report = scanned(ctx());
  const std::string group = group_with(report, "Branch deleted: newer");
  auto ran = run(ctx(), group, "deleted-branch-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::Partial);
  EXPECT_EQ(rev(repo_, "refs/heads/newer"), second);
  EXPECT_EQ(rev(repo_, "refs/heads/older"), "");
  // The outcome counts for the group as a whole: "newer" is back, yet both findings remain and
  // both are marked "repairing".
  EXPECT_EQ(ran->remaining_finding_ids.size(), 2u);
  EXPECT_EQ(finding_statuses(), (std::vector<std::string>{"repairing/repairing", "repairing/repairing"}));
}

TEST_F(RepairRunTest, HistoryIsNewestFirstWithTheLaterInsertFirstAmongEquals) {
  exec("INSERT INTO repair_runs (id, repository_id, finding_group_id, recipe_id, recipe_version, operation_id, "
       "result, started_at, completed_at, remaining_finding_ids_json) VALUES "
       "('rrn-b', 'repo-1', 'g', 'r', '1', 'op', 'partial', '2026-01-01T00:00:00Z', NULL, '[\"f1\"]'),"
       "('rrn-a', 'repo-1', 'g', 'r', '1', 'op', 'odd', '2026-01-01T00:00:00Z', '2026-01-01T00:00:01Z', '{bad'),"
       "('rrn-c', 'repo-1', 'g', 'r', '1', 'op', 'failed', '2025-01-01T00:00:00Z', NULL, '[]');");
  // The rows put each sorting rule to work: rrn-b and rrn-a share a start time, and rrn-a was
  // inserted later, so it leads. rrn-c was inserted last of the three but began a year earlier, so
  // it ends the list.
  auto history = repair().repair_history("repo-1");
  ASSERT_OK(history);
  ASSERT_EQ(history->size(), 3u);
  EXPECT_EQ((*history)[0].id, "rrn-a");
  // A result text that names no outcome reads as Failed and a broken JSON list reads as empty, so
  // one bad row does not keep the rest of the history from being read.
  EXPECT_EQ((*history)[0].result, RepairOutcome::Failed);
  EXPECT_TRUE((*history)[0].remaining_finding_ids.empty());
  EXPECT_EQ((*history)[0].completed_at, "2026-01-01T00:00:01Z");
  EXPECT_EQ((*history)[1].remaining_finding_ids, (std::vector<std::string>{"f1"}));
  EXPECT_FALSE((*history)[1].completed_at);
  EXPECT_EQ((*history)[2].id, "rrn-c");
}

}  // namespace
}  // namespace vnt::repair_engine::testing
