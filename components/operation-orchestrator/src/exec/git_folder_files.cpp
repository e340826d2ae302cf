// Files of the Git folder written the way Git writes them, so that a Git process holding
// the lock is never stamped over.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "exec/restoration.h"
#include "vantorel/files/files.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/operation-orchestrator/exec.h"

namespace vnt::orchestrator::exec {
namespace restoration {

Expected<void, int> write_through_lock(const std::filesystem::path& file, std::string_view bytes) {
  return write_through_lock_if(file, bytes, {});
}

Expected<void, int> write_through_lock_if(const std::filesystem::path& file,
                                          std::string_view bytes,
                                          const std::function<bool()>& proceed) {
  files::AtomicWriteOptions options;
  options.temp_name = file.filename().string() + ".lock";
  options.proceed = proceed;
  auto written = files::write_file_atomically(file, bytes, options);
  if (!written) return written.error().error;
  return Ok{};
}

Expected<std::string, int> read_file(const std::filesystem::path& file) {
  files::UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return errno;
  std::string bytes;
  char buffer[65536];
  for (;;) {
    const ssize_t n = ::read(fd.get(), buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<std::size_t>(n));
  }
}

}  // namespace restoration

Result<void> restore_index_file(const std::filesystem::path& git_dir, std::string_view captured) {
  const std::filesystem::path index = git_dir / "index";
  const std::filesystem::path lock = git_dir / "index.lock";
  auto current = restoration::read_file(index);
  if (current && *current == captured) return Ok{};
  // Whoever holds the lock may be about to replace the index, whether one exists or not.
  struct stat info {};
  if (::lstat(lock.c_str(), &info) == 0) return index_locked_error(lock.string());
  auto written = restoration::write_through_lock(index, captured);
  if (written) return Ok{};
  if (written.error() == EEXIST) return index_locked_error(lock.string());
  return git_operation_error("rollback",
                             "cannot restore index: " + files::error_text(written.error()));
}

}  // namespace vnt::orchestrator::exec
