// "repository_resolve_conflict": settles one conflicted file under the repository's lease,
// so it never races an operation on the same repository.
#include "vantorel/app-core/operations.h"

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-engine/git-engine.h"

namespace vnt::core {

Result<git::ConflictResolutionResult> Operations::repository_resolve_conflict(
    std::string_view repository_id, const git::ConflictResolutionRequest& request) const {
  VNT_TRY(const orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  VNT_TRY(const ResolvedRepository resolved, resolve_repository(repository_id));
  // The program's own change: the watcher must not report it as outside work.
  const flight::OwnWorkScope own_work(&flight_recorder_, resolved.context, std::string(repository_id),
                              "a conflict resolution");
  VNT_TRY(git::ConflictResolutionResult result,
          engine::resolve_conflict(resolved.context, request));
  emit_repository_changed(repository_id, std::nullopt);
  return result;
}

}  // namespace vnt::core
