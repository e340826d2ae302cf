/*
 * Drives checkpoint rollback against a real Git repository and checks the refs, index, working
 * tree, journal and events it leaves. A typical test captures a checkpoint, changes the
 * repository, then rolls back along one of two paths. The bare steps return a Result whose error
 * code can be checked, while the ending of a failed operation turns the same outcome into a status
 * and validation results. Recorded Git calls show what was run, which matters where a rollback
 * should write nothing. The capture has to come before the changes, and a failed operation has to
 * be journaled before it is ended.
 */
#include <gmock/gmock.h>

#include <fstream>
#include <functional>

#include "checkpoint_fixture.h"
#include "exec/restoration.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::orchestrator {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using testing::Args;
using testing::trimmed;
using checkpoint::CapsuleType;

class RollbackTest : public testing::CheckpointFixture {
 protected:
  // Runs the rollback steps without any operation record, so a failure shows up as an error and
  // nothing about the ending is exercised.
  Result<std::vector<std::string>> roll_back(const std::string& checkpoint_id) {
    return exec::rollback_steps(checkpoints(), ctx(), kRepo, checkpoint_id, {});
  }

  // A journaled operation that failed after its checkpoint.
  OperationRecord failed_operation(std::optional<std::string> checkpoint_id, bool available,
                                   std::string id = "op-1") {
    // The row is stored as Executing, so the ending has an unfinished operation to move to its
    // final status. A test that ends several operations gives each its own id or deletes the
    // earlier row.
    OperationRecord record;
    record.id = std::move(id);
    record.repository_id = kRepo;
    record.type = OperationType::Reset;
    record.intent = "test";
    record.started_at = "2024-05-01T10:00:00Z";
    record.status = OperationStatus::Executing;
    record.checkpoint_id = std::move(checkpoint_id);
    // Set independently of the checkpoint id, so a test can have a checkpoint without a usable
    // plan, or a plan without a checkpoint.
    record.rollback_plan.available = available;
    // Non-fatal because this helper returns a value, and a fatal gtest assertion only works in a
    // function returning void.
    EXPECT_CALL_OK(journal::record_operation(store_, record, {}));
    return record;
  }
  // Ends the record with a made-up reset failure. The returned record is the in-memory outcome;
  // what reached the journal has to be read separately with stored().
  OperationRecord end(OperationRecord record) {
    return exec::rollback_from_checkpoint(orchestrator_->services(), ctx(), kRepo, std::move(record),
                                          git_operation_error("reset", "boom"), "");
  }
};

TEST_F(RollbackTest, RefsComeBackByCompareAndSwapAndNothingIsDeleted) {
  repo_.git({"branch", "keep"});
  repo_.git({"branch", "gone"});
  repo_.git({"branch", "moved"});
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  // This commit also advances main, so main is among the refs that have to move back, from later
  // to base_.
  const std::string later = repo_.commit("later", "b.txt", "b\n");
  repo_.git({"branch", "-D", "gone"});
  repo_.git({"branch", "-f", "moved", later});
  repo_.git({"branch", "created"});

  ASSERT_CALL_OK(roll_back(checkpoint.id));

  // Every ref the rollback moves says in its reflog what moved it.
  const std::string reason = "vantorel: roll back from " + checkpoint.id;
  EXPECT_EQ(rev("refs/heads/main"), base_);
  EXPECT_EQ(rev("refs/heads/gone"), base_);
  EXPECT_EQ(rev("refs/heads/moved"), base_);
  // A branch that the checkpoint does not know stays where it is.
  EXPECT_EQ(rev("refs/heads/created"), later);
  // The match is exact apart from order: a fourth update-ref, for the unchanged keep or the new
  // created, would fail it. The last argument is the value Git must still find before it moves the
  // ref.
  const std::vector<Args> updates = calls_of("update-ref");
  EXPECT_THAT(updates, ::testing::UnorderedElementsAre(
                           // An empty old value: Git refuses if the ref came back meanwhile.
                           Args{"update-ref", "-m", reason, "refs/heads/gone", base_, ""},
                           Args{"update-ref", "-m", reason, "refs/heads/main", base_, later},
                           Args{"update-ref", "-m", reason, "refs/heads/moved", base_, later}));
}

TEST_F(RollbackTest, TheLooseCopyOfARefWinsOverItsPackedOne) {
  repo_.git({"branch", "twice"});
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  const std::string other = repo_.commit("other", "b.txt", "b\n");
  // The capsule now holds the ref twice: its loose file says base_, this packed line says other.
  std::ofstream(capsule_file(checkpoint.id, "packed-refs"), std::ios::app)
      << other << " refs/heads/twice\n";
  // With the live branch at other, a rollback that believed the packed line would see nothing to
  // do and leave the branch there.
  repo_.git({"branch", "-f", "twice", other});

  ASSERT_CALL_OK(roll_back(checkpoint.id));
  EXPECT_EQ(rev("refs/heads/twice"), base_);
}

TEST_F(RollbackTest, SymbolicRefsAreSkippedWhenEqualAndPutBackWhenMoved) {
  // Both remote branches point at the same commit, so origin/HEAD resolves to the same id
  // whichever of them it names. Only a comparison of the target names can notice the move made
  // further down.
  repo_.git({"update-ref", "refs/remotes/origin/main", base_});
  repo_.git({"update-ref", "refs/remotes/origin/dev", base_});
  repo_.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/main"});
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);

  ASSERT_CALL_OK(roll_back(checkpoint.id));
  EXPECT_TRUE(calls_of("update-ref").empty());
  // A call with --quiet only reads the symbolic ref, so those are left out and what remains would
  // be writes.
  std::vector<Args> writes;
  for (Args& call : calls_of("symbolic-ref"))
    if (call[1] != "--quiet") writes.push_back(call);
  EXPECT_TRUE(writes.empty());

  repo_.git({"symbolic-ref", "refs/remotes/origin/HEAD", "refs/remotes/origin/dev"});
  ASSERT_CALL_OK(roll_back(checkpoint.id));
  EXPECT_EQ(trimmed(repo_.git({"symbolic-ref", "refs/remotes/origin/HEAD"})),
            "refs/remotes/origin/main");
}

// Refs are restored in name order, so the bad entry for b sits between a, which has already been
// put back, and c, which must stay untouched. The rollback stops at the first bad entry and does
// not undo what it did before.
TEST_F(RollbackTest, AnUnusableCapturedRefStopsTheRollbackBeforeGitSeesIt) {
  struct Case {
    const char* name;
    std::string value;
  };
  const std::vector<Case> cases = {
      {"short id", "abc1234"},
      {"option as id", "--delete"},
      {"symbolic target outside refs", "ref: --output=x"},
  };
  for (const Case& c : cases) {
    // Differs for each case, because the previous one left HEAD on its own later commit.
    const std::string start = repo_.head();
    // Forced because the branches exist from the second case on; this brings all three to the
    // current HEAD before the capture.
    repo_.git({"branch", "-f", "a"});
    repo_.git({"branch", "-f", "b"});
    repo_.git({"branch", "-f", "c"});
    const auto checkpoint = capture(CapsuleType::LightCheckpoint);
    // Replaces the captured id of b inside the capsule; the live branch b keeps its valid value.
    std::ofstream(capsule_file(checkpoint.id, "refs/heads/b"), std::ios::trunc) << c.value << "\n";
    const std::string later = repo_.commit(c.name, "b.txt", c.name);
    repo_.git({"branch", "-f", "a", later});
    repo_.git({"branch", "-f", "c", later});

    auto rolled = roll_back(checkpoint.id);
    ASSERT_FALSE(rolled) << c.name;
    EXPECT_EQ(rolled.error().code, "VNT-OPERATION-0002") << c.name;
    EXPECT_EQ(rev("refs/heads/a"), start) << c.name;  // restored before the bad entry
    EXPECT_EQ(rev("refs/heads/c"), later) << c.name;  // never reached
    for (const Args& call : calls())
      EXPECT_THAT(call, ::testing::Not(::testing::Contains(c.value))) << c.name;
    // Gives the next case a clean checkout to start from, whatever the stopped rollback left.
    repo_.git({"reset", "-q", "--hard", later});
  }
}

// A lock matters only if the index has to be written. With equal bytes there is nothing to write,
// so the restore succeeds even while the lock is held.
TEST_F(RollbackTest, TheIndexIsWrittenOnlyWhenNoLockIsInPlace) {
  repo_.write("a.txt", "staged\n");
  repo_.git({"add", "a.txt"});
  // The exact bytes of the index with the staged change, used both as the content to restore and
  // as the equal content in the table.
  const std::string captured = read(".git/index");
  struct Case {
    const char* name;
    bool index_present;
    bool index_equal;
    bool lock;
    bool ok;
  };
  const std::vector<Case> cases = {
      {"differs, no lock", true, false, false, true},
      {"differs, locked", true, false, true, false},
      {"equal, locked", true, true, true, true},
      {"missing, locked", false, false, true, false},
      {"missing, no lock", false, false, false, true},
  };
  const auto git_dir = repo_ / ".git";
  for (const Case& c : cases) {
    // Each case builds its own index and lock, so leftovers from the one before have to go first.
    std::filesystem::remove(git_dir / "index");
    std::filesystem::remove(git_dir / "index.lock");
    // Need not be a valid index: the function is given plain bytes, and "old" merely has to differ
    // from them.
    if (c.index_present) std::ofstream(git_dir / "index") << (c.index_equal ? captured : "old");
    if (c.lock) std::ofstream(git_dir / "index.lock") << "held";

    auto restored = exec::restore_index_file(git_dir, captured);
    EXPECT_EQ(restored.has_value(), c.ok) << c.name;
    if (!c.ok) {
      EXPECT_EQ(restored.error().code, "VNT-OPERATION-0012") << c.name;
      EXPECT_THAT(restored.error().what_happened, HasSubstr((git_dir / "index.lock").string()));
      // A refusal neither creates a missing index nor removes a present one, and the lock still
      // belongs to its holder.
      EXPECT_EQ(exists(git_dir / "index"), c.index_present) << c.name;
      EXPECT_EQ(read(".git/index.lock"), "held") << c.name;
    } else {
      EXPECT_EQ(read(".git/index"), captured) << c.name;
      // A successful write leaves no lock behind, while in the "equal, locked" case the lock held
      // by someone else must survive.
      EXPECT_EQ(exists(git_dir / "index.lock"), c.lock) << c.name;
    }
  }
}

TEST_F(RollbackTest, AHeadLockRefusesTheHeadWrite) {
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  // The checkpoint has HEAD on a branch. Detaching makes the file differ at the same commit, so
  // the rollback has to write HEAD and meets the lock.
  repo_.git({"checkout", "-q", "--detach"});
  std::ofstream(repo_ / ".git/HEAD.lock") << "held";

  auto rolled = roll_back(checkpoint.id);
  ASSERT_FALSE(rolled);
  EXPECT_EQ(rolled.error().code, "VNT-OPERATION-0001");
  EXPECT_THAT(rolled.error().what_happened, StartsWith("cannot restore HEAD: "));
  // A detached HEAD file holds the bare commit id, so this shows that the file was not rewritten
  // to name the branch.
  EXPECT_EQ(trimmed(read(".git/HEAD")), base_);
  EXPECT_EQ(read(".git/HEAD.lock"), "held");
}

// One checkpoint goes through four situations in turn: files untouched, changes discarded, files
// overwritten, and a captured patch that cannot apply. The stages build on each other, so their
// order matters.
TEST_F(RollbackTest, WorkingTreeChangesComeBackOrTheRollbackSaysWhereTheyAre) {
  repo_.write("a.txt", "work in progress\n");
  repo_.git({"add", "a.txt"});
  // The first line is staged and the second is not, so the index and the working tree differ and
  // both captured patches have content.
  repo_.write("a.txt", "work in progress\nmore\n");
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);

  // Untouched by the failed operation: the files are as captured and nothing is written.
  ASSERT_CALL_OK(roll_back(checkpoint.id));
  EXPECT_EQ(read("a.txt"), "work in progress\nmore\n");
  EXPECT_THAT(calls_of("checkout-index"), ::testing::IsEmpty());
  // The staged state came back with the exact index.
  EXPECT_EQ(repo_.git({"diff", "--cached", "--binary", "--src-prefix=a/", "--dst-prefix=b/"}),
            vnt::testing::read_file(capsule_file(checkpoint.id, "staged.patch")));

  // Discarded by the failed operation: applied again from a private scratch file.
  repo_.git({"checkout", "--", "a.txt"});
  // Drops the calls of the earlier rollback, so the apply calls found below belong to this one.
  git_.clear_calls();
  ASSERT_CALL_OK(roll_back(checkpoint.id));
  EXPECT_EQ(read("a.txt"), "work in progress\nmore\n");
  const std::vector<Args> applies = calls_of("apply");
  ASSERT_FALSE(applies.empty());
  // The patch path is the last argument of the last apply call.
  const std::filesystem::path patch = applies.back().back();
  // The scratch folder lies next to the checkpoint folders of this repository, outside the working
  // tree, and is gone once the rollback returns.
  EXPECT_EQ(patch.parent_path().parent_path(), checkpoints().root() / kRepo);
  EXPECT_THAT(patch.parent_path().filename().string(), StartsWith(".tmp-"));
  EXPECT_THAT(patch.filename().string(), StartsWith("vantorel-rollback-"));
  EXPECT_FALSE(exists(patch.parent_path()));

  // Overwritten differently by the failed operation: rebuilt from the captured index and
  // patch, not patched over what the operation left.
  repo_.write("a.txt", "something else\n");
  // Has its own id because the last stage journals op-1 in the same database.
  OperationRecord rebuilt = end(failed_operation(checkpoint.id, true, "op-rebuilt"));
  EXPECT_EQ(rebuilt.status, OperationStatus::RolledBack);
  EXPECT_EQ(read("a.txt"), "work in progress\nmore\n");

  // A captured patch that does not apply to its own index: the rollback says where the
  // changes are and writes nothing.
  repo_.write("a.txt", "something else\n");
  // The hunk removes a line that the captured a.txt does not contain, so rebuilding from the
  // captured index fails as well.
  std::ofstream(capsule_file(checkpoint.id, "unstaged.patch"), std::ios::trunc)
      << "diff --git a/a.txt b/a.txt\n--- a/a.txt\n+++ b/a.txt\n@@ -1 +1 @@\n-nothing like it\n+x\n";
  OperationRecord ended = end(failed_operation(checkpoint.id, true));
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  ASSERT_EQ(ended.validation_results.size(), 1u);
  EXPECT_EQ(ended.validation_results[0].description,
            "Working-tree changes could not be put back; they remain in unstaged.patch of "
            "checkpoint " + checkpoint.id);
  EXPECT_FALSE(ended.validation_results[0].passed);
  // The file keeps what the operation left, so a failed rebuild does not cost the user the current
  // content.
  EXPECT_EQ(read("a.txt"), "something else\n");
}

TEST_F(RollbackTest, StagedChangesThatCannotBePutBackAreReportedNotRolledBack) {
  repo_.write("a.txt", "staged\n");
  repo_.git({"add", "a.txt"});
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  // Without the exact index the staged patch is replayed; this one no longer applies.
  const std::filesystem::path folder = checkpoints().root() / kRepo / checkpoint.id;
  std::filesystem::remove(folder / "index.original");
  vnt::testing::write_file(folder / "staged.patch", "not a patch\n");

  OperationRecord ended = end(failed_operation(checkpoint.id, true));
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  // Only the last result is checked, since others may come before it.
  ASSERT_FALSE(ended.validation_results.empty());
  EXPECT_EQ(ended.validation_results.back().description,
            "Staged changes could not be put back; they remain in staged.patch of checkpoint " +
                checkpoint.id);
  EXPECT_FALSE(ended.validation_results.back().passed);
}

// A missing index.original makes the rollback fall back to the staged patch. Something present but
// unreadable must not take that route: it fails the rollback and asks for intervention.
TEST_F(RollbackTest, ACapsuleFileThatCannotBeReadIsNoPartThatWasNeverCaptured) {
  namespace fs = std::filesystem;
  // Each is there but unreadable; the refs that cannot be read must not be reported back.
  const auto folder_in_place_of = [](const char* name) {
    // The name is captured by value as a pointer to a string literal, so it stays valid after the
    // helper has returned.
    return [name](const fs::path& capsule) {
      fs::remove_all(capsule / name);
      fs::create_directory(capsule / name);
    };
  };
  struct Case {
    const char* name;
    std::function<void(const fs::path&)> spoil;
    bool refs_read;  // the refs come back before the file is reached
  };
  const Case cases[] = {
      {"index.original", folder_in_place_of("index.original"), true},
      {"packed-refs", folder_in_place_of("packed-refs"), false},
      {"refs",
       [](const fs::path& capsule) {
         fs::remove_all(capsule / "refs");
         std::ofstream(capsule / "refs") << "a file in place of the folder\n";
       },
       false},
  };
  for (const Case& c : cases) {
    // Both ids keep the newline that Git prints, and so does the output they are compared with
    // below.
    const std::string head_before = repo_.git({"rev-parse", "HEAD"});
    const auto checkpoint = capture(CapsuleType::LightCheckpoint);
    repo_.commit(std::string("after ") + c.name, "b.txt", c.name);
    const std::string head_after = repo_.git({"rev-parse", "HEAD"});
    c.spoil(checkpoints().root() / kRepo / checkpoint.id);

    // The three cases share one journal, so the case name makes each operation id distinct.
    OperationRecord ended = end(failed_operation(checkpoint.id, true, std::string("op-") + c.name));
    EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention) << c.name;
    ASSERT_FALSE(ended.validation_results.empty()) << c.name;
    EXPECT_TRUE(ended.validation_results.back().description.starts_with(
        "Rollback from checkpoint failed: "))
        << c.name << ": " << ended.validation_results.back().description;
    // With index.original spoiled the refs have already been restored, so HEAD is back at the
    // earlier commit. With either ref source spoiled, HEAD stays at the later one.
    EXPECT_EQ(repo_.git({"rev-parse", "HEAD"}), c.refs_read ? head_before : head_after) << c.name;
  }
}

// Uses a Standard capsule, whose archive holds the untracked files that the rollback puts back.
TEST_F(RollbackTest, ArchivedUntrackedFilesThatAreGoneComeBackAndExistingOnesStay) {
  repo_.write("notes/draft.txt", "draft\n");
  repo_.write("scratch.txt", "scratch\n");
  const auto checkpoint = capture(CapsuleType::Standard);
  repo_.git({"clean", "-fdq"});
  // The path exists again with other content by the time of the rollback. The newer file wins, and
  // the operation still counts as rolled back.
  repo_.write("scratch.txt", "new scratch\n");

  OperationRecord ended = end(failed_operation(checkpoint.id, true));
  EXPECT_EQ(ended.status, OperationStatus::RolledBack);
  EXPECT_EQ(read("notes/draft.txt"), "draft\n");
  EXPECT_EQ(read("scratch.txt"), "new scratch\n");
}

// Two layers are checked. The path check refuses absolute paths, parent steps, .git at any depth
// and linked folders; the writer then refuses links again at the moment of writing.
TEST_F(RollbackTest, ArchiveEntriesStayInsideTheWorkingTree) {
  std::filesystem::create_directory(repo_ / "real");
  std::filesystem::create_directory_symlink(repo_ / "real", repo_ / "link");
  std::filesystem::create_symlink(repo_ / "a.txt", repo_ / "file-link");
  struct Case {
    const char* path;
    bool ok;
  };
  // link/x.txt is refused although its target lies inside the tree, while real/x.txt names the
  // same place directly and passes. file-link passes because only the folders above the entry are
  // checked for links here.
  const std::vector<Case> cases = {
      {"new/dir/file.txt", true},  {"../outside.txt", false},    {"/etc/passwd", false},
      {".git/config", false},      {"sub/.git/hooks/x", false},  {"link/x.txt", false},
      {"file-link", true},         {"real/x.txt", true},
  };
  for (const Case& c : cases) {
    auto confined = exec::restoration::confined_archive_path(repo_.root(), c.path);
    EXPECT_EQ(confined.has_value(), c.ok) << c.path;
    if (!confined) {
      EXPECT_EQ(confined.error().code, "VNT-OPERATION-0002") << c.path;
    }
  }
  // A link at the entry's own path is never written through.
  EXPECT_FALSE(exec::restoration::write_new_worktree_file(repo_.root(), "file-link", {"file-link", "x"}));
  // a.txt is the target of file-link and would hold "x" if the write had followed the link.
  EXPECT_EQ(read("a.txt"), "a\n");
  // A folder replaced by a link after the check is not followed either.
  EXPECT_FALSE(exec::restoration::write_new_worktree_file(repo_.root(), "link/y.txt", {"y.txt", "x"}));
  // Looks in the real folder, because that is where a write through the link would have landed.
  EXPECT_FALSE(exists(repo_ / "real/y.txt"));
  // Missing parent folders are created on the way.
  EXPECT_TRUE(exec::restoration::write_new_worktree_file(repo_.root(), "deep/er/z.txt", {"z.txt", "z"}));
  EXPECT_EQ(read("deep/er/z.txt"), "z");
}

TEST_F(RollbackTest, TheEndingIsJournaledAndAnnouncedInOrder) {
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  repo_.commit("later", "b.txt", "b\n");

  OperationRecord rolled = end(failed_operation(checkpoint.id, true));
  EXPECT_EQ(rolled.status, OperationStatus::RolledBack);
  EXPECT_EQ(rev("HEAD"), base_);
  ASSERT_EQ(rolled.validation_results.size(), 1u);
  EXPECT_EQ(rolled.validation_results[0].description,
            "Repository restored from checkpoint " + checkpoint.id + " after the failure");
  EXPECT_TRUE(rolled.completed_at);
  // The journal has to agree with the returned record, since the status is changed in memory and
  // in the database.
  EXPECT_EQ(stored("op-1").status, OperationStatus::RolledBack);
  // One rollback gives one progress event, one change notice for the repository, one audit entry
  // and one flight recorder event.
  ASSERT_EQ(sink_->events().size(), 1u);
  EXPECT_EQ(sink_->events()[0].percent, 95u);
  EXPECT_EQ(sink_->events()[0].phase, "Rolling back from checkpoint");
  EXPECT_EQ(sink_->changed(), std::vector<std::string>{kRepo});
  ASSERT_EQ(audit_->seen().size(), 1u);
  auto events = orchestrator_->flight_recorder()->list_events(kRepo, 10);
  ASSERT_OK(events);
  EXPECT_EQ(events->size(), 1u);
}

// Rollback needs both a checkpoint id and an available plan. Each case lacks one of them and ends
// as plain Failed, with no validation result.
TEST_F(RollbackTest, WithoutAPlanOrACheckpointNothingIsTried) {
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  const std::string later = repo_.commit("later", "b.txt", "b\n");
  struct Case {
    const char* name;
    std::optional<std::string> checkpoint_id;
    bool available;
  };
  for (const Case& c : std::vector<Case>{{"no checkpoint", std::nullopt, true},
                                         {"plan unavailable", checkpoint.id, false}}) {
    // Both cases journal op-1, so the row of the first must be gone before the second is recorded.
    exec_sql("DELETE FROM operations;");
    OperationRecord ended = end(failed_operation(c.checkpoint_id, c.available));
    EXPECT_EQ(ended.status, OperationStatus::Failed) << c.name;
    EXPECT_TRUE(ended.validation_results.empty()) << c.name;
    EXPECT_EQ(stored("op-1").status, OperationStatus::Failed) << c.name;
  }
  // HEAD is still at the later commit even though a valid checkpoint existed in the second case.
  EXPECT_EQ(rev("HEAD"), later);
  EXPECT_TRUE(sink_->events().empty());
  EXPECT_TRUE(sink_->changed().empty());
  // Each of the two endings is audited, although neither announced progress or a change.
  EXPECT_EQ(audit_->seen().size(), 2u);
}

TEST_F(RollbackTest, AJournalFailureHandsTheRecordToTheCapture) {
  const auto checkpoint = capture(CapsuleType::LightCheckpoint);
  OperationRecord record = failed_operation(checkpoint.id, true);
  // Created once the operation is stored, and it refuses updates only, so the first write to fail
  // is the one that records the ending.
  exec_sql("CREATE TRIGGER refuse BEFORE UPDATE ON operations "
           "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  OperationRecord ended = end(std::move(record));
  EXPECT_EQ(ended.status, OperationStatus::RequiresIntervention);
  ASSERT_TRUE(ended.redacted_error);
  EXPECT_THAT(*ended.redacted_error, StartsWith("Git was already invoked"));
  // The aborted update leaves the row as it was. Only the returned record carries the intervention
  // status, so the two differ here.
  EXPECT_EQ(stored("op-1").status, OperationStatus::Executing);
}

}  // namespace
}  // namespace vnt::orchestrator
