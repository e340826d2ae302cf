// Every repair and maintenance run is undone byte for byte: a recipe or task runs on a real
// repository, then a complete restore from its checkpoint, and the state after equals the
// state before (files, index, refs, stashes, HEAD, the Git folder's operation files, the
// upstream settings and the worktree registrations). Also the faults a repair must not
// have: a lock decided on another clock, a lock followed through a link, a made-up group, a
// registration that names someone else's folder, an index rebuild that claims too much.
#include <fcntl.h>
#include <sys/stat.h>

#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "repair_state.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/testing/cut_git.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;
using ::vnt::testing::GitRepo;

// The tests here take state() before a run, restore the run's checkpoint and compare again.
// Equality is the proof, so a test must also show that the run changed something, or a repair that
// did nothing would pass.
class RepairUndoTest : public DoctorTest {
 protected:
  RepairUndoTest() : orchestrator_(capsules(), db_, flight(), 90, nullptr) {
    // Git needs a name and an address to write commits. In the repository's own configuration they
    // also hold for Git processes that the test helper does not start.
    repo_.git({"config", "user.name", "Tester"});
    repo_.git({"config", "user.email", "tester@example.com"});
  }

  // Git reads part of this state through the index, so it is of no use while the index is corrupt;
  // the rebuild test compares the index's bytes for that stretch.
  RepairState state() const { return repair_state(repo_); }

  // Scans and repairs in one go, so the group comes from the report just stored. A failed scan is
  // handed back as this function's own error, and the recipe is not started.
  Result<RepairRun> repair_of(std::string_view title, std::string_view recipe) {
    auto report = scan();
    EXPECT_OK(report);
    if (!report) return std::move(report).error();
    return repair().run_recipe(orchestrator_, ctx(), "repo-1", group_with(*report, title), recipe);
  }
  // undo() works from this journal record and not from the run: the checkpoint id it restores is
  // the one the journal holds.
  OperationRecord operation(const std::string& id) {
    auto stored = journal::get_operation(db_, id);
    EXPECT_OK(stored);
    return stored && *stored ? **stored : OperationRecord{};
  }
  // The complete restore of the operation's checkpoint, which must end "succeeded".
  void undo(const OperationRecord& op) { undo(op, ctx()); }
  // The context is a parameter because a run started from a linked worktree is restored from there
  // too.
  void undo(const OperationRecord& op, const git::GitContext& in) {
    ASSERT_TRUE(op.checkpoint_id) << "the journal offers nothing to restore";
    orchestrator::restore::RestoreRequest request;
    request.repository_id = "repo-1";
    request.checkpoint_id = op.checkpoint_id;
    // Complete asks for the whole checkpoint; AnUndoNeverMovesALockOverANewOne asks for a single
    // domain instead.
    request.domains = {checkpoint::CapsuleDomain::Complete};
    auto restored = orchestrator_.restore(in, request);
    ASSERT_OK(restored);
    // The failed checks are gathered for the message, since the status alone does not tell which
    // part failed to come back.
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
  const RepairState before = state();
  // Makes sure that the helper really left a merge under way, before anything is concluded from
  // the comparison.
  ASSERT_TRUE(before.git_files.contains("MERGE_HEAD"));
  auto ran = repair_of("A merge is in progress", "interrupted-merge-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  // If the abort had changed nothing, the comparison after the undo would hold without any undo.
  ASSERT_NE(state(), before) << "the abort changed nothing";
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

// The history and the export say the repair was undone: the restore of its checkpoint, under
// the run, whose outcome stays what the repair verified.
TEST_F(RepairUndoTest, TheHistoryAndTheExportSayARepairWasUndone) {
  ::vnt::testing::stop_on_conflicts(repo_, false);
  auto ran = repair_of("A merge is in progress", "interrupted-merge-recovery");
  ASSERT_OK(ran);
  // Read before the undo: its rollback plan names the checkpoint that the history and the export
  // must mention afterwards.
  const OperationRecord repair_op = operation(ran->operation_id);
  const DoctorExportRequest request{data_ / "exports", "/r/one", "plain", "2.45.1", std::nullopt};
  auto before = repair().export_report("repo-1", ctx(), request);
  ASSERT_OK(before);
  // The word must be absent first, so that finding it later can be put down to the restore.
  EXPECT_EQ(before->preview.find("undone:"), std::string::npos);
  auto history_before = repair().repair_history("repo-1");
  ASSERT_OK(history_before);
  ASSERT_EQ(history_before->size(), 1u);
  EXPECT_FALSE(history_before->front().undone);
  undo(repair_op);
  auto history_after = repair().repair_history("repo-1");
  ASSERT_OK(history_after);
  ASSERT_EQ(history_after->size(), 1u);
  EXPECT_EQ(history_after->front().result, RepairOutcome::VerifiedHealthy);
  // An ASSERT is needed here because the lines below open this optional.
  ASSERT_TRUE(history_after->front().undone);
  EXPECT_EQ(history_after->front().undone->checkpoint_id, *repair_op.rollback_plan.checkpoint_id);
  EXPECT_FALSE(history_after->front().undone->with_conflicts);
  EXPECT_FALSE(history_after->front().undone->at.empty());
  auto after = repair().export_report("repo-1", ctx(), request);
  ASSERT_OK(after);
  // The text searched for runs across the line break and the indent, so the "undone" line must
  // stand directly under the run it belongs to, with that run's start time.
  EXPECT_NE(after->preview.find("\u2192 verified-healthy at " + ran->started_at + "\n    undone: restored from its checkpoint " +
                                *repair_op.rollback_plan.checkpoint_id + " at "),
            std::string::npos)
      << after->preview;
}

// The undo must give back more than HEAD: the files in rebase-merge hold the list of commits and
// the place reached, and without them Git could not go on with the rebase.
TEST_F(RepairUndoTest, AnInterruptedRebaseComesBackWithItsStateAndResolution) {
  ::vnt::testing::stop_on_conflicts(repo_, true);
  const RepairState before = state();
  ASSERT_FALSE(before.git_files.empty());
  auto ran = repair_of("A rebase is in progress", "interrupted-rebase-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_FALSE(fs::exists(repo_ / ".git/rebase-merge"));
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
  // Git takes the rebase up again where it stopped: on to the next commit (c.txt's conflict).
  repo_.git({"add", "b.txt"});
  (void)repo_.git_result({"-c", "core.editor=true", "rebase", "--continue"});
  // msgnum holds the number of the commit being applied. 2 means that the first commit went
  // through with its restored resolution and that the rebase stopped at the second; that stop is
  // expected, which is why the exit status is dropped.
  EXPECT_EQ(::vnt::testing::read_file(repo_ / ".git/rebase-merge/msgnum"), "2\n");
}

// The state is taken after the deletion, so the goal of the undo is a repository without the
// branch. Leaving the recovered branch in place would make the two states differ.
TEST_F(RepairUndoTest, TheUndoOfABranchRecoveryDeletesTheBranchItMade) {
  const std::string tip = repo_.commit("two", "b.txt", "b\n");
  repo_.git({"checkout", "-q", "-b", "gone"});
  repo_.git({"checkout", "-q", "main"});
  repo_.git({"branch", "-D", "gone"});
  record_event("fe-1", "2026-01-01T00:00:00Z", "Branch deleted: gone", {{"refs/heads/gone", tip, std::nullopt}});
  const RepairState before = state();
  auto ran = repair_of("Branch deleted: gone", "deleted-branch-recovery");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  // The branch has to exist at this point, or its absence after the undo would prove nothing.
  ASSERT_EQ(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/gone"}).exit_code, 0);
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

// The repair adds a ref and leaves HEAD detached, so its undo consists of taking the ref away
// again while the commit stays reachable from HEAD.
TEST_F(RepairUndoTest, TheUndoOfADetachedHeadAnchorDeletesTheRecoveryBranch) {
  repo_.git({"checkout", "-q", "--detach"});
  repo_.commit("detached", "d.txt", "d\n");
  const RepairState before = state();
  auto ran = repair_of("Unanchored commits on a detached HEAD", "detached-head-preservation");
  ASSERT_OK(ran);
  ASSERT_EQ(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/vantorel-recovery-detached"}).exit_code,
            0);
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

// An upstream that names a ref gone from its remote, on a branch beside main.
void gone_upstream(GitRepo& repo, const std::string& branch = "other") {
  // The remote and the branch are made only when missing, because Git refuses to add either of
  // them twice. The helper can therefore be called for a second branch or in a later round.
  if (repo.git_result({"remote", "get-url", "origin"}).exit_code != 0)
    repo.git({"remote", "add", "origin", (repo.root() / "nowhere").string()});
  if (repo.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/" + branch}).exit_code != 0)
    repo.git({"branch", branch});
  // Setting a key that has one value replaces it, so a repeated call also turns a branch with
  // another upstream back into one whose upstream is gone.
  repo.git({"config", "branch." + branch + ".remote", "origin"});
  repo.git({"config", "branch." + branch + ".merge", "refs/heads/gone"});
}

// The upstream settings are compared in the order of their keys, so a section that Git writes
// again at the end of the file still counts as the same state.
TEST_F(RepairUndoTest, TheUndoOfAnUpstreamRepairSetsTheUpstreamAgain) {
  gone_upstream(repo_);
  const RepairState before = state();
  auto ran = repair_of("Invalid upstream on refs/heads/other", "invalid-upstream-repair");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  ASSERT_NE(state(), before) << "the repair changed nothing";
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
}

TEST_F(RepairUndoTest, AnUpstreamSetSinceTheRepairIsLeftAsItIs) {
  gone_upstream(repo_);
  auto ran = repair_of("Invalid upstream on refs/heads/other", "invalid-upstream-repair");
  ASSERT_OK(ran);
  repo_.git({"branch", "--set-upstream-to=main", "other"});
  // Taken after the user's own choice of upstream, so this is the state the undo must keep. The
  // restore still ends as succeeded, although it leaves the branch alone.
  const RepairState chosen = state();
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), chosen);
}

// Two gone upstreams, and the second unset fails on a config lock held while it runs: the
// rollback sets back the one already unset, unless someone gave that branch an upstream of
// its own in between, which it keeps.
TEST_F(RepairUndoTest, AFailedUpstreamRepairSetsBackWhatItUnsetBeforeItFailed) {
  // own_upstream tells which end to expect: the full earlier state, or the upstream that was set
  // while the repair was running.
  struct Case {
    const char* name;
    const char* meanwhile;  // shell run just before the failing unset
    bool own_upstream;
  };
  const Case cases[] = {
      {"the first unset is set back", "", false},
      {"an upstream set in between stays", "\"$GIT\" -C '@REPO@' branch -q --set-upstream-to=main other; ", true},
  };
  for (const Case& c : cases) {
    // The case depends on "other" being unset before "second": when the second command fails,
    // there is then one finished change for the rollback to set back.
    gone_upstream(repo_, "other");
    gone_upstream(repo_, "second");
    const RepairState before = state();
    ::vnt::testing::TempDir bin;
    // The arguments are padded with spaces so that the pattern matches whole words. For the one
    // matching command the script creates config.lock, which keeps the real Git from writing the
    // configuration, saves the exit code and removes the lock. Without the removal, the rollback
    // could not write its settings back either.
    std::string action = std::string("case \" $* \" in *\" --unset-upstream second \"*) ") + c.meanwhile +
                         ": > '@REPO@/.git/config.lock'; \"$GIT\" \"$@\"; rc=$?; "
                         "rm -f '@REPO@/.git/config.lock'; exit $rc;; esac";
    // Replaces the six characters of @REPO@ again and again until find reports none left. The
    // single quotes around it in the script keep a path with spaces in one piece.
    for (std::size_t at; (at = action.find("@REPO@")) != std::string::npos;) action.replace(at, 6, repo_.root().string());
    const fs::path locked = ::vnt::testing::git_that(bin, "second", action);
    ASSERT_FALSE(locked.empty());
    auto report = scan();
    ASSERT_OK(report);
    // The scan above used the ordinary Git; the failing program is put into a copy of the context,
    // for the run alone.
    git::GitContext cut = ctx();
    cut.git_executable = locked;
    auto ran = repair().run_recipe(orchestrator_, cut, "repo-1",
                                   group_with(*report, "Invalid upstream on refs/heads/other"), "invalid-upstream-repair");
    ASSERT_OK(ran);
    ASSERT_EQ(ran->result, RepairOutcome::RolledBack) << c.name;
    const OperationRecord op = operation(ran->operation_id);
    EXPECT_EQ(op.status, OperationStatus::RolledBack) << c.name;
    // The full comparison fits the first case alone. In the second, the upstream set in between is
    // a wanted difference from the earlier state.
    if (!c.own_upstream) {
      EXPECT_EQ(state(), before) << c.name;
      continue;
    }
    // A local branch as upstream gives refs/heads/main as the merge value. "second" still has its
    // gone upstream, because the command that should have removed it failed.
    EXPECT_EQ(repo_.git({"config", "branch.other.merge"}), "refs/heads/main\n") << c.name;
    EXPECT_EQ(repo_.git({"config", "branch.second.merge"}), "refs/heads/gone\n") << c.name;
    // Keeping the newer upstream is noted as a check that passed, so the rollback does not count
    // it as a failure.
    bool noted = false;
    for (const ValidationResult& r : op.validation_results)
      noted = noted || (r.passed && r.description.find("the upstream of other was set since") != std::string::npos);
    EXPECT_TRUE(noted) << c.name;
  }
}

TEST_F(RepairUndoTest, TheUndoOfAnIndexRebuildPutsTheOriginalIndexBack) {
  repo_.write("new.txt", "staged new\n");
  repo_.write("a.txt", "a staged\n");
  repo_.git({"add", "new.txt", "a.txt"});
  // a.txt now has three contents: the committed, the staged and the one in the working folder. A
  // rebuild that staged the working file would give "a unstaged" and differ from the sound state.
  repo_.write("a.txt", "a unstaged\n");
  const RepairState sound = state();
  // The good bytes are kept so that the index can be made readable again at the end, once the undo
  // has put the corrupt one back.
  const std::string good = ::vnt::testing::read_file(repo_ / ".git/index");
  std::string corrupt = good;
  corrupt.back() = static_cast<char>(corrupt.back() ^ 0x5a);  // the checksum no longer matches
  ::vnt::testing::write_file(repo_ / ".git/index", corrupt);

  auto ran = repair_of("The index is corrupt", "repair-index-rebuild");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  EXPECT_EQ(state(), sound) << "the staged intent is staged again";
  undo(operation(ran->operation_id));
  // Git cannot read the index again at this point, so the bytes are compared and state() has to
  // wait until the good index is in place.
  EXPECT_EQ(::vnt::testing::read_file(repo_ / ".git/index"), corrupt) << "the undo puts the index back as it was";
  ::vnt::testing::write_file(repo_ / ".git/index", good);
  EXPECT_EQ(state(), sound) << "and touches nothing else";
}

// The user names the folder the worktree was moved to: Git registers it there, and the undo
// gives the registration back as it was, touching nothing in the folder.
TEST_F(RepairUndoTest, AMovedWorktreeIsRegisteredAtTheChosenFolderAndTheUndoPutsTheRegistrationBack) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  fs::rename(place.path() / "wt", place.path() / "moved");
  const RepairState before = state();
  // In a linked worktree, .git is a file that names the worktree's registration. The move does not
  // change it, and its bytes are kept to compare after the undo.
  const std::string link = ::vnt::testing::read_file(place.path() / "moved/.git");
  auto report = scan();
  ASSERT_OK(report);
  auto ran = repair().run_recipe(orchestrator_, ctx(), "repo-1", group_with(*report, "Worktree moved or deleted"),
                                 "moved-worktree-repair", place.path() / "moved");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  // gitdir must hold the path of the worktree's .git file with links resolved, hence canonical: a
  // temporary folder may itself be reached through a link.
  EXPECT_EQ(::vnt::testing::read_file(repo_ / ".git/worktrees/wt/gitdir"),
            (fs::canonical(place.path() / "moved") / ".git").string() + "\n");
  EXPECT_EQ(repo_.git({"-C", (place.path() / "moved").string(), "rev-parse", "--abbrev-ref", "HEAD"}), "side\n");
  undo(operation(ran->operation_id));
  EXPECT_EQ(state(), before);
  EXPECT_EQ(::vnt::testing::read_file(place.path() / "moved/.git"), link);
  // symlink_status looks at the name itself, so even a dangling link left at the old place would
  // be found.
  EXPECT_FALSE(fs::exists(fs::symlink_status(place.path() / "wt")));
}

// A chosen folder that is not the moved worktree is never repaired towards: nothing is
// journaled and nothing is written anywhere.
TEST_F(RepairUndoTest, AChosenFolderThatIsNotTheMovedWorktreeIsRefused) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  fs::rename(place.path() / "wt", place.path() / "moved");
  // This worktree stays where it was made. Its .git file does point into this repository, so it
  // must be refused for another reason than the foreign ones.
  repo_.git({"worktree", "add", "-q", (place.path() / "live").string(), "-b", "live"});
  fs::create_directories(place.path() / "empty");
  GitRepo other;
  other.commit("theirs", "t.txt", "t\n");
  other.git({"worktree", "add", "-q", (place.path() / "theirs").string(), "-b", "theirs"});
  fs::create_directories(place.path() / "linked");
  // The link leads to the proper .git file of the moved worktree. Its contents would fit, so what
  // is refused is the link as such.
  fs::create_symlink(place.path() / "moved/.git", place.path() / "linked/.git");
  struct Case {
    const char* name;
    fs::path folder;
    // A part of the expected message. It ties each folder to its own reason, so a refusal on other
    // grounds does not pass.
    const char* why;
  };
  const Case cases[] = {
      {"a folder with no .git", place.path() / "empty", "holds no .git file"},
      {"another repository", other.root(), "holds no .git file"},
      {"another repository's worktree", place.path() / "theirs", "points at no worktree of this repository"},
      {"a worktree that was not moved", place.path() / "live", "registered there already"},
      {"a .git that is a link", place.path() / "linked", "holds no .git file"},
      {"a relative path", "moved", "not an absolute path"},
  };
  const RepairState before = state();
  auto report = scan();
  ASSERT_OK(report);
  const std::string group = group_with(*report, "Worktree moved or deleted");
  // One group serves all the cases: a refusal changes neither the repository nor the stored
  // report, so the group stays valid for the next folder.
  for (const Case& c : cases) {
    const std::string their_link = ::vnt::testing::read_file(place.path() / "theirs/.git");
    auto ran = repair().run_recipe(orchestrator_, ctx(), "repo-1", group, "moved-worktree-repair", c.folder);
    ASSERT_FALSE(ran) << c.name;
    EXPECT_EQ(ran.error().code, "VNT-OPERATION-0001") << c.name;
    EXPECT_NE(ran.error().what_happened.find(c.why), std::string::npos) << c.name << ": " << ran.error().what_happened;
    EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), 0) << c.name;
    EXPECT_EQ(state(), before) << c.name;
    // The empty folder and the other repository's worktree are looked at again in each round,
    // because a repair aimed at the wrong folder would write a .git file there.
    EXPECT_FALSE(fs::exists(fs::symlink_status(place.path() / "empty/.git"))) << c.name;
    EXPECT_EQ(::vnt::testing::read_file(place.path() / "theirs/.git"), their_link) << c.name;
  }
  // A folder given to a recipe other than the worktree repair is an error and is not silently
  // ignored.
  auto elsewhere = repair().run_recipe(orchestrator_, ctx(), "repo-1", group, "stale-lock-quarantine",
                                       place.path() / "moved");
  ASSERT_FALSE(elsewhere);
  EXPECT_EQ(elsewhere.error().code, "VNT-OPERATION-0002");
}

// The maintenance tasks: each run is undone from the capsule it journals. Packing refs and
// the commit-graph change how Git stores what it has, never a value, so the state compared
// is the same after the run; pruning removes registrations, which the undo brings back.
TEST_F(RepairUndoTest, EveryMaintenanceRunIsUndoneFromItsCapsule) {
  repo_.git({"branch", "loose-a"});
  repo_.git({"tag", "loose-t"});
  // Takes the state, scans, runs the task and restores. An ASSERT in here leaves the lambda alone,
  // so the tasks after it still run.
  const auto round_trip = [&](const char* task) {
    const RepairState before = state();
    { auto report = scan(); ASSERT_OK(report); }
    auto ran = repair().maintenance_run(orchestrator_, ctx(), "repo-1", task);
    ASSERT_OK(ran);
    ASSERT_EQ(ran->status, OperationStatus::Succeeded) << task << ": " << ran->redacted_error.value_or("");
    // A maintenance run returns its operation record directly, so there is no need to look it up
    // in the journal as for a repair.
    undo(*ran);
    EXPECT_EQ(state(), before) << task;
  };
  round_trip("maint-pack-refs");
  // The state compares what the refs point to, not where they are stored. The undo can therefore
  // succeed without bringing the loose ref file back.
  EXPECT_FALSE(fs::exists(repo_ / ".git/refs/heads/loose-a")) << "the refs stay packed: the values are back";
  round_trip("maint-commit-graph");
  // The registration of a worktree whose folder was deleted: the prune's finding.
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  fs::remove_all(place.path() / "wt");
  round_trip("maint-worktree-prune");
  // The registration is back although the folder it names is still missing, just as it was before
  // the prune.
  EXPECT_TRUE(fs::exists(repo_ / ".git/worktrees/wt/gitdir"));
}

// Opened from a linked worktree, whose own Git folder holds no registrations: the prune's
// capsule keeps them from the common Git folder, and its undo gives them back there.
TEST_F(RepairUndoTest, AWorktreePruneRunFromALinkedWorktreeIsUndoneToo) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "here").string(), "-b", "here"});
  repo_.git({"worktree", "add", "-q", (place.path() / "gone").string(), "-b", "gone"});
  fs::remove_all(place.path() / "gone");
  // The context starts in "here", whose Git folder is .git/worktrees/here, while the registrations
  // lie beside it in the common folder.
  const git::GitContext linked = evidence::context_for(place.path() / "here");
  const RepairState before = state();
  // Makes sure that the registration to be pruned is part of the compared state; otherwise its
  // loss would go unnoticed.
  ASSERT_TRUE(before.git_files.contains("worktrees/gone/gitdir"));
  {
    // The scan must go through the linked worktree as well, so that the run finds a report made in
    // its own context.
    auto report = repair().scan(linked, "repo-1", false, flight(), capsules());
    ASSERT_OK(report);
  }
  auto ran = repair().maintenance_run(orchestrator_, linked, "repo-1", "maint-worktree-prune");
  ASSERT_OK(ran);
  ASSERT_EQ(ran->status, OperationStatus::Succeeded) << ran->redacted_error.value_or("");
  ASSERT_FALSE(fs::exists(repo_ / ".git/worktrees/gone")) << "the prune removed nothing";
  undo(*ran, linked);
  EXPECT_EQ(state(), before);
  // Had the restore taken the linked worktree's Git folder for the common one, the registrations
  // would have landed here.
  EXPECT_FALSE(fs::exists(repo_ / ".git/worktrees/here/worktrees")) << "nothing lands in the linked worktree's folder";
}

// A lock whose modification time has a fractional second, written well before the scan.
void stale_lock(const fs::path& lock, std::string_view bytes) {
  ::vnt::testing::write_file(lock, bytes);
  // The first entry is the access time, the second the modification time. 999,999,999 nanoseconds
  // is one short of the next second, so a time rounded up, or cut to whole seconds, no longer
  // equals the one on disk.
  const timespec times[2] = {{::time(nullptr) - 120, 999'999'999}, {::time(nullptr) - 120, 999'999'999}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
}

TEST_F(RepairUndoTest, AStaleLockIsQuarantinedEveryTimeAndTheUndoPutsItBack) {
  const fs::path lock = repo_ / ".git/index.lock";
  for (int attempt = 0; attempt < 5; ++attempt) {
    // The bytes differ in each round, so a lock put back from an earlier round's capsule would not
    // match the state.
    stale_lock(lock, "lock bytes " + std::to_string(attempt) + "\n");
    const RepairState before = state();
    auto ran = repair_of("Stale lock file: index.lock", "stale-lock-quarantine");
    ASSERT_OK(ran);
    ASSERT_EQ(ran->result, RepairOutcome::VerifiedHealthy) << "attempt " << attempt;
    EXPECT_FALSE(fs::exists(lock));
    undo(operation(ran->operation_id));
    EXPECT_EQ(state(), before) << "attempt " << attempt;
    // The undo has just put the lock back, so it is removed to let the next round begin without
    // one.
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
  // undo() cannot be used here, because it demands a restore that succeeds. Asking for
  // OperationState alone narrows the restore to the part this lock belongs to.
  orchestrator::restore::RestoreRequest request{"repo-1", op.checkpoint_id, std::nullopt, std::nullopt,
                                                {checkpoint::CapsuleDomain::OperationState}};
  auto restored = orchestrator_.restore(ctx(), request);
  ASSERT_OK(restored);
  // The old lock cannot go back without overwriting the new one, so the restore leaves the new one
  // as it is and hands the decision to the user.
  EXPECT_EQ(restored->status, OperationStatus::RequiresIntervention);
  EXPECT_EQ(::vnt::testing::read_file(lock), "a live process's lock\n");
}

TEST_F(RepairUndoTest, AQuarantineMovesALinkNotWhatItNames) {
  ::vnt::testing::TempDir outside;
  ::vnt::testing::write_file(outside / "secret", "private key\n");
  const fs::path lock = repo_ / ".git/index.lock";
  fs::create_symlink(outside / "secret", lock);
  // The flag below sets the time of the link itself. The file it names keeps its recent time, so
  // the lock counts as stale by the link's own age.
  const timespec times[2] = {{::time(nullptr) - 120, 0}, {::time(nullptr) - 120, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, lock.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
  auto ran = repair_of("Stale lock file: index.lock", "stale-lock-quarantine");
  ASSERT_OK(ran);
  ASSERT_EQ(ran->result, RepairOutcome::VerifiedHealthy);
  const OperationRecord op = operation(ran->operation_id);
  const fs::path kept = capsules().capsule_dir("repo-1", *op.checkpoint_id) / "quarantine/index.lock";
  // The capsule must hold the link and not a copy of what it names, or the bytes of a file outside
  // the repository would end up in the store.
  EXPECT_TRUE(fs::is_symlink(kept));
  EXPECT_EQ(fs::read_symlink(kept), outside / "secret");
  EXPECT_EQ(::vnt::testing::read_file(outside / "secret"), "private key\n");
  // fs::exists alone would follow a link; with symlink_status, a link still lying there is seen
  // whatever its target.
  EXPECT_FALSE(fs::exists(fs::symlink_status(lock)));
}

TEST_F(RepairUndoTest, AGroupTheStoredReportDoesNotHoldIsRefused) {
  // The lock is stale and a report is stored, so the invented group is the one thing that can stop
  // the run.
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
  // The planted registration gets the files Git expects in one, gitdir, HEAD and commondir, but
  // nothing in the stranger's folder points back to it.
  fs::create_directories(repo_ / ".git/worktrees/planted");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/gitdir", (stranger.path() / ".git").string() + "\n");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/HEAD", repo_.head() + "\n");
  ::vnt::testing::write_file(repo_ / ".git/worktrees/planted/commondir", "../..\n");
  auto ran = repair_of("Worktree moved or deleted", "moved-worktree-repair");
  // The worktree that really moved is in the repository too, yet the run is refused as a whole,
  // because the repair would also act on the planted registration.
  ASSERT_FALSE(ran);
  EXPECT_NE(ran.error().what_happened.find("own .git file pointing back"), std::string::npos)
      << ran.error().what_happened;
  EXPECT_FALSE(fs::exists(fs::symlink_status(stranger.path() / ".git")));
}

TEST_F(RepairUndoTest, AnIndexCutInHalfIsNotCalledHealthy) {
  for (int i = 0; i < 40; ++i) repo_.write("s/f" + std::to_string(i) + ".txt", "staged " + std::to_string(i) + "\n");
  repo_.git({"add", "s"});
  std::string index = ::vnt::testing::read_file(repo_ / ".git/index");
  // The cut takes away the second half of the entries along with the closing checksum, so part of
  // what was staged can no longer be known.
  index.resize(index.size() / 2);
  ::vnt::testing::write_file(repo_ / ".git/index", index);
  auto ran = repair_of("The index is corrupt", "repair-index-rebuild");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->result, RepairOutcome::Partial);
  const OperationRecord op = operation(ran->operation_id);
  bool named = false;
  // The loss must be reported by a check that did not pass; a note among the passed ones would not
  // count.
  for (const ValidationResult& r : op.validation_results)
    named = named || (!r.passed && r.description.find("could not be read and were not staged again") != std::string::npos);
  EXPECT_TRUE(named) << op.redacted_error.value_or("");
}

}  // namespace
}  // namespace vnt::repair_engine::testing
