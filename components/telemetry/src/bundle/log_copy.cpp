#include "bundle/log_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"

namespace vnt::telemetry {

std::string read_settled_lines(const std::filesystem::path& path) {
  // Non-blocking, so that a FIFO left in the folder cannot hold the bundle up.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return {};
  // What the file held at this moment; lines appended later belong to the next bundle.
  std::string bytes(static_cast<std::size_t>(info.st_size), '\0');
  std::size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t n = ::pread(fd.get(), bytes.data() + filled, bytes.size() - filled,
                              static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (n == 0) break;  // cut short meanwhile
    filled += static_cast<std::size_t>(n);
  }
  bytes.resize(filled);
  const std::size_t last_break = bytes.rfind('\n');
  if (last_break == std::string::npos) return {};
  bytes.resize(last_break + 1);
  if (!text::is_valid_utf8(bytes)) return {};
  return bytes;
}

std::string log_copy_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return "log.jsonl";
  return text::lossy_utf8(name);
}

}  // namespace vnt::telemetry
