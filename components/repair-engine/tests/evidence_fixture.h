// Collecting from the test's repositories: a context on the system's git, and a process
// lister that takes no real listing unless a test asks for one.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/repair-engine/evidence.h"
#include "vantorel/testing/testing.h"

namespace vnt::repair_engine::evidence {

inline git::GitContext context_for(const std::filesystem::path& folder) {
  return {"/usr/bin/git", folder, false};
}

inline CollectOptions quiet_options() {
  CollectOptions options;
  options.list_processes = [] { return std::optional<std::vector<ProcessEntry>>(std::vector<ProcessEntry>{}); };
  return options;
}

inline RepositoryEvidence collect_in(const std::filesystem::path& folder, bool deep = false) {
  return collect(context_for(folder), deep, quiet_options());
}

// `git ls-files -s` as index entries (mode, id, stage, path).
std::vector<IndexEntryEvidence> listed_entries(const testing::GitRepo& repo);

}  // namespace vnt::repair_engine::evidence
