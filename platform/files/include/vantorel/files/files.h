// File-descriptor ownership and durable file writes: the one copy every component uses.
#pragma once

#include "vantorel/base/expected.h"

#include <sys/types.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vnt::files {

// Owns one open descriptor and closes it once, also when an exception passes.
class UniqueFd {
 public:
  UniqueFd() = default;
  explicit UniqueFd(int fd) noexcept : fd_(fd) {}
  ~UniqueFd() { reset(); }
  UniqueFd(UniqueFd&& other) noexcept : fd_(other.release()) {}
  UniqueFd& operator=(UniqueFd&& other) noexcept {
    if (this != &other) reset(other.release());
    return *this;
  }
  UniqueFd(const UniqueFd&) = delete;
  UniqueFd& operator=(const UniqueFd&) = delete;

  int get() const noexcept { return fd_; }
  bool valid() const noexcept { return fd_ >= 0; }
  explicit operator bool() const noexcept { return valid(); }
  int release() noexcept {
    const int fd = fd_;
    fd_ = -1;
    return fd;
  }
  void reset(int fd = -1) noexcept;

 private:
  int fd_ = -1;
};

// The errno text of a failure, safe to call from several threads at once.
std::string error_text(int error);

// Writes every byte, retrying short writes and EINTR. The error is the errno value.
Expected<void, int> write_all(int fd, std::string_view bytes);

// fsync of a folder (the current one when empty), so that a rename or creation inside it
// survives a crash.
Expected<void, int> sync_directory(const std::filesystem::path& folder);

struct AtomicWriteOptions {
  // The temporary file's name, in the target's folder; a unique default when empty.
  std::string temp_name;
  // Mode bits for the new file (before the umask is applied, then set exactly when given).
  std::optional<mode_t> mode;
  // Asked once the temporary file is held, before anything is written: false leaves the
  // target untouched and fails with the step "proceed" and ECANCELED. Where the temporary name
  // is a lock the target's other writers honour (Git's "<file>.lock"), what it checks of the
  // target cannot change before the rename.
  std::function<bool()> proceed;
};

struct AtomicWriteFailure {
  // Which step failed: "create", "write", "chmod", "rename".
  std::string_view step;
  int error = 0;
};

// Writes the content to a new temporary file beside the target (created exclusively, never
// through a link), syncs it, renames it over the target and syncs the folder. On failure the
// temporary file is removed and the target is untouched.
Expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                          std::string_view content,
                                                          const AtomicWriteOptions& options = {});

// Creates `folder` and each missing folder above it with mode 0700 (exactly, whatever the
// umask); a folder already there is left as it is, and something else there is ENOTDIR. The
// errno value on failure.
Expected<void, int> create_private_folders(const std::filesystem::path& folder);

// Creates an empty file at `path` with mode 0600 (exactly, whatever the umask), never through
// a link; an entry already there is left as it is. The errno value on failure.
Expected<void, int> create_private_file(const std::filesystem::path& path);

// Takes from the regular file or folder at `path` every permission of its group and of
// others (the owner's are kept: 0644 becomes 0600, 0755 0700), without following a link; a
// missing entry, a link and any other kind of entry are left alone. The errno value on
// failure (EPERM for an entry of another owner).
Expected<void, int> keep_to_owner(const std::filesystem::path& path);

// Moves the entry at `source` (a regular file or a symbolic link, never what a link names) to
// `target`, which must not exist: a rename where both lie on one file system, else a copy of
// the bytes (or of the link) created exclusively, then the source removed. The errno value on
// failure (EEXIST when something stands at the target; EINVAL for any other kind of entry);
// the source is then still in place.
Expected<void, int> move_entry_no_follow(const std::filesystem::path& source,
                                         const std::filesystem::path& target);

}  // namespace vnt::files
