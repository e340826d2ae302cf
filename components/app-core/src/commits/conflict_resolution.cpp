// "repository_resolve_conflict": settles one conflicted file under the repository's lease,
// so it never races an operation on the same repository.
#include "vantorel/app-core/app-core.h"
#include "vantorel/git-engine/git-engine.h"
#include "vantorel/log/log.h"

namespace vnt::core {

Result<git::ConflictResolutionResult> AppCore::repository_resolve_conflict(
    std::string_view repository_id, const git::ConflictResolutionRequest& request) const {
  VNT_TRY(const orchestrator::RepositoryLease lease,
          orchestrator_->acquire_repository_lease(repository_id));
  VNT_TRY(const ResolvedRepository resolved, resolve_repository(repository_id));
  // The program's own change: the watcher must not report it as outside work.
  flight_recorder_.begin_own_work(repository_id);
  Result<git::ConflictResolutionResult> result =
      engine::resolve_conflict(resolved.context, request);
  if (auto ended = flight_recorder_.end_own_work(resolved.context, repository_id); !ended)
    log::warn("app_core", "flight baseline not refreshed after a conflict resolution: " +
                              ended.error().fmt_display(),
              {{"repository", std::string(repository_id)}});
  if (!result) return result;
  emit_repository_changed(repository_id);
  return result;
}

}  // namespace vnt::core
