#include "ops/status/status_snapshot.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/log/log.h"

namespace vnt::git {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLabel = "status";

}  // namespace

IndexSnapshot::IndexSnapshot(IndexSnapshot&& other) noexcept
    : folder_(std::move(other.folder_)) {
  other.folder_.clear();
}

IndexSnapshot::~IndexSnapshot() { remove_index_snapshot(*this); }

Result<IndexSnapshot> create_index_folder() {
  std::error_code ec;
  fs::path temp = fs::temp_directory_path(ec);
  if (ec) {
    return git_operation_error(
        kLabel, "Cannot create a temporary index snapshot: " + ec.message() + ".");
  }
  // mkdtemp makes the folder with mode 0700 under a name nobody else can have taken.
  std::string pattern = (temp / "vantorel-index-snapshot-XXXXXX").string();
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (::mkdtemp(buffer.data()) == nullptr) {
    return git_operation_error(
        kLabel, "Cannot create a temporary index snapshot: " +
                    std::generic_category().message(errno) + ".");
  }
  return IndexSnapshot{fs::path(buffer.data())};
}

Result<IndexSnapshot> create_index_snapshot(const fs::path& git_dir) {
  VNT_TRY(IndexSnapshot snapshot, create_index_folder());
  // Taken before the copy: an index replaced meanwhile then only looks older than it is,
  // which makes Git examine more files, never fewer.
  struct stat before {};
  const bool stamped = ::stat((git_dir / "index").c_str(), &before) == 0;
  std::error_code ec;
  fs::copy_file(git_dir / "index", snapshot.index_file(), ec);
  // No index yet means nothing staged: Git then writes the empty tree.
  if (ec && ec != std::errc::no_such_file_or_directory) {
    return git_operation_error(
        kLabel, "Cannot copy the repository index for verification: " + ec.message() + ".");
  }
  if (!ec && stamped) {
    const struct timespec times[2] = {before.st_mtim, before.st_mtim};
    if (::utimensat(AT_FDCWD, snapshot.index_file().c_str(), times, 0) != 0)
      return git_operation_error(kLabel, "Cannot copy the repository index for verification: " +
                                             files::error_text(errno) + ".");
  }
  return snapshot;
}

namespace {

// The whole file, or none when it cannot be read; `absent` tells a missing file. Read in
// large blocks into a buffer of the file's size: an index of ten thousand entries is a
// megabyte, read several times per capture.
std::optional<std::string> file_bytes(const fs::path& path, bool& absent,
                                      struct timespec* modified = nullptr) {
  absent = false;
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    absent = errno == ENOENT;
    if (absent) return std::string();
    return std::nullopt;
  }
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return std::nullopt;
  if (modified) *modified = st.st_mtim;
  std::string bytes;
  bytes.resize(st.st_size > 0 ? static_cast<std::size_t>(st.st_size) + 1 : 65536);
  std::size_t size = 0;
  while (true) {
    if (size == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd.get(), bytes.data() + size, bytes.size() - size);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    size += static_cast<std::size_t>(got);
  }
  bytes.resize(size);
  return bytes;
}

}  // namespace

bool same_index_bytes(const IndexSnapshot& a, const IndexSnapshot& b) {
  std::error_code ec_a, ec_b;
  const auto size_a = fs::file_size(a.index_file(), ec_a);
  const auto size_b = fs::file_size(b.index_file(), ec_b);
  if (!ec_a && !ec_b && size_a != size_b) return false;
  bool absent_a = false, absent_b = false;
  const std::optional<std::string> bytes_a = file_bytes(a.index_file(), absent_a);
  const std::optional<std::string> bytes_b = file_bytes(b.index_file(), absent_b);
  return bytes_a && bytes_b && absent_a == absent_b && *bytes_a == *bytes_b;
}

Result<IndexReading> IndexReading::take(const fs::path& git_dir, std::uintmax_t limit) {
  IndexReading reading;
  const fs::path index = git_dir / "index";
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(index, ec);
  if (ec == std::errc::no_such_file_or_directory || (!ec && size <= limit)) {
    bool absent = false;
    std::optional<std::string> bytes = file_bytes(index, absent, &reading.modified_);
    if (bytes && bytes->size() <= limit) {
      reading.absent_ = absent;
      reading.bytes_ = std::move(bytes);
      return reading;
    }
  }
  // Too large to hold (or grown past the limit meanwhile), or not readable here: copied, so
  // that a read failure is reported as the copy's.
  VNT_TRY(IndexSnapshot copy, create_index_snapshot(git_dir));
  reading.copy_.emplace(std::move(copy));
  return reading;
}

Result<const IndexSnapshot*> IndexReading::snapshot() {
  if (copy_) return &*copy_;
  VNT_TRY(IndexSnapshot copy, create_index_folder());
  if (!absent_) {
    files::UniqueFd fd(
        ::open(copy.index_file().c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
    if (!fd)
      return git_operation_error(kLabel, "Cannot copy the repository index for verification: " +
                                             files::error_text(errno) + ".");
    if (auto written = files::write_all(fd.get(), *bytes_); !written)
      return git_operation_error(kLabel, "Cannot copy the repository index for verification: " +
                                             files::error_text(written.error()) + ".");
    const struct timespec times[2] = {modified_, modified_};
    if (::futimens(fd.get(), times) != 0)
      return git_operation_error(kLabel, "Cannot copy the repository index for verification: " +
                                             files::error_text(errno) + ".");
  }
  copy_.emplace(std::move(copy));
  return &*copy_;
}

bool IndexReading::same_as(const IndexReading& other) const {
  if (bytes_ && other.bytes_) return absent_ == other.absent_ && *bytes_ == *other.bytes_;
  if (copy_ && other.copy_) return same_index_bytes(*copy_, *other.copy_);
  // One held in memory, one copied: the copy is read for the comparison.
  const IndexReading& held = bytes_ ? *this : other;
  const IndexReading& copied = bytes_ ? other : *this;
  if (!held.bytes_ || !copied.copy_) return false;
  bool absent = false;
  const std::optional<std::string> bytes = file_bytes(copied.copy_->index_file(), absent);
  return bytes && absent == held.absent_ && *bytes == *held.bytes_;
}

void remove_index_snapshot(IndexSnapshot& snapshot) {
  if (snapshot.folder_.empty()) return;
  std::error_code ec;
  fs::remove_all(snapshot.folder_, ec);
  if (ec) {
    vnt::log::warn("git_native_adapter::ops", "could not remove temporary index snapshot",
                   {{"path", snapshot.folder_.string()}, {"error", ec.message()}});
  }
  snapshot.folder_.clear();
}

}  // namespace vnt::git
