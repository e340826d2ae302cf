// Writing capsule files and walking capsule folders.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "files/capsule_io.h"
#include "vantorel/crypto/crypto.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/json/json.h"

namespace vnt::checkpoint {
namespace fs = std::filesystem;

namespace detail {

Expected<void, int> make_private_dirs(const fs::path& folder) {
  return files::create_private_folders(folder);
}

files::UniqueFd open_private_file(const fs::path& path) {
  // O_NOFOLLOW makes the open fail when the last path component is a link, so the truncation never
  // empties a file somewhere else. It says nothing about links in the parent folders. O_CLOEXEC
  // keeps the descriptor out of programs started meanwhile.
  return files::UniqueFd(
      ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600));
}

Expected<void, int> write_private_file(const fs::path& path, std::string_view bytes) {
  files::UniqueFd fd = open_private_file(path);
  // errno still holds the reason of the failed open; a call put between these two lines could
  // overwrite it.
  if (!fd) return unexpected(errno);
  return files::write_all(fd.get(), bytes);
}

Expected<void, int> read_whole_file_into(const fs::path& path, std::string& bytes) {
  // Without O_NONBLOCK, opening a FIFO that has no writer would hang here, before the type check
  // below could refuse it. Reads of regular files are not changed by it.
  files::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return unexpected(errno);
  // The check asks the open descriptor, not the path, so it describes the very file that is read
  // even if the path is replaced meanwhile.
  struct stat st {};
  if (::fstat(fd.get(), &st) != 0) return unexpected(errno);
  // A folder can be opened read-only without error, so it has to be refused here.
  if (!S_ISREG(st.st_mode)) return unexpected(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
  // One byte more than the size, so that the read which sees the end needs no growth (a
  // file that grows meanwhile is read to its new end).
  bytes.resize(static_cast<std::size_t>(st.st_size) + 1);
  // A 10-byte file gets an 11-byte buffer: the first read brings 10, the second asks for 1 and
  // gets 0, which ends the loop.
  std::size_t filled = 0;
  for (;;) {
    // A read into a full buffer would ask for 0 bytes and return 0, which looks like the end of
    // the file. The buffer starts with at least one byte, so doubling makes room even for a file
    // that reported size 0.
    if (filled == bytes.size()) bytes.resize(bytes.size() * 2);
    const ssize_t got = ::read(fd.get(), bytes.data() + filled, bytes.size() - filled);
    if (got < 0) {
      if (errno == EINTR) continue;
      return unexpected(errno);
    }
    if (got == 0) break;
    filled += static_cast<std::size_t>(got);
  }
  // Drops the unused tail but keeps the capacity. On the error returns above the buffer stays at
  // its working size, so its content counts only on success.
  bytes.resize(filled);
  return Ok{};
}

std::optional<std::string> read_link(const fs::path& link) {
  std::string target(256, '\0');
  for (;;) {
    const ssize_t n = ::readlink(link.c_str(), target.data(), target.size());
    if (n < 0) return std::nullopt;
    // readlink cuts a long target without an error, so a result that fills the buffer may be
    // incomplete. A 256-byte target fills the first buffer, is read again into 512 bytes and is
    // then known to be whole.
    if (static_cast<std::size_t>(n) < target.size()) {
      target.resize(static_cast<std::size_t>(n));
      return target;
    }
    target.resize(target.size() * 2);
  }
}

Expected<std::string, int> read_whole_file(const fs::path& path) {
  std::string bytes;
  if (auto read = read_whole_file_into(path, bytes); !read) return unexpected(read.error());
  return bytes;
}

VntError file_error(std::string_view context, int error) {
  return store_error(std::string(context) + ": " + files::error_text(error));
}

bool is_single_component(std::string_view name) {
  if (name.empty() || name == "." || name == "..") return false;
  // The explicit length 3 keeps the NUL in the set; built from the literal alone, the view would
  // end before it.
  return name.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

bool is_relative_name(std::string_view name) {
  if (name.empty()) return false;
  std::size_t start = 0;
  while (true) {
    const std::size_t slash = name.find('/', start);
    // Without a further slash the length is huge and substr cuts it to the rest of the name.
    // "refs/heads" gives "refs" and "heads", while "/a", "a//b" and "a/" each give an empty part
    // and are refused.
    const std::string_view part = name.substr(start, slash - start);
    if (!is_single_component(part)) return false;
    if (slash == std::string_view::npos) return true;
    start = slash + 1;
  }
}

Result<void> check_folder_id(std::string_view what, std::string_view id) {
  if (is_single_component(id)) return Ok{};
  return invalid_request_error("the " + std::string(what) + " id " + json::quote(id) +
                               " cannot name a folder of the capsule store");
}

std::string first_chars(std::string_view text, std::size_t count) {
  std::size_t i = 0;
  // Each round takes one lead byte and then its continuation bytes (10xxxxxx), so a character is
  // never split: for "éa" and a count of 1 the result is the two bytes of "é". Text shorter than
  // the count comes back whole.
  for (std::size_t chars = 0; i < text.size() && chars < count; ++chars) {
    ++i;
    while (i < text.size() && (static_cast<unsigned char>(text[i]) & 0xC0) == 0x80) ++i;
  }
  return std::string(text.substr(0, i));
}

// Stops at the first failure; files already copied and their checksum entries stay.
Result<void> copy_tree_tracked_with(const fs::path& source, const fs::path& destination,
                                    const fs::path& capsule, ChecksumList& checksums,
                                    const ByteTransform& transform) {
  std::error_code ec;
  // A source that is missing, or is itself a link or a plain file, copies nothing and counts as
  // success.
  if (!fs::is_directory(fs::symlink_status(source, ec))) return Ok{};
  VNT_TRY(const std::vector<fs::path> files, list_files_recursive(source));
  for (const fs::path& file : files) {
    const fs::path relative = file.lexically_relative(source);
    auto read = read_whole_file(file);
    if (!read) return file_error("cannot read " + file.string(), read.error());
    // An empty transform leaves the bytes as read. The checksum below is taken from the result, so
    // it matches what is written to the capsule.
    const std::string bytes = transform ? transform(*read) : std::move(*read);
    const fs::path target = destination / relative;
    if (auto dirs = make_private_dirs(target.parent_path()); !dirs)
      return file_error("cannot write capsule", dirs.error());
    if (auto written = write_private_file(target, bytes); !written)
      return file_error("cannot write capsule", written.error());
    // With the capsule at /s/r/c and the destination /s/r/c/refs, the source file heads/main is
    // recorded as "refs/heads/main".
    std::string name = target.lexically_relative(capsule).generic_string();
    std::replace(name.begin(), name.end(), '\\', '/');
    while (!name.empty() && name.front() == '/') name.erase(0, 1);
    checksums.emplace_back(std::move(name), crypto::sha256_hex(bytes));
  }
  return Ok{};
}

}  // namespace detail

Result<void> write_tracked_file(const fs::path& capsule_dir, std::string_view name,
                                std::string_view bytes, ChecksumList& checksums) {
  const fs::path path = capsule_dir / name;
  if (path.has_parent_path()) {
    if (auto dirs = detail::make_private_dirs(path.parent_path()); !dirs)
      return detail::file_error("cannot write capsule", dirs.error());
  }
  if (auto written = detail::write_private_file(path, bytes); !written)
    return detail::file_error("cannot write " + std::string(name), written.error());
  // Recorded only after the write succeeded, so a failed file gets no entry.
  checksums.emplace_back(std::string(name), crypto::sha256_hex(bytes));
  return Ok{};
}

Result<void> copy_tree_tracked(const fs::path& source, const fs::path& destination,
                               ChecksumList& checksums) {
  // The destination's parent serves as the capsule folder, so the destination must lie directly in
  // the capsule for the recorded names to be right.
  return detail::copy_tree_tracked_with(source, destination, destination.parent_path(), checksums, {});
}

Result<std::vector<fs::path>> list_files_recursive(const fs::path& folder) {
  std::vector<fs::path> files;
  std::vector<fs::path> stack{folder};
  // Files left out of a listing that could not be made would read as never there.
  const auto unlistable = [](const fs::path& path, const std::error_code& ec) {
    return detail::file_error("cannot list " + path.string(), ec.value());
  };
  while (!stack.empty()) {
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    std::error_code ec;
    fs::directory_iterator it(current, ec);
    // A folder that went away while it was walked holds nothing any more.
    if (ec == std::errc::no_such_file_or_directory) continue;
    if (ec) return unlistable(current, ec);
    // The loop steps with increment(ec) because a range-based for would throw on a failed step.
    for (; it != fs::directory_iterator(); it.increment(ec)) {
      std::error_code entry_ec;
      // Links are neither followed nor listed: a link inside a repository's Git folder must
      // not pull outside files into a capsule, nor loop.
      const fs::file_status status = it->symlink_status(entry_ec);
      if (entry_ec) return unlistable(it->path(), entry_ec);
      if (fs::is_directory(status))
        stack.push_back(it->path());
      else if (fs::is_regular_file(status))
        files.push_back(it->path());
    }
    // A failed step ends the loop as if the folder were done.
    if (ec) return unlistable(current, ec);
  }
  // Directory order is arbitrary; sorting gives callers, and the checksum lists they build, the
  // same order each time.
  std::sort(files.begin(), files.end());
  return files;
}

std::uint64_t directory_size(const fs::path& folder) {
  auto files = list_files_recursive(folder);
  // A size has no way to report an error, so a tree that cannot be listed counts as 0, and a file
  // that vanished since the listing adds nothing.
  if (!files) return 0;
  std::uint64_t total = 0;
  for (const fs::path& file : *files) {
    struct stat st {};
    if (::lstat(file.c_str(), &st) == 0) total += static_cast<std::uint64_t>(st.st_size);
  }
  return total;
}

}  // namespace vnt::checkpoint
