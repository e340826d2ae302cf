#include "vantorel/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "vantorel/crypto/crypto.h"

namespace vnt::files {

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
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW,
                     options.mode.value_or(0666)));
  if (!fd) return AtomicWriteFailure{"create", errno};
  auto fail = [&](std::string_view step, int error) {
    fd.reset();
    ::unlink(temp.c_str());
    return AtomicWriteFailure{step, error};
  };
  if (auto written = write_all(fd.get(), content); !written) return fail("write", written.error());
  if (options.mode && ::fchmod(fd.get(), *options.mode) != 0) return fail("chmod", errno);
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
  if (::unlink(source.c_str()) != 0) {
    const int error = errno;
    ::unlink(target.c_str());
    return error;
  }
  return Ok{};
}

}  // namespace vnt::files
