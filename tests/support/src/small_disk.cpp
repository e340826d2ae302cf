/*
 * Gives a test a tmpfs of limited size, so that running out of space is real; the constructor
 * records whether the mount worked, and the destructor detaches only a mount that was made.
 */
#include "vantorel/testing/small_disk.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

namespace vnt::testing {

SmallDisk::SmallDisk(std::uint64_t bytes) {
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";
  if (::mount("tmpfs", path().c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) == 0) {
    mounted_ = true;
    return;
  }
  why_ = std::string("cannot mount a tmpfs: ") + std::strerror(errno);
}

SmallDisk::~SmallDisk() {
  if (mounted_) ::umount2(path().c_str(), MNT_DETACH);
}

std::uint64_t SmallDisk::free_bytes() const {
  struct statvfs st {};
  if (::statvfs(path().c_str(), &st) != 0) return 0;
  // f_bavail counts blocks of f_frsize bytes: 256 blocks of 4096 give 1048576.
  return static_cast<std::uint64_t>(st.f_bavail) * st.f_frsize;
}

std::uint64_t SmallDisk::fill(std::string_view name) const {
  const std::filesystem::path file = path() / name;
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
  if (fd < 0) return 0;
  const std::vector<char> zeros(4096, 0);
  std::uint64_t written = 0;
  for (;;) {
    const ssize_t n = ::write(fd, zeros.data(), zeros.size());
    // A short write still counts; the next one then returns -1 on a full disk and ends the loop.
    if (n <= 0) break;
    written += static_cast<std::uint64_t>(n);
  }
  ::close(fd);
  return written;
}

}  // namespace vnt::testing
