// The start-up pass that trims each catalogued repository's flight history to the stored
// retention and announces what went.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "log_target.h"
#include "trim_notification.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/checkpoint-store/checkpoint-store.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

// The ids of the repository's pinned capsules and checkpoints.
Result<std::vector<std::string>> pinned_checkpoint_ids(
    const checkpoint::CheckpointStore& checkpoints, std::string_view repository_id) {
  VNT_TRY(const auto capsules, checkpoints.list_capsules(repository_id));
  std::vector<std::string> ids;
  for (const auto& capsule : capsules)
    if (capsule.pinned) ids.push_back(capsule.id);
  return ids;
}

std::string error_text(const VntError& error) { return error.code + ": " + error.what_happened; }

}  // namespace

void AppCore::trim_flight_history() const {
  auto listed = discovery::catalogue::list_repositories(store_);
  if (!listed) return;

  const checkpoint::CheckpointStore& checkpoints = orchestrator_->checkpoint_store();
  std::uint64_t total = 0;
  std::string last_name;
  for (const Repository& repository : *listed) {
    // Trimming without the pins could delete the events a pinned checkpoint depends on;
    // such a repository keeps its history until a start that can read them.
    auto pinned = pinned_checkpoint_ids(checkpoints, repository.id);
    if (!pinned) {
      log::warn(kLogTarget, "flight history trim skipped: " + error_text(pinned.error()),
                {log::Field("repo", repository.id)});
      continue;
    }
    auto removed = flight_recorder_.trim_to_retention(
        repository.id, flight_retention_events_, store_, *pinned);
    if (!removed) {
      log::warn(kLogTarget, "flight history trim failed: " + error_text(removed.error()),
                {log::Field("repo", repository.id)});
      continue;
    }
    if (*removed == 0) continue;
    total += *removed;
    last_name = repository.display_name;
  }
  if (total > 0) event_sink_->emit(flight_trim_notification(total, last_name));
}

}  // namespace vnt::core
