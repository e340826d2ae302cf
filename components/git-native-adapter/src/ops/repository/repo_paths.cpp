#include "vantorel/git-native-adapter/paths.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "vantorel/git-domain/git-domain.h"

namespace vnt::git {
namespace fs = std::filesystem;

namespace {

#ifdef _WIN32
bool is_separator(char c) { return c == '/' || c == '\\'; }
#else
// On Linux a backslash is an ordinary character of a file name: "a\b.txt" is one file, and
// reading it as "a/b.txt" would act on another.
bool is_separator(char c) { return c == '/'; }
#endif

bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::string quoted(std::string_view text) { return "\"" + std::string(text) + "\""; }


VntError outside_error(std::string_view rel_path) {
  return invalid_request_error(quoted(rel_path) + " resolves outside this repository.");
}

}  // namespace

bool path_lies_inside(const fs::path& path, const fs::path& root) {
  auto p = path.begin();
  for (auto r = root.begin(); r != root.end(); ++r, ++p) {
    if (r->empty()) continue;  // the empty last element of a root that ends in a separator
    if (p == path.end() || *p != *r) return false;
  }
  return true;
}

Result<std::string> normalize_repo_relative_path(std::string_view path) {
  // A file name never holds a NUL; the system's calls would cut the path there and name
  // another file.
  if (path.find('\0') != std::string_view::npos)
    return invalid_request_error("a repository path cannot hold a NUL character");
  // Paths come from every platform the program runs on, so the Windows grammar of prefixes
  // is applied everywhere: a drive prefix followed by a separator, or a leading pair of
  // separators (UNC, "\\?\" and "\\.\" prefixes), is absolute; a drive prefix alone
  // escapes. Only the separators follow the platform.
  const bool has_drive = path.size() >= 2 && is_ascii_letter(path[0]) && path[1] == ':';
  const bool drive_absolute = has_drive && path.size() >= 3 && is_separator(path[2]);
  const bool unc_like = path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]);
  if (drive_absolute || unc_like) {
    return invalid_request_error(quoted(path) + " is absolute; repository paths must be relative.");
  }
  if (has_drive || (!path.empty() && is_separator(path[0]))) {
    return invalid_request_error(quoted(path) + " escapes the repository.");
  }

  std::string joined;
  std::size_t pos = 0;
  while (pos < path.size()) {
    std::size_t end = pos;
    while (end < path.size() && !is_separator(path[end])) ++end;
    std::string_view component = path.substr(pos, end - pos);
    pos = end + 1;
    if (component.empty() || component == ".") continue;
    if (component == "..") return invalid_request_error(quoted(path) + " escapes the repository.");
    if (!joined.empty()) joined += '/';
    joined += component;
  }
  if (joined.empty()) return invalid_request_error("empty repository path");
  return joined;
}

Result<fs::path> canonical_worktree_root(const fs::path& worktree, std::string_view label) {
  std::error_code ec;
  fs::path root = fs::canonical(worktree, ec);
  if (ec) {
    return git_operation_error(label, "Cannot resolve the repository worktree: " + ec.message());
  }
  return root;
}

Result<fs::path> confined_worktree_path(const GitContext& ctx, std::string_view rel_path,
                                        std::string_view label) {
  VNT_TRY(fs::path root, canonical_worktree_root(ctx.working_dir, label));
  fs::path target = ctx.working_dir / fs::path(rel_path);
  fs::path parent = target.parent_path();
  if (parent.empty()) {
    return invalid_request_error("that path has no repository parent directory");
  }
  std::error_code ec;
  fs::path canonical_parent = fs::canonical(parent, ec);
  // A folder that does not exist yet holds nothing that could lead elsewhere.
  if (ec == std::errc::no_such_file_or_directory) return target;
  if (ec) {
    return git_operation_error(label, "Cannot resolve the containing directory: " + ec.message());
  }
  if (!path_lies_inside(canonical_parent, root)) return outside_error(rel_path);
  return target;
}

Result<fs::path> confined_worktree_path_checking_link(const GitContext& ctx,
                                                      std::string_view rel_path,
                                                      std::string_view label) {
  VNT_TRY(fs::path target, confined_worktree_path(ctx, rel_path, label));
  VNT_TRY(fs::path root, canonical_worktree_root(ctx.working_dir, label));
  std::error_code ec;
  fs::file_status own = fs::symlink_status(target, ec);
  if (ec || !fs::is_symlink(own)) return target;
  fs::path resolved = fs::canonical(target, ec);
  if (!ec && path_lies_inside(resolved, root)) return target;
  return invalid_request_error(quoted(rel_path) +
                               " is a symbolic link that leaves this repository.");
}

Result<fs::path> confined_conflict_path(const fs::path& worktree, std::string_view rel_path) {
  constexpr std::string_view kLabel = "conflict resolution";
  VNT_TRY(fs::path root, canonical_worktree_root(worktree, kLabel));
  fs::path target = worktree / fs::path(rel_path);
  fs::path parent = target.parent_path();
  if (parent.empty()) {
    return invalid_request_error("the conflicted path has no repository parent directory");
  }
  std::error_code ec;
  fs::path canonical_parent = fs::canonical(parent, ec);
  // Resolution writes, so the folder must already exist inside the repository.
  if (ec) {
    return git_operation_error(
        kLabel, "Cannot resolve the conflicted file's parent directory: " + ec.message());
  }
  if (!path_lies_inside(canonical_parent, root)) {
    return invalid_request_error("the conflicted file's parent resolves outside this repository");
  }
  return target;
}

bool contains_nul_byte(std::string_view bytes) {
  return std::find(bytes.begin(), bytes.end(), '\0') != bytes.end();
}

}  // namespace vnt::git
