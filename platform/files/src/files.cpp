#include "vantorel/files/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace vnt::files
