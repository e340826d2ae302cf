// Working-tree entries as the stale-protection tokens, the untracked-file diff and conflict
// inspection see them: inspected without following a final link, and read only when they are
// regular files, never beyond a limit.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <optional>
#include <filesystem>
#include <string>
#include <string_view>
#include <variant>

#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"

namespace vnt::git::detail {

enum class EntryKind { Missing, Link, Directory, Regular, Other };

struct EntryInfo {
  EntryKind kind = EntryKind::Missing;
  uint64_t size = 0;
  mode_t mode = 0;
};

// The entry itself (lstat). A missing entry, or a path through something that is not a
// folder, is Missing; other failures give the errno value.
std::variant<EntryInfo, int> inspect_entry(const std::filesystem::path& path);

// The target bytes of a symbolic link, or the errno value.
std::variant<std::string, int> read_link_target(const std::filesystem::path& path);

struct BoundedRead {
  std::string bytes;
  bool too_large = false;  // more than `limit` bytes: nothing was kept
};

// Opens without blocking (a FIFO must not stall the read), refuses anything but a regular
// file (EISDIR for a folder, EINVAL otherwise), and reads at most `limit` + 1 bytes. With
// `follow_links` false a link at the path is refused (ELOOP).
std::variant<BoundedRead, int> read_regular_file(const std::filesystem::path& path,
                                                 std::size_t limit, bool follow_links);

// The operating system's text for an errno value; "not a regular file" for EINVAL from
// read_regular_file.
std::string os_error_text(int error);

// The blob id that "git hash-object --no-filters" gives the bytes on disk at `path` (SHA-1,
// or SHA-256 in a repository of that object format), computed here from a descriptor opened
// without following a final link and without blocking, so a file that has just become a FIFO
// or device cannot stall the caller: absent when the entry is no regular file. A failed read,
// a file that changed size while it was read, or a failed format lookup is an error.
Result<std::optional<std::string>> hash_worktree_blob(const GitContext& ctx,
                                                      const std::filesystem::path& path,
                                                      std::string_view label);

}  // namespace vnt::git::detail
