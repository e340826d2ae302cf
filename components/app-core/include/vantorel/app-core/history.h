// The history room (src/history, src/history_snapshots): commit search, blame, bisect,
// lost work and its recovery, and the pinned history snapshots the graph pages through. Each
// command resolves first, so an unknown id fails before any Git runs; the tools' answers and
// errors are passed on unchanged.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "vantorel/app-core/history_snapshots.h"
#include "vantorel/app-core/room.h"
#include "vantorel/history-tools/history-tools.h"
#include "vantorel/lost-work/lost-work.h"

namespace vnt::core {

class History : Room {
 public:
  explicit History(const AppCore& core);

  // Refreshes the commit index (a failed refresh is ignored: the search answers what the
  // index holds), then searches the parsed query for at most 100 commits.
  Result<std::vector<history_tools::IndexedCommit>> history_search(std::string_view repository_id,
                                                                   std::string_view query) const;
  // The blame of `path` over lines (start, end) when a range is given, else of the whole
  // file; at `revision` when given, else in the working folder's state.
  Result<std::vector<history_tools::BlameLine>> history_blame(
      std::string_view repository_id, std::string_view path,
      std::optional<std::pair<std::uint64_t, std::uint64_t>> range,
      const std::optional<std::string>& revision) const;
  // Bisect steps under the orchestrator's repository lease, each recorded as a flight event.
  Result<history_tools::BisectState> bisect_start(std::string_view repository_id,
                                                  std::string_view good,
                                                  std::string_view bad) const;
  Result<history_tools::BisectState> bisect_next(std::string_view repository_id,
                                                 history_tools::BisectVerdict verdict) const;
  Result<void> bisect_reset(std::string_view repository_id) const;
  // The ranked lost-work candidates, from the orchestrator's checkpoint store among others;
  // the fsck pass only when `deep`.
  Result<std::vector<lost_work::LostWorkCandidate>> lostwork_list(std::string_view repository_id,
                                                                  bool deep) const;
  // Creates the branch at the candidate and answers the commit it verifiably points at;
  // emits RepositoryChanged only after that succeeded.
  Result<std::string> lostwork_recover(std::string_view repository_id,
                                       std::string_view candidate_oid,
                                       std::string_view branch_name) const;

  // Reads the whole bounded history between two fingerprint reads and pins it; page zero.
  Result<HistorySnapshotPage> repository_history_snapshot_start(std::string_view repository_id,
                                                                std::uint32_t limit) const;
  // A page of a held snapshot after checking that the refs have not moved (moved: the
  // snapshot is dropped, VNT-HISTORY-0003). Runs no Git but the fingerprint read.
  Result<HistorySnapshotPage> repository_history_snapshot_page(std::string_view repository_id,
                                                               std::uint32_t limit,
                                                               std::uint32_t offset,
                                                               std::string_view snapshot_id) const;
  // Never fails; a snapshot of another repository is left alone.
  void repository_history_snapshot_dispose(std::string_view repository_id,
                                           std::string_view snapshot_id) const;
  // The held snapshots, starting empty; at most 4, each for 300 seconds.
  HistorySnapshots& history_snapshots() const { return *history_snapshots_; }

 private:
  const store::AppStore& store_;
  orchestrator::OperationOrchestrator* orchestrator_;
  const flight::FlightRecorder& flight_recorder_;
  std::shared_ptr<HistorySnapshots> history_snapshots_;
};

}  // namespace vnt::core
