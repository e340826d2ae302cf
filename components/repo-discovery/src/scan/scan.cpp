/*
 * Finds repositories below a start folder by a depth-first walk over an explicit stack instead of
 * recursion. The start folder is checked first; only then does the loop pop one folder at a time
 * and have it listed once, and that listing decides whether the folder is skipped, reported or
 * expanded. A reported repository is handed to the observer at once and its inside is not
 * searched. Cancellation and the result limit are tested between folders, so a stopped walk still
 * returns the counts gathered so far.
 */
#include "vantorel/repo-discovery/open.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "open/posix_files.h"
#include "open/system_folders.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::discovery::open {
namespace fs = std::filesystem;
namespace {

// Dependency, build-output and system folders, compared with case. Names beginning with "."
// (".next", ".venv", ".cache", ".Trash", …) are refused before this list is consulted.
constexpr std::array<std::string_view, 13> kExcludedNames = {
    "dist",    "Pods",        "venv",         "build",  "target",       "vendor",      "Library",
    "AppData", "__pycache__", "node_modules", "System", "Applications", "$RECYCLE.BIN"};

bool is_excluded(std::string_view name) {
  if (name.starts_with('.')) return true;
  for (std::string_view excluded : kExcludedNames)
    if (name == excluded) return true;
  return false;
}

struct Pending {
  std::string path;
  std::uint64_t depth;
};

// What one listing of a folder showed.
struct Listing {
  bool denied = false;
  bool has_git_folder = false;
  bool is_bare = false;
  std::vector<std::string> children;  // names, in listing order
};

// Some filesystems leave d_type unknown, so the entry is then examined with fstatat. Both ways
// treat a link to a folder as no folder: DT_LNK differs from DT_DIR, and AT_SYMLINK_NOFOLLOW
// examines the link itself.
bool is_directory_entry(int dir_fd, const dirent& entry) {
  if (entry.d_type != DT_UNKNOWN) return entry.d_type == DT_DIR;
  struct stat st {};
  return ::fstatat(dir_fd, entry.d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
}

// Follows links, unlike is_directory_entry, so a HEAD that is a link to a regular file counts. A
// missing name or a failed stat gives false.
bool has(int dir_fd, const char* name, bool (*kind)(mode_t)) {
  struct stat st {};
  return ::fstatat(dir_fd, name, &st, 0) == 0 && kind(st.st_mode);
}
bool regular(mode_t mode) { return S_ISREG(mode); }
bool directory(mode_t mode) { return S_ISDIR(mode); }

// Lists `path` once. The start folder may be a link (it was given); below it, links are
// never opened, so the walk cannot loop.
Listing list_folder(const std::string& path, bool follow_link) {
  Listing listing;
  const int flags = O_RDONLY | O_DIRECTORY | O_CLOEXEC | (follow_link ? 0 : O_NOFOLLOW);
  files::UniqueFd owned(::open(path.c_str(), flags));
  if (!owned) {
    // Only a permission error marks the folder as denied. Another failure, such as a folder
    // deleted since its parent was listed, gives an empty listing and the walk passes on.
    listing.denied = is_permission_error(errno);
    return listing;
  }
  // Once opened as a folder stream the stream owns the descriptor.
  const std::unique_ptr<DIR, int (*)(DIR*)> dir(::fdopendir(owned.get()), ::closedir);
  if (!dir) return listing;
  // Released only after fdopendir succeeded; before that, `owned` still closes the descriptor on
  // the early return. The number stays usable for fstatat as long as `dir` lives.
  const int fd = owned.release();
  while (const dirent* entry = ::readdir(dir.get())) {
    const std::string_view name = entry->d_name;
    if (name == "." || name == ".." || !is_directory_entry(fd, *entry)) continue;
    // Must come before is_excluded, which refuses every name with a leading dot. Since entries
    // that are not folders were dropped above, a .git file does not set this flag.
    if (name == ".git") {
      listing.has_git_folder = true;
      continue;
    }
    if (is_excluded(name)) continue;
    listing.children.emplace_back(name);
  }
  // The bare layout is tested only without a .git folder, so the two flags are never both set.
  if (!listing.has_git_folder)
    listing.is_bare =
        has(fd, "HEAD", regular) && has(fd, "objects", directory) && has(fd, "refs", directory);
  return listing;
}

// Joined as std::filesystem::path joins: no second separator after a trailing one.
std::string join(const std::string& parent, std::string_view name) {
  std::string path = parent;
  if (!path.empty() && path.back() != '/') path += '/';
  path += name;
  return path;
}

// A path such as "/" or "/a/b/" has an empty filename; the whole path then serves as the name.
std::string name_of(const fs::path& path) {
  const fs::path name = path.filename();
  return git::lossy_utf8_string((name.empty() ? path : name).native());
}

}  // namespace

Result<ScanOutcome> scan_for_repositories(const fs::path& start, const ScanLimits& limits,
                                          const std::atomic<bool>& cancel,
                                          const ScanObserver& observer) {
  const std::string display = git::lossy_utf8_string(start.native());
  const auto refused = [&] {
    return invalid_request_error("\"" + display + "\" is not a directory that can be scanned");
  };
  if (const int error = directory_status(start); error != 0) {
    if (is_permission_error(error)) return folder_access_refused_error(display);
    return refused();
  }
  // If the path cannot be made canonical, the kernel-folder checks are skipped and the walk still
  // runs from the path as given.
  int error = 0;
  const fs::path canonical_start = canonical_path(start, error);
  if (error == 0 && is_kernel_or_boot_folder(canonical_start.native())) return refused();
  // Walking from the root folder: its kernel and boot folders are never entered.
  const bool from_root = error == 0 && canonical_start == "/";

  ScanOutcome outcome;
  std::vector<Pending> stack;
  stack.push_back({start.native(), 0});
  while (!stack.empty()) {
    if (cancel.load(std::memory_order_acquire)) {
      outcome.cancelled = true;
      outcome.stopped_early = true;
      break;
    }
    // Tested before the pop, so a limit of 0 lists nothing. When the last allowed repository also
    // empties the stack, the loop ends by itself and stopped_early stays false.
    if (outcome.repositories_found >= limits.max_results) {
      outcome.stopped_early = true;
      break;
    }
    Pending folder = std::move(stack.back());
    stack.pop_back();
    ++outcome.folders_visited;

    Listing listing = list_folder(folder.path, folder.depth == 0);
    if (listing.denied) {
      outcome.skipped_folders.emplace_back(folder.path);
      continue;
    }
    if (listing.has_git_folder || listing.is_bare) {
      ++outcome.repositories_found;
      DiscoveredRepository found{folder.path, {}, listing.is_bare};
      found.name = name_of(found.path);
      observer(found);
      continue;
    }
    // Children are bare names here, so "proc" is tested as "/proc".
    if (from_root && folder.depth == 0) {
      std::erase_if(listing.children,
                    [](const std::string& name) { return is_kernel_or_boot_folder("/" + name); });
    }
    // A folder at the limit is still listed and can be reported; only its children are dropped.
    // With max_depth 0 just the start folder is examined, and stopped_early is set if it had
    // children left.
    if (folder.depth >= limits.max_depth) {
      if (!listing.children.empty()) outcome.stopped_early = true;
      continue;
    }
    // The stack reverses the order: the child listed last is visited first, with its whole subtree
    // before its siblings.
    for (const std::string& name : listing.children)
      stack.push_back({join(folder.path, name), folder.depth + 1});
  }
  return outcome;
}

}  // namespace vnt::discovery::open
