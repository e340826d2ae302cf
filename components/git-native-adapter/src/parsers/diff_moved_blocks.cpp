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
  std::vector<DiffLine*> lines;
  std::vector<std::string_view> keys;  // trimmed contents
};

std::vector<Run> collect_runs(std::vector<DiffHunk>& hunks, DiffLineKind kind) {
  std::vector<Run> runs;
  for (DiffHunk& hunk : hunks) {
    Run current;
    auto flush = [&] {
      if (current.lines.size() >= kMinBlock) runs.push_back(std::move(current));
      current = Run{};
    };
    for (DiffLine& line : hunk.lines) {
      if (line.kind != kind) {
        flush();
        continue;
      }
      current.lines.push_back(&line);
      current.keys.push_back(text::trim_unicode_whitespace(line.content));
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
  for (const Run& d : deleted) {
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
    const Run& a = added[best.added_run];
    bool taken = false;
    for (std::size_t k = 0; k < best.length && !taken; ++k)
      taken = d.lines[best.i + k]->moved_block_id || a.lines[best.j + k]->moved_block_id;
    if (taken) continue;
    for (std::size_t k = 0; k < best.length; ++k) {
      d.lines[best.i + k]->moved_block_id = next_id;
      a.lines[best.j + k]->moved_block_id = next_id;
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
