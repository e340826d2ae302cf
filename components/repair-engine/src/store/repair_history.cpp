// The stored repair runs of a repository, and the restores that undid them.
#include <map>

#include "vantorel/json/json.h"
#include "vantorel/operation-journal/operation-journal.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {
namespace {

Result<std::vector<RepairRun>> stored_runs(const store::AppStore& db, std::string_view repository_id) {
  VNT_TRY(auto guard, store::lock_app_db(db));
  VNT_TRY(auto statement,
          store::with_step(guard->prepare("SELECT id, finding_group_id, recipe_id, recipe_version, operation_id, "
                                          "result, started_at, completed_at, remaining_finding_ids_json "
                                          "FROM repair_runs WHERE repository_id = ?1 "
                                          "ORDER BY started_at DESC, rowid DESC"),
                           "cannot list repair runs"));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), "cannot list repair runs"));
  constexpr std::string_view bad = "bad repair row";
  std::vector<RepairRun> runs;
  while (true) {
    VNT_TRY(bool has_row, store::with_step(statement.step(), bad));
    if (!has_row) break;
    RepairRun run;
    VNT_TRY(run.id, store::with_step(statement.column_text(0), bad));
    VNT_TRY(run.finding_group_id, store::with_step(statement.column_text(1), bad));
    VNT_TRY(run.recipe_id, store::with_step(statement.column_text(2), bad));
    VNT_TRY(run.recipe_version, store::with_step(statement.column_text(3), bad));
    VNT_TRY(run.operation_id, store::with_step(statement.column_text(4), bad));
    VNT_TRY(std::string result, store::with_step(statement.column_text(5), bad));
    run.result = repair_outcome_from_column(result);
    VNT_TRY(run.started_at, store::with_step(statement.column_text(6), bad));
    VNT_TRY(run.completed_at, store::with_step(statement.column_optional_text(7), bad));
    VNT_TRY(std::string remaining, store::with_step(statement.column_text(8), bad));
    run.remaining_finding_ids =
        json::from_json<std::vector<std::string>>(remaining).value_or(std::vector<std::string>{});
    runs.push_back(std::move(run));
  }
  return runs;
}

// A run is undone by the first restore of the checkpoint its operation took, started after the
// run, that put the files back (with conflicts left to resolve or not).
Result<void> mark_undone(const store::AppStore& db, std::string_view repository_id,
                         std::vector<RepairRun>& runs) {
  if (runs.empty()) return {};
  VNT_TRY(std::vector<OperationRecord> operations,
          journal::list_operations(db, std::string(repository_id), std::nullopt, 0));
  std::map<std::string, const OperationRecord*> by_id;
  for (const OperationRecord& op : operations) by_id[op.id] = &op;
  for (RepairRun& run : runs) {
    auto repair = by_id.find(run.operation_id);
    if (repair == by_id.end() || !repair->second->rollback_plan.checkpoint_id) continue;
    const std::string& checkpoint = *repair->second->rollback_plan.checkpoint_id;
    for (const OperationRecord& op : operations) {
      auto capsule = op.input_parameters.find("capsuleId");
      if (op.type != OperationType::CapsuleRestore || capsule == op.input_parameters.end() ||
          capsule->second != checkpoint || op.started_at < run.started_at)
        continue;
      if (op.status != OperationStatus::Succeeded && op.status != OperationStatus::RequiresIntervention)
        continue;
      run.undone = RepairUndo{checkpoint, op.completed_at.value_or(op.started_at),
                              op.status != OperationStatus::Succeeded};
      break;
    }
  }
  return {};
}

}  // namespace

Result<std::vector<RepairRun>> RepairStore::repair_history(std::string_view repository_id) const {
  VNT_TRY(std::vector<RepairRun> runs, stored_runs(db_, repository_id));
  VNT_TRY_VOID(mark_undone(db_, repository_id, runs));
  return runs;
}

}  // namespace vnt::repair_engine
