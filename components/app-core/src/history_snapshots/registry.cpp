/*
 * Keeps complete commit lists in memory under random ids, so that each later page is cut from the
 * same list instead of from a fresh Git read. A snapshot leaves the live map by expiry, eviction,
 * invalidation or disposal; the first three leave a tombstone, which lets a later request learn
 * why its id stopped working. The registry's own methods take no lock: the commands reach it
 * through the guard that HistorySnapshots hands out. That guard also marks the registry unusable
 * when an exception escapes while it is held.
 */
#include "vantorel/app-core/history_snapshots.h"

#include <algorithm>
#include <exception>
#include <utility>

#include "vantorel/crypto/crypto.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::core {

Result<void> check_history_page_limit(std::uint32_t limit) {
  if (limit <= kHistoryPageLimit) return {};
  return invalid_request_error(
      "history page limit must be 0 (the complete bounded snapshot) or between 1 and " +
      std::to_string(kHistoryPageLimit));
}

// An offset equal to the total is valid and gives an empty page. With 5 commits and a limit of 2,
// offset 2 ends at 4 and names 4 as the next offset, while offset 4 ends at 5 and names none,
// which tells the reader that the list is done.
Result<HistorySnapshotPage> build_history_page(std::string_view snapshot_id,
                                               const std::vector<git::CommitSummary>& commits,
                                               std::uint32_t offset, std::uint32_t limit) {
  VNT_TRY_VOID(check_history_page_limit(limit));
  // A snapshot never holds more than the bound, so the count fits.
  const auto total = static_cast<std::uint32_t>(commits.size());
  if (offset > total) return history_offset_out_of_range_error(offset, total);
  // The sum is taken in 64 bits because offset plus limit could wrap in 32 and put the end before
  // the start.
  const std::uint32_t end =
      limit == 0 ? total : static_cast<std::uint32_t>(std::min<std::uint64_t>(
                               total, std::uint64_t{offset} + limit));
  HistorySnapshotPage page;
  page.snapshot_id = std::string(snapshot_id);
  page.offset = offset;
  page.total_commits = total;
  if (end < total) page.next_offset = end;
  page.commits.assign(commits.begin() + offset, commits.begin() + end);
  return page;
}

VntError history_registry_unavailable_error() {
  return git_operation_error("history snapshot", "the session registry is unavailable");
}

HistorySnapshotRegistry::HistorySnapshotRegistry(Clock clock) : clock_(std::move(clock)) {}

// Burying an id again replaces its time and reason. Once the oldest tombstones are dropped to keep
// the bound, their ids are answered as missing rather than expired or changed.
void HistorySnapshotRegistry::bury(std::string id, bool changed) {
  tombstones_.insert_or_assign(std::move(id), Tombstone{clock_(), changed});
  while (tombstones_.size() > kHistoryTombstoneLimit) {
    auto earliest = std::min_element(
        tombstones_.begin(), tombstones_.end(),
        [](const auto& a, const auto& b) { return a.second.made < b.second.made; });
    tombstones_.erase(earliest);
  }
}

void HistorySnapshotRegistry::purge() {
  const auto now = clock_();
  for (auto it = snapshots_.begin(); it != snapshots_.end();) {
    // A snapshot whose expiry equals the current time is already gone.
    if (it->second.expires > now) {
      ++it;
      continue;
    }
    // The key is copied first because erasing the entry destroys it.
    std::string id = it->first;
    it = snapshots_.erase(it);
    bury(std::move(id), /*changed=*/false);
  }
}

// Does not look at the expiry time itself, so callers purge first. The pointer leads into the map
// and holds only until that entry is erased, so it must be used before the lock is released.
Result<const HistorySnapshotRegistry::Snapshot*> HistorySnapshotRegistry::live(
    std::string_view repository_id, std::string_view snapshot_id) const {
  if (auto found = snapshots_.find(snapshot_id); found != snapshots_.end()) {
    // Another repository's snapshot is not even acknowledged to exist.
    if (found->second.repository_id != repository_id) return history_session_missing_error();
    return &found->second;
  }
  auto tombstone = tombstones_.find(snapshot_id);
  if (tombstone == tombstones_.end()) return history_session_missing_error();
  if (tombstone->second.changed) return history_changed_error();
  return history_session_expired_error();
}

Result<HistorySnapshotPage> HistorySnapshotRegistry::create(
    std::string_view repository_id, std::string fingerprint,
    std::vector<git::CommitSummary> commits, std::uint32_t limit) {
  VNT_TRY_VOID(check_history_page_limit(limit));
  purge();
  // Room is made before the insert, so the map never grows past its capacity. An evicted snapshot
  // is buried as unchanged and therefore reads as expired.
  while (snapshots_.size() >= kHistorySnapshotCapacity) {
    auto earliest = std::min_element(
        snapshots_.begin(), snapshots_.end(),
        [](const auto& a, const auto& b) { return a.second.created < b.second.created; });
    std::string id = earliest->first;
    snapshots_.erase(earliest);
    bury(std::move(id), /*changed=*/false);
  }
  const auto now = clock_();
  std::string id = crypto::uuid_v4();
  Snapshot& stored =
      snapshots_
          .insert_or_assign(id, Snapshot{std::string(repository_id), std::move(fingerprint),
                                         std::move(commits), now, now + kHistorySnapshotLifetime})
          .first->second;
  // The page is built from the stored list, since the commits parameter has been moved from.
  return build_history_page(id, stored.commits, 0, limit);
}

Result<std::string> HistorySnapshotRegistry::fingerprint_of(std::string_view repository_id,
                                                            std::string_view snapshot_id) {
  purge();
  VNT_TRY(const Snapshot* snapshot, live(repository_id, snapshot_id));
  return snapshot->fingerprint;
}

// Reading a page does not extend the snapshot's life; the expiry stays as set at creation.
Result<HistorySnapshotPage> HistorySnapshotRegistry::page(std::string_view repository_id,
                                                          std::string_view snapshot_id,
                                                          std::uint32_t offset,
                                                          std::uint32_t limit) {
  purge();
  VNT_TRY(const Snapshot* snapshot, live(repository_id, snapshot_id));
  return build_history_page(snapshot_id, snapshot->commits, offset, limit);
}

void HistorySnapshotRegistry::invalidate(std::string_view repository_id,
                                         std::string_view snapshot_id) {
  // No purge first: a snapshot that expired while its page read the refs moved on is
  // reported as changed, which is what it is.
  auto found = snapshots_.find(snapshot_id);
  if (found == snapshots_.end() || found->second.repository_id != repository_id) return;
  std::string id = found->first;
  snapshots_.erase(found);
  bury(std::move(id), /*changed=*/true);
}

// A disposed id leaves no tombstone, so asking for it again answers missing. The purge may just
// have buried this very id, which is why the tombstones are searched as well.
void HistorySnapshotRegistry::dispose(std::string_view repository_id,
                                      std::string_view snapshot_id) {
  purge();
  if (auto found = snapshots_.find(snapshot_id);
      found != snapshots_.end() && found->second.repository_id == repository_id)
    snapshots_.erase(found);
  if (auto tombstone = tombstones_.find(snapshot_id); tombstone != tombstones_.end())
    tombstones_.erase(tombstone);
}

HistorySnapshots::HistorySnapshots(HistorySnapshotRegistry::Clock clock)
    : registry_(std::move(clock)) {}

// The count of exceptions already in flight is the baseline: a guard made during unwinding must
// not take an older exception for a failure of its own.
HistorySnapshots::Locked::Locked(HistorySnapshots& owner)
    : owner_(&owner), lock_(owner.mutex_), exceptions_at_entry_(std::uncaught_exceptions()) {}

// The moved-from lock owns nothing, so only the last holder can poison the registry when it is
// destroyed.
HistorySnapshots::Locked::Locked(Locked&& other) noexcept
    : owner_(other.owner_),
      lock_(std::move(other.lock_)),
      exceptions_at_entry_(other.exceptions_at_entry_) {}

HistorySnapshots::Locked::~Locked() {
  // Left by an exception in the middle of registry work: the registry may be half-changed.
  if (lock_.owns_lock() && std::uncaught_exceptions() > exceptions_at_entry_)
    owner_->poisoned_ = true;
}

// The flag is read only after the guard has the mutex, because the destructor sets it while still
// holding that mutex. Errors returned as results do not set it; only a thrown exception does.
Result<HistorySnapshots::Locked> HistorySnapshots::lock() {
  Locked held(*this);
  if (poisoned_) return history_registry_unavailable_error();
  return held;
}

}  // namespace vnt::core
