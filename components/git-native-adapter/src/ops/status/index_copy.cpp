/*
 * Builds an index copy that a Git run can read without touching the repository's own index. The
 * bytes and times are copied first, then a lock file is created beside the copy, and on_index_copy
 * supplies the environment that points Git at it. A failed step returns an error naming the system
 * cause.
 */
#include "ops/status/index_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "ops/status/state_token_fs.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
namespace {

constexpr std::string_view kLabel = "diff";

VntError cannot_copy(int error) {
  return git_operation_error(kLabel, "Cannot copy the repository index for a worktree read: " +
                                         detail::os_error_text(error) + ".");
}

// Closes a descriptor when it goes.
struct Descriptor {
  int fd = -1;
  ~Descriptor() {
    if (fd >= 0) ::close(fd);
  }
};

// A write may take only part of the data: if 40000 of 65536 bytes go out, the loop continues with
// the other 25536. A write of zero bytes counts as failure, so the loop cannot spin forever.
bool write_all(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = ::write(fd, data, size);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return false;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return true;
}

// One open of the index: Git replaces it by a rename, never in place, so the bytes and the
// time read through one descriptor are of one index.
Result<void> copy_with_time(const std::filesystem::path& from, const std::filesystem::path& to) {
  Descriptor in{::open(from.c_str(), O_RDONLY | O_CLOEXEC)};
  // A repository where nothing was ever staged may have no index; that is success, and no file is
  // made at the target.
  if (in.fd < 0) return errno == ENOENT ? Result<void>() : Result<void>(cannot_copy(errno));
  struct stat st {};
  if (::fstat(in.fd, &st) != 0) return cannot_copy(errno);
  Descriptor out{::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (out.fd < 0) return cannot_copy(errno);
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(in.fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return cannot_copy(errno);
    if (got == 0) break;
    if (!write_all(out.fd, buffer, static_cast<std::size_t>(got))) return cannot_copy(errno);
  }
  // The times are set after the last write, because each write would move the modification time to
  // now.
  const timespec times[2] = {st.st_atim, st.st_mtim};
  if (::futimens(out.fd, times) != 0) return cannot_copy(errno);
  return {};
}

}  // namespace

Result<IndexSnapshot> create_locked_index_copy(const std::filesystem::path& git_dir) {
  VNT_TRY(IndexSnapshot copy, create_index_folder());
  VNT_TRY_VOID(copy_with_time(git_dir / "index", copy.index_file()));
  std::filesystem::path lock = copy.index_file();
  lock += ".lock";
  // Git takes the mere existence of "index.lock" as the lock. The descriptor closes on return, but
  // the file stays and keeps the copy locked.
  Descriptor held{::open(lock.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600)};
  if (held.fd < 0) return cannot_copy(errno);
  return copy;
}

RunOptions on_index_copy(const IndexSnapshot& copy, RunOptions options) {
  options.env.emplace_back("GIT_INDEX_FILE", copy.index_file().string());
  options.env.emplace_back("GIT_OPTIONAL_LOCKS", "0");
  return options;
}

}  // namespace vnt::git
