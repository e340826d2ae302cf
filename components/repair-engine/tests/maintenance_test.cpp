// The maintenance tasks over evidence, and its runs on real repositories through a real
// orchestrator, capsule store and journal.
#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "vantorel/operation-orchestrator/operation-orchestrator.h"
#include "vantorel/repair-engine/doctor_json.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;
using evidence::RepositoryEvidence;

RepositoryEvidence nothing_due() {
  RepositoryEvidence e;
  e.commit_graph = true;
  return e;
}

std::vector<std::string> ids(const std::vector<MaintenanceTask>& tasks) {
  std::vector<std::string> out;
  for (const MaintenanceTask& t : tasks) out.push_back(t.id);
  return out;
}

TEST(MaintenanceTasks, TheEvidenceDecidesEachRowInItsFixedOrder) {
  struct Case {
    std::string name;
    std::function<void(RepositoryEvidence&)> setup;
    std::vector<std::string> ids;
  };
  evidence::WorktreeEvidence prunable{"/w", "", false, false, false, true, false};
  const std::vector<Case> cases = {
      {"nothing", [](RepositoryEvidence&) {}, {}},
      {"1500 loose", [](RepositoryEvidence& e) { e.loose_object_count = 1500; }, {}},
      {"1501 loose", [](RepositoryEvidence& e) { e.loose_object_count = 1501; }, {"maint-pack-refs", "maint-loose-objects"}},
      {"capped", [](RepositoryEvidence& e) { e.loose_object_count = 5000; e.loose_count_capped = true; },
       {"maint-pack-refs", "maint-loose-objects"}},
      {"three prunable", [&](RepositoryEvidence& e) { e.worktrees = {prunable, prunable, prunable}; }, {"maint-worktree-prune"}},
      {"untracked cache true", [](RepositoryEvidence& e) { e.untracked_cache = true; }, {}},
      {"untracked cache off", [](RepositoryEvidence& e) { e.untracked_cache = false; }, {"maint-untracked-cache"}},
      {"everything", [&](RepositoryEvidence& e) {
         e.commit_graph = false;
         e.loose_count_capped = true;
         e.worktrees = {prunable};
         e.untracked_cache = false;
       },
       {"maint-commit-graph", "maint-pack-refs", "maint-loose-objects", "maint-worktree-prune", "maint-untracked-cache"}},
  };
  for (const Case& c : cases) {
    RepositoryEvidence e = nothing_due();
    c.setup(e);
    EXPECT_EQ(ids(maintenance_tasks(e)), c.ids) << c.name;
  }
}

TEST(MaintenanceTasks, RowsCarryTheirTextsAndFlags) {
  RepositoryEvidence e;
  e.loose_object_count = 5000;
  e.loose_count_capped = true;
  e.pack_bytes = 10;
  e.untracked_cache = false;
  const auto tasks = maintenance_tasks(e);
  ASSERT_EQ(tasks.size(), 4u);
  MaintenanceTask graph{"maint-commit-graph", "Build the commit-graph",
                        "The commit-graph derived cache accelerates every history walk (log, graph, blame). Native "
                        "rebuild: `git maintenance run --task=commit-graph`. No object data is touched.",
                        std::nullopt, 5, true, false, true};
  EXPECT_EQ(tasks[0], graph);
  EXPECT_EQ(tasks[1].estimated_duration_sec, 3u);
  EXPECT_EQ(tasks[2].title, "~5000 loose objects");
  EXPECT_EQ(tasks[2].estimated_saving_bytes, 2u);
  EXPECT_FALSE(tasks[2].estimated_duration_sec);
  EXPECT_FALSE(tasks[2].requires_checkpoint);
  EXPECT_EQ(tasks[3].estimated_duration_sec, 1u);
  EXPECT_FALSE(tasks[3].requires_healthy_repo);
  e.pack_bytes = 0;
  EXPECT_EQ(maintenance_tasks(e)[2].estimated_saving_bytes, 0u);  // present, not absent
}

class MaintenanceRunTest : public DoctorTest {
 protected:
  MaintenanceRunTest()
      : orchestrator_(capsules(), db_, flight(), 90, nullptr) {}

  void store_report(HealthStatus status, bool safe_mode) {
    HealthReport report;
    report.repository_id = "repo-1";
    report.status = status;
    report.safe_mode = safe_mode;
    report.last_scan_at = "2026-01-01T00:00:00Z";
    auto guard = store::lock_app_db(db_);
    ASSERT_TRUE(guard->connection().execute(
        "INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, safe_mode, report_json) "
        "VALUES ('scn-' || hex(randomblob(8)), 'repo-1', '2026-01-01T00:00:00Z', 'x', 'high', ?1, ?2)",
        safe_mode ? 1 : 0, health_report_json(report)));
  }
  std::size_t capsule_count() {
    auto listed = capsules().list_capsules("repo-1");
    EXPECT_OK(listed);
    return listed ? listed->size() : 0;
  }
  Result<OperationRecord> run(std::string_view id) {
    return repair().maintenance_run(orchestrator_, ctx(), "repo-1", id);
  }

  orchestrator::OperationOrchestrator orchestrator_;
};

TEST_F(MaintenanceRunTest, RefusalsComeInTheirOrderAndCaptureNothing) {
  const std::string not_runnable = " has no runnable maintenance task (manual guidance only)";
  const std::string maint003 =
      "Maintenance requires a healthy repository (MAINT-003): resolve integrity findings first, then rescan.";
  const std::string safe =
      "This repository is open in Safe Mode, so maintenance tasks are not run: repair the index or HEAD damage "
      "first, then rescan.";
  struct Case {
    std::string name;
    std::optional<std::pair<HealthStatus, bool>> report;
    std::string id;
    std::string code;
    std::string what;
  };
  const std::vector<Case> cases = {
      {"never scanned", std::nullopt, "maint-pack-refs", "VNT-OPERATION-0001", maint003},
      {"bare task name", std::nullopt, "pack-refs", "VNT-OPERATION-0002", "\"pack-refs\"" + not_runnable},
      {"letter case", std::nullopt, "Maint-pack-refs", "VNT-OPERATION-0002", "\"Maint-pack-refs\"" + not_runnable},
      {"attention", std::pair{HealthStatus::Attention, false}, "maint-commit-graph", "VNT-OPERATION-0001", maint003},
      {"unknown", std::pair{HealthStatus::Unknown, false}, "maint-worktree-prune", "VNT-OPERATION-0001", maint003},
      {"safe mode", std::pair{HealthStatus::Damaged, true}, "maint-pack-refs", "VNT-OPERATION-0001", safe},
      {"manual in safe mode", std::pair{HealthStatus::Damaged, true}, "maint-untracked-cache", "VNT-OPERATION-0002",
       "\"maint-untracked-cache\"" + not_runnable},
      {"loose objects", std::pair{HealthStatus::Healthy, false}, "maint-loose-objects", "VNT-OPERATION-0002",
       "\"maint-loose-objects\"" + not_runnable},
  };
  for (const Case& c : cases) {
    exec("DELETE FROM doctor_scans");
    if (c.report) store_report(c.report->first, c.report->second);
    auto refused = run(c.id);
    ASSERT_FALSE(refused) << c.name;
    EXPECT_EQ(refused.error().code, c.code) << c.name;
    EXPECT_EQ(refused.error().what_happened, c.what) << c.name;
    if (c.code == "VNT-OPERATION-0001") {
      EXPECT_EQ(refused.error().summary, "The maintenance could not be completed.") << c.name;
    }
  }
  EXPECT_EQ(capsule_count(), 0u);
  EXPECT_EQ(count("SELECT COUNT(*) FROM operations"), 0);
}

TEST_F(MaintenanceRunTest, ACommitGraphRunLeavesTheFileAndADoctorCapsule) {
  repo_.commit("two", "b.txt", "b\n");
  ASSERT_FALSE(fs::exists(repo_ / ".git/objects/info/commit-graph"));
  EXPECT_EQ(ids(repair().maintenance_list(ctx())), (std::vector<std::string>{"maint-commit-graph"}));
  auto report = scan();
  ASSERT_OK(report);
  ASSERT_EQ(report->status, HealthStatus::Healthy);

  auto lease = orchestrator_.acquire_repository_lease("repo-1");
  ASSERT_OK(lease);
  auto record = repair().maintenance_run(orchestrator_, *lease, ctx(), "repo-1", "maint-commit-graph");
  ASSERT_OK(record);
  EXPECT_EQ(record->type, OperationType::Maintenance);
  EXPECT_EQ(record->status, OperationStatus::Succeeded);
  EXPECT_EQ(record->intent, "Maintenance: commit-graph");
  EXPECT_TRUE(fs::exists(repo_ / ".git/objects/info/commit-graph") ||
              fs::exists(repo_ / ".git/objects/info/commit-graphs"));

  auto listed = capsules().list_capsules("repo-1");
  ASSERT_OK(listed);
  ASSERT_EQ(listed->size(), 1u);
  const checkpoint::CapsuleRecord& capsule = listed->front();
  EXPECT_EQ(capsule.label, "pre-maintenance commit-graph");
  EXPECT_EQ(capsule.type, checkpoint::CapsuleType::Standard);
  EXPECT_EQ(capsule.created_by, checkpoint::CapsuleCreator::Doctor);
  EXPECT_FALSE(capsule.operation_id);
  EXPECT_EQ(record->input_parameters.at("checkpointId"), capsule.id);
  EXPECT_EQ(record->checkpoint_id, capsule.id) << "the journal names what undoes the run";
  EXPECT_EQ(record->input_parameters.at("task"), "commit-graph");
  EXPECT_EQ(record->input_parameters.at("intent"), "maintenance task commit-graph");
}

TEST_F(MaintenanceRunTest, WorktreePruningRunsOnTheFindingItExistsFor) {
  ::vnt::testing::TempDir place;
  repo_.git({"worktree", "add", "-q", (place.path() / "wt").string(), "-b", "side"});
  fs::remove_all(place.path() / "wt");
  auto report = scan();
  ASSERT_OK(report);
  ASSERT_NE(report->status, HealthStatus::Healthy) << "the deleted worktree is a finding";
  auto ran = run("maint-worktree-prune");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_FALSE(fs::exists(repo_ / ".git/worktrees/wt"));
  ASSERT_TRUE(ran->checkpoint_id);
}

TEST_F(MaintenanceRunTest, ALeaseHeldElsewhereRefusesBeforeAnyCapsule) {
  { auto scanned = scan(); ASSERT_OK(scanned); }
  {
    auto held = orchestrator_.acquire_repository_lease("repo-1");
    ASSERT_OK(held);
    auto refused = run("maint-commit-graph");
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "VNT-OPERATION-0001");
    EXPECT_EQ(capsule_count(), 0u);
  }
  auto other = orchestrator_.acquire_repository_lease("repo-2");
  ASSERT_OK(other);
  auto mismatched = repair().maintenance_run(orchestrator_, *other, ctx(), "repo-1", "maint-commit-graph");
  ASSERT_FALSE(mismatched);
  EXPECT_EQ(mismatched.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(capsule_count(), 0u);
  // Free again, the lease-taking form runs.
  auto ran = run("maint-pack-refs");
  ASSERT_OK(ran);
  EXPECT_EQ(ran->status, OperationStatus::Succeeded);
  EXPECT_EQ(capsule_count(), 1u);
}

}  // namespace
}  // namespace vnt::repair_engine::testing
