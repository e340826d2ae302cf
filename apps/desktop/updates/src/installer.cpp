#include "vantorel/updates/updates.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "vantorel/files/files.h"
#include "vantorel/launch/launch.h"

namespace vnt::updates {

bool is_appimage(std::string_view head) {
  return head.size() >= 11 && head.substr(0, 4) == std::string_view("\x7f" "ELF", 4) &&
         head.substr(8, 3) == std::string_view("AI\x02", 3);
}

AppImageInstaller::AppImageInstaller(std::vector<std::string> arguments)
    : arguments_(std::move(arguments)) {}

Expected<std::filesystem::path, std::string> AppImageInstaller::target() {
  const char* image = std::getenv("APPIMAGE");
  if (!image || !*image)
    return std::string(
        "this copy of Vantorel was not started from an AppImage, so it cannot replace itself");
  return std::filesystem::path(image);
}

Expected<void, std::string> AppImageInstaller::install(const std::filesystem::path& package) {
  auto target_path = target();
  if (!target_path) return std::move(target_path).error();
  {
    files::UniqueFd fd(::open(package.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) return "could not open '" + package.string() + "': " + files::error_text(errno);
    char head[11] = {};
    ssize_t n = 0;
    do n = ::pread(fd.get(), head, sizeof head, 0); while (n < 0 && errno == EINTR);
    if (n != static_cast<ssize_t>(sizeof head) || !is_appimage(std::string_view(head, sizeof head)))
      return std::string("invalid updater binary format");
  }
  if (::chmod(package.c_str(), 0755) != 0)
    return "could not make '" + package.string() + "' executable: " + files::error_text(errno);
  if (::rename(package.c_str(), target_path->c_str()) != 0)
    return "could not replace '" + target_path->string() + "': " + files::error_text(errno);
  if (auto synced = files::sync_directory(target_path->parent_path()); !synced)
    return "could not replace '" + target_path->string() + "': " + files::error_text(synced.error());

  std::vector<std::string> argv{target_path->string()};
  argv.insert(argv.end(), arguments_.begin(), arguments_.end());
  auto started = launch::launch_detached(argv);
  // The new copy is in place even when it could not be started; the next start runs it.
  if (!started) return std::move(started).error().message;
  std::fflush(nullptr);
  std::_Exit(0);
}

}  // namespace vnt::updates
