// The stored repair runs of a repository.
#include "vantorel/json/json.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {

Result<std::vector<RepairRun>> RepairStore::repair_history(std::string_view repository_id) const {
  VNT_TRY(auto guard, store::lock_app_db(db_));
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

}  // namespace vnt::repair_engine
