#include "bundle/log_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <memory>

#include "vantorel/base/text.h"
#include "vantorel/files/files.h"

namespace vnt::telemetry {

void read_settled_lines(const std::filesystem::path& path, std::string& text) {
  text.clear();
  // Non-blocking, so that a FIFO left in the folder cannot hold the bundle up.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY));
  if (!fd) return;
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return;
  // What the file held at this moment; lines appended later belong to the next bundle. Read
  // a piece at a time through a small buffer that stays in the cache, so that the text's
  // memory is filled once (a read straight into it would have it cleared first), and each
  // piece's whole lines checked as UTF-8 while they are still in the cache.
  const auto size = static_cast<std::size_t>(info.st_size);
  constexpr std::size_t kPiece = 256u << 10;
  const auto piece = std::make_unique_for_overwrite<char[]>(std::min(size, kPiece));
  text.reserve(size);
  std::size_t settled = 0;  // the length of the whole lines read, all of them checked
  while (text.size() < size) {
    const std::size_t wanted = std::min(size - text.size(), kPiece);
    const ssize_t n = ::pread(fd.get(), piece.get(), wanted, static_cast<off_t>(text.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      text.clear();
      return;
    }
    if (n == 0) break;  // cut short meanwhile
    const std::string_view read(piece.get(), static_cast<std::size_t>(n));
    const std::size_t last_break = read.rfind('\n');
    text.append(read);
    if (last_break == std::string_view::npos) continue;
    const std::size_t end = text.size() - read.size() + last_break + 1;
    if (!text::is_valid_utf8(std::string_view(text).substr(settled, end - settled))) {
      text.clear();
      return;
    }
    settled = end;
  }
  text.resize(settled);
}

std::string log_copy_name(const std::filesystem::path& path) {
  const std::string name = path.filename().native();
  if (name.empty() || name == "." || name == "..") return "log.jsonl";
  return text::lossy_utf8(name);
}

}  // namespace vnt::telemetry
