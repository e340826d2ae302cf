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
#include "vantorel/git-domain/git_errors.h"
#include "vantorel/git-native-adapter/paths.h"

namespace vnt::orchestrator::exec::restoration {
namespace {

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
  for (const std::string& part : components_of(normalized)) {
    if (part == ".git") return escapes(entry_path);
    at /= part;
    struct stat info {};
    if (::lstat(at.c_str(), &info) != 0) continue;  // made later, as a real folder
    if (S_ISLNK(info.st_mode)) return escapes(entry_path);
  }
  return normalized;
}

Expected<void, int> write_new_worktree_file(const std::filesystem::path& worktree,
                                            std::string_view relative, std::string_view bytes) {
  files::UniqueFd dir(::open(worktree.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!dir) return errno;
  const std::vector<std::string> parts = components_of(relative);
  for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
    if (::mkdirat(dir.get(), parts[i].c_str(), 0777) != 0 && errno != EEXIST) return errno;
    // A link put in place of a folder stops the write here (ELOOP or ENOTDIR).
    files::UniqueFd next(
        ::openat(dir.get(), parts[i].c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!next) return errno;
    dir = std::move(next);
  }
  files::UniqueFd fd(::openat(dir.get(), parts.back().c_str(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
  if (!fd) return errno;
  if (auto written = files::write_all(fd.get(), bytes); !written) {
    const int error = written.error();
    fd.reset();
    ::unlinkat(dir.get(), parts.back().c_str(), 0);
    return error;
  }
  return Ok{};
}

}  // namespace vnt::orchestrator::exec::restoration
