#include "classify.h"

#include <array>

namespace vnt::flight {
namespace {

constexpr std::array<std::string_view, 7> kIgnoredNames = {
    "node_modules", "target", "dist", "build", ".next", ".turbo", ".cache"};

// Whether `path` lies below `root` with no ignored name among the components after it.
bool counts_below(const std::filesystem::path& path, const std::filesystem::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p)
    if (p == path.end() || *p != *r) return false;
  for (; p != path.end(); ++p)
    if (is_ignored_name(p->native())) return false;
  return true;
}

}  // namespace

bool is_ignored_name(std::string_view name) {
  for (std::string_view ignored : kIgnoredNames)
    if (name == ignored) return true;
  return false;
}

bool is_within(const std::filesystem::path& path, const std::filesystem::path& folder) {
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p)
    if (p == path.end() || *p != *f) return false;
  return true;
}

void classify_event_paths(const watcher::WatchResult& result, const std::filesystem::path& worktree,
                          const std::filesystem::path& git_dir, BatchFlags& flags) {
  if (!result) {
    flags.overflow = true;
    return;
  }
  for (const std::filesystem::path& path : result->paths) {
    if (is_within(path, git_dir)) {
      // A path in the Git directory never falls back to the working tree.
      if (counts_below(path, git_dir)) flags.git_dir = true;
    } else if (counts_below(path, worktree)) {
      flags.worktree = true;
    }
  }
}

}  // namespace vnt::flight
