/*
 * Reads file system entries without trusting what kind they are, and reports failures as errno
 * values rather than exceptions. Each reader returns a variant holding either its result or the
 * errno, which os_error_text turns into words. Content can be read here under a size limit, or
 * left to Git to hash.
 */
#include "ops/state_token_fs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <vector>

#include "vantorel/files/files.h"

namespace vnt::git::detail {

std::variant<EntryInfo, int> inspect_entry(const std::filesystem::path& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) {
    // A missing entry, or a parent that is not a directory, is an answer and not a failure: the
    // caller gets a default EntryInfo.
    if (errno == ENOENT || errno == ENOTDIR) return EntryInfo{};
    return errno;
  }
  EntryInfo info;
  info.size = static_cast<uint64_t>(st.st_size);
  info.mode = st.st_mode;
  if (S_ISLNK(st.st_mode))
    info.kind = EntryKind::Link;
  else if (S_ISDIR(st.st_mode))
    info.kind = EntryKind::Directory;
  else if (S_ISREG(st.st_mode))
    info.kind = EntryKind::Regular;
  else
    info.kind = EntryKind::Other;
  return info;
}

std::variant<std::string, int> read_link_target(const std::filesystem::path& path) {
  std::vector<char> buffer(256);
  for (;;) {
    ssize_t n = ::readlink(path.c_str(), buffer.data(), buffer.size());
    if (n < 0) return errno;
    // readlink cuts a long target short without saying so, so a full buffer may hold only part of
    // it. A target of exactly 256 bytes fills the first buffer and is read again with 512.
    if (static_cast<std::size_t>(n) < buffer.size())
      return std::string(buffer.data(), static_cast<std::size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

std::variant<BoundedRead, int> read_regular_file(const std::filesystem::path& path,
                                                 std::size_t limit, bool follow_links) {
  // O_NONBLOCK keeps the open from hanging on a FIFO with no writer; the type is checked
  // afterwards on the open descriptor, so the path cannot change in between.
  int flags = O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  if (!follow_links) flags |= O_NOFOLLOW;
  files::UniqueFd fd(::open(path.c_str(), flags));
  if (fd.get() < 0) return errno;
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return errno;
  if (S_ISDIR(st.st_mode)) return EISDIR;
  if (!S_ISREG(st.st_mode)) return EINVAL;
  BoundedRead out;
  if (static_cast<uint64_t>(st.st_size) > limit) {
    out.too_large = true;
    return out;
  }
  // One byte past the limit tells a file that grew since fstat from one that fits.
  out.bytes.resize(limit + 1);
  std::size_t got = 0;
  while (got < out.bytes.size()) {
    ssize_t n = ::read(fd.get(), out.bytes.data() + got, out.bytes.size() - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) break;
    got += static_cast<std::size_t>(n);
  }
  // With a limit of 100 the buffer holds 101 bytes: reading 100 fits, reading 101 means too large,
  // and the partial bytes are dropped.
  if (got > limit) return BoundedRead{{}, true};
  out.bytes.resize(got);
  return out;
}

std::string os_error_text(int error) {
  // EINVAL is what read_regular_file returns for a FIFO, socket or device.
  if (error == EINVAL) return "not a regular file";
  return std::generic_category().message(error) + " (os error " + std::to_string(error) + ")";
}

// Hashes the bytes as they lie on disk, with no line-ending or clean filter. A failing exit is not
// an error here, so callers must look at exit_code.
Result<GitOutput> hash_worktree_file(const GitContext& ctx, std::string_view rel_path) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  options.literal_pathspecs = true;
  return run_git(ctx, {"hash-object", "--no-filters", "--", std::string(rel_path)}, options);
}

}  // namespace vnt::git::detail
