/*
 * Tests how a plan request becomes one journaled operation and what later calls make of it. A
 * request is reduced to a canonical text, planned against a scratch repository and stored under
 * its request id. Sending it again returns the stored plan, while the same id with another payload
 * is refused. The direct-execution tests start from such a stored plan and steer the outcome by
 * its status or by who holds the repository lease. The fixture shares one app.db between the
 * orchestrator and the tests, so a test can read or edit the journal behind the orchestrator's
 * back.
 */
#include <gmock/gmock.h>

#include <future>

#include "orchestrator_test_support.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/policy-engine/policy-engine.h"
#include "vantorel/testing/fake_git.h"

namespace vnt::orchestrator {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::ProbeTest;
using testing::TempDir;

// The repository is fixed to "repo-a", so a test gets a mismatch by passing another repository to
// the call under test.
PlanOperationRequest request(std::string id, OperationType type, std::string intent,
                             std::optional<ParameterMap> parameters) {
  return {std::move(id), "repo-a", type, std::move(intent), std::move(parameters)};
}

std::string what(const VntError& e) { return e.what_happened; }

TEST(CanonicalPlanRequest, TextsAndChecks) {
  // One table serves accepted and refused requests. A refused row leaves type at its default,
  // which is never compared because the loop moves on after checking the refusal's text.
  struct Case {
    const char* name;
    PlanOperationRequest request;
    std::string expected;  // the canonical text, or the refusal's text
    OperationType type = OperationType::Commit;
  };
  // 128 characters is the longest id accepted; the row that appends one more "a" makes 129 and is
  // refused.
  const std::string id_ok(128, 'a');
  const Case cases[] = {
      {"no parameters", request("r1", OperationType::Stage, "i", std::nullopt),
       R"({"type":"stage","intent":"i","parameters":{}})", OperationType::Stage},
      {"keys in byte order, amend", request("r1", OperationType::Commit, "x", ParameterMap{{"b", "2"}, {"B", "1"}, {"amend", "yes"}}),
       R"({"type":"amend","intent":"x","parameters":{"B":"1","amend":"yes","b":"2"}})",
       OperationType::Amend},
      {"escapes", request("r1", OperationType::Stage, "a\"b\\c\n\t\b\f\r\x01/é", std::nullopt),
       "{\"type\":\"stage\",\"intent\":\"a\\\"b\\\\c\\n\\t\\b\\f\\r\\u0001/é\",\"parameters\":{}}",
       OperationType::Stage},
      {"128 characters", request(id_ok, OperationType::Stage, "", std::nullopt),
       R"({"type":"stage","intent":"","parameters":{}})", OperationType::Stage},
      {"129 characters", request(id_ok + "a", OperationType::Stage, "", std::nullopt),
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"empty id", request("", OperationType::Stage, "", std::nullopt),
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"dot", request("a.b", OperationType::Stage, "", std::nullopt),
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"non-ASCII", request("é", OperationType::Stage, "", std::nullopt),
       "requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
  };
  for (const Case& c : cases) {
    auto got = OperationOrchestrator::canonical_plan_request("repo-a", c.request);
    // The row does not say which way it should go. A request refused or accepted by mistake still
    // fails here, since the text it produces differs from the expected one.
    if (!got) {
      EXPECT_EQ(what(got.error()), c.expected) << c.name;
      continue;
    }
    EXPECT_EQ(got->text, c.expected) << c.name;
    EXPECT_EQ(got->type, c.type) << c.name;
  }
  // Both the repository and the id are wrong here. The error names the repository, which pins that
  // check as the first of the two.
  auto other = OperationOrchestrator::canonical_plan_request(
      "repo-b", request("bad id", OperationType::Stage, "", std::nullopt));
  ASSERT_FALSE(other);
  EXPECT_EQ(what(other.error()), "the plan request repository does not match the resolved repository");
}

// Gives each test a repository with one commit and an orchestrator over an empty app.db. The store
// handle is kept as well, so tests can look up, change and count operations directly.
class Planning : public ProbeTest {
 protected:
  void SetUp() override {
    auto store = store::open_app_db(dir_ / "app.db");
    ASSERT_OK(store);
    store_ = *store;
    orchestrator_ = std::make_unique<OperationOrchestrator>(
        checkpoint::CheckpointStore(dir_ / "capsules", store_), store_, std::nullopt, 90, nullptr);
    head_ = repo_.commit("base", "a.txt", "a\n");
  }
  // The message is fixed, so two requests with the same id differ only when the intent does.
  PlanOperationRequest commit_request(std::string id, std::string intent = "commit it") {
    return request(std::move(id), OperationType::Commit, std::move(intent),
                   ParameterMap{{"message", "feat: x"}});
  }
  // The "--" makes Git take what follows as a path even if it starts with a dash.
  void stage(std::string_view path, std::string_view contents) {
    repo_.write(path, contents);
    repo_.git({"add", "--", std::string(path)});
  }
  // Returns the first column of every row as text, with "NULL" for an SQL null; callers cast
  // counts to TEXT to match. The app.db lock is held until the function returns. The checks are
  // EXPECT because ASSERT can't be used in a function that returns a value.
  std::vector<std::string> column(std::string_view query) {
    std::vector<std::string> out;
    auto guard = store::lock_app_db(store_);
    EXPECT_OK(guard);
    auto prepared = guard->connection().prepare(query);
    EXPECT_TRUE(prepared);
    for (;;) {
      auto row = prepared->step();
      if (!row || !*row) break;
      auto value = prepared->column_optional_text(0);
      out.push_back(value && *value ? **value : "NULL");
    }
    return out;
  }

  // Declared first so that it is destroyed last, after the orchestrator and the store that work
  // inside this directory.
  TempDir dir_;
  store::AppStore store_;
  std::unique_ptr<OperationOrchestrator> orchestrator_;
  std::string head_;
};

// A repeated request must be answered from what was stored, even when Git no longer works.
TEST_F(Planning, PlansJournalsAndReplaysWithoutGit) {
  stage("b.txt", "b\n");
  auto first = orchestrator_->plan_operation(ctx(), "repo-a", commit_request("req-1"));
  ASSERT_OK(first);
  ASSERT_TRUE(first->operation_id);
  auto stored = journal::get_operation(store_, *first->operation_id);
  ASSERT_OK(stored);
  ASSERT_TRUE(*stored);
  EXPECT_EQ((*stored)->status, OperationStatus::AwaitingConfirmation);
  // The request carried only a message. Planning added the staged paths and the HEAD it saw, which
  // tie the stored operation to that state of the repository.
  EXPECT_EQ((*stored)->input_parameters.at("expectedStagedPaths"), R"(["b.txt"])");
  EXPECT_EQ((*stored)->input_parameters.at("beforeHead"), head_);
  EXPECT_EQ((*stored)->affected_paths, std::vector<std::string>{"b.txt"});

  // This Git exits with 1 whenever it is run. The replay succeeds and started() stays false, so
  // the stored preview was returned without running it.
  vnt::testing::FakeGit failing({.exit_code = 1});
  const git::GitContext broken{failing.program(), repo_.root(), false};
  auto again = orchestrator_->plan_operation(broken, "repo-a", commit_request("req-1"));
  ASSERT_OK(again);
  EXPECT_EQ(*again, *first);
  EXPECT_FALSE(failing.started());
  EXPECT_EQ(column("SELECT CAST(count(*) AS TEXT) FROM operations"), std::vector<std::string>{"1"});

  // The lookup takes no Git context and finds the same preview by repository and request.
  auto found = orchestrator_->find_reserved_plan("repo-a", commit_request("req-1"));
  ASSERT_OK(found);
  EXPECT_EQ(*found, *first);

  // "commit it" and "commit iT" differ in one letter's case, which is enough: the payload is
  // compared exactly, and the id can't be reused for the changed one.
  auto changed = orchestrator_->plan_operation(broken, "repo-a", commit_request("req-1", "commit iT"));
  ASSERT_FALSE(changed);
  EXPECT_EQ(what(changed.error()), "requestId was already used for a different operation plan payload");
  EXPECT_THAT(*changed.error().details, HasSubstr("operation-plan-request-payload-mismatch"));
}

// A failure in planning must say in its details that nothing was authorized yet, and must leave no
// row in operations.
TEST_F(Planning, ErrorsBeforeTheJournalAreMarked) {
  stage("b.txt", "b\n");
  auto bad_id = orchestrator_->plan_operation(ctx(), "repo-a", commit_request("bad id"));
  ASSERT_FALSE(bad_id);
  EXPECT_EQ(bad_id.error().details, R"({"authorizationCreated":false,"lifecyclePhase":"planning"})");
  // The id is valid this time, but the request expects other.txt to be staged while the index
  // holds b.txt, so the failure comes from comparing the two.
  auto req = commit_request("req-2");
  (*req.parameters)["expectedStagedPaths"] = R"(["other.txt"])";
  auto moved = orchestrator_->plan_operation(ctx(), "repo-a", req);
  ASSERT_FALSE(moved);
  EXPECT_THAT(what(moved.error()), HasSubstr("the staged paths changed"));
  EXPECT_THAT(*moved.error().details, HasSubstr(R"("lifecyclePhase":"planning")"));
  EXPECT_EQ(column("SELECT CAST(count(*) AS TEXT) FROM operations"), std::vector<std::string>{"0"});
}

// Two threads send the same request at once. Whichever is first, both must get the same operation
// id and the table must hold one row.
TEST_F(Planning, ConcurrentIdenticalRequestsGiveOneOperation) {
  stage("b.txt", "b\n");
  auto plan = [&] { return orchestrator_->plan_operation(ctx(), "repo-a", commit_request("same")); };
  auto a = std::async(std::launch::async, plan);
  auto b = std::async(std::launch::async, plan);
  auto ra = a.get();
  auto rb = b.get();
  ASSERT_OK(ra);
  ASSERT_OK(rb);
  EXPECT_EQ(ra->operation_id, rb->operation_id);
  EXPECT_EQ(column("SELECT CAST(count(*) AS TEXT) FROM operations"), std::vector<std::string>{"1"});
}

// Builds records straight from a hand-made preview, with no repository or database involved.
TEST(PlannedOperationRecord, StepsAndAffectedPaths) {
  OperationPreview preview;
  preview.risk_level = RiskLevel::Destructive;
  preview.exact_commands = {"git reset --hard x", "git clean -fd"};
  preview.files_overwritten = {"b.txt", "c.txt"};
  preview.files_deleted = {"a.txt"};
  // A reset gets a checkpoint step first, one step for each exact command and a validate step
  // last: 1 + 2 + 1 = 4.
  auto reset = OperationOrchestrator::planned_operation_record("r", OperationType::Reset, "i", {}, preview);
  ASSERT_OK(reset);
  std::vector<std::string> kinds;
  // Joining the number and the type, as in "1checkpoint", checks the numbering from 1 and the
  // order in one comparison.
  for (const auto& s : reset->planned_steps) kinds.push_back(std::to_string(s.sequence) + s.step_type);
  EXPECT_THAT(kinds, ElementsAre("1checkpoint", "2command", "3command", "4validate"));
  EXPECT_EQ(reset->planned_steps[1].redacted_command, "git reset --hard x");
  EXPECT_EQ(reset->planned_steps[3].cancellation_behavior, CancellationBehavior::NonCancellable);
  EXPECT_THAT(reset->id, ::testing::StartsWith("op-"));
  // The prefix "op-" takes 3 characters and leaves 36 for the unique part.
  EXPECT_EQ(reset->id.size(), 39u);

  // The same preview under an LFS fetch has no checkpoint step, so the count drops from 4 to 3 and
  // the first command leads.
  auto lfs = OperationOrchestrator::planned_operation_record("r", OperationType::LfsFetch, "i", {}, preview);
  ASSERT_OK(lfs);
  ASSERT_EQ(lfs->planned_steps.size(), 3u);
  EXPECT_EQ(lfs->planned_steps[0].step_type, "command");
  EXPECT_EQ(lfs->planned_steps[0].cancellation_behavior, CancellationBehavior::NonCancellable);

  // With the deleted files cleared, a.txt can only come from expectedStagedPaths. The result joins
  // those paths with the overwritten b.txt and c.txt, sorted, with the repeated b.txt listed once.
  preview.files_deleted.clear();
  auto amend = OperationOrchestrator::planned_operation_record(
      "r", OperationType::Amend, "i", {{"expectedStagedPaths", R"(["b.txt","a.txt","b.txt"])"}}, preview);
  ASSERT_OK(amend);
  EXPECT_THAT(amend->affected_paths, ElementsAre("a.txt", "b.txt", "c.txt"));

  // A commit can't be recorded without its staged paths. A value that parses as JSON but holds a
  // number, such as [1], is refused too, with a different text.
  auto missing = OperationOrchestrator::planned_operation_record("r", OperationType::Commit, "i", {}, preview);
  ASSERT_FALSE(missing);
  EXPECT_EQ(what(missing.error()), "a commit transaction must include its exact reviewed staged paths");
  auto bad = OperationOrchestrator::planned_operation_record(
      "r", OperationType::Commit, "i", {{"expectedStagedPaths", "[1]"}}, preview);
  ASSERT_FALSE(bad);
  EXPECT_THAT(what(bad.error()), ::testing::StartsWith("expectedStagedPaths must be a JSON string array: "));
}

// The stored status decides what a repeated direct request gets. The test sets the status by hand
// instead of running the commit.
TEST_F(Planning, DirectExecutionBranchesWithoutTheExecutor) {
  stage("b.txt", "b\n");
  auto first = orchestrator_->plan_operation(ctx(), "repo-a", commit_request("direct"));
  ASSERT_OK(first);
  auto record = journal::get_operation(store_, *first->operation_id);
  ASSERT_OK(record);
  OperationRecord op = **record;

  // An operation already executing has used up its authorization, so the same request is refused,
  // and the details name the operation and its status.
  op.status = OperationStatus::Executing;
  ASSERT_CALL_OK(journal::update_operation(store_, op));
  auto busy = orchestrator_->execute_direct_operation(ctx(), "repo-a", commit_request("direct"));
  ASSERT_FALSE(busy);
  EXPECT_EQ(busy.error().code, "VNT-OPERATION-0404");
  EXPECT_EQ(busy.error().details, R"({"authorizationState":"consumed","operationId":")" + op.id +
                                      R"(","operationStatus":"executing"})");

  // Once the operation has succeeded, the same request returns the stored record under its
  // original id.
  op.status = OperationStatus::Succeeded;
  op.completed_at = "2024-05-01T10:00:00Z";
  ASSERT_CALL_OK(journal::update_operation(store_, op));
  auto done = orchestrator_->execute_direct_operation(ctx(), "repo-a", commit_request("direct"));
  ASSERT_OK(done);
  EXPECT_EQ(done->id, op.id);
  EXPECT_EQ(done->status, OperationStatus::Succeeded);
}

// A one-call operation on a repository another operation holds is planned, journaled and
// refused for the lease, as a confirmed plan is; once the repository is free the same request
// runs the plan it made.
TEST_F(Planning, DirectExecutionOnAHeldRepositoryPlansAndIsRefusedForTheLease) {
  stage("b.txt", "b\n");
  auto taken = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(taken);
  // Kept in an optional so that reset() can give the lease back in the middle of the test.
  std::optional<RepositoryLease> held(std::move(*taken));
  const PlanOperationRequest request{"direct-held", "repo-a", OperationType::Unstage, "i",
                                     ParameterMap{{"paths", R"(["b.txt"])"}}};
  auto refused = orchestrator_->execute_direct_operation(ctx(), "repo-a", request);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0001");
  // The refusal came after planning: the request has a reserved plan, and its operation still
  // awaits confirmation.
  auto planned = orchestrator_->find_reserved_plan("repo-a", request);
  ASSERT_OK(planned);
  ASSERT_TRUE(*planned);
  auto waiting = journal::get_operation(store_, *(*planned)->operation_id);
  ASSERT_OK(waiting);
  EXPECT_EQ((*waiting)->status, OperationStatus::AwaitingConfirmation);

  // With the lease released, the same request runs the waiting operation and doesn't plan a second
  // one, as the equal ids show.
  held.reset();
  auto ran = orchestrator_->execute_direct_operation(ctx(), "repo-a", request);
  ASSERT_OK(ran);
  EXPECT_EQ(ran->id, *(*planned)->operation_id);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
}

// These calls take no request id, so no later request could pick up a waiting plan. Each failure
// must therefore end with no operation at all or with a failed one.
TEST_F(Planning, PlanAndExecuteNeverLeavesAPlanWaiting) {
  stage("b.txt", "b\n");
  // A lease on repo-b is offered for work on repo-a. The mismatch is found before Git is started.
  auto other = orchestrator_->acquire_repository_lease("repo-b");
  ASSERT_OK(other);
  vnt::testing::FakeGit failing({.exit_code = 1});
  const git::GitContext broken{failing.program(), repo_.root(), false};
  auto refused = orchestrator_->plan_and_execute_leased(*other, broken, "repo-a",
                                                        OperationType::Commit, "i", {{"message", "m"}});
  ASSERT_FALSE(refused);
  EXPECT_EQ(what(refused.error()), "repository lease does not match the operation repository");
  EXPECT_FALSE(failing.started());

  // Execution fails before it claims the operation (the repository is busy): it ends
  // "failed" with the error's text.
  auto busy = orchestrator_->acquire_repository_lease("repo-a");
  ASSERT_OK(busy);
  auto run = orchestrator_->plan_and_execute_unleased(ctx(), "repo-a", OperationType::Commit,
                                                      "i", {{"message", "m"}});
  ASSERT_FALSE(run);
  EXPECT_EQ(run.error().code, "VNT-OPERATION-0001");
  // The single row belongs to the second call, so the mismatched lease above journaled nothing.
  const auto ids = column("SELECT id FROM operations");
  ASSERT_EQ(ids.size(), 1u);
  auto stored = journal::get_operation(store_, ids[0]);
  ASSERT_OK(stored);
  EXPECT_EQ((*stored)->status, OperationStatus::Failed);
  // The journal keeps the same text the caller gets, causes included, and the operation counts as
  // completed although it never ran.
  EXPECT_EQ((*stored)->redacted_error, run.error().fmt_with_cause());
  EXPECT_TRUE((*stored)->completed_at);
}

}  // namespace
}  // namespace vnt::orchestrator
