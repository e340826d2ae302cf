#include "retention_pass.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "trim_notification.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/catalogue.h"

namespace vnt::core {
namespace {

constexpr std::string_view kLogTarget = "app_core";

// The pinned capsules and checkpoints of a repository, both kept in the capsules table.
Result<std::vector<std::string>> pinned_checkpoint_ids(const store::AppStore& app_store,
                                                       std::string_view repository_id) {
  constexpr std::string_view step = "cannot list pinned checkpoints";
  VNT_TRY(auto guard, store::lock_app_db(app_store));
  VNT_TRY(auto statement,
          store::with_step(guard->prepare("SELECT id FROM capsules WHERE repository_id = ?1 "
                                          "AND pinned <> 0 ORDER BY created_at DESC, id DESC"),
                           step));
  VNT_TRY_VOID(store::with_step(statement.bind_all(repository_id), step));
  std::vector<std::string> ids;
  for (;;) {
    VNT_TRY(const bool has_row, store::with_step(statement.step(), step));
    if (!has_row) return ids;
    VNT_TRY(std::string id, store::with_step(statement.column_text(0), step));
    ids.push_back(std::move(id));
  }
}

std::string error_text(const VntError& error) { return error.code + ": " + error.what_happened; }

}  // namespace

void trim_flight_history(const AppCore& core) {
  auto listed = discovery::catalogue::list_repositories(core.catalogue_store);
  if (!listed) return;

  std::uint64_t total = 0;
  std::string last_name;
  for (const Repository& repository : *listed) {
    // Trimming without the pins could delete the events a pinned checkpoint depends on;
    // such a repository keeps its history until a start that can read them.
    auto pinned = pinned_checkpoint_ids(core.store, repository.id);
    if (!pinned) {
      log::warn(kLogTarget, "flight history trim skipped: " + error_text(pinned.error()),
                {log::Field("repo", repository.id)});
      continue;
    }
    auto removed = core.flight_recorder.trim_to_retention(
        repository.id, core.flight_retention_events, core.journal_store, *pinned);
    if (!removed) {
      log::warn(kLogTarget, "flight history trim failed: " + error_text(removed.error()),
                {log::Field("repo", repository.id)});
      continue;
    }
    if (*removed == 0) continue;
    total += *removed;
    last_name = repository.display_name;
  }
  if (total > 0) core.event_sink->emit(flight_trim_notification(total, last_name));
}

}  // namespace vnt::core
