// The few file-system calls that opening and scanning need, with the system's error number
// kept: a refusal by permission must be told apart from every other failure.
#pragma once

#include <sys/stat.h>

#include <cerrno>
#include <filesystem>
#include <string>

namespace vnt::discovery::open {

inline bool is_permission_error(int error) { return error == EACCES || error == EPERM; }

// 0 when `path` (links followed) is a directory; ENOTDIR when it exists but is none;
// otherwise the error of stat.
int directory_status(const std::filesystem::path& path);

// The absolute path with links resolved, or the error number in `error`.
std::filesystem::path canonical_path(const std::filesystem::path& path, int& error);

// 0 when the folder can be opened for listing, else the error of opening it.
int listing_status(const std::filesystem::path& path);

}  // namespace vnt::discovery::open
