/*
 * Cleans requested sparse-checkout paths and passes them to `git sparse-checkout set`.
 * set_sparse_paths normalises first and checks the result, so "/-x" is tested as "-x" and refused.
 * One refused path fails the whole call before Git runs.
 */
#include "vantorel/git-native-adapter/clone.h"

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"

namespace vnt::git {
namespace {

bool has_parent_component(std::string_view path) {
  std::size_t pos = 0;
  for (;;) {
    const std::size_t slash = path.find('/', pos);
    // Compares whole components: "a/../b" splits into "a", "..", "b" and matches, while "a..b" is
    // a single component and passes.
    if (path.substr(pos, slash == std::string_view::npos ? slash : slash - pos) == "..") return true;
    if (slash == std::string_view::npos) return false;
    pos = slash + 1;
  }
}

}  // namespace

std::vector<std::string> normalize_sparse_paths(const std::vector<std::string>& paths) {
  std::vector<std::string> normalised;
  for (const std::string& raw : paths) {
    std::string_view path = text::trim_unicode_whitespace(raw);
    while (path.starts_with("/")) path.remove_prefix(1);
    if (!path.empty()) normalised.emplace_back(path);
  }
  return normalised;
}

namespace ops {

Result<void> set_sparse_paths(const GitContext& ctx, const std::vector<std::string>& paths) {
  if (paths.empty()) return {};
  std::vector<std::string> normalised = normalize_sparse_paths(paths);
  for (const std::string& path : normalised) {
    if (path.starts_with("-") || has_parent_component(path))
      return invalid_request_error("\"" + path + "\" is not a usable sparse-checkout path");
  }
  // Input such as " " or "/" normalises to nothing; returning here keeps `set` from running
  // without paths.
  if (normalised.empty()) return {};
  std::vector<std::string> args = {"sparse-checkout", "set", "--"};
  args.insert(args.end(), normalised.begin(), normalised.end());
  VNT_TRY_VOID(run_git_checked(ctx, args));
  return {};
}

}  // namespace ops
}  // namespace vnt::git
