// One page of a pinned history snapshot: the commits from `offset` on, and where the next
// page starts when there is one.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-native-adapter/log.h"

namespace vnt::core {

struct HistorySnapshotPage {
  std::string snapshot_id;
  std::uint32_t offset = 0;
  std::uint32_t total_commits = 0;
  std::optional<std::uint32_t> next_offset;  // none on the last page
  std::vector<git::CommitSummary> commits;

  friend bool operator==(const HistorySnapshotPage&, const HistorySnapshotPage&) = default;
};

}  // namespace vnt::core
