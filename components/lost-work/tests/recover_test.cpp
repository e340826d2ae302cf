// Recovery to a new branch on a real repository: only a new branch is ever created, at the
// full id of what the page named.
#include <gtest/gtest.h>

#include "lost_work_fixture.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"

namespace vnt::lost_work {
namespace {

using testing::trimmed;

// Adds an orchestrator over the fixture's own store and capsule folder, so what a recovery writes
// can be read back through `store_` and `recorder_`. `main_` is the tip of the branch main, and
// `lost_` is a child of it that no ref names.
class RecoverTest : public testing::LostWorkTest {
 protected:
  void SetUp() override {
    // The base class opens `store_`, which the orchestrator below is built from, so this call
    // comes first.
    LostWorkTest::SetUp();
    orchestrator_ = std::make_unique<orchestrator::OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_,
        flight::FlightRecorder(store_), 90, nullptr);
    main_ = repo_.commit("base", "a.txt", "one\n");
    lost_ = loose_commit("lost work", main_, "a.txt", "two\n");
  }
  Result<std::string> recover(std::string_view oid, std::string_view name) {
    // The qualified name is needed: inside the class a plain `recover` would find this method and
    // not the function under test.
    return lost_work::recover(*orchestrator_, context(), kRepo, oid, name);
  }
  std::string branch(const std::string& name) const {
    // For a missing branch `rev-parse --verify --quiet` prints nothing, so the result is an empty
    // string, which the tests compare with to show that no branch exists.
    return trimmed(repo_.git_result({"rev-parse", "--verify", "--quiet", "refs/heads/" + name}).out);
  }
  static constexpr const char* kRepo = "repo-1";
  std::unique_ptr<orchestrator::OperationOrchestrator> orchestrator_;
  std::string main_, lost_;
};

TEST_F(RecoverTest, CreatesTheBranchAtTheFullId) {
  // The commit is named once by its full id and once by its first seven digits. The length goes
  // into the branch name, as in "rescued-7", so the second recovery does not meet the branch of
  // the first.
  for (const std::string& given : {lost_, lost_.substr(0, 7)}) {
    const std::string name = "rescued-" + std::to_string(given.size());
    auto recovered = recover(given, name);
    {
      const auto done = recovered;
      ASSERT_OK(done);
    }
    // The full id is returned even when the short one was given.
    EXPECT_EQ(*recovered, lost_) << given;
    EXPECT_EQ(branch(name), lost_) << given;
  }
  EXPECT_EQ(branch("main"), main_);
}

TEST_F(RecoverTest, RefusalsLeaveEveryRefAsItWas) {
  // A tree is in the object store and has a valid id, yet it is refused with the same message as
  // an absent object, since a branch has to point to a commit.
  const std::string tree = trimmed(repo_.git({"rev-parse", main_ + "^{tree}"}));
  const std::string absent(40, 'e');
  // Each case pairs an object with a branch name. The absent object comes with the bad name "-bad"
  // and still gets the message about the object, which shows that the object is checked first.
  // "HEAD" and `main_` with "~0" would both resolve to a commit in Git, so their refusal shows
  // that ids are accepted and revision expressions are not.
  struct Case {
    const char* name;
    std::string oid, branch;
    std::string code, message;
  } cases[] = {
      {"existing branch", lost_, "main", "VNT-OPERATION-0002",
       "branch \"main\" already exists: recovery never overwrites refs"},
      {"absent before any name check", absent, "-bad", "VNT-OPERATION-0002",
       "\"" + absent + "\" does not exist in the object store: nothing to recover"},
      {"a tree is nothing to recover", tree, "t", "VNT-OPERATION-0002",
       "\"" + tree + "\" does not exist in the object store: nothing to recover"},
      {"a revision name", "HEAD", "h", "VNT-OPERATION-0002",
       "\"HEAD\" does not exist in the object store: nothing to recover"},
      {"an option", "--all", "o", "VNT-OPERATION-0002",
       "\"--all\" does not exist in the object store: nothing to recover"},
      {"an expression", main_ + "~0", "e", "VNT-OPERATION-0002",
       "\"" + main_ + "~0\" does not exist in the object store: nothing to recover"},
      {"empty", "", "e", "VNT-OPERATION-0002",
       "\"\" does not exist in the object store: nothing to recover"},
      {"name with an option", lost_, "-f", "VNT-OPERATION-0002",
       "branch name must not start with '-'"},
      {"name with a control character", lost_, "a\x01", "VNT-OPERATION-0002",
       "branch name contains control characters"},
      {"name Git refuses", lost_, "bad..name", "VNT-OPERATION-0002",
       "\"bad..name\" is not a valid branch name"},
      {"HEAD's own name", lost_, "@", "VNT-OPERATION-0002",
       "\"@\" is not a valid branch name: Git reads \"@\" as HEAD"},
      {"a full ref name", lost_, "refs/heads/x", "VNT-OPERATION-0002",
       "\"refs/heads/x\" is not a valid branch name: give the name without \"refs/heads/\""},
  };
  // One listing of the refs is taken before all the cases and compared after them, so a ref
  // created, moved or deleted by any refusal shows up.
  const std::string refs_before = repo_.git({"for-each-ref"});
  for (const Case& c : cases) {
    auto recovered = recover(c.oid, c.branch);
    ASSERT_FALSE(recovered) << c.name;
    EXPECT_EQ(recovered.error().code, c.code) << c.name;
    EXPECT_EQ(recovered.error().what_happened, c.message) << c.name;
  }
  EXPECT_EQ(repo_.git({"for-each-ref"}), refs_before);
  EXPECT_EQ(branch("main"), main_);
}

TEST_F(RecoverTest, IsAJournaledOperationWhoseUndoDeletesTheBranch) {
  auto recovered = recover(lost_, "rescued");
  ASSERT_OK(recovered);
  auto operations = journal::list_operations(store_, std::string(kRepo), std::nullopt, 0);
  ASSERT_OK(operations);
  ASSERT_EQ(operations->size(), 1u);
  const OperationRecord& operation = operations->front();
  EXPECT_EQ(operation.type, OperationType::LostWorkRecover);
  EXPECT_EQ(operation.status, OperationStatus::Succeeded);
  // The undo below starts from this checkpoint, so the test stops here if the operation has none.
  ASSERT_TRUE(operation.checkpoint_id);

  auto events = recorder_->list_events(kRepo, 10);
  ASSERT_OK(events);
  ASSERT_FALSE(events->empty());
  // The orchestrator was given a recorder object of its own. The event is visible through
  // `recorder_` because both work on the same store.
  EXPECT_EQ(events->front().operation_id, operation.id);

  orchestrator::restore::RestoreRequest undo;
  undo.repository_id = kRepo;
  undo.checkpoint_id = operation.checkpoint_id;
  undo.domains = {checkpoint::CapsuleDomain::Complete};
  auto restored = orchestrator_->restore(context(), undo);
  ASSERT_OK(restored);
  EXPECT_EQ(restored->status, OperationStatus::Succeeded) << restored->redacted_error.value_or("");
  EXPECT_EQ(branch("rescued"), "") << "the undo removes the branch the recovery created";
  EXPECT_EQ(branch("main"), main_);
}

TEST_F(RecoverTest, WaitsForNoOtherOperation) {
  // The lease stays held until the end of the test, so the recovery meets a repository that is in
  // use. It has to come back with an error code: if it waited for the lease, this test would not
  // end.
  auto lease = orchestrator_->acquire_repository_lease(kRepo);
  ASSERT_OK(lease);
  auto recovered = recover(lost_, "rescued");
  ASSERT_FALSE(recovered);
  EXPECT_EQ(recovered.error().code, "VNT-OPERATION-0001");
  EXPECT_EQ(branch("rescued"), "");
}

}  // namespace
}  // namespace vnt::lost_work
