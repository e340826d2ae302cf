// The doctor report: its layout in both registers from a stored report and history, the
// redaction of credentials and paths, the file and its preview, and the order of the checks.
#include <gtest/gtest.h>

#include "doctor_fixture.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/doctor_json.h"

namespace vnt::repair_engine::testing {
namespace {

namespace fs = std::filesystem;

HealthReport sample_report() {
  HealthReport r;
  r.repository_id = "repo-1";
  r.status = HealthStatus::RecoveryRequired;
  r.confidence = Confidence::High;
  r.last_scan_at = "2026-12-14T11:00:00Z";
  r.safe_mode = true;
  r.safe_mode_reason = "Opened in Safe Mode: x";
  r.critical_findings = 1;
  DoctorFinding f1;
  f1.title = "The index is corrupt";
  f1.summary = "S1";
  f1.evidence = {{"idx-version", "Index version", "2", true}, {"idx-entries", "Entries parsed", "0", true}};
  f1.likely_root_cause = "Index corruption";
  f1.impact = "I1";
  f1.at_risk_data = {"a", "b"};
  DoctorFinding f2 = f1;
  f2.title = "Second";
  f2.summary = "S2";
  f2.evidence = {};
  f2.at_risk_data = {};
  DoctorFinding f3;
  f3.title = "Stale lock file: x";
  f3.summary = "S3";
  f3.likely_root_cause = "Stale";
  f3.impact = "I3";
  r.groups = {{"grp-1", "Index corruption", Severity::Critical, {f1, f2}, "repair-index-rebuild"},
              {"grp-2", "Stale", Severity::Error, {f3}, std::nullopt}};
  r.at_risk_work = {"1 staged file(s)"};
  r.recovery_sources = {{RecoverySource::LocalData, true, "n1"}, {RecoverySource::Capsule, false, std::nullopt}};
  r.capsule_status = {std::nullopt, 2, 300};
  return r;
}

// The last two lines of every report.
constexpr std::string_view kClosing =
    "\nNo repository content left this device. Secrets and credential-bearing config lines are stripped at "
    "capture.\n";

class ReportTest : public DoctorTest {
 protected:
  void store(const HealthReport& report) {
    auto guard = store::lock_app_db(db_);
    ASSERT_TRUE(guard->connection().execute(
        "INSERT INTO doctor_scans (id, repository_id, scanned_at, status, confidence, safe_mode, report_json) "
        "VALUES ('scn-' || hex(randomblob(8)), ?1, ?2, 'x', 'high', 0, ?3)",
        report.repository_id, report.last_scan_at, health_report_json(report)));
  }
  void store_run(std::string id, std::string started, std::string result, std::string remaining) {
    auto guard = store::lock_app_db(db_);
    ASSERT_TRUE(guard->connection().execute(
        "INSERT INTO repair_runs (id, repository_id, finding_group_id, recipe_id, recipe_version, operation_id, "
        "result, started_at, completed_at, remaining_finding_ids_json) "
        "VALUES (?1, 'repo-1', 'grp-1', 'repair-index-rebuild', '1.0.0', 'op-1', ?2, ?3, NULL, ?4)",
        id, result, started, remaining));
  }
  DoctorExportRequest request(std::string kind) {
    return DoctorExportRequest{data_ / "capsules" / "repo-1" / ".exports", "/r/one", std::move(kind), "2.45.1",
                               std::nullopt};
  }
  Result<DoctorExport> export_as(const DoctorExportRequest& req) { return repair().export_report("repo-1", ctx(), req); }
};

TEST_F(ReportTest, BothRegistersFollowTheLayout) {
  store(sample_report());
  store_run("rrn-1", "2026-12-14T10:00:00Z", "rolled-back", R"(["fnd-1","fnd-2"])");
  store_run("rrn-2", "2026-12-14T10:30:00Z", "weird", "not json");
  repo_.git({"remote", "add", "origin", "https://alice:s3cret@example.com/x.git"});
  const std::string head =
      "Repository: /r/one (repo-1)\n"
      "Scanned: 2026-12-14T11:00:00Z\n"
      "Health: recovery-required (3 findings, 1 critical)\n"
      "SAFE MODE: Opened in Safe Mode: x\n"
      "\n"
      "Work at risk:\n"
      "  - 1 staged file(s)\n"
      "\n"
      "== Index corruption [critical]\n"
      "  The index is corrupt: S1\n";
  const std::string tail =
      "Recovery sources (honest boundaries):\n"
      "  - local-data: available, n1\n"
      "  - capsule: not available\n"
      "\n"
      "Repairs attempted:\n"
      "  - rrn-2 (recipe repair-index-rebuild v1.0.0) \u2192 failed at 2026-12-14T10:30:00Z\n"
      "  - rrn-1 (recipe repair-index-rebuild v1.0.0) \u2192 rolled-back at 2026-12-14T10:00:00Z\n"
      "    remaining findings: fnd-1, fnd-2\n"
      "\n";

  auto plain = export_as(request("plain"));
  ASSERT_OK(plain);
  EXPECT_EQ(::vnt::testing::read_file(plain->path),
            "Vantorel Repository Doctor report (plain language)\n" + head +
                "  Second: S2\n"
                "  recommended repair: repair-index-rebuild\n"
                "\n"
                "== Stale [error]\n"
                "  Stale lock file: x: S3\n"
                "\n" +
                tail + std::string(kClosing));

  auto technical = export_as(request("technical"));
  ASSERT_OK(technical);
  const std::string remote_fetch = git::redact_command_text("origin\thttps://alice:s3cret@example.com/x.git (fetch)");
  const std::string remote_push = git::redact_command_text("origin\thttps://alice:s3cret@example.com/x.git (push)");
  ASSERT_EQ(remote_fetch.find("s3cret"), std::string::npos);
  const std::string text = ::vnt::testing::read_file(technical->path);
  EXPECT_EQ(text, "Vantorel Repository Doctor report (technical)\n" + head +
                      "    evidence idx-version: Index version = 2\n"
                      "    evidence idx-entries: Entries parsed = 0\n"
                      "    root cause: Index corruption\n"
                      "    impact: I1\n"
                      "    at risk: a; b\n"
                      "  Second: S2\n"
                      "    root cause: Index corruption\n"
                      "    impact: I1\n"
                      "  recommended repair: repair-index-rebuild\n"
                      "\n"
                      "== Stale [error]\n"
                      "  Stale lock file: x: S3\n"
                      "    root cause: Stale\n"
                      "    impact: I3\n"
                      "\n" +
                      tail +
                      "Environment:\n"
                      "  git version: 2.45.1\n"
                      "  app: Vantorel desktop (P5)\n"
                      "  capsules: 2 (300 bytes)\n"
                      "  remote: " + remote_fetch + "\n"
                      "  remote: " + remote_push + "\n" + std::string(kClosing));
  EXPECT_EQ(technical->preview, text);
  EXPECT_EQ(technical->path.parent_path(), request("technical").folder);
}

TEST_F(ReportTest, AHealthyReportWithoutHistoryOrRemotes) {
  HealthReport healthy;
  healthy.repository_id = "repo-1";
  healthy.status = HealthStatus::Healthy;
  healthy.last_scan_at = "2026-12-14T11:00:00Z";
  store(healthy);
  const std::string head =
      "Repository: /r/one (repo-1)\nScanned: 2026-12-14T11:00:00Z\nHealth: healthy (0 findings, 0 critical)\n\n";
  const std::string sources = "Recovery sources (honest boundaries):\n\n";
  auto plain = export_as(request("plain"));
  ASSERT_OK(plain);
  EXPECT_EQ(::vnt::testing::read_file(plain->path),
            "Vantorel Repository Doctor report (plain language)\n" + head +
                "No problems were found. Nothing was changed.\n\n" + sources + std::string(kClosing));
  auto technical = export_as(request("technical"));
  ASSERT_OK(technical);
  EXPECT_EQ(::vnt::testing::read_file(technical->path),
            "Vantorel Repository Doctor report (technical)\n" + head + sources +
                "Environment:\n  git version: 2.45.1\n  app: Vantorel desktop (P5)\n  capsules: 0 (0 bytes)\n" +
                std::string(kClosing));
}

TEST_F(ReportTest, PathsAreRedactedOnlyWhenAsked) {
  HealthReport report = sample_report();
  report.groups[1].findings[0].summary = "see /home/tester/notes and " + repo_.root().string() + "/sub";
  store(report);
  DoctorExportRequest req = request("plain");
  req.repository_label = repo_.root().string();
  auto unredacted = export_as(req);
  ASSERT_OK(unredacted);
  EXPECT_NE(unredacted->preview.find("Repository: " + repo_.root().string() + " (repo-1)"), std::string::npos);

  req.redact_paths = KnownPaths{{repo_.root().parent_path().string(), repo_.root().string()}, "/home/tester"};
  auto redacted = export_as(req);
  ASSERT_OK(redacted);
  EXPECT_NE(redacted->preview.find("Repository: <repo> (repo-1)"), std::string::npos) << redacted->preview;
  EXPECT_NE(redacted->preview.find("see ~/notes and <repo>/sub"), std::string::npos) << redacted->preview;
  EXPECT_EQ(redacted->preview.find(repo_.root().string()), std::string::npos);
}

TEST_F(ReportTest, ThePreviewIsTheFirst4000Characters) {
  HealthReport report = sample_report();
  std::string long_text;
  for (int i = 0; i < 5000; ++i) long_text += "\u00e9";
  report.groups[1].findings[0].summary = long_text;
  store(report);
  auto exported = export_as(request("plain"));
  ASSERT_OK(exported);
  EXPECT_EQ(text::char_count(exported->preview), 4000u);
  EXPECT_TRUE(text::is_valid_utf8(exported->preview));
  const std::string written = ::vnt::testing::read_file(exported->path);
  EXPECT_EQ(written.rfind(exported->preview, 0), 0u);
  EXPECT_GT(written.size(), exported->preview.size());
}

TEST_F(ReportTest, TheFileIsNamedForTheKindAndTheCurrentTime) {
  store(sample_report());
  auto compact = [](std::string t) {
    std::erase_if(t, [](char c) { return c == '-' || c == ':'; });
    return t;
  };
  const std::string before = compact(now_utc_text());
  auto exported = export_as(request("technical"));
  const std::string after = compact(now_utc_text());
  ASSERT_OK(exported);
  const std::string name = exported->path.filename().string();
  EXPECT_TRUE(name == "doctor-technical-" + before + ".txt" || name == "doctor-technical-" + after + ".txt") << name;
}

TEST_F(ReportTest, ChecksRunInTheirOrderAndFailuresLeaveNoFile) {
  const DoctorExportRequest bad_kind = request("Plain");
  auto unscanned = export_as(bad_kind);
  ASSERT_FALSE(unscanned);
  EXPECT_EQ(unscanned.error().code, "VNT-OPERATION-0002");
  EXPECT_EQ(unscanned.error().what_happened, "no scan yet: run doctor_scan first");

  store(sample_report());
  for (const std::string kind : {"Plain", "plain language", ""}) {
    auto refused = export_as(request(kind));
    ASSERT_FALSE(refused) << kind;
    EXPECT_EQ(refused.error().what_happened, "kind must be \"plain\" or \"technical\"") << kind;
  }
  EXPECT_FALSE(fs::exists(bad_kind.folder));

  exec("CREATE TABLE repair_runs_moved AS SELECT * FROM repair_runs; DROP TABLE repair_runs;");
  auto no_history = export_as(request("plain"));
  ASSERT_FALSE(no_history);
  EXPECT_EQ(no_history.error().what_happened.rfind("cannot list repair runs: ", 0), 0u);
  exec("ALTER TABLE repair_runs_moved RENAME TO repair_runs;");

  ::vnt::testing::write_file(data_ / "file", "x");
  DoctorExportRequest under_file = request("plain");
  under_file.folder = data_ / "file" / "exports";
  auto no_dir = export_as(under_file);
  ASSERT_FALSE(no_dir);
  EXPECT_EQ(no_dir.error().code, "VNT-STORE-0001");
  EXPECT_EQ(no_dir.error().what_happened.rfind("cannot create export dir: ", 0), 0u);

  // Folders in the way of the next few seconds' names: the rename fails and the temporary
  // file goes with it.
  const DoctorExportRequest blocked = request("plain");
  fs::create_directories(blocked.folder);
  const auto now = std::chrono::system_clock::now();
  for (int s = 0; s < 30; ++s) {
    const std::time_t t = std::chrono::system_clock::to_time_t(now + std::chrono::seconds(s));
    std::tm utc{};
    gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::create_directories(blocked.folder / ("doctor-plain-" + std::string(stamp) + ".txt") / "x");
  }
  auto unwritten = export_as(blocked);
  ASSERT_FALSE(unwritten);
  EXPECT_EQ(unwritten.error().what_happened.rfind("cannot write export: ", 0), 0u);
  for (const auto& entry : fs::directory_iterator(blocked.folder))
    EXPECT_TRUE(entry.is_directory()) << entry.path();
}

}  // namespace
}  // namespace vnt::repair_engine::testing
