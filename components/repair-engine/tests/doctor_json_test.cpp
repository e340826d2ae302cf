#include "vantorel/repair-engine/doctor_json.h"

#include <random>
#include <string>

#include <gtest/gtest.h>

namespace vnt::repair_engine {
namespace {

// A report that sets every member, with texts the writer must escape.
HealthReport full_report() {
  DoctorFinding finding;
  finding.id = "fnd-1";
  finding.repository_id = "repo-1";
  finding.scan_id = "scn-1";
  finding.category = FindingCategory::PerformanceMaintenance;
  finding.severity = Severity::Critical;
  finding.confidence = Confidence::Confirmed;
  finding.title = "tab\there \"quoted\" back\\slash";
  finding.summary = std::string("controls \b\f\n\r \x01\x1f end / solidus ") + "\xc3\xa9\xe2\x82\xac";
  finding.evidence = {{"lock", "Lock file", "index.lock", true}, {"lock-proc", "Process", "none", false}};
  finding.likely_root_cause = "a crash";
  finding.impact = "commits fail";
  finding.at_risk_data = {"staged changes"};
  finding.recovery_sources = {{RecoverySource::Capsule, true, "cap-1"},
                              {RecoverySource::Unrecoverable, false, std::nullopt}};
  finding.supported_repair_recipe_ids = {"stale-lock-quarantine"};
  finding.manual_alternatives = {"rm .git/index.lock"};
  finding.false_positive_notes = "another tool may hold it";
  finding.status = FindingStatus::Escalated;

  HealthReport report;
  report.repository_id = "repo-1";
  report.status = HealthStatus::RecoveryRequired;
  report.confidence = Confidence::High;
  report.last_scan_at = "2026-01-02T03:04:05Z";
  report.safe_mode = true;
  report.safe_mode_reason = "index unreadable";
  report.critical_findings = 4294967295u;
  report.groups = {{"grp-1", "stale lock", Severity::Critical, {finding}, "stale-lock-quarantine"},
                   {"grp-2", "nothing", Severity::Info, {}, std::nullopt}};
  report.at_risk_work = {"work"};
  report.recovery_sources = {{RecoverySource::LocalData, true, std::nullopt}};
  report.recommended_action = RecommendedAction{"Repair", "Run it", "stale-lock-quarantine"};
  report.capsule_status = {"2026-01-01T00:00:00Z", 2, 18446744073709551615ull};
  return report;
}

constexpr std::string_view kMinimal =
    R"({"repositoryId":"r","status":"healthy","confidence":"low","lastScanAt":"t","safeMode":false,)"
    R"("criticalFindings":0,"groups":[],"atRiskWork":[],"recoverySources":[],)"
    R"("capsuleStatus":{"count":0,"totalSizeBytes":0}})";

TEST(DoctorJson, WritesCompactlyInDeclaredOrderAndLeavesEmptyOptionalsOut) {
  HealthReport report;
  report.repository_id = "r";
  report.status = HealthStatus::Healthy;
  report.last_scan_at = "t";
  EXPECT_EQ(health_report_json(report), kMinimal);

  const std::string text = health_report_json(full_report());
  EXPECT_NE(text.find(R"("title":"tab\there \"quoted\" back\\slash")"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("summary":"controls \b\f\n\r \u0001\u001f end / solidus )"
                      "\xc3\xa9\xe2\x82\xac\""),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"({"id":"grp-2","rootCause":"nothing","severity":"info","findings":[]})"),
            std::string::npos);
  EXPECT_NE(text.find(R"({"source":"unrecoverable","available":false})"), std::string::npos);
  EXPECT_EQ(text.find("null"), std::string::npos);
}

TEST(DoctorJson, WriteReadWriteIsByteIdentical) {
  const HealthReport report = full_report();
  const std::string text = health_report_json(report);
  auto back = read_health_report(text);
  ASSERT_TRUE(back) << back.error().message;
  EXPECT_EQ(*back, report);
  EXPECT_EQ(health_report_json(*back), text);

  const DoctorFinding& finding = report.groups[0].findings[0];
  auto finding_back = read_doctor_finding(doctor_finding_json(finding));
  ASSERT_TRUE(finding_back) << finding_back.error().message;
  EXPECT_EQ(*finding_back, finding);
}

// Reports of every shape from a fixed seed: texts with controls, quotes and non-ASCII
// characters, optional members set or not, lists empty or not.
class ReportGenerator {
 public:
  explicit ReportGenerator(unsigned seed) : random_(seed) {}

  HealthReport report() {
    HealthReport r;
    r.repository_id = text();
    r.status = pick<HealthStatus>(5);
    r.confidence = pick<Confidence>(4);
    r.last_scan_at = text();
    r.safe_mode = coin();
    if (coin()) r.safe_mode_reason = text();
    r.critical_findings = static_cast<std::uint32_t>(random_());
    for (int i = count(); i > 0; --i) {
      FindingGroup g{text(), text(), pick<Severity>(4), {}, std::nullopt};
      for (int j = count(); j > 0; --j) g.findings.push_back(finding());
      if (coin()) g.recommended_recipe_id = text();
      r.groups.push_back(std::move(g));
    }
    r.at_risk_work = texts();
    r.recovery_sources = sources();
    if (coin()) r.recommended_action = RecommendedAction{text(), text(), coin() ? std::optional(text()) : std::nullopt};
    r.capsule_status = {coin() ? std::optional(text()) : std::nullopt, static_cast<std::uint32_t>(random_()),
                        (static_cast<std::uint64_t>(random_()) << 32) | random_()};
    return r;
  }

 private:
  DoctorFinding finding() {
    DoctorFinding f;
    f.id = text();
    f.repository_id = text();
    f.scan_id = text();
    f.category = pick<FindingCategory>(12);
    f.severity = pick<Severity>(4);
    f.confidence = pick<Confidence>(4);
    f.title = text();
    f.summary = text();
    for (int i = count(); i > 0; --i) f.evidence.push_back({text(), text(), text(), coin()});
    f.likely_root_cause = text();
    f.impact = text();
    f.at_risk_data = texts();
    f.recovery_sources = sources();
    f.supported_repair_recipe_ids = texts();
    f.manual_alternatives = texts();
    if (coin()) f.false_positive_notes = text();
    f.status = pick<FindingStatus>(5);
    return f;
  }
  std::vector<RecoverySourceInfo> sources() {
    std::vector<RecoverySourceInfo> out;
    for (int i = count(); i > 0; --i)
      out.push_back({pick<RecoverySource>(6), coin(), coin() ? std::optional(text()) : std::nullopt});
    return out;
  }
  std::string text() {
    static const char* pieces[] = {"a", "Z", " ", "\"", "\\", "/", "\b", "\t", "\n", "\f", "\r",
                                   "\x01", "\x1f", "\x7f", "\xc3\xa9", "\xe2\x82\xac", "\xf0\x9f\x98\x80", "{}"};
    std::string out;
    for (int i = static_cast<int>(random_() % 8); i > 0; --i) out += pieces[random_() % std::size(pieces)];
    return out;
  }
  std::vector<std::string> texts() {
    std::vector<std::string> out;
    for (int i = count(); i > 0; --i) out.push_back(text());
    return out;
  }
  template <class E>
  E pick(unsigned n) { return static_cast<E>(random_() % n); }
  bool coin() { return random_() % 2 == 0; }
  int count() { return static_cast<int>(random_() % 3); }
  std::mt19937 random_;
};

TEST(DoctorJson, GeneratedReportsSurviveWriteReadWrite) {
  ReportGenerator generate(53);
  for (int i = 0; i < 200; ++i) {
    const HealthReport report = generate.report();
    const std::string text = health_report_json(report);
    auto back = read_health_report(text);
    ASSERT_TRUE(back) << i << ": " << back.error().message;
    EXPECT_EQ(*back, report) << i;
    EXPECT_EQ(health_report_json(*back), text) << i;
  }
}

TEST(DoctorJson, ReadsEveryAcceptedForm) {
  struct Case {
    const char* name;
    std::string text;
  };
  const std::string capsule = R"("capsuleStatus":{"count":0,"totalSizeBytes":0})";
  const Case cases[] = {
      {"members in another order, white space around",
       " \t\r\n{" + capsule + R"(,"recoverySources":[],"atRiskWork":[],"groups":[],"criticalFindings":0,)"
           R"("safeMode":false,"lastScanAt":"t","confidence":"low","status":"healthy","repositoryId":"r"}  )"},
      {"unknown keys skipped each time, nulls for optional members",
       R"({"extra":{"a":[1,2,{"b":null}]},"repositoryId":"r","status":"healthy","confidence":"low",)"
       R"("lastScanAt":"t","safeMode":false,"safeModeReason":null,"criticalFindings":0,"groups":[],)"
       R"("atRiskWork":[],"recoverySources":[],"recommendedAction":null,"extra":true,)" +
           capsule + "}"},
      {"enumerations as one-member objects",
       R"({"repositoryId":"r","status":{"healthy":null},"confidence":{"low":null},"lastScanAt":"t",)"
       R"("safeMode":false,"criticalFindings":0,"groups":[],"atRiskWork":[],"recoverySources":[],)" +
           capsule + "}"},
      {"the twelve-element array form",
       R"(["r","healthy","low","t",false,null,0,[],[],[],null,[null,0,0]])"},
  };
  for (const Case& c : cases) {
    auto read = read_health_report(c.text);
    ASSERT_TRUE(read) << c.name << ": " << read.error().message;
    EXPECT_EQ(health_report_json(*read), kMinimal) << c.name;
  }
}

TEST(DoctorJson, RefusesWithTheFixedMessageAndPosition) {
  struct Case {
    const char* name;
    std::string text;
    std::string message;
  };
  const std::string head =
      R"({"repositoryId":"r","status":"healthy","confidence":"low","lastScanAt":"t","safeMode":false,)";
  const std::string rest =
      R"("groups":[],"atRiskWork":[],"recoverySources":[],"capsuleStatus":{"count":0,"totalSizeBytes":0}})";
  const Case cases[] = {
      {"text after the value", std::string(kMinimal) + " x", "trailing characters at line 1 column 211"},
      {"comma before a closing bracket",
       head + R"("criticalFindings":0,"groups":[],"atRiskWork":["a",],)" + rest.substr(28), ""},
      {"repeated key", head + R"("safeMode":true,"criticalFindings":0,)" + rest,
       "duplicate field `safeMode` at line 1 column 102"},
      {"missing key", R"({"repositoryId":"r"})", "missing field `status` at line 1 column 20"},
      {"short array", R"(["r","healthy","low","t",false,null,0,[],[],[],null])",
       "invalid length 11, expected struct HealthReport with 12 elements at line 1 column 52"},
      {"record of another type", R"({"repositoryId":"r","status":"healthy","confidence":"low","lastScanAt":"t","safeMode":false,"criticalFindings":0,"groups":[],"atRiskWork":[],"recoverySources":[],"capsuleStatus":5})",
       "invalid type: integer `5`, expected struct CapsuleStatusInfo at line 1 column 179"},
      {"flag as a string", R"({"repositoryId":"r","status":"healthy","confidence":"low","lastScanAt":"t","safeMode":"true"})",
       "invalid type: string \"true\", expected a boolean at line 1 column 92"},
      {"u32 one past its range", head + R"("criticalFindings":4294967296,)" + rest,
       "invalid value: integer `4294967296`, expected u32 at line 1 column 121"},
      {"count with a fraction", head + R"("criticalFindings":3.0,)" + rest,
       "invalid type: floating point `3.0`, expected u32 at line 1 column 114"},
      {"capitalised enumeration text", R"({"repositoryId":"r","status":"Healthy"})",
       "unknown variant `Healthy`, expected one of `healthy`, `attention`, `damaged`, "
       "`recovery-required`, `unknown` at line 1 column 38"},
      {"enumeration text with a trailing space", R"({"repositoryId":"r","status":"healthy "})",
       "unknown variant `healthy `, expected one of `healthy`, `attention`, `damaged`, "
       "`recovery-required`, `unknown` at line 1 column 39"},
      {"number as an enumeration", R"({"repositoryId":"r","status":1})", "expected value at line 1 column 30"},
      {"null for a required text", R"({"repositoryId":null})",
       "invalid type: null, expected a string at line 1 column 20"},
      {"text ends inside a string", R"({"repositoryId":"r)", "EOF while parsing a string at line 1 column 18"},
  };
  for (const Case& c : cases) {
    auto read = read_health_report(c.text);
    ASSERT_FALSE(read) << c.name;
    if (c.message.empty()) {
      EXPECT_EQ(read.error().message.rfind("trailing comma at line 1 column ", 0), 0u)
          << c.name << ": " << read.error().message;
      continue;
    }
    EXPECT_EQ(read.error().message, c.message) << c.name;
  }
}

TEST(DoctorJson, ReadsAHundredAndTwentySevenLevelsOfNesting) {
  // The report is level 1; the skipped value adds the rest.
  const std::string text = R"({"deep":)" + std::string(126, '[') + std::string(126, ']') + "," +
                           std::string(kMinimal).substr(1);
  auto read = read_health_report(text);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(health_report_json(*read), kMinimal);
}

TEST(DoctorJson, FindingWithANullNoteReadsWithoutOneAndWritesItOut) {
  DoctorFinding finding = full_report().groups[0].findings[0];
  finding.false_positive_notes.reset();
  std::string text = doctor_finding_json(finding);
  const std::string with_null =
      text.substr(0, text.size() - std::string(R"(,"status":"escalated"})").size()) +
      R"(,"falsePositiveNotes":null,"status":"escalated"})";
  auto read = read_doctor_finding(with_null);
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_FALSE(read->false_positive_notes);
  EXPECT_EQ(doctor_finding_json(*read), text);
}

TEST(DoctorColumns, EnumerationTextsAndTheOutcomeFallback) {
  EXPECT_EQ(health_status_text(HealthStatus::RecoveryRequired), "recovery-required");
  EXPECT_EQ(finding_category_text(FindingCategory::FilesystemEnvironment), "filesystem-environment");
  EXPECT_EQ(confidence_text(Confidence::Confirmed), "confirmed");
  EXPECT_EQ(severity_text(Severity::Warning), "warning");
  EXPECT_EQ(finding_status_text(FindingStatus::Dismissed), "dismissed");
  EXPECT_EQ(repair_outcome_text(RepairOutcome::InProgress), "in-progress");
  EXPECT_EQ(repair_outcome_from_column("rolled-back"), RepairOutcome::RolledBack);
  EXPECT_EQ(repair_outcome_from_column("Rolled-Back"), RepairOutcome::Failed);
  EXPECT_EQ(repair_outcome_from_column(""), RepairOutcome::Failed);
}

}  // namespace
}  // namespace vnt::repair_engine
