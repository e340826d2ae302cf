/*
 * Decides by path text alone whether a folder belongs to the system. The broad check covers both
 * tables, the narrow one just the kernel and boot folders, which exist as a list on Linux only.
 */
#include "open/system_folders.h"

#include <array>

namespace vnt::discovery::open {
namespace {

// Paths arrive with links resolved, and on macOS /etc is a link to /private/etc, so both spellings
// are listed.
constexpr std::array<std::string_view, 10> kSystemFolders = {
    "/",    "/System", "/Library", "/Applications", "/usr",
    "/bin", "/sbin",   "/etc",     "/private/etc",  "/private/var/db"};

#if defined(__linux__)
constexpr std::array<std::string_view, 4> kKernelOrBootFolders = {"/proc", "/sys", "/dev", "/boot"};
#else
// An empty table keeps the callers free of platform checks: nothing matches it.
constexpr std::array<std::string_view, 0> kKernelOrBootFolders = {};
#endif

// The folder itself or anything below it; "/" thus matches only "/" and "//…".
bool at_or_below(std::string_view path, std::string_view folder) {
  // The slash test stops at whole path components: "/usr/lib" is below "/usr", but "/usrdata" is
  // not.
  return path == folder ||
         (path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/');
}

template <std::size_t N>
bool matches_any(std::string_view path, const std::array<std::string_view, N>& folders) {
  for (std::string_view folder : folders)
    if (at_or_below(path, folder)) return true;
  return false;
}

}  // namespace

bool is_system_folder(std::string_view canonical) {
  return matches_any(canonical, kSystemFolders) || matches_any(canonical, kKernelOrBootFolders);
}

bool is_kernel_or_boot_folder(std::string_view canonical) {
  return matches_any(canonical, kKernelOrBootFolders);
}

}  // namespace vnt::discovery::open
