// The start-up sweep that indexes again whole capsules found without a row, removes expired
// capsules and reclaims capsule folders left without a row, and the notification that says
// what it freed.
#include "vantorel/app-core/recovery.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "log_target.h"
#include "vantorel/app-core/app-core.h"
#include "vantorel/app-core/events.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/log/log.h"
#include "vantorel/repo-discovery/repo-discovery.h"

namespace vnt::core {
namespace {

// Fills in the notice but does not send it; the sweep calls it once, after the last repository.
// Without a label the " for ..." part drops out of the body. With 3, 2048 and "demo" the body
// begins "3 expired capsule(s) removed for demo, freeing 2.0 KB."
Notification capsules_removed_notification(std::uint64_t removed, std::uint64_t bytes_freed,
                                           const std::optional<std::string>& label,
                                           std::string created_at) {
  Notification notification;
  notification.id = "ntf-" + crypto::uuid_v4();
  notification.kind = NotificationKind::RecoveryRetentionExpiring;
  notification.title = "Expired recovery capsules removed";
  notification.body = std::to_string(removed) + " expired capsule(s) removed" +
                      (label ? " for " + *label : std::string()) + ", freeing " +
                      capsule_size_text(bytes_freed) +
                      ". Pinned capsules and capsules referenced by an unfinished operation "
                      "are never removed.";
  notification.created_at = std::move(created_at);
  return notification;
}

}  // namespace

// Divides by 1024 for each unit step, then shows one decimal below 100 and none from 100 up. 1023
// stays "1023 B", 1536 gives "1.5 KB" and 157286400 gives "150 MB".
std::string capsule_size_text(std::uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  constexpr std::array<std::string_view, 4> kUnits = {"KB", "MB", "GB", "TB"};
  double value = static_cast<double>(bytes) / 1024.0;
  std::size_t unit = 0;
  // Stops at the last unit, so a huge size grows in number instead of indexing past the array:
  // 2048 TB stays "2048 TB".
  while (value >= 1024.0 && unit + 1 < kUnits.size()) {
    value /= 1024.0;
    ++unit;
  }
  // std::to_chars ignores the locale, so the decimal mark is a point everywhere. The largest
  // 64-bit size comes to about 16.8 million TB, so the buffer has ample room for the digits.
  std::array<char, 64> digits{};
  const auto written =
      value >= 100.0
          ? std::to_chars(digits.data(), digits.data() + digits.size(), std::round(value),
                          std::chars_format::fixed, 0)
          : std::to_chars(digits.data(), digits.data() + digits.size(), value,
                          std::chars_format::fixed, 1);
  return std::string(digits.data(), written.ptr) + " " + std::string(kUnits[unit]);
}

// Works in a fixed order: index found capsules, then for each repository remove the expired ones
// and prune folders, then send at most one notice. Failures are logged and never returned; only an
// unreadable catalogue ends the sweep early.
void Recovery::capsule_retention_sweep() const {
  const checkpoint::CheckpointStore& checkpoints = orchestrator_->checkpoint_store();
  // Read once, so that indexing and the removal in each repository go by the same retention.
  const std::optional<std::uint32_t> retention_days = orchestrator_->checkpoint_retention_days();
  // Capsules whose rows an older sign-out deleted are listed again first: the pruning below
  // would take their folders for orphans.
  if (auto found = checkpoints.index_found_capsules(retention_days, utc_now()); !found)
    log::warn(kLogTarget, "capsules without a row not indexed: " + found.error().fmt_display());
  auto listed = discovery::catalogue::list_repositories(store_);
  if (!listed) {
    log::warn(kLogTarget,
              "capsule retention skipped, catalogue unreadable: " + listed.error().fmt_display());
    return;
  }

  std::uint64_t removed_total = 0;
  std::uint64_t bytes_freed = 0;
  // Ends up as the last repository, in catalogue order, that lost capsules, while the two totals
  // above run over all repositories.
  std::optional<std::string> label;
  for (const Repository& repository : *listed) {
    // The flight events that offered a restore from a capsule lose that link in the same
    // transaction that deletes the capsule's row; the sizes come from the sweep's listing.
    const checkpoint::CheckpointStore::RemovalHook unlink =
        [](store::Connection& db, const checkpoint::CapsuleRecord& capsule) {
          auto unlinked = flight::FlightRecorder::unlink_checkpoint(db, capsule.id);
          if (!unlinked)
            log::warn(kLogTarget,
                      "cannot unlink flight events: " + unlinked.error().fmt_display(),
                      {log::Field("capsule", capsule.id)});
        };
    auto removed = checkpoints.remove_expired_capsules(repository.id, store_,
                                                       retention_days, utc_now(), unlink);
    if (!removed) {
      log::warn(kLogTarget, "capsule retention failed: " + removed.error().fmt_display(),
                {log::Field("repo", repository.id)});
    } else if (!removed->empty()) {
      for (const checkpoint::CapsuleRecord& capsule : *removed) bytes_freed += capsule.size_bytes;
      removed_total += removed->size();
      label = repository.display_name;
    }

    // Runs after the removal, whether or not that succeeded. What it reclaims is only logged and
    // enters neither total, so a start that prunes folders but removes no capsule sends no notice.
    auto pruned = checkpoints.prune_orphan_dirs(repository.id);
    if (!pruned) {
      log::warn(kLogTarget, "capsule pruning failed: " + pruned.error().fmt_display(),
                {log::Field("repo", repository.id)});
    } else if (!pruned->empty()) {
      log::info(kLogTarget, "reclaimed capsule directories left without a row",
                {log::Field("repo", repository.id),
                 log::Field("count", static_cast<std::uint64_t>(pruned->size()))});
    }
  }
  if (removed_total == 0) return;
  event_sink_->emit(
      capsules_removed_notification(removed_total, bytes_freed, label, utc_now()));
}

}  // namespace vnt::core
