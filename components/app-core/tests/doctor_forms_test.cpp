// The JSON forms the doctor commands answer with: the repair run with every outcome text, the
// maintenance task with and without its estimates, the export, the recipe view and the report.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "vantorel/app-core/doctor_json.h"

namespace vnt::core {
namespace {

using repair_engine::RepairOutcome;
using repair_engine::RepairRun;

// The keys of a JSON object's top level, in written order.
std::vector<std::string> top_level_keys(std::string_view text) {
  std::vector<std::string> keys;
  int depth = 0;
  bool expecting_key = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      std::size_t end = i + 1;
      while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
      if (depth == 1 && expecting_key) keys.emplace_back(text.substr(i + 1, end - i - 1));
      expecting_key = false;
      i = end;
    } else if (c == '{' || c == '[') {
      ++depth;
      expecting_key = depth == 1;
    } else if (c == '}' || c == ']') {
      --depth;
    } else if (c == ',' && depth == 1) {
      expecting_key = true;
    }
  }
  return keys;
}

TEST(DoctorFormsTest, ARepairRunWritesItsNineKeysAndEachOutcomeText) {
  RepairRun run;
  run.id = "rrn-1";
  run.finding_group_id = "grp-1";
  run.recipe_id = "stale-lock-quarantine";
  run.recipe_version = "1.0.0";
  run.operation_id = "op-1";
  run.started_at = "2026-01-01T00:00:00Z";
  run.completed_at = "2026-01-01T00:00:01Z";
  run.remaining_finding_ids = {"fnd-1", "fnd-2"};
  const std::pair<RepairOutcome, const char*> outcomes[] = {
      {RepairOutcome::VerifiedHealthy, "verified-healthy"},
      {RepairOutcome::Partial, "partial"},
      {RepairOutcome::Failed, "failed"},
      {RepairOutcome::RolledBack, "rolled-back"},
      {RepairOutcome::InProgress, "in-progress"}};
  for (const auto& [outcome, name] : outcomes) {
    run.result = outcome;
    EXPECT_EQ(json::to_json(run),
              std::string(R"({"id":"rrn-1","findingGroupId":"grp-1","recipeId":"stale-lock-quarantine",)"
                          R"("recipeVersion":"1.0.0","operationId":"op-1","result":")") +
                  name +
                  R"(","startedAt":"2026-01-01T00:00:00Z","completedAt":"2026-01-01T00:00:01Z",)"
                  R"("remainingFindingIds":["fnd-1","fnd-2"]})");
  }
  run.completed_at.reset();
  run.remaining_finding_ids.clear();
  EXPECT_EQ(top_level_keys(json::to_json(run)),
            (std::vector<std::string>{"id", "findingGroupId", "recipeId", "recipeVersion",
                                      "operationId", "result", "startedAt", "remainingFindingIds"}));
}

TEST(DoctorFormsTest, AMaintenanceTaskLeavesOutTheEstimatesItLacks) {
  repair_engine::MaintenanceTask task;
  task.id = "maint-loose-objects";
  task.title = "~2000 loose objects";
  task.description = "Pack them";
  task.estimated_saving_bytes = 18446744073709551615ull;
  task.estimated_duration_sec = 4294967295u;
  task.requires_healthy_repo = true;
  task.requires_checkpoint = true;
  EXPECT_EQ(json::to_json(task),
            R"({"id":"maint-loose-objects","title":"~2000 loose objects","description":"Pack them",)"
            R"("estimatedSavingBytes":18446744073709551615,"estimatedDurationSec":4294967295,)"
            R"("requiresHealthyRepo":true,"destructivePotential":false,"requiresCheckpoint":true})");
  task.estimated_saving_bytes.reset();
  task.estimated_duration_sec.reset();
  EXPECT_EQ(json::to_json(task),
            R"({"id":"maint-loose-objects","title":"~2000 loose objects","description":"Pack them",)"
            R"("requiresHealthyRepo":true,"destructivePotential":false,"requiresCheckpoint":true})");
}

TEST(DoctorFormsTest, AnExportWritesItsPathAndPreview) {
  EXPECT_EQ(json::to_json(DoctorExport{"/data/capsules/r/.exports/doctor-plain-20260101T000000Z.txt",
                                       "Health \"ok\"\n"}),
            R"({"path":"/data/capsules/r/.exports/doctor-plain-20260101T000000Z.txt",)"
            R"("preview":"Health \"ok\"\n"})");
}

TEST(DoctorFormsTest, ARecipeViewWritesItsFourteenKeysAndUnjudgedPostconditions) {
  auto recipe = repair_engine::recipe_by_id("stale-lock-quarantine");
  ASSERT_TRUE(recipe);
  const std::string text =
      json::to_json(repair_engine::recipe_view(*recipe, {Precondition{"no git process", false}}));
  EXPECT_EQ(top_level_keys(text),
            (std::vector<std::string>{"id", "version", "title", "summary", "applicableCategories",
                                      "requiredConfidence", "preconditions",
                                      "requiredRecoverySources", "checkpointPolicy",
                                      "simulationStrategy", "steps", "postconditions",
                                      "rollbackSteps", "knownLimitations"}));
  EXPECT_NE(text.find(R"("preconditions":[{"description":"no git process","satisfied":false}])"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find(R"("postconditions":[{"description":")" + recipe->postconditions.front() + "\"}"),
            std::string::npos)
      << text;
  for (const auto& [policy, name] :
       {std::pair{repair_engine::CheckpointPolicy::Light, "light"},
        std::pair{repair_engine::CheckpointPolicy::Standard, "standard"},
        std::pair{repair_engine::CheckpointPolicy::Full, "full"}}) {
    repair_engine::RepairRecipeView view = repair_engine::recipe_view(*recipe, {});
    view.checkpoint_policy = policy;
    EXPECT_NE(json::to_json(view).find(std::string(R"("checkpointPolicy":")") + name + "\""),
              std::string::npos)
        << name;
  }
}

TEST(DoctorFormsTest, AReportWritesTheDoctorsTwelveKeysWithItsOptionalsLeftOut) {
  repair_engine::HealthReport report;
  report.repository_id = "repo-1";
  report.status = repair_engine::HealthStatus::Healthy;
  report.confidence = repair_engine::Confidence::Confirmed;
  report.last_scan_at = "2026-01-01T00:00:00Z";
  EXPECT_EQ(json::to_json(report),
            R"({"repositoryId":"repo-1","status":"healthy","confidence":"confirmed",)"
            R"("lastScanAt":"2026-01-01T00:00:00Z","safeMode":false,"criticalFindings":0,)"
            R"("groups":[],"atRiskWork":[],"recoverySources":[],)"
            R"("capsuleStatus":{"count":0,"totalSizeBytes":0}})");
  report.safe_mode = true;
  report.safe_mode_reason = "Opened in Safe Mode";
  report.recommended_action = repair_engine::RecommendedAction{"Rebuild", "Rebuild it", "repair-index-rebuild"};
  EXPECT_EQ(top_level_keys(json::to_json(report)),
            (std::vector<std::string>{"repositoryId", "status", "confidence", "lastScanAt",
                                      "safeMode", "safeModeReason", "criticalFindings", "groups",
                                      "atRiskWork", "recoverySources", "recommendedAction",
                                      "capsuleStatus"}));
}

}  // namespace
}  // namespace vnt::core
