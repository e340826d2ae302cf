// Archived untracked files written back only inside the working tree: the archive comes
// from a capsule on disk, which is checksummed but not authenticated.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "exec/restoration.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::orchestrator::exec::restoration {
namespace {

// Decides where an archived untracked file may land, writes it there, and compares it with what is
// on disk now. The path is first normalised and the folders above the entry are checked for links.
// The writer then walks the same components through directory descriptors, so a link that appears
// between check and write still stops it. Both split paths at each slash: "a/b" gives "a" and "b",
// and an empty text gives one empty component.
std::vector<std::string> components_of(std::string_view normalized) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= normalized.size()) {
    const std::size_t slash = normalized.find('/', start);
    const std::size_t end = slash == std::string_view::npos ? normalized.size() : slash;
    parts.emplace_back(normalized.substr(start, end - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return parts;
}

VntError escapes(std::string_view path) {
  return invalid_request_error("\"" + std::string(path) + "\" escapes the repository.");
}

}  // namespace

Result<std::string> confined_archive_path(const std::filesystem::path& worktree,
                                          std::string_view entry_path) {
  VNT_TRY(std::string normalized, git::normalize_repo_relative_path(entry_path));
  std::filesystem::path at = worktree;
  const std::vector<std::string> parts = components_of(normalized);
  for (std::size_t i = 0; i < parts.size(); ++i) {
    // This test comes before the break below, so ".git" is refused at every depth, including as
    // the entry's own name.
    if (parts[i] == ".git") return escapes(entry_path);
    // The entry itself may be a link now (an archived link, or one put in its place): it is
    // compared and written beside, never through. A folder above it may not be one.
    if (i + 1 == parts.size()) break;
    // For "a/b/c" the loop inspects "a" and then "a/b" under the worktree. lstat reports a link
    // itself, where stat would describe the folder it leads to.
    at /= parts[i];
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) continue;  // made later, as a real folder
    if (S_ISLNK(info.st_mode)) return escapes(entry_path);
  }
  return normalized;
}

// Expects the normalised path that confined_archive_path returns: O_NOFOLLOW stops at links, but a
// ".." component would be walked like any folder. The error is the errno of the call that failed;
// folders made before the failure stay.
Expected<void, int> write_new_worktree_file(const std::filesystem::path& worktree,
                                            std::string_view relative, const tar::Entry& entry) {
  files::UniqueFd dir(::open(worktree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  const std::vector<std::string> parts = components_of(relative);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    // An existing name is accepted because the open below settles what it is: a plain file there
    // fails with ENOTDIR.
    if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return errno;
    // A link put in place of a folder stops the write here (ELOOP or ENOTDIR).
    files::UniqueFd next(
        ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return errno;
    dir = std::move(next);
  }
  if (entry.kind == tar::EntryKind::SymbolicLink) {
    if (::symlinkat(entry.link_target.c_str(), dir.get(), parts.back().c_str()) != 0) return errno;
    return Ok{};
  }
  // O_EXCL makes an existing file fail with EEXIST instead of being overwritten, as symlinkat does
  // for links. The process umask still narrows the requested mode.
  files::UniqueFd fd(::openat(dir.get(), parts.back().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                              entry.executable ? 0777 : 0666));
  if (!fd) return errno;
  if (auto written = files::write_all(fd.get(), entry.bytes); !written) {
    const int error = written.error();
    // A partly written file is removed so that it cannot pass for the restored one. The exclusive
    // create above means the name was free before, so no earlier content is lost.
    fd.reset();
    ::unlinkat(dir.get(), parts.back().c_str(), 0);
    return error;
  }
  return Ok{};
}

}  // namespace vnt::orchestrator::exec::restoration

namespace vnt::orchestrator::exec::restoration {

// Compares without following a link at the target itself. Any lstat failure gives Missing,
// whatever the errno.
UntrackedOnDisk compare_untracked(const std::filesystem::path& target, const tar::Entry& entry) {
  struct stat info {};
  if (::lstat(target.c_str(), &info) != 0) return UntrackedOnDisk::Missing;
  if (entry.kind == tar::EntryKind::SymbolicLink) {
    if (!S_ISLNK(info.st_mode)) return UntrackedOnDisk::Different;
    // The spare byte exposes a target that grew after lstat: with a size of 5 the buffer holds 6
    // bytes, so a longer target is not cut to its first 5 and taken for the same.
    std::string now(static_cast<std::size_t>(info.st_size) + 1, '\0');
    const ssize_t n = ::readlink(target.c_str(), now.data(), now.size());
    if (n < 0) return UntrackedOnDisk::Different;
    now.resize(static_cast<std::size_t>(n));
    return now == entry.link_target ? UntrackedOnDisk::Same : UntrackedOnDisk::Different;
  }
  // Type, owner execute bit and size are settled first, so contents are read only when these
  // agree. An executable bit that differs is enough for Different, even with equal bytes.
  if (!S_ISREG(info.st_mode) || ((info.st_mode & S_IXUSR) != 0) != entry.executable ||
      static_cast<std::uint64_t>(info.st_size) != entry.bytes.size())
    return UntrackedOnDisk::Different;
  // A file that cannot be read counts as Different, so Same is claimed only after a full
  // comparison.
  auto bytes = read_file(target);
  return bytes && *bytes == entry.bytes ? UntrackedOnDisk::Same : UntrackedOnDisk::Different;
}

std::set<std::string> archived_paths(const std::vector<tar::Entry>& entries) {
  std::set<std::string> out;
  for (const tar::Entry& entry : entries) {
    auto normalized = git::normalize_repo_relative_path(entry.path);
    // Entries whose path the normaliser refuses are left out without an error, and spellings that
    // normalise alike become one member.
    if (normalized) out.insert(std::move(*normalized));
  }
  return out;
}

}  // namespace vnt::orchestrator::exec::restoration
