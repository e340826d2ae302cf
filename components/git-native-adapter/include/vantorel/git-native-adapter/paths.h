// Repository-relative paths and confined access to the files they name in a working tree.
//
// Every path that reaches the adapter from outside is normalised first; the normalised text is
// what Git is given (after "--") and what records carry. Before a file of the working tree is
// read, hashed, replaced or deleted, one of the confinement functions turns the relative path
// into a file-system path and refuses it when it would lead out of the working tree. None of
// these functions writes anything.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"

namespace vnt::git {

// The one normalised form of a repository-relative path: components joined by "/", none of
// them empty, "." or "..", no root, drive, UNC or device prefix, no "\". Both "/" and "\"
// separate components. Refuses (VNT-OPERATION-0002) absolute paths, paths that escape the
// repository ("..", a leading separator, "C:x") and paths with nothing left.
Result<std::string> normalize_repo_relative_path(std::string_view path);

// Compared component by component, so "/repo2" does not lie inside "/repo"; a folder lies
// inside itself. Both paths must be in the same (canonical) form.
bool path_lies_inside(const std::filesystem::path& path, const std::filesystem::path& root);

// The working-tree folder with every link resolved; VNT-OPERATION-0001 with `label` when the
// folder cannot be resolved.
Result<std::filesystem::path> canonical_worktree_root(const std::filesystem::path& worktree,
                                                      std::string_view label);

// ctx.working_dir joined with the normalised `rel_path` (not canonicalised), provided the
// folder that would hold the file resolves inside the working tree. A folder that does not
// exist yet passes; the last component itself is not followed.
Result<std::filesystem::path> confined_worktree_path(const GitContext& ctx,
                                                     std::string_view rel_path,
                                                     std::string_view label);

// As confined_worktree_path, and a symbolic link standing at the path must resolve inside the
// working tree too (a dangling or looping link is refused).
Result<std::filesystem::path> confined_worktree_path_checking_link(const GitContext& ctx,
                                                                   std::string_view rel_path,
                                                                   std::string_view label);

// For writes of conflict resolution: the folder that will hold the file must already exist
// inside the working tree.
Result<std::filesystem::path> confined_conflict_path(const std::filesystem::path& worktree,
                                                     std::string_view rel_path);

// True when any byte is 0: the adapter's test for binary content.
bool contains_nul_byte(std::string_view bytes);

}  // namespace vnt::git
