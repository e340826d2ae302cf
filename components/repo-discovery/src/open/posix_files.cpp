/*
 * Wraps stat, realpath and opendir so that each reports its errno value as a plain number, with 0
 * for success.
 */
#include "open/posix_files.h"

#include <dirent.h>

#include <cstdlib>
#include <memory>

namespace vnt::discovery::open {

int directory_status(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return errno;
  return S_ISDIR(st.st_mode) ? 0 : ENOTDIR;
}

std::filesystem::path canonical_path(const std::filesystem::path& path, int& error) {
  // Given a null buffer, realpath allocates the result with malloc, so it must be released with
  // free.
  std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                       &std::free);
  // errno is read only on failure, as a successful call does not reset it.
  error = resolved ? 0 : errno;
  return resolved ? std::filesystem::path(resolved.get()) : std::filesystem::path();
}

int listing_status(const std::filesystem::path& path) {
  DIR* dir = ::opendir(path.c_str());
  if (!dir) return errno;
  ::closedir(dir);
  return 0;
}

}  // namespace vnt::discovery::open
