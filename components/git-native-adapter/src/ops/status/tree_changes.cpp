// What a tree differs in from the index, the working tree or another tree, path by path: the
// answer Git gives for what a reset, a checkout or an abort to that tree would touch.
#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli.h"
#include "ops/status/index_copy.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git::ops {
namespace {

// Each caller runs this before it starts Git. The tree is passed ahead of the "--", where a
// leading '-' would make Git parse it as an option.
Result<void> check_tree_text(std::string_view tree) {
  if (tree.empty() || tree.front() == '-')
    return invalid_request_error("the tree to compare with must be a revision, not an option");
  return Ok{};
}

// `--name-status -z` without renames: a letter, NUL, the path, NUL, for every path.
std::vector<TreeChange> parse_name_status(std::string_view rest) {
  std::vector<TreeChange> changes;
  // Fields are taken in pairs: "M", NUL, "a.txt", NUL, "D", NUL, "b", NUL gives {'M', "a.txt"} and
  // {'D', "b"}. A rename record would carry two paths and break the pairing, hence --no-renames in
  // each caller.
  while (!rest.empty()) {
    const std::size_t status_end = rest.find('\0');
    if (status_end == std::string_view::npos) break;
    const std::string_view status = rest.substr(0, status_end);
    rest.remove_prefix(status_end + 1);
    const std::size_t path_end = rest.find('\0');
    const std::string_view path = rest.substr(0, path_end);
    // A last path without its NUL is still taken whole. Adding 1 to npos would wrap to 0 and leave
    // that path to be read again as a status.
    rest.remove_prefix(path_end == std::string_view::npos ? rest.size() : path_end + 1);
    if (status.empty() || path.empty()) continue;
    changes.push_back({status.front(), std::string(path)});
  }
  return changes;
}

}  // namespace

// The letters read from the tree to the index: 'A' is a path the index has and the tree lacks.
// With --cached, working tree files play no part.
Result<std::vector<TreeChange>> index_changes_against(const GitContext& ctx, std::string_view tree) {
  VNT_TRY_VOID(check_tree_text(tree));
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"diff", "--cached", "--name-status", "--no-renames", "-z",
                                  std::string(tree), "--"},
                                 {}));
  return parse_name_status(out.stdout_bytes);
}

Result<std::vector<TreeChange>> worktree_changes_against(const GitContext& ctx,
                                                         std::string_view tree) {
  VNT_TRY_VOID(check_tree_text(tree));
  VNT_TRY(std::filesystem::path git_dir, resolve_git_dir(ctx));
  // The copy must outlive the Git run below, since its destructor deletes the folder. Untracked
  // files are not in this diff.
  VNT_TRY(IndexSnapshot copy, create_locked_index_copy(git_dir));
  VNT_TRY(GitOutput out,
          run_git(ctx, {"diff", "--name-status", "--no-renames", "-z", std::string(tree), "--"},
                  on_index_copy(copy)));
  return parse_name_status(out.stdout_bytes);
}

Result<std::vector<TreeChange>> tree_changes(const GitContext& ctx, std::string_view from,
                                             std::string_view to) {
  VNT_TRY_VOID(check_tree_text(from));
  VNT_TRY_VOID(check_tree_text(to));
  // Without -r, a change inside a folder would be listed as the folder alone. Swapping `from` and
  // `to` turns 'A' into 'D'.
  VNT_TRY(GitOutput out, run_git(ctx,
                                 {"diff-tree", "-r", "--name-status", "--no-renames", "-z",
                                  std::string(from), std::string(to), "--"},
                                 {}));
  return parse_name_status(out.stdout_bytes);
}

}  // namespace vnt::git::ops
