// Git LFS state of a repository: whether Git LFS answers, which patterns the root
// .gitattributes routes through it, how many tracked files lack their content locally, and
// the locks it has cached. Everything here only reads.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// The first line of every Git LFS pointer file (42 bytes, without its newline).
inline constexpr std::string_view kLfsPointerVersionLine =
    "version https://git-lfs.github.com/spec/v1";

struct LfsLock {
  std::string path;
  std::string owner;

  friend bool operator==(const LfsLock&, const LfsLock&) = default;
};

struct LfsStatus {
  bool enabled = false;
  std::vector<std::string> tracked_patterns;  // file order, duplicates kept
  uint32_t object_count = 0;
  uint32_t missing_local = 0;
  uint32_t missing_remote = 0;  // always 0: the remote is never asked
  std::vector<LfsLock> locks;

  friend bool operator==(const LfsStatus&, const LfsStatus&) = default;
};

// The 64 hexadecimal digits of the first "oid sha256:" line that has exactly that many,
// case as written; none when no line qualifies.
std::optional<std::string> parse_lfs_pointer_oid(std::string_view text);

namespace ops {

// What `git lfs version` prints (lossy UTF-8, trimmed) when Git LFS answers; absent when the
// run exits otherwise (no working git-lfs: Git says "'lfs' is not a git command"). A run that
// could not complete (start, time-out, signal, cap) is an error.
Result<std::optional<std::string>> lfs_version(const GitContext& ctx, const RunOptions& options = {});

// A missing or broken Git LFS gives the empty status, not an error. Errors: a Git LFS run
// that could not be started, timed out or overflowed its output cap, and a failure to find
// the repository's Git folder. Objects are looked up in the common Git folder, so a linked
// worktree shares the main repository's store.
Result<LfsStatus> lfs_status(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
