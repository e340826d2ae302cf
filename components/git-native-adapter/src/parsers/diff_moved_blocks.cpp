// Detection of moved blocks of lines and the renumbered copies of the diff views.
#include <cstdint>
#include <tuple>
#include <unordered_map>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git {
namespace {

constexpr std::size_t kMinBlock = 3;
// Work units (candidate pairs looked at plus line comparisons) one file may spend. A rewrite
// of thousands of near-identical lines would otherwise cost cubic time; past the budget the
// remaining deleted runs are left unmarked.
constexpr std::size_t kBudget = 4'000'000;

struct Run {
  DiffLines* hunk_lines = nullptr;
  std::vector<uint32_t> lines;         // positions in `hunk_lines`
  std::vector<std::string_view> keys;  // trimmed contents
  std::vector<bool> moved;

  bool is_moved(std::size_t k) const { return moved[k]; }
  void mark(std::size_t k, uint32_t id) {
    hunk_lines->set_moved_block_id(lines[k], id);
    moved[k] = true;
  }
};

std::vector<Run> collect_runs(std::vector<DiffHunk>& hunks, DiffLineKind kind) {
  std::vector<Run> runs;
  for (DiffHunk& hunk : hunks) {
    Run current{&hunk.lines, {}, {}, {}};
    auto flush = [&] {
      if (current.lines.size() >= kMinBlock) runs.push_back(std::move(current));
      current = Run{&hunk.lines, {}, {}, {}};
    };
    for (std::size_t k = 0; k < hunk.lines.size(); ++k) {
      const DiffLine line = hunk.lines[k];
      if (line.kind != kind) {
        flush();
        continue;
      }
      current.lines.push_back(static_cast<uint32_t>(k));
      current.keys.push_back(text::trim_unicode_whitespace(line.content));
      current.moved.push_back(line.moved_block_id.has_value());
    }
    flush();
  }
  return runs;
}

struct Match {
  std::size_t length = 0;
  std::size_t added_run = 0;
  std::size_t i = 0;
  std::size_t j = 0;
};

// Among equally long matches the one that an exhaustive walk over (added run, i, j) meets
// first wins.
bool better(const Match& candidate, const Match& best) {
  if (candidate.length != best.length) return candidate.length > best.length;
  return std::tie(candidate.added_run, candidate.i, candidate.j) <
         std::tie(best.added_run, best.i, best.j);
}

}  // namespace

void mark_moved_blocks(FileDiff& diff) {
  std::vector<Run> deleted = collect_runs(diff.hunks, DiffLineKind::Del);
  if (deleted.empty()) return;
  std::vector<Run> added = collect_runs(diff.hunks, DiffLineKind::Add);
  if (added.empty()) return;

  // Added lines indexed by trimmed content, each list in (run, position) order.
  std::unordered_map<std::string_view, std::vector<std::pair<uint32_t, uint32_t>>> index;
  for (std::size_t a = 0; a < added.size(); ++a)
    for (std::size_t j = 0; j < added[a].keys.size(); ++j)
      if (!added[a].keys[j].empty())
        index[added[a].keys[j]].emplace_back(static_cast<uint32_t>(a), static_cast<uint32_t>(j));

  std::size_t budget = kBudget;
  uint32_t next_id = 1;
  for (Run& d : deleted) {
    Match best;
    for (std::size_t i = 0; i < d.keys.size(); ++i) {
      if (d.keys[i].empty()) continue;
      auto found = index.find(d.keys[i]);
      if (found == index.end()) continue;
      for (auto [a, j] : found->second) {
        if (budget == 0) return;
        --budget;
        const Run& run = added[a];
        // A pair whose predecessors match lies inside a longer match that starts earlier.
        if (i > 0 && j > 0 && !d.keys[i - 1].empty() && d.keys[i - 1] == run.keys[j - 1])
          continue;
        std::size_t m = 0;
        while (i + m < d.keys.size() && j + m < run.keys.size() && !d.keys[i + m].empty() &&
               d.keys[i + m] == run.keys[j + m])
          ++m;
        budget = m < budget ? budget - m : 0;
        Match candidate{m, a, i, j};
        if (m >= kMinBlock && better(candidate, best)) best = candidate;
      }
    }
    if (best.length == 0) continue;
    Run& a = added[best.added_run];
    bool taken = false;
    for (std::size_t k = 0; k < best.length && !taken; ++k)
      taken = d.is_moved(best.i + k) || a.is_moved(best.j + k);
    if (taken) continue;
    for (std::size_t k = 0; k < best.length; ++k) {
      d.mark(best.i + k, next_id);
      a.mark(best.j + k, next_id);
    }
    ++next_id;
  }
}

std::vector<DiffHunk> display_copy_of_hunks(const std::vector<DiffHunk>& hunks) {
  std::vector<DiffHunk> copy = hunks;
  for (std::size_t p = 0; p < copy.size(); ++p) copy[p].id = "display-h" + std::to_string(p);
  return copy;
}

}  // namespace vnt::git
