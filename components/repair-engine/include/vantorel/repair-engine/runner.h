// Carrying out one repair recipe as a journaled operation: the checks before and after, the
// step kinds and the run itself (lease, checkpoint, journal, steps, verification or
// rollback). Reached through RepairStore::run_recipe.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/evidence.h"
#include "vantorel/repair-engine/recipes.h"
#include "vantorel/repair-engine/repair_store.h"

namespace vnt::repair_engine {

// A branch to bring back: its full ref under refs/heads/ and its tip.
struct BranchTarget {
  std::string ref;
  std::string tip;
  friend bool operator==(const BranchTarget&, const BranchTarget&) = default;
};

// The checks that decide whether a recipe may run on this evidence, in the recipe's order.
// `target` is the branch to recover, already validated; none when no valid one is known.
std::vector<Precondition> check_preconditions(const RepairRecipe& recipe,
                                              const evidence::RepositoryEvidence& evidence,
                                              const std::optional<BranchTarget>& target);

// The checks after a repair: the recipe's probes on `after`, then its declared checks, those
// that compare with the state before evaluated against `before`. `deleted` are the deleted
// branches of the repaired group, each to be back at its tip.
std::vector<ValidationResult> verify_postconditions(const RepairRecipe& recipe,
                                                    const evidence::RepositoryEvidence& before,
                                                    const evidence::RepositoryEvidence& after,
                                                    const std::vector<BranchTarget>& deleted);

namespace runner {

struct RecipeRunRequest {
  std::vector<std::string> finding_ids;
  // The first "flight-ref" and "flight-tip" values of the group, and every pair of them.
  std::optional<std::string> flight_ref;
  std::optional<std::string> flight_tip;
  std::vector<BranchTarget> deleted_branches;
  orchestrator::OperationOrchestrator* orchestrator = nullptr;
  git::GitContext ctx;
  std::string repository_id;
  std::string finding_group_id;
  std::string recipe_id;
  evidence::RepositoryEvidence evidence;
  bool safe_mode = true;
  // When the report the repair rests on was taken: a lock file written since then is no
  // longer the one the scan judged stale.
  std::optional<std::string> scanned_at;
  // The lock's path and exact modification time as the scan's finding recorded them.
  std::optional<std::string> scanned_lock;
  std::optional<std::int64_t> scanned_lock_modified_ns;
  evidence::CollectOptions collect_options;  // the verification's collection, the lock re-check
  // The new folder the user chose for a moved worktree (the moved-worktree repair only): Git
  // repairs that registration towards it once the folder proves to be that worktree.
  std::optional<std::filesystem::path> worktree_folder;
};

struct RecipeRunResult {
  RepairRun run;
  OperationRecord operation;
  std::vector<ValidationResult> checks;
};

// The branch to recover: the flight pair, else the first branch a checkout left, used only
// when its ref lies under refs/heads/ with a short name Git accepts that does not begin with
// "-", and its tip is a full object id.
std::optional<BranchTarget> recovery_target(const git::GitContext& ctx,
                                            const std::optional<std::string>& flight_ref,
                                            const std::optional<std::string>& flight_tip,
                                            const evidence::RepositoryEvidence& evidence);

// Errors end the call before or while journaling: an unknown recipe (VNT-OPERATION-0002), an
// unsatisfied precondition or a busy repository (VNT-OPERATION-0001), a failed checkpoint,
// journal write or Git directory lookup (the operation is then journaled as failed). A repair
// that fails or rolls back is a result, not an error.
Result<RecipeRunResult> run_recipe_steps(const RecipeRunRequest& request);

}  // namespace runner
}  // namespace vnt::repair_engine
