// Repair runs: what the runner needs from the newest report, the stored run, and the status
// of the repaired findings.
#include <algorithm>
#include <charconv>

#include "vantorel/json/json.h"
#include "vantorel/repair-engine/runner.h"

namespace vnt::repair_engine {
namespace {

const FindingGroup* group_of(const std::optional<HealthReport>& report, std::string_view group_id) {
  if (!report) return nullptr;
  for (const FindingGroup& g : report->groups)
    if (g.id == group_id) return &g;
  return nullptr;
}

// The first group that recommends the recipe or holds a finding that lists it.
const FindingGroup* group_repaired_by(const std::optional<HealthReport>& report, std::string_view recipe_id) {
  if (!report) return nullptr;
  for (const FindingGroup& g : report->groups) {
    if (g.recommended_recipe_id == recipe_id) return &g;
    for (const DoctorFinding& f : g.findings)
      if (std::find(f.supported_repair_recipe_ids.begin(), f.supported_repair_recipe_ids.end(), recipe_id) !=
          f.supported_repair_recipe_ids.end())
        return &g;
  }
  return nullptr;
}

std::optional<std::string> first_evidence(const FindingGroup& group, std::string_view id) {
  for (const DoctorFinding& f : group.findings)
    for (const EvidenceItem& e : f.evidence)
      if (e.id == id) return e.value;
  return std::nullopt;
}

// Each finding's own deleted branch, for the verification of every one of them.
std::vector<BranchTarget> deleted_branches(const FindingGroup& group) {
  std::vector<BranchTarget> out;
  for (const DoctorFinding& f : group.findings) {
    std::optional<std::string> ref, tip;
    for (const EvidenceItem& e : f.evidence) {
      if (e.id == "flight-ref" && !ref) ref = e.value;
      if (e.id == "flight-tip" && !tip) tip = e.value;
    }
    if (ref && tip) out.push_back({*ref, *tip});
  }
  return out;
}

FindingStatus status_after(RepairOutcome outcome) {
  switch (outcome) {
    case RepairOutcome::VerifiedHealthy: return FindingStatus::Resolved;
    case RepairOutcome::Partial:
    case RepairOutcome::InProgress: return FindingStatus::Repairing;
    default: return FindingStatus::Open;
  }
}

Result<void> store_run(const store::AppStore& db, std::string_view repository_id, const RepairRun& run) {
  VNT_TRY(auto guard, store::lock_app_db(db));
  VNT_TRY_VOID(store::with_step(
      guard->execute("INSERT INTO repair_runs (id, repository_id, finding_group_id, recipe_id, recipe_version, "
                     "operation_id, result, started_at, completed_at, remaining_finding_ids_json, pre_scan_id, "
                     "post_scan_id) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, NULL, NULL)",
                     run.id, repository_id, run.finding_group_id, run.recipe_id, run.recipe_version,
                     run.operation_id, repair_outcome_text(run.result), run.started_at, run.completed_at,
                     json::to_json(run.remaining_finding_ids)),
      "cannot persist repair run"));
  return Ok{};
}

Result<void> mark_finding(const store::AppStore& db, const std::string& id, FindingStatus status) {
  VNT_TRY(auto guard, store::lock_app_db(db));
  VNT_TRY(auto statement, store::with_step(guard->prepare("SELECT json FROM doctor_findings WHERE id = ?1"),
                                           "cannot read finding"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(id), "cannot read finding"));
  VNT_TRY(bool has_row, store::with_step(statement.step(), "cannot read finding"));
  if (!has_row) return Ok{};
  VNT_TRY(std::string text, store::with_step(statement.column_text(0), "cannot read finding"));
  statement.reset();
  auto finding = read_doctor_finding(text);
  if (!finding) return Ok{};
  finding->status = status;
  VNT_TRY_VOID(store::with_step(guard->execute("UPDATE doctor_findings SET status = ?2, json = ?3 WHERE id = ?1", id,
                                               finding_status_text(status), doctor_finding_json(*finding)),
                                "cannot update finding"));
  return Ok{};
}

}  // namespace

Result<RepairRun> RepairStore::run_recipe(orchestrator::OperationOrchestrator& orchestrator,
                                          const git::GitContext& ctx, std::string_view repository_id,
                                          std::string_view finding_group_id, std::string_view recipe_id,
                                          const std::optional<std::filesystem::path>& worktree_folder) const {
  VNT_TRY(std::optional<HealthReport> before, latest_report(repository_id));
  runner::RecipeRunRequest request;
  if (const FindingGroup* group = group_of(before, finding_group_id)) {
    for (const DoctorFinding& f : group->findings) request.finding_ids.push_back(f.id);
    request.flight_ref = first_evidence(*group, "flight-ref");
    request.flight_tip = first_evidence(*group, "flight-tip");
    request.deleted_branches = deleted_branches(*group);
    request.scanned_lock = first_evidence(*group, "lock");
    if (auto mtime = first_evidence(*group, "lock-mtime"))
      request.scanned_lock_modified_ns = evidence::lock_time_from_text(*mtime);
  } else {
    // A run names what the stored report found; a group it does not hold names nothing.
    return invalid_request_error("unknown finding group \"" + std::string(finding_group_id) +
                                 "\": rescan and choose a group of the latest report");
  }
  // Nothing says the repository is safe to run with its own programs until a scan has.
  request.safe_mode = before ? before->safe_mode : true;
  if (before) request.scanned_at = before->last_scan_at;
  request.orchestrator = &orchestrator;
  request.ctx = ctx;
  request.repository_id = std::string(repository_id);
  request.finding_group_id = std::string(finding_group_id);
  request.recipe_id = std::string(recipe_id);
  request.worktree_folder = worktree_folder;
  request.collect_options = collect_options_;
  request.evidence = evidence::collect(ctx, false, collect_options_);

  VNT_TRY(runner::RecipeRunResult ran, runner::run_recipe_steps(request));
  VNT_TRY_VOID(store_run(db_, repository_id, ran.run));

  VNT_TRY(std::optional<HealthReport> after, latest_report(repository_id));
  if (const FindingGroup* group = group_of(after, finding_group_id))
    for (const DoctorFinding& f : group->findings) VNT_TRY_VOID(mark_finding(db_, f.id, status_after(ran.run.result)));
  return ran.run;
}

Result<RepairRecipeView> RepairStore::recipes_for(const git::GitContext& ctx, std::string_view repository_id,
                                                  std::string_view recipe_id) const {
  auto recipe = recipe_by_id(recipe_id);
  if (!recipe) return unknown_recipe_error(recipe_id);
  // The branch a run would recover comes from the group's own evidence; without it the
  // preconditions would judge whatever branch was checked out last.
  VNT_TRY(std::optional<HealthReport> latest, latest_report(repository_id));
  std::optional<std::string> flight_ref, flight_tip;
  if (const FindingGroup* group = group_repaired_by(latest, recipe_id)) {
    flight_ref = first_evidence(*group, "flight-ref");
    flight_tip = first_evidence(*group, "flight-tip");
  }
  const evidence::RepositoryEvidence evidence = evidence::collect(ctx, false, collect_options_);
  const auto target = runner::recovery_target(ctx, flight_ref, flight_tip, evidence);
  return recipe_view(*recipe, check_preconditions(*recipe, evidence, target));
}

}  // namespace vnt::repair_engine
