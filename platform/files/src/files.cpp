/*
 * Provides descriptor ownership plus file writes, moves and permission changes on top of POSIX
 * calls. Failures travel back as errno values, copied before a cleanup call can overwrite errno.
 * An atomic write fills and syncs a temporary file through write_all, renames it, then calls
 * sync_directory. A move tries a rename first and falls back to a copy made with read_no_follow
 * and write_all, removing the source last.
 */
#include "vantorel/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vantorel/crypto/crypto.h"

namespace vnt::files {

// Closes what is held before taking `fd`, so `fd` must not be the descriptor already held.
void UniqueFd::reset(int fd) noexcept {
  if (fd_ >= 0) ::close(fd_);
  fd_ = fd;
}

std::string error_text(int error) {
  char buffer[256];
  // GNU strerror_r may return a static text instead of filling the buffer.
  const char* text = ::strerror_r(error, buffer, sizeof buffer);
  return text ? std::string(text) : std::string("error ") + std::to_string(error);
}

// When write takes 4 of 10 bytes, the view shrinks to the remaining 6 and the loop goes on. An
// empty view succeeds without a call. After an error, the bytes written so far stay in the file.
Expected<void, int> write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
  return Ok{};
}

Expected<void, int> sync_directory(const std::filesystem::path& folder) {
  UniqueFd dir(::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  if (::fsync(dir.get()) != 0) return errno;
  return Ok{};
}

Expected<void, AtomicWriteFailure> write_file_atomically(const std::filesystem::path& target,
                                                          std::string_view content,
                                                          const AtomicWriteOptions& options) {
  const std::filesystem::path folder =
      target.has_parent_path() ? target.parent_path() : std::filesystem::path(".");
  const std::string name = options.temp_name.empty()
                               ? ".vantorel-" + crypto::uuid_v4() + ".tmp"
                               : options.temp_name;
  const std::filesystem::path temp = folder / name;
  // O_EXCL makes a taken name fail with EEXIST. That returns before `fail` can run, so a temporary
  // file belonging to another writer is not unlinked.
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     options.mode.value_or(0666)));
  if (!fd) return AtomicWriteFailure{"create", errno};
  // The caller's errno is evaluated as an argument, so the close and unlink in here cannot change
  // the reported value.
  auto fail = [&](std::string_view step, int error) {
    fd.reset();
    ::unlink(temp.c_str());
    return AtomicWriteFailure{step, error};
  };
  if (options.proceed && !options.proceed()) return fail("proceed", ECANCELED);
  if (auto written = write_all(fd.get(), content); !written) return fail("write", written.error());
  // open already applied the mode, but less the umask: 0664 under umask 022 arrives as 0644, and
  // this sets 0664.
  if (options.mode && ::fchmod(fd.get(), *options.mode) != 0) return fail("chmod", errno);
  // The data must reach the disk before the rename, or a crash could leave the target's name on
  // incomplete content. A failure here is reported as the step "write".
  if (::fsync(fd.get()) != 0) return fail("write", errno);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail("rename", errno);
  fd.reset();
  // The file is in place; a failed folder sync only weakens durability, so it is not reported.
  (void)sync_directory(folder);
  return Ok{};
}

namespace {

// The bytes of a regular file opened without following a link.
Expected<std::string, int> read_no_follow(const std::filesystem::path& path) {
  // O_NONBLOCK keeps the open from waiting should the path name a FIFO.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK));
  if (!fd) return errno;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace

Expected<void, int> move_entry_no_follow(const std::filesystem::path& source,
                                         const std::filesystem::path& target) {
  struct stat info {};
  if (::lstat(source.c_str(), &info) != 0) return errno;
  if (!S_ISREG(info.st_mode) && !S_ISLNK(info.st_mode)) return EINVAL;
  // Never over an entry that stands there (renameat2 refuses it atomically).
  if (::renameat2(AT_FDCWD, source.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE) == 0)
    return Ok{};
  // EXDEV means two file systems, where a copy is needed; another error, such as EEXIST, ends the
  // move.
  if (errno != EXDEV) return errno;
  if (S_ISLNK(info.st_mode)) {
    std::string link(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t n = ::readlink(source.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    link.resize(static_cast<std::size_t>(n));
    if (::symlink(link.c_str(), target.c_str()) != 0) return errno;
  } else {
    auto bytes = read_no_follow(source);
    if (!bytes) return bytes.error();
    // The copy path has no RENAME_NOREPLACE, so O_EXCL is what refuses an existing target here.
    UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                       info.st_mode & 07777));
    if (!fd) return errno;
    if (auto written = write_all(fd.get(), *bytes); !written || ::fsync(fd.get()) != 0) {
      const int error = written ? errno : written.error();
      fd.reset();
      ::unlink(target.c_str());
      return error;
    }
  }
  // The source goes last, once the copy is complete. If it cannot be removed, the copy is deleted
  // so that one entry remains.
  if (::unlink(source.c_str()) != 0) {
    const int error = errno;
    ::unlink(target.c_str());
    return error;
  }
  return Ok{};
}

// Works upwards by recursion: for a/b/c with nothing there, the first mkdir gives ENOENT, a and
// a/b are made by the inner calls, then c is tried again.
Expected<void, int> create_private_folders(const std::filesystem::path& folder) {
  const auto made = [&]() -> Expected<void, int> {
    // mkdir honours the umask, which could take the owner's bits too.
    if (::chmod(folder.c_str(), 0700) != 0) return errno;
    return Ok{};
  };
  if (::mkdir(folder.c_str(), 0700) == 0) return made();
  int error = errno;
  // The parent checks end the recursion at a single relative name or at the root.
  if (error == ENOENT && folder.has_parent_path() && folder.parent_path() != folder) {
    if (auto parent = create_private_folders(folder.parent_path()); !parent) return parent;
    if (::mkdir(folder.c_str(), 0700) == 0) return made();
    error = errno;
  }
  // Also reached when another process made the folder between the two mkdir calls, which counts as
  // success. stat follows links, so a link to a folder is accepted too.
  if (error == EEXIST) {
    struct stat st {};
    if (::stat(folder.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return Ok{};
    return ENOTDIR;
  }
  return error;
}

Expected<void, int> create_private_file(const std::filesystem::path& path) {
  UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (!fd) {
    if (errno == EEXIST) return Ok{};
    return errno;
  }
  // The umask may have removed owner bits at creation; fchmod restores exactly 0600.
  if (::fchmod(fd.get(), 0600) != 0) return errno;
  return Ok{};
}

Expected<void, int> keep_to_owner(const std::filesystem::path& path) {
  // Opened without following a link and without waiting on a FIFO, so that the mode changed
  // is the one of the entry looked at.
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd) {
    // With O_NOFOLLOW, ELOOP is how open reports a link at the final name.
    if (errno == ENOENT || errno == ELOOP) return Ok{};
    return errno;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (!S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) return Ok{};
  if ((st.st_mode & 07077) == 0) return Ok{};
  // Masking can only remove bits: 0664 becomes 0600 and 0444 becomes 0400, with no owner write
  // added.
  if (::fchmod(fd.get(), st.st_mode & 0700) != 0) return errno;
  return Ok{};
}

}  // namespace vnt::files
