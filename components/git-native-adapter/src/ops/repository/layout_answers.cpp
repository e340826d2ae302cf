// Git's own answers about the program and the repository's folders, read one at a time for a
// caller that judges each of them apart (the doctor's evidence).
#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/probe.h"

namespace vnt::git::ops {

Result<std::string> version_text(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"--version"}, pinned_read_options()));
  return detail::trimmed_output(out);
}

Result<bool> is_bare_repository(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--is-bare-repository"}, {}));
  return detail::trimmed_output(out) == "true";
}

Result<std::string> git_common_dir_text(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--git-common-dir"}, {}));
  return detail::trimmed_output(out);
}

Result<std::string> git_path(const GitContext& ctx, std::string_view name) {
  if (name.empty() || name.front() == '-')
    return invalid_request_error("\"" + std::string(name) + "\" is not a name in the Git directory");
  VNT_TRY(GitOutput out, run_git(ctx, {"rev-parse", "--git-path", std::string(name)}, {}));
  return detail::trimmed_output(out);
}

}  // namespace vnt::git::ops
