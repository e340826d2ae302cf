// Pinned history snapshots: the commit history read once, tied to the state of the refs at
// that moment and kept in memory for a few minutes, so every page the graph view asks for
// comes from one and the same history.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::core {

inline constexpr std::uint32_t kHistoryPageLimit = 1000;
// The most commits one snapshot holds; start reads one more to notice a longer history.
inline constexpr std::uint32_t kHistorySnapshotBound = 10000;
inline constexpr std::size_t kHistorySnapshotCapacity = 4;
inline constexpr std::size_t kHistoryTombstoneLimit = 16;
inline constexpr std::chrono::seconds kHistorySnapshotLifetime{300};

struct HistorySnapshotPage {
  std::string snapshot_id;
  std::uint32_t offset = 0;
  std::uint32_t total_commits = 0;
  std::optional<std::uint32_t> next_offset;  // none on the last page
  std::vector<git::CommitSummary> commits;
  friend bool operator==(const HistorySnapshotPage&, const HistorySnapshotPage&) = default;
};

// VNT-OPERATION-0002 for a page size above 1000; 0 means "to the end".
Result<void> check_history_page_limit(std::uint32_t limit);
// The commits from `offset` on, `limit` of them (0: all). An offset equal to the total is an
// empty last page; one past it is VNT-HISTORY-0005.
Result<HistorySnapshotPage> build_history_page(std::string_view snapshot_id,
                                               const std::vector<git::CommitSummary>& commits,
                                               std::uint32_t offset, std::uint32_t limit);
// VNT-OPERATION-0001 for "history snapshot": the registry's lock was left broken.
VntError history_registry_unavailable_error();

// The live snapshots and what became of ended ones. Not thread-safe: HistorySnapshots
// guards it. Every operation but `invalidate` first drops the expired snapshots. A snapshot
// that ended keeps a tombstone (at most 16, the earliest made dropped first) so that a late
// page says "expired" or "changed" rather than "unknown"; only disposal leaves none.
class HistorySnapshotRegistry {
 public:
  using Clock = std::function<std::chrono::steady_clock::time_point()>;
  explicit HistorySnapshotRegistry(Clock clock);

  // Stores a new snapshot under a new UUID, evicting the earliest created while 4 are live,
  // and answers its first page. Fails only for a limit above 1000.
  Result<HistorySnapshotPage> create(std::string_view repository_id, std::string fingerprint,
                                     std::vector<git::CommitSummary> commits,
                                     std::uint32_t limit);
  // The snapshot's fingerprint, or why the id is not live for this repository
  // (VNT-HISTORY-0001, -0002 or -0003).
  Result<std::string> fingerprint_of(std::string_view repository_id,
                                     std::string_view snapshot_id);
  Result<HistorySnapshotPage> page(std::string_view repository_id, std::string_view snapshot_id,
                                   std::uint32_t offset, std::uint32_t limit);
  // Drops a live snapshot of this repository as changed; anything else is left alone.
  void invalidate(std::string_view repository_id, std::string_view snapshot_id);
  // Removes a live snapshot of this repository and forgets the id's tombstone in any case.
  void dispose(std::string_view repository_id, std::string_view snapshot_id);

  std::size_t live_count() const { return snapshots_.size(); }
  std::size_t tombstone_count() const { return tombstones_.size(); }

 private:
  struct Snapshot {
    std::string repository_id;
    std::string fingerprint;
    std::vector<git::CommitSummary> commits;
    std::chrono::steady_clock::time_point created;
    std::chrono::steady_clock::time_point expires;
  };
  struct Tombstone {
    std::chrono::steady_clock::time_point made;
    bool changed = false;
  };

  void purge();
  void bury(std::string id, bool changed);
  Result<const Snapshot*> live(std::string_view repository_id, std::string_view snapshot_id) const;

  Clock clock_;
  std::map<std::string, Snapshot, std::less<>> snapshots_;
  std::map<std::string, Tombstone, std::less<>> tombstones_;
};

// The registry behind its one mutex. Registry work that throws while holding the lock leaves
// it broken: every later `lock` fails, as a poisoned lock does, until the process ends.
class HistorySnapshots {
 public:
  explicit HistorySnapshots(HistorySnapshotRegistry::Clock clock = std::chrono::steady_clock::now);

  class Locked {
   public:
    Locked(Locked&& other) noexcept;
    Locked(const Locked&) = delete;
    Locked& operator=(const Locked&) = delete;
    Locked& operator=(Locked&&) = delete;
    ~Locked();
    HistorySnapshotRegistry* operator->() const { return &owner_->registry_; }
    HistorySnapshotRegistry& operator*() const { return owner_->registry_; }

   private:
    friend class HistorySnapshots;
    explicit Locked(HistorySnapshots& owner);
    HistorySnapshots* owner_;
    std::unique_lock<std::mutex> lock_;
    int exceptions_at_entry_;
  };

  // The held registry, or history_registry_unavailable_error once the lock is broken.
  Result<Locked> lock();

 private:
  std::mutex mutex_;
  bool poisoned_ = false;
  HistorySnapshotRegistry registry_;
};

}  // namespace vnt::core
