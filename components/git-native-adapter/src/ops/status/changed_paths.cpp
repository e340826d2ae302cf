// The paths whose content differs between HEAD, the index and the working tree.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "cli/cli.h"
#include "ops/status/index_copy.h"
#include "vantorel/git-native-adapter/probe.h"
#include "vantorel/git-native-adapter/status.h"

namespace vnt::git {

// Splits at NUL bytes and drops empty pieces. "a\0b\0" gives "a" and "b": the second piece ends at
// 3, start becomes 4, the size, and the loop stops. A last piece without its NUL is kept too.
std::vector<std::string> parse_nul_paths(std::string_view bytes) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) entries.emplace_back(bytes.substr(start, end - start));
    start = end + 1;
  }
  return entries;
}

}  // namespace vnt::git

namespace vnt::git::ops {
namespace {

Result<std::vector<std::string>> path_list(const GitContext& ctx,
                                           const std::vector<std::string>& args) {
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  return parse_nul_paths(out.stdout_bytes);
}

// The unstaged names, read on a locked copy of the index (index_copy.h): on the index itself
// Git would rewrite it for every file touched but unchanged.
Result<GitOutput> unstaged_names(const GitContext& ctx) {
  VNT_TRY(std::filesystem::path git_dir, resolve_git_dir(ctx));
  VNT_TRY(IndexSnapshot copy, create_locked_index_copy(git_dir));
  // The copy is a local of this function, so it stays alive until Git has finished reading it.
  return run_git(ctx, {"diff", "--name-only", "-z"}, on_index_copy(copy));
}

}  // namespace

// Compares HEAD with the index alone, so no working-tree file is examined and the index can be
// read in place.
Result<std::vector<std::string>> staged_paths(const GitContext& ctx) {
  return path_list(ctx, {"diff", "--cached", "--name-only", "-z"});
}

Result<std::vector<std::string>> unstaged_paths(const GitContext& ctx) {
  VNT_TRY(GitOutput out, unstaged_names(ctx));
  return parse_nul_paths(out.stdout_bytes);
}

// Lists paths the index has and the tree lacks. diff-index looks for no renames unless asked, so a
// renamed file counts as added under its new name.
Result<std::vector<std::string>> paths_added_to_index_since(const GitContext& ctx,
                                                            std::string_view tree) {
  return path_list(ctx, {"diff-index", "--cached", "--name-only", "--diff-filter=A", "-z",
                         std::string(tree), "--"});
}

Result<bool> index_matches_tree(const GitContext& ctx, std::string_view tree) {
  // With --quiet, Git prints nothing and answers by exit code: 0 for no difference, 1 for some.
  // The final argument names 1 as an answer, so it reaches the comparison below.
  VNT_TRY(GitOutput out, run_git_answering(ctx,
                                           {"diff-index", "--cached", "--quiet", std::string(tree),
                                            "--"},
                                           1));
  return out.exit_code == 0;
}

// Returns those of the given paths that the index holds; a folder yields the files below it. An
// empty list of paths puts no limit on ls-files, which then lists the index from the working
// directory down.
Result<std::vector<std::string>> list_index_paths(const GitContext& ctx,
                                                  const std::vector<std::string>& paths) {
  std::vector<std::string> args = {"ls-files", "-z", "--"};
  args.insert(args.end(), paths.begin(), paths.end());
  RunOptions options;
  // A file really named "*.txt" must match only itself, not every text file.
  options.literal_pathspecs = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  return parse_nul_paths(out.stdout_bytes);
}

Result<bool> is_shallow_repository(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--is-shallow-repository"}, {}));
  // Git ends its answer with a line break, hence the trimming; any text other than "true" reads as
  // not shallow.
  return detail::trimmed_output(out) == "true";
}

}  // namespace vnt::git::ops
