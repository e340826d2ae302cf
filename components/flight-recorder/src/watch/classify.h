// Sorting one change-watcher result into the flags of a batch.
#pragma once

#include <filesystem>
#include <string_view>

#include "vantorel/watcher/watcher.h"

namespace vnt::flight {

struct BatchFlags {
  bool git_dir = false;   // a path below the Git directory changed
  bool worktree = false;  // a path below the working tree (only) changed
  bool overflow = false;  // the change watcher reported an error: changes may be lost
};

// Generated folders whose changes never reach a notice.
bool is_ignored_name(std::string_view name);

// True when `path` lies at or below `folder`, compared component by component.
bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder);

// An error sets `overflow`. A path counts for the Git directory when it lies below it and
// none of its components below that root is an ignored name; failing that, for the working
// tree on the same terms; any other path is skipped. Names above the root never count, so
// a repository kept in a folder named "build" is still watched.
void classify_event_paths(const watcher::WatchResult& result, const std::filesystem::path& worktree,
                          const std::filesystem::path& git_dir, BatchFlags& flags);

}  // namespace vnt::flight
