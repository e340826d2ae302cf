#include "bundle/log_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"

namespace vnt::telemetry {

char* ReadBuffer::at_least(std::size_t size) {
  if (size > capacity_) {
    bytes_ = std::make_unique_for_overwrite<char[]>(size);
    capacity_ = size;
  }
  return bytes_.get();
}

std::string_view read_settled_lines(const std::filesystem::path& path, ReadBuffer& buffer) {
  // Non-blocking, so that a FIFO left in the folder cannot hold the bundle up.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return {};
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return {};
  // What the file held at this moment; lines appended later belong to the next bundle.
  const auto size = static_cast<std::size_t>(info.st_size);
  char* bytes = buffer.at_least(size);
  std::size_t filled = 0;
  while (filled < size) {
    const ssize_t n = ::pread(fd.get(), bytes + filled, size - filled, static_cast<off_t>(filled));
    if (n < 0) {
      if (errno == EINTR) continue;
      return {};
    }
    if (n == 0) break;  // cut short meanwhile
    filled += static_cast<std::size_t>(n);
  }
  const std::string_view read(bytes, filled);
  const std::size_t last_break = read.rfind('\n');
  if (last_break == std::string_view::npos) return {};
  const std::string_view settled = read.substr(0, last_break + 1);
  if (!text::is_valid_utf8(settled)) return {};
  return settled;
}

std::string log_copy_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return "log.jsonl";
  return text::lossy_utf8(name);
}

}  // namespace vnt::telemetry
