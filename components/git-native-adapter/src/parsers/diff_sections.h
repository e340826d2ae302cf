// Git's patch of a pathspec holds every file the pathspec matches, and a path matches the
// files of a folder of that name too (a symbolic link that became a folder). A diff of one
// path keeps only the sections that name that path exactly.
#pragma once

#include <string>
#include <string_view>

namespace vnt::git::detail {

// `patch` without the "diff --git" sections that do not name `path` (Git's bytes) on either
// side. A patch with no section header is returned as it is.
std::string sections_of_path(std::string&& patch, std::string_view path);

}  // namespace vnt::git::detail
