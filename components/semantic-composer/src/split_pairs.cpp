// Source/test pairs that ended up in different groups: every group involved is marked, so
// the reviewer decides whether to commit them together.
#include <map>
#include <set>

#include "composer_text.h"
#include "vantorel/base/text.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr std::string_view kSplitNote =
    "This change overlaps with another group (shared source/test pair).";

// Names the linked groups in ascending position; the group that receives the warning is not among
// them.
std::string split_warning(const std::vector<CommitGroupProposal>& groups,
                          const std::set<std::size_t>& linked) {
  std::string ids;
  for (std::size_t position : linked) {
    if (!ids.empty()) ids += ", ";
    ids += groups[position].id;
  }
  return "SEM-003: a source\u2194test pair spans groups (" + ids +
         "): commit them together or accept the split explicitly.";
}

}  // namespace

void flag_split_pairs(std::vector<CommitGroupProposal>& groups) {
  // Keyed by the full source path: src/lib.rs and src/lib_test.rs both map to src/lib.rs.
  std::map<std::string, std::vector<std::size_t>> by_pair_key;
  // Finds pairs kept in different directories: tests/app.test.ts becomes tests/app.ts, whose base
  // name matches src/app.ts.
  std::map<std::string, std::vector<std::size_t>> by_name;  // non-test files only
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& path : groups[g].file_paths) {
      const std::string source = paired_source_path(path);
      by_pair_key[source].push_back(g);
      if (!is_test_path(text::ascii_lowercase(path)))
        by_name[std::string(base_name(source))].push_back(g);
    }
  }

  std::map<std::size_t, std::set<std::size_t>> links;
  for (const auto& [key, positions] : by_pair_key) {
    // Reduced to distinct positions, so a path listed twice in one group is not taken for a split.
    const std::set<std::size_t> distinct(positions.begin(), positions.end());
    if (distinct.size() < 2) continue;
    for (std::size_t g : distinct)
      for (std::size_t other : distinct)
        if (other != g) links[g].insert(other);
  }
  // A second pass, because a test may come before its source and by_name has to be complete first.
  for (std::size_t g = 0; g < groups.size(); ++g) {
    for (const std::string& path : groups[g].file_paths) {
      if (!is_test_path(text::ascii_lowercase(path))) continue;
      const auto named = by_name.find(std::string(base_name(paired_source_path(path))));
      if (named == by_name.end()) continue;
      // A base name found in several groups links the test to all of them.
      for (std::size_t k : named->second) {
        if (k == g) continue;
        // Links go both ways, and the sets absorb a pair that the first pass already found.
        links[g].insert(k);
        links[k].insert(g);
      }
    }
  }

  for (const auto& [g, linked] : links) {
    if (linked.empty()) continue;
    // One warning per group, however many pairs it shares. Running the function again on the same
    // groups would add the warning again.
    groups[g].warnings.push_back(split_warning(groups, linked));
    groups[g].uncertainty_note = std::string(kSplitNote);
  }
}

}  // namespace vnt::semantic_composer
