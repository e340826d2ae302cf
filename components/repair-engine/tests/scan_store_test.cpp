// The scan end to end on real repositories and a real app.db, and the reads of its rows.
#include <algorithm>

#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "vantorel/repair-engine/doctor_json.h"
#include "vantorel/testing/scripted_git.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> titles(const HealthReport& report) {
  std::vector<std::string> out;
  for (const FindingGroup& g : report.groups)
    for (const DoctorFinding& f : g.findings) out.push_back(f.title);
  return out;
}

bool is_prefixed_uuid(const std::string& id, std::string_view prefix) {
  return id.rfind(prefix, 0) == 0 && id.size() == prefix.size() + 36 && id[prefix.size() + 14] == '4';
}

class ScanStoreTest : public DoctorTest {
 protected:
  // A truncated index, two stale lock files and a recorded deletion of a branch.
  void damage() {
    repo_.git({"branch", "topic"});
    tip_ = repo_.head();
    repo_.git({"branch", "-D", "topic"});
    record_event("fe-1", "2026-01-01T00:00:00Z", "Branch deleted: topic",
                 {{"refs/heads/other", std::nullopt, "1111111"}, {"refs/heads/topic", tip_, std::nullopt}});
    // Neither a capitalised title nor another type counts.
    record_event("fe-2", "2026-01-01T00:01:00Z", "Deleted: main", {{"refs/heads/main", tip_, std::nullopt}});
    record_event("fe-3", "2026-01-01T00:02:00Z", "HEAD deleted: main", {{"refs/heads/main", tip_, std::nullopt}},
                 flight::FlightEventType::HeadChange);

    const std::string index = ::vnt::testing::read_file(repo_ / ".git/index");
    ::vnt::testing::write_file(repo_ / ".git/index", index.substr(0, index.size() / 2));
    ::vnt::testing::write_file(repo_ / ".git/index.lock", "");
    ::vnt::testing::write_file(repo_ / ".git/HEAD.lock", "");
  }
  std::vector<std::string> stored_finding_ids() {
    std::vector<std::string> ids;
    auto guard = store::lock_app_db(db_);
    auto statement = guard->connection().prepare("SELECT id FROM doctor_findings ORDER BY id");
    while (*statement->step()) ids.push_back(*statement->column_text(0));
    return ids;
  }
  void insert_scan(std::string id, std::string at, int safe_mode, std::string json) {
    auto guard = store::lock_app_db(db_);
    ASSERT_OK(guard);
    auto ran = guard->connection().execute(
        "INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, safe_mode, report_json) "
        "VALUES (?1, 'repo-1', ?2, 'healthy', 'high', ?3, ?4)",
        id, at, safe_mode, json);
    ASSERT_TRUE(ran) << ran.error().message;
  }

  std::string tip_;
};

TEST_F(ScanStoreTest, ANeverScannedRepositoryHasNothingStored) {
  auto latest = repair().latest_report("repo-1");
  ASSERT_OK(latest);
  EXPECT_FALSE(*latest);
  auto safe = repair().safe_mode("repo-1");
  ASSERT_OK(safe);
  EXPECT_FALSE(*safe);
  auto findings = repair().list_findings("repo-1");
  ASSERT_OK(findings);
  EXPECT_TRUE(findings->empty());
}

TEST_F(ScanStoreTest, AHealthyScanIsStoredAndReadBackWhole) {
  auto report = scan();
  ASSERT_OK(report);
  EXPECT_EQ(report->repository_id, "repo-1");
  EXPECT_EQ(report->status, HealthStatus::Healthy);
  EXPECT_EQ(report->confidence, Confidence::Confirmed);
  EXPECT_FALSE(report->safe_mode);
  EXPECT_TRUE(report->groups.empty());
  EXPECT_EQ(report->critical_findings, 0u);
  EXPECT_TRUE(report->recovery_sources.empty());
  EXPECT_EQ(report->capsule_status, CapsuleStatusInfo{});
  EXPECT_EQ(report->last_scan_at.size(), 20u);

  auto latest = repair().latest_report("repo-1");
  ASSERT_OK(latest);
  EXPECT_EQ(**latest, *report);
  EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_scans WHERE status = 'healthy' AND confidence = 'confirmed' "
                  "AND safe_mode = 0 AND id LIKE 'scn-%' AND length(id) = 40"),
            1);
}

TEST_F(ScanStoreTest, ADamagedScanStoresFindingsSourcesCapsulesAndDeletions) {
  auto capsule = capsules().capture(ctx(), "repo-1", checkpoint::CapsuleType::Standard, "before",
                                    checkpoint::CapsuleCreator::User, std::nullopt, std::nullopt);
  ASSERT_OK(capsule);
  damage();
  auto report = scan();
  ASSERT_OK(report);

  EXPECT_EQ(report->status, HealthStatus::RecoveryRequired);
  EXPECT_TRUE(report->safe_mode);
  ASSERT_TRUE(report->safe_mode_reason);
  EXPECT_EQ(report->safe_mode_reason->rfind("Opened in Safe Mode: fatal: unable to read ", 0), 0u)
      << *report->safe_mode_reason;
  EXPECT_EQ(titles(*report), (std::vector<std::string>{"The index is corrupt", "Stale lock file: HEAD.lock",
                                                       "Stale lock file: index.lock", "Branch deleted: topic"}));
  EXPECT_EQ(report->critical_findings, 1u);
  ASSERT_EQ(report->groups.size(), 3u);
  EXPECT_EQ(report->groups[1].findings.size(), 2u);  // the two stale locks
  for (const FindingGroup& g : report->groups) {
    EXPECT_TRUE(is_prefixed_uuid(g.id, "grp-")) << g.id;
    for (const DoctorFinding& f : g.findings) {
      EXPECT_TRUE(is_prefixed_uuid(f.id, "fnd-")) << f.id;
      EXPECT_TRUE(is_prefixed_uuid(f.scan_id, "scn-")) << f.scan_id;
    }
  }
  const DoctorFinding& deleted = report->groups[2].findings[0];
  EXPECT_EQ(deleted.evidence[0].value, "refs/heads/topic");
  EXPECT_EQ(deleted.evidence[1].value, tip_);

  // Merged in order of first appearance, the first note kept, capsules available.
  ASSERT_EQ(report->recovery_sources.size(), 3u);
  EXPECT_EQ(report->recovery_sources[0],
            (RecoverySourceInfo{RecoverySource::LocalData, true, "staged intent is readable from the corrupt file"}));
  EXPECT_EQ(report->recovery_sources[1], (RecoverySourceInfo{RecoverySource::Capsule, true, std::nullopt}));
  EXPECT_EQ(report->recovery_sources[2].source, RecoverySource::Unrecoverable);
  EXPECT_FALSE(report->recovery_sources[2].available);

  EXPECT_EQ(report->capsule_status.count, 1u);
  EXPECT_EQ(report->capsule_status.last_capsule_at, capsule->created_at);
  EXPECT_EQ(report->capsule_status.total_size_bytes, capsule->size_bytes);

  auto findings = repair().list_findings("repo-1");
  ASSERT_OK(findings);
  ASSERT_EQ(findings->size(), 4u);
  EXPECT_EQ((*findings)[0].title, "The index is corrupt");
  EXPECT_EQ((*findings)[1].severity, Severity::Error);
  EXPECT_EQ((*findings)[3].title, "Branch deleted: topic");
  EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_findings f JOIN doctor_scans s ON s.id = f.scan_id "
                  "WHERE f.category = 'filesystem-environment' AND f.severity = 'error' AND f.confidence = "
                  "'confirmed' AND f.status = 'open' AND f.group_id LIKE 'grp-%'"),
            2);
  auto safe = repair().safe_mode("repo-1");
  ASSERT_OK(safe);
  EXPECT_TRUE(*safe);
}

TEST_F(ScanStoreTest, AFailedPersistLeavesThePreviousScanWhole) {
  damage();
  { auto scanned = scan(); ASSERT_OK(scanned); }
  const std::vector<std::string> before = stored_finding_ids();
  ASSERT_EQ(before.size(), 4u);
  struct Fault {
    std::string name;
    std::string trigger;
    std::string message;
  };
  const std::vector<Fault> faults = {
      {"third finding",
       "CREATE TRIGGER fault BEFORE INSERT ON doctor_findings WHEN (SELECT COUNT(*) FROM doctor_findings "
       "WHERE scan_id = NEW.scan_id) >= 2 BEGIN SELECT RAISE(ABORT, 'injected'); END;",
       "cannot persist finding: injected"},
      {"scan row", "CREATE TRIGGER fault BEFORE INSERT ON doctor_scans BEGIN SELECT RAISE(ABORT, 'injected'); END;",
       "cannot persist scan: injected"},
      {"old findings", "CREATE TRIGGER fault BEFORE DELETE ON doctor_findings BEGIN SELECT RAISE(ABORT, 'injected'); END;",
       "cannot replace findings: injected"},
  };
  for (const Fault& fault : faults) {
    exec(fault.trigger);
    auto failed = scan();
    ASSERT_FALSE(failed) << fault.name;
    EXPECT_EQ(failed.error().code, "VNT-STORE-0001") << fault.name;
    EXPECT_EQ(failed.error().what_happened, fault.message) << fault.name;
    EXPECT_EQ(stored_finding_ids(), before) << fault.name;
    EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_scans"), 1) << fault.name;
    exec("DROP TRIGGER fault");
  }
  {
    auto guard = store::lock_app_db(db_);
    auto check = guard->connection().prepare("PRAGMA integrity_check");
    ASSERT_TRUE(check && *check->step());
    EXPECT_EQ(*check->column_text(0), "ok");
  }
  { auto scanned = scan(); ASSERT_OK(scanned); }
  EXPECT_EQ(count("SELECT COUNT(*) FROM doctor_scans"), 2);
  EXPECT_NE(stored_finding_ids(), before);
}

TEST_F(ScanStoreTest, TheLaterInsertIsNewestAmongEqualTimes) {
  HealthReport first;
  first.repository_id = "repo-1";
  first.status = HealthStatus::Healthy;
  first.last_scan_at = "2026-01-01T00:00:00Z";
  HealthReport second = first;
  second.status = HealthStatus::Damaged;
  second.safe_mode = true;
  insert_scan("scn-z", first.last_scan_at, 0, health_report_json(first));
  insert_scan("scn-a", second.last_scan_at, 1, health_report_json(second));
  insert_scan("scn-old", "2025-12-31T23:59:59Z", 0, health_report_json(first));
  auto latest = repair().latest_report("repo-1");
  ASSERT_OK(latest);
  EXPECT_EQ((*latest)->status, HealthStatus::Damaged);
  auto safe = repair().safe_mode("repo-1");
  ASSERT_OK(safe);
  EXPECT_TRUE(*safe);
}

TEST_F(ScanStoreTest, SafeModeAnswersFromItsColumnWhenTheReportNoLongerParses) {
  insert_scan("scn-1", "2026-01-01T00:00:00Z", 1, "{\"repositoryId\":");
  auto latest = repair().latest_report("repo-1");
  ASSERT_FALSE(latest);
  EXPECT_EQ(latest.error().code, "VNT-STORE-0001");
  EXPECT_EQ(latest.error().what_happened.rfind("corrupt scan row: EOF while parsing", 0), 0u)
      << latest.error().what_happened;
  auto safe = repair().safe_mode("repo-1");
  ASSERT_OK(safe);
  EXPECT_TRUE(*safe);

  // A flag that is no integer, and a table that cannot be read, are errors, not "off".
  insert_scan("scn-2", "2026-01-02T00:00:00Z", 0, "{}");
  exec("UPDATE doctor_scans SET safe_mode = 'yes' WHERE id = 'scn-2'");
  auto unreadable = repair().safe_mode("repo-1");
  ASSERT_FALSE(unreadable);
  EXPECT_EQ(unreadable.error().what_happened.rfind("cannot read scan safe mode: ", 0), 0u);
  exec("DROP TABLE doctor_scans");
  auto dropped = repair().safe_mode("repo-1");
  ASSERT_FALSE(dropped);
  EXPECT_EQ(dropped.error().what_happened.rfind("cannot read scan safe mode: ", 0), 0u);
  auto no_report = repair().latest_report("repo-1");
  ASSERT_FALSE(no_report);
  EXPECT_EQ(no_report.error().what_happened.rfind("cannot read scan: ", 0), 0u);
}

TEST_F(ScanStoreTest, FindingsListInSeverityRankThenId) {
  auto insert = [&](std::string id, std::string severity, std::string json) {
    auto guard = store::lock_app_db(db_);
    ASSERT_TRUE(guard->connection().execute(
        "INSERT INTO doctor_findings (id, repository_id, scan_id, group_id, category, severity, confidence, "
        "status, json) VALUES (?1, 'repo-1', 's', 'g', 'index', ?2, 'high', 'open', ?3)",
        id, severity, json));
  };
  DoctorFinding f;
  f.repository_id = "repo-1";
  for (const auto& [id, severity] : std::vector<std::pair<std::string, std::string>>{
           {"fnd-5", "info"}, {"fnd-4", "warning"}, {"fnd-3", "critical"}, {"fnd-2", "error"}, {"fnd-1", "odd"}}) {
    f.id = id;
    insert(id, severity, doctor_finding_json(f));
  }
  insert("fnd-0", "critical", doctor_finding_json(f));  // same body; its id comes first
  auto listed = repair().list_findings("repo-1");
  ASSERT_OK(listed);
  std::vector<std::string> ids;
  for (const DoctorFinding& x : *listed) ids.push_back(x.id);
  // Rows by rank, then by row id: fnd-0 (whose body says fnd-1), fnd-3, fnd-2, fnd-4, then
  // the odd severity and info together.
  EXPECT_EQ(ids, (std::vector<std::string>{"fnd-1", "fnd-3", "fnd-2", "fnd-4", "fnd-1", "fnd-5"}));

  insert("fnd-9", "critical", "not json");
  auto corrupt = repair().list_findings("repo-1");
  ASSERT_FALSE(corrupt);
  EXPECT_EQ(corrupt.error().what_happened.rfind("corrupt finding row: ", 0), 0u);
  exec("DROP TABLE doctor_findings");
  auto missing = repair().list_findings("repo-1");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().what_happened.rfind("cannot list findings: ", 0), 0u);
}

TEST_F(ScanStoreTest, AStatusGitRefusesForOwnershipIsNoIndexDamage) {
  const std::string refusal = "fatal: detected dubious ownership in repository at '/elsewhere'\n";
  ::vnt::testing::ScriptedGit git({{{"status", "--porcelain=v2", "--untracked-files=all", "-z"}, "", 0, refusal, 128}});
  git::GitContext scripted = ctx();
  scripted.git_executable = git.program();
  auto report = repair().scan(scripted, "repo-1", false, flight(), capsules());
  ASSERT_OK(report);
  EXPECT_EQ(titles(*report), (std::vector<std::string>{"Git refuses to read this repository"}));
  EXPECT_FALSE(report->groups[0].recommended_recipe_id);
  EXPECT_FALSE(report->recommended_action);
  EXPECT_TRUE(report->safe_mode);
  EXPECT_EQ(report->groups[0].findings[0].summary, "git status failed: " + refusal);
}

// A repository whose format this Git does not know reads as nothing at all; the scan says
// so as a finding, and never calls it healthy.
TEST_F(ScanStoreTest, ARepositoryOfAFormatGitCannotReadIsAFinding) {
  repo_.git({"config", "core.repositoryformatversion", "1"});
  repo_.git({"config", "extensions.foo", "bar"});
  for (bool deep : {false, true}) {
    auto report = scan("repo-1", deep);
    ASSERT_OK(report);
    EXPECT_NE(report->status, HealthStatus::Healthy) << deep;
    ASSERT_EQ(titles(*report), (std::vector<std::string>{"Git refuses to read this repository"})) << deep;
    const std::string& summary = report->groups[0].findings[0].summary;
    EXPECT_NE(summary.find("extension foo"), std::string::npos) << summary;
    EXPECT_NE(summary.find("a Git that knows this format"), std::string::npos) << summary;
  }
}

TEST_F(ScanStoreTest, AFolderWithoutRepositoryIsUnknown) {
  ::vnt::testing::TempDir empty;
  auto report = repair().scan(evidence::context_for(empty.path()), "repo-2", false, flight(), capsules());
  ASSERT_OK(report);
  EXPECT_EQ(report->status, HealthStatus::Unknown);
  EXPECT_TRUE(report->groups.empty());
}

}  // namespace
}  // namespace vnt::repair_engine::testing
