#include <string_view>
#include <unordered_map>

#include "vantorel/git-native-adapter/log.h"

namespace vnt::git {
namespace {

// Each slot holds the id of the commit its lane expects next; an empty view is a free slot.
// Slots are emptied and reused, never removed, so the list grows to the widest point.
class LaneSlots {
 public:
  uint32_t find(std::string_view oid) const {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (!slots_[i].empty() && slots_[i] == oid) return static_cast<uint32_t>(i);
    }
    return kNone;
  }

  uint32_t free_or_new() {
    for (std::size_t i = 0; i < slots_.size(); ++i) {
      if (slots_[i].empty()) return static_cast<uint32_t>(i);
    }
    slots_.emplace_back();
    return static_cast<uint32_t>(slots_.size() - 1);
  }

  void set(uint32_t lane, std::string_view oid) { slots_[lane] = oid; }

  static constexpr uint32_t kNone = UINT32_MAX;

 private:
  std::vector<std::string_view> slots_;
};

}  // namespace

void assign_commit_lanes(std::vector<CommitSummary>& commits) {
  const auto row_count = static_cast<uint32_t>(commits.size());
  std::unordered_map<std::string_view, uint32_t> row_of;
  row_of.reserve(commits.size());
  for (uint32_t row = 0; row < row_count; ++row) row_of[commits[row].oid] = row;

  LaneSlots slots;
  // The edges drawn so far towards each commit not placed yet (row, edge index): a line that
  // moves to another lane takes them along, so that every edge ends where its parent stands.
  std::unordered_map<std::string_view, std::vector<std::pair<uint32_t, std::size_t>>> awaiting;
  for (uint32_t row = 0; row < row_count; ++row) {
    CommitSummary& commit = commits[row];
    uint32_t lane = slots.find(commit.oid);
    if (lane == LaneSlots::kNone) {
      lane = slots.free_or_new();
      slots.set(lane, commit.oid);
    }
    awaiting.erase(commit.oid);
    commit.lane = lane;
    commit.lane_edges.clear();

    bool continues = false;
    for (std::size_t k = 0; k < commit.parents.size(); ++k) {
      const std::string_view parent = commit.parents[k];
      uint32_t target = slots.find(parent);
      if (target == LaneSlots::kNone) {
        // A merge parent never takes the commit's own slot: that slot holds the commit itself
        // or its first parent until all parents are placed.
        target = k == 0 ? lane : slots.free_or_new();
        slots.set(target, parent);
      } else if (k == 0 && target != lane && lane < target) {
        // The first parent waits on a lane further out (a branch merged in earlier reached
        // it first): the line of first parents stays straight on the lane nearer the left,
        // and the other line joins it there.
        slots.set(target, {});
        slots.set(lane, parent);
        for (const auto& [at, index] : awaiting[parent]) commits[at].lane_edges[index].to_lane = lane;
        target = lane;
      }
      if (k == 0 && target == lane) continues = true;

      const auto found = row_of.find(parent);
      LaneEdge edge;
      edge.from_lane = lane;
      edge.to_lane = target;
      edge.from_row = row;
      edge.to_row = found == row_of.end() ? row_count : found->second;
      edge.kind = k == 0 ? LaneEdgeKind::Parent : LaneEdgeKind::Merge;
      commit.lane_edges.push_back(edge);
      if (found != row_of.end()) awaiting[parent].emplace_back(row, commit.lane_edges.size() - 1);
    }
    if (!continues) slots.set(lane, {});
  }
}

}  // namespace vnt::git
