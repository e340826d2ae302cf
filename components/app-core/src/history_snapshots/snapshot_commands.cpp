// The history snapshot commands: Git runs only outside the registry's lock, so one slow
// history read never holds up the pages of another snapshot.
#include "vantorel/app-core/history.h"

#include <utility>

#include "vantorel/app-core/app-core.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/git-engine.h"

namespace vnt::core {

Result<HistorySnapshotPage> History::repository_history_snapshot_start(
    std::string_view repository_id, std::uint32_t limit) const {
  VNT_TRY_VOID(check_history_page_limit(limit));
  VNT_TRY(const ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(std::string fingerprint, engine::ref_state_fingerprint(resolved.context));
  // One commit more than the bound is requested, so the size alone separates a history that fits
  // exactly from one that is too long.
  VNT_TRY(std::vector<git::CommitSummary> commits,
          engine::commit_log(resolved.context, 0, kHistorySnapshotBound + 1));
  VNT_TRY(const std::string after, engine::ref_state_fingerprint(resolved.context));
  // Differing fingerprints mean the refs moved around the log read, so the list may match neither
  // state. This is tested before the size, so a moving history is reported as changed.
  if (after != fingerprint) return history_changed_error();
  if (commits.size() > kHistorySnapshotBound) return history_too_large_error(kHistorySnapshotBound);

  VNT_TRY(auto registry, history_snapshots_->lock());
  return registry->create(repository_id, std::move(fingerprint), std::move(commits), limit);
}

// Limit and offset share a type and stand in the opposite order in the registry's page call, so a
// swap would compile unnoticed.
Result<HistorySnapshotPage> History::repository_history_snapshot_page(
    std::string_view repository_id, std::uint32_t limit, std::uint32_t offset,
    std::string_view snapshot_id) const {
  VNT_TRY_VOID(check_history_page_limit(limit));
  std::string pinned;
  {
    // The inner scope frees the lock before Git runs; the fingerprint is a copy and outlives it.
    VNT_TRY(auto registry, history_snapshots_->lock());
    VNT_TRY(pinned, registry->fingerprint_of(repository_id, snapshot_id));
  }
  VNT_TRY(const ResolvedRepository resolved, resolve_repository(repository_id));
  VNT_TRY(const std::string current, engine::ref_state_fingerprint(resolved.context));

  VNT_TRY(auto registry, history_snapshots_->lock());
  if (current == pinned) {
    // The snapshot may have expired or been disposed while the lock was free.
    return registry->page(repository_id, snapshot_id, offset, limit);
  }
  // Burying the snapshot as changed gives later page requests the same answer, even if the refs
  // move back.
  registry->invalidate(repository_id, snapshot_id);
  return history_changed_error();
}

void History::repository_history_snapshot_dispose(std::string_view repository_id,
                                                  std::string_view snapshot_id) const {
  auto registry = history_snapshots_->lock();
  if (!registry) return;
  (*registry)->dispose(repository_id, snapshot_id);
}

}  // namespace vnt::core
