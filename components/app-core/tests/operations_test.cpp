/*
 * Drives a started AppCore through planning, rehearsing, executing and replaying operations, and
 * checks the answers against the operations table, the events in the sink and the Git repository
 * itself. A request is planned into a row that awaits confirmation and is then executed by its id;
 * direct execution takes the request and does both in one call. The request id ties a repeated
 * call to the row already stored. The fixtures share one repository, its catalogue id and an index
 * into the sink's events, so a test that makes outside changes must move that index before it
 * counts announcements.
 */
#include <gmock/gmock.h>

#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "app_core_fixture.h"
#include "vantorel/app-core/operations.h"
#include "vantorel/app-core/recovery.h"
#include "vantorel/app-core/repositories.h"
#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

using testing::AppCoreTest;
using testing::outcome;

// Starts no core of its own, so the test body calls start() and works on a store with no
// catalogued repository and no operations.
class OperationForwardersTest : public AppCoreTest {};

// Asks an empty store through the journal, the orchestrator, the policy engine and the operations
// service in turn. An unknown id is a successful answer holding an empty optional when read from
// the journal, but an error when the orchestrator is told to cancel it.
TEST_F(OperationForwardersTest, ForwardersAnswerWhatTheJournalAndEnginesSay) {
  AppCore& core = start(system_git("/usr/bin/git"));
  auto missing = journal::get_operation(core.store(), "op-nope");
  ASSERT_OK(missing);
  EXPECT_FALSE(*missing);
  auto listed = journal::list_operations(core.store(), std::nullopt, 10000, 0);
  ASSERT_OK(listed);
  EXPECT_TRUE(listed->empty());
  EXPECT_EQ(outcome(core.orchestrator().cancel_operation("op-nope")),
            "VNT-OPERATION-0404: No planned operation awaits confirmation with id \"op-nope\".");
  auto overrides = core.policy_engine().list_overrides(std::nullopt);
  ASSERT_OK(overrides);
  EXPECT_TRUE(overrides->empty());
  auto policies = core.policy_engine().list_policies();
  EXPECT_OK(policies);

  // The restore resolves the repository before anything else.
  orchestrator::restore::RestoreRequest restore;
  // Both ids are unknown, so the error code shows which lookup comes first: a repository code
  // means the checkpoint was not reached. The code is 23 characters long, and the comparison stops
  // there to leave the message text free.
  restore.repository_id = "nope";
  restore.checkpoint_id = "chk-1";
  EXPECT_EQ(outcome(core.operations().operation_restore(restore)).substr(0, 23), "VNT-REPO-DISCOVERY-0001");
}

}  // namespace
}  // namespace vnt::core

namespace vnt::core {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::vnt::testing::GitRepo;

// A real repository catalogued in the core, and the requests that change it.
class OperationCommandsTest : public AppCoreTest {
 protected:
  // The commit comes before catalogue_add, so the catalogued repository already has a main branch
  // and a commit for new branches to start from. The id that catalogue_add returns is what the
  // requests in these tests name.
  void SetUp() override {
    repo_.commit("first", "a.txt", "one\n");
    start(system_git("/usr/bin/git"));
    auto added = core_->repositories().catalogue_add(repo_.root().string());
    ASSERT_OK(added);
    repo_id_ = added->id;
  }

  // Two calls with the same arguments build equal requests, which is what the replay tests rely
  // on. Changing the name changes both the intent and the parameters, which makes a different
  // payload under the same request id.
  PlanOperationRequest branch_create(std::string request_id, std::string name = "feature") {
    PlanOperationRequest request;
    request.request_id = std::move(request_id);
    request.repository_id = repo_id_;
    request.type = OperationType::BranchCreate;
    // The intent must be built before the next statement, which moves name into the parameter map
    // and leaves it unspecified.
    request.intent = "create " + name;
    request.parameters = std::map<std::string, std::string>{{"name", std::move(name)}};
    return request;
  }

  // Each row comes back as its columns joined by a bar, for example "<id>|awaiting-confirmation",
  // so one comparison covers the number of operations, their ids and their statuses.
  std::vector<std::string> operations() { return rows("SELECT id, status FROM operations"); }
  // The repository changes announced since the first `counted_from_` events.
  std::size_t repository_changes() {
    // The expectations inside the loop make this a check as well as a count: a change announced
    // for another repository, or for a reason other than a completed operation, fails the test. A
    // test that expects an external change therefore has to walk the events itself.
    std::size_t n = 0;
    const std::vector<CoreEvent> events = sink_->events();
    for (std::size_t i = counted_from_; i < events.size(); ++i)
      if (auto* changed = std::get_if<RepositoryChanged>(&events[i])) {
        EXPECT_EQ(changed->repository_id, repo_id_);
        EXPECT_EQ(changed->reason, RepositoryChangeReason::OperationCompleted);
        ++n;
      }
    return n;
  }
  // The same app.db under a Git that fails the test's expectations when it is started.
  void restart_with(const ::vnt::testing::FakeGit& git) {
    // The old core is destroyed before the next one opens the same database. References taken from
    // it are dead afterwards, so tests go through core_ again. The sink keeps its events across
    // the restart, and counts carry on from before.
    core_.reset();
    start(system_git(git.program()));
  }

  // Without a watcher, outside work the test does is found only where the test says.
  void stop_watching() { ASSERT_CALL_OK(core_->repositories().watch_set(repo_id_, false)); }
  // Records and announces the outside work done so far (a status read does, while no watcher
  // runs), and counts the announcements from here.
  void count_from_here() {
    // The status read must come before the index is taken. In the other order, the announcement it
    // causes would land after the index and be counted with the reason repository_changes()
    // rejects.
    ASSERT_CALL_OK(core_->repositories().repository_status(repo_id_));
    counted_from_ = sink_->events().size();
  }

  GitRepo repo_;
  std::string repo_id_;
  std::size_t counted_from_ = 0;
};

// The answer to a repeated request has to come from the stored row, because the Git behind the
// second core can only fail. Equality with the first preview shows that nothing was recomputed
// differently.
TEST_F(OperationCommandsTest, PlanningTwiceIsOneOperationAndAReplayRunsNothing) {
  auto first = core_->operations().operation_plan(branch_create("req-1"));
  ASSERT_OK(first);
  ASSERT_TRUE(first->operation_id);
  EXPECT_EQ(operations(), std::vector<std::string>{*first->operation_id + "|awaiting-confirmation"});

  // Parameters are compared canonically, and the replay never starts Git.
  ::vnt::testing::FakeGit failing({.stderr_text = "must not run", .exit_code = 99});
  restart_with(failing);
  auto again = core_->operations().operation_plan(branch_create("req-1"));
  ASSERT_OK(again);
  EXPECT_EQ(*again, *first);
  EXPECT_FALSE(failing.started());
  EXPECT_EQ(operations().size(), 1u);

  // Same request id, but branch "other" instead of "feature". The refusal points at the operation
  // that already holds the id and adds no row.
  PlanOperationRequest other = branch_create("req-1", "other");
  auto refused = core_->operations().operation_plan(other);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().what_happened,
            "requestId was already used for a different operation plan payload");
  // Absent details become the text "null", which still parses, so a missing value fails at the
  // comparison below with a readable difference. The dump has its keys in alphabetical order, and
  // the expected text follows that.
  auto details = json::parse(refused.error().details.value_or("null"));
  ASSERT_TRUE(details);
  EXPECT_EQ(details->dump(),
            R"({"authorizationCreated":false,"kind":"operation-plan-request-payload-mismatch",)"
            R"("lifecyclePhase":"planning","operationId":")" + *first->operation_id +
                R"(","requestId":"req-1"})");
  EXPECT_EQ(operations().size(), 1u);
}

// Covers requests refused by the id check and one refused by the planner. Both kinds must say that
// no authorization was created and that the failure belongs to planning.
TEST_F(OperationCommandsTest, PlanningRefusalsCarryThePlanningDetails) {
  struct Case {
    const char* name;
    PlanOperationRequest request;
    const char* expected;
  };
  PlanOperationRequest no_name = branch_create("req-2");
  // The map is emptied but the optional stays set, so the request reaches the check for the
  // missing name with parameters present.
  no_name.parameters->clear();
  PlanOperationRequest unknown_repo = branch_create("req-3");
  unknown_repo.repository_id = "nope";
  // The ids sit just outside the rule: 129 characters is one over the limit, the empty id is one
  // under the minimum, and "a.b" has a permitted length but a forbidden character.
  const Case cases[] = {
      {"id too long", branch_create(std::string(129, 'a')),
       "VNT-OPERATION-0002: requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"empty id", branch_create(""),
       "VNT-OPERATION-0002: requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"dot", branch_create("a.b"),
       "VNT-OPERATION-0002: requestId must be 1-128 ASCII letters, digits, hyphens, or underscores"},
      {"planner refusal", no_name, "VNT-OPERATION-0002: parameter \"name\" is required"},
  };
  for (const Case& c : cases) {
    auto refused = core_->operations().operation_plan(c.request);
    EXPECT_EQ(outcome(refused), c.expected) << c.name;
    // A case that unexpectedly succeeded has already failed above and holds no error to read, so
    // the loop moves on.
    if (refused) continue;
    EXPECT_THAT(refused.error().details.value_or(""),
                HasSubstr(R"("authorizationCreated":false)")) << c.name;
    EXPECT_THAT(refused.error().details.value_or(""), HasSubstr(R"("lifecyclePhase":"planning")"))
        << c.name;
  }
  EXPECT_THAT(outcome(core_->operations().operation_plan(unknown_repo)), HasSubstr("VNT-REPO-DISCOVERY-0001"));
  // 128 characters is the longest id accepted. The single row counted afterwards belongs to this
  // request, which also shows that none of the refusals above left a row behind.
  auto longest = core_->operations().operation_plan(branch_create(std::string(128, 'a')));
  EXPECT_OK(longest);
  EXPECT_EQ(operations().size(), 1u);
}

TEST_F(OperationCommandsTest, RehearsalAnswersThePreviewAndLeavesNoTrace) {
  EXPECT_EQ(outcome(core_->operations().operation_simulate("op-nope")),
            "VNT-OPERATION-0404: No planned operation awaits confirmation with id \"op-nope\".");
  auto planned = core_->operations().operation_plan(branch_create("req-1"));
  ASSERT_OK(planned);
  // Takes every column of the row, so a rehearsal that touched any stored field, not just the
  // status, would show up in the comparison.
  const auto before = rows("SELECT * FROM operations");
  auto rehearsed = core_->operations().operation_simulate(*planned->operation_id);
  ASSERT_OK(rehearsed);
  EXPECT_EQ(rehearsed->operation_id, planned->operation_id);
  EXPECT_EQ(rehearsed->simulation_confidence, SimulationConfidence::Deterministic);
  EXPECT_EQ(rows("SELECT * FROM operations"), before);
  // The scratch folder made in the checkpoint store is gone again.
  for (const auto& entry : fs::recursive_directory_iterator(core_->capsules_folder()))
    EXPECT_EQ(entry.path().filename().string().rfind(".tmp-", 0), std::string::npos)
        << entry.path();

  // Edits the row directly to get an operation without a repository. The rehearsal finds the
  // operation and reports an invalid one, whereas execution answers such a row as not found.
  exec("UPDATE operations SET repository_id = NULL WHERE id = '" + *planned->operation_id + "'");
  EXPECT_EQ(outcome(core_->operations().operation_simulate(*planned->operation_id)),
            "VNT-OPERATION-0002: operation has no repository");
}

TEST_F(OperationCommandsTest, AMergeIsNotRehearsedWhileARebaseIsStopped) {
  // Both branches rewrite the single line of a.txt, "one", to different text, so the later rebase
  // of main onto side must stop on a conflict.
  repo_.git({"checkout", "-q", "-b", "side"});
  repo_.commit("side", "a.txt", "side\n");
  repo_.git({"checkout", "-q", "main"});
  repo_.commit("main", "a.txt", "main\n");
  PlanOperationRequest merge;
  merge.request_id = "req-merge";
  merge.repository_id = repo_id_;
  merge.type = OperationType::Merge;
  merge.intent = "merge side";
  merge.parameters = std::map<std::string, std::string>{{"ref", "side"}};
  // The plan is made while the repository is still clean. The rebase starts afterwards, so the
  // rehearsal alone meets the operation in progress.
  auto planned = core_->operations().operation_plan(merge);
  ASSERT_OK(planned);
  EXPECT_NE(repo_.git_result({"rebase", "side"}).exit_code, 0);  // stops on the conflict

  // The call succeeds even though nothing could be rehearsed: the obstacle is reported through the
  // confidence and the limitations, not as an error.
  auto rehearsed = core_->operations().operation_simulate(*planned->operation_id);
  ASSERT_OK(rehearsed);
  EXPECT_EQ(rehearsed->simulation_confidence, SimulationConfidence::Unavailable);
  EXPECT_EQ(rehearsed->simulation_limitations,
            "An operation is already in progress (merge/rebase/cherry-pick markers present); a "
            "rehearsal would be meaningless. Resolve or abort it first.");
}

TEST_F(OperationCommandsTest, ExecutionAnswersTheRecordAndAnnouncesTheChange) {
  ExecuteOperationRequest unknown{"op-nope", "2024-05-01T10:00:00Z"};
  EXPECT_EQ(outcome(core_->operations().operation_execute(unknown)).substr(0, 18), "VNT-OPERATION-0404");
  // Nothing was claimed for the unknown id, so the count is still zero and the single announcement
  // expected further down belongs to the real execution.
  EXPECT_EQ(repository_changes(), 0u);

  auto planned = core_->operations().operation_plan(branch_create("req-1"));
  ASSERT_OK(planned);
  // Confirmation passes the planned id with a time text from the orchestrator's own clock, so the
  // two agree on what the present is.
  auto record = core_->operations().operation_execute({*planned->operation_id, core_->orchestrator().now_text()});
  ASSERT_OK(record);
  EXPECT_EQ(record->status, OperationStatus::Succeeded);
  EXPECT_EQ(record->id, *planned->operation_id);
  EXPECT_EQ(repo_.git_result({"rev-parse", "--verify", "-q", "refs/heads/feature"}).exit_code, 0);
  // Once: the page refreshes once per execution.
  EXPECT_EQ(repository_changes(), 1u);

  // An operation without a repository is as unknown as a missing one.
  auto second = core_->operations().operation_plan(branch_create("req-2", "second"));
  ASSERT_OK(second);
  exec("UPDATE operations SET repository_id = NULL WHERE id = '" + *second->operation_id + "'");
  EXPECT_EQ(outcome(core_->operations().operation_execute({*second->operation_id, core_->orchestrator().now_text()}))
                .substr(0, 18),
            "VNT-OPERATION-0404");
}

// A push refused at its lease (the remote moved since the plan) answers an error once it was
// claimed: what it did and what it found done by others reach the page once, as an answer
// does, and a refusal before any claim reaches it not at all.
TEST_F(OperationCommandsTest, AnExecutionThatAnswersAnErrorOnceClaimedIsAnnouncedOnce) {
  // Must come before the outside commits and pushes below. A running watcher could announce them
  // at any moment and disturb the exact counts.
  stop_watching();
  GitRepo remote({"--bare"});
  repo_.git({"remote", "add", "origin", remote.root().string()});
  repo_.git({"push", "-q", "-u", "origin", "main"});
  // The handle is made first, and the clone then fills its folder.
  GitRepo other = GitRepo::adopt(dir_ / "other");
  ASSERT_EQ(repo_.git_result({"clone", "-q", remote.root().string(), other.root().string()}).exit_code, 0);
  other.commit("elsewhere", "x.txt", "x\n");
  // The test fetches nothing into repo_ after this push, so its record of origin/main stays behind
  // the remote and the lease on a later push cannot hold.
  other.git({"push", "-q", "origin", "main"});
  repo_.commit("here", "b.txt", "b\n");
  // Announced apart from the pushes below, whose own announcements are counted: the first
  // push would announce it first.
  count_from_here();

  // Runs the same refused push through both routes, confirmed first and direct second. Separate
  // request ids keep the second round from being a replay of the first.
  for (const bool direct : {false, true}) {
    const std::string request_id = direct ? "push-direct" : "push-confirmed";
    PlanOperationRequest push{request_id, repo_id_, OperationType::Push, "Push main to origin",
                              std::map<std::string, std::string>{{"remote", "origin"}, {"ref", "main"}}};
    // The index does not move between rounds, so the count is cumulative: it goes from 0 to 1 in
    // the first round and from 1 to 2 in the second. The difference is what belongs to this push.
    const std::size_t before = repository_changes();
    std::string operation_id;
    // The lambda gives both routes one result and gives VNT_TRY a function that can return an
    // error, which the void test body could not. The planned id is kept outside it for the repeat
    // below.
    Result<OperationRecord> executed = [&]() -> Result<OperationRecord> {
      if (direct) return core_->operations().operation_execute_direct(push);
      VNT_TRY(OperationPreview preview, core_->operations().operation_plan(push));
      operation_id = preview.operation_id.value_or("");
      return core_->operations().operation_execute({operation_id, core_->orchestrator().now_text()});
    }();
    ASSERT_FALSE(executed) << request_id;
    EXPECT_EQ(executed.error().code, "VNT-REMOTE-0412") << request_id;
    EXPECT_EQ(repository_changes() - before, 1u) << request_id;
    // The direct route returned an error and no operation id, so there is nothing to execute
    // again.
    if (direct) continue;
    // The same operation again is refused before any claim: nothing more is announced.
    EXPECT_FALSE(core_->operations().operation_execute({operation_id, core_->orchestrator().now_text()}));
    EXPECT_EQ(repository_changes() - before, 1u);
  }
}

// Work done outside just before an operation, which no watcher has reported yet, is recorded
// and announced as outside work before the operation runs; the operation's own end does not
// take it into its baseline unseen. With no watcher running, only the operation can find it.
TEST_F(OperationCommandsTest, OutsideWorkJustBeforeAnOperationIsRecordedAndAnnouncedFirst) {
  stop_watching();
  count_from_here();
  // Keeps the new commit's id, whose first seven characters are looked for in the timeline titles.
  const std::string outside = repo_.commit("outside", "b.txt", "b\n");

  auto ran = core_->operations().operation_execute_direct(branch_create("req-after-outside"));
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  // Collected here because repository_changes() would reject the external change. The whole vector
  // is compared, so a swapped order, a duplicate or an extra announcement fails.
  std::vector<RepositoryChangeReason> reasons;
  const std::vector<CoreEvent> events = sink_->events();
  for (std::size_t i = counted_from_; i < events.size(); ++i)
    if (auto* changed = std::get_if<RepositoryChanged>(&events[i])) reasons.push_back(changed->reason);
  EXPECT_EQ(reasons, (std::vector<RepositoryChangeReason>{RepositoryChangeReason::ExternalChange,
                                                          RepositoryChangeReason::OperationCompleted}));

  // The size is compared with a second listing under the same limit of 100. That comparison would
  // stop noticing new entries if the timeline ever filled the limit.
  auto timeline = core_->recovery().flight_list(repo_id_, 100);
  ASSERT_OK(timeline);
  std::vector<std::string> outside_titles;
  for (const flight::FlightEvent& event : *timeline)
    if (event.initiator == flight::FlightInitiator::External) outside_titles.push_back(event.title);
  EXPECT_THAT(outside_titles, ::testing::Contains(HasSubstr(outside.substr(0, 7))));
  // What the operation did is its own, and nothing of it is reported as outside work later.
  auto again = core_->repositories().repository_status(repo_id_);
  ASSERT_OK(again);
  auto after = core_->recovery().flight_list(repo_id_, 100);
  ASSERT_OK(after);
  EXPECT_EQ(after->size(), timeline->size());
}

// A replay through the direct route hands back the record of the first run. It is compared with
// the journal's copy, read from the same database by the restarted core.
TEST_F(OperationCommandsTest, DirectExecutionRunsOnceAndReplaysTheStoredRecord) {
  auto ran = core_->operations().operation_execute_direct(branch_create("req-d"));
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  const std::size_t announced = repository_changes();
  EXPECT_EQ(announced, 1u);

  ::vnt::testing::FakeGit failing({.stderr_text = "must not run", .exit_code = 99});
  restart_with(failing);
  auto replay = core_->operations().operation_execute_direct(branch_create("req-d"));
  ASSERT_OK(replay);
  auto stored = journal::get_operation(core_->store(), ran->id);
  ASSERT_OK(stored);
  // Two layers are opened here: the read succeeded, and it found a row. Both must hold before the
  // record inside is dereferenced.
  ASSERT_TRUE(*stored);
  EXPECT_EQ(*replay, **stored);
  EXPECT_EQ(replay->status, OperationStatus::Succeeded);
  // Git runs only to re-read the remotes; nothing is planned or executed again.
  EXPECT_EQ(failing.argv(), (std::vector<std::string>{"remote", "-v"}));
  // The replay announces a change as well, taking the count from 1 to 2, although the operations
  // table still holds one row.
  EXPECT_EQ(repository_changes(), announced + 1);
  EXPECT_EQ(operations().size(), 1u);
}

// Walks one request id through three states: planned and waiting, already claimed, and not stored
// at all. The first runs, the second is refused with its current status, and the third fails as
// planning.
TEST_F(OperationCommandsTest, DirectExecutionRefusesWhatItCannotReplay) {
  // A request planned but not run is executed, not planned again.
  auto planned = core_->operations().operation_plan(branch_create("req-p"));
  ASSERT_OK(planned);
  auto executed = core_->operations().operation_execute_direct(branch_create("req-p"));
  ASSERT_OK(executed);
  EXPECT_EQ(executed->id, *planned->operation_id);
  EXPECT_EQ(operations().size(), 1u);

  auto in_flight = core_->operations().operation_plan(branch_create("req-f", "f"));
  ASSERT_OK(in_flight);
  // Sets the status by hand so that the row looks claimed while nothing is running, which avoids
  // having to catch a real execution midway.
  exec("UPDATE operations SET status = 'executing' WHERE id = '" + *in_flight->operation_id + "'");
  auto refused = core_->operations().operation_execute_direct(branch_create("req-f", "f"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "VNT-OPERATION-0404");
  EXPECT_EQ(json::parse(refused.error().details.value_or("null"))->dump(),
            R"({"authorizationState":"consumed","operationId":")" + *in_flight->operation_id +
                R"(","operationStatus":"executing"})");

  // A resolution error is a planning error only when nothing was reserved.
  PlanOperationRequest unknown = branch_create("req-u");
  // The request id is new, so no row stands behind this failure and the error carries the planning
  // phase in its details.
  unknown.repository_id = "nope";
  auto unresolved = core_->operations().operation_execute_direct(unknown);
  ASSERT_FALSE(unresolved);
  EXPECT_EQ(unresolved.error().code, "VNT-REPO-DISCOVERY-0001");
  EXPECT_THAT(unresolved.error().details.value_or(""), HasSubstr(R"("lifecyclePhase":"planning")"));
}

TEST_F(OperationCommandsTest, AReservedPreviewThatLostItsIdIsAStoreFaultAndRunsNothing) {
  auto planned = core_->operations().operation_plan(branch_create("req-x"));
  ASSERT_OK(planned);
  // Removes the id from the stored preview and leaves the id column as it was. No WHERE clause is
  // needed, as the table holds just this one row.
  exec("UPDATE operations SET plan_json = json_remove(plan_json, '$.operationId')");
  // The direct execution runs first and the plan second, both against the same damaged row. The
  // unchanged status checked afterwards shows that neither of them claimed it.
  for (auto refused : {core_->operations().operation_execute_direct(branch_create("req-x")).error(),
                       core_->operations().operation_plan(branch_create("req-x")).error()})
    EXPECT_EQ(refused.code, "VNT-STORE-0001") << refused.what_happened;
  EXPECT_EQ(operations(), std::vector<std::string>{*planned->operation_id + "|awaiting-confirmation"});
}

// Worktrees catalogued under another spelling of their folder still leave the catalogue.
class WorktreeCleanUpTest : public OperationCommandsTest {
 protected:
  // Opens the real folder, so everything discovered about it is genuine, then replaces just the
  // stored path. Inserting straight into the store lets the test choose the exact spelling that is
  // kept.
  Repository catalogue_at(const fs::path& folder, const std::string& stored_as) {
    auto opened = discovery::open::open_repository_folder("/usr/bin/git", folder);
    EXPECT_OK(opened);
    opened->repository.path_alias = stored_as;
    auto inserted = discovery::catalogue::insert_repository(core_->store(), *opened);
    EXPECT_OK(inserted);
    return opened->repository;
  }
  std::vector<std::string> catalogued() { return rows("SELECT json_extract(json, '$.pathAlias') FROM repositories ORDER BY 1"); }

  ::vnt::testing::TempDir outside_;
};

TEST_F(WorktreeCleanUpTest, AWorktreeCataloguedThroughASymlinkedParentLeavesTheCatalogue) {
  // Canonical, so that this path has no symlink in it even when the temporary folder itself is
  // reached through one. The link made below is then a second spelling of the same place.
  const fs::path real = fs::canonical(outside_.path()) / "real";
  fs::create_directories(real);
  fs::create_directory_symlink(real, outside_.path() / "link");
  for (const char* name : {"wt1", "wt2"}) repo_.git({"worktree", "add", "-q", (real / name).string()});
  catalogue_at(real / "wt1", (outside_.path() / "link" / "wt1").string());
  // The second worktree differs from its real path in two ways, the linked parent and a trailing
  // slash, so comparing the texts would match neither entry.
  catalogue_at(real / "wt2", (outside_.path() / "link" / "wt2").string() + "/");
  const auto before = catalogued();
  // The main repository and the two worktrees. Without this check, entries that were never
  // inserted would look like entries that were cleaned up.
  ASSERT_EQ(before.size(), 3u);

  for (const char* name : {"wt1", "wt2"}) {
    PlanOperationRequest remove;
    remove.request_id = std::string("rm-") + name;
    remove.repository_id = repo_id_;
    remove.type = OperationType::WorktreeRemove;
    remove.intent = "remove";
    // The removal names the real path, while the catalogue holds the linked one. The two must be
    // recognised as one folder for the entry to go.
    remove.parameters = std::map<std::string, std::string>{{"path", (real / name).string()}};
    auto planned = core_->operations().operation_plan(remove);
    ASSERT_OK(planned);
    auto record = core_->operations().operation_execute({*planned->operation_id, core_->orchestrator().now_text()});
    ASSERT_OK(record);
    EXPECT_EQ(record->status, OperationStatus::Succeeded) << record->redacted_error.value_or("");
    EXPECT_FALSE(fs::exists(real / name));
  }
  // The main repository must survive: cleaning up a worktree takes out its own entry and not the
  // one it was created from.
  EXPECT_EQ(catalogued(), std::vector<std::string>{repo_.root().string()});
}

}  // namespace
}  // namespace vnt::core
