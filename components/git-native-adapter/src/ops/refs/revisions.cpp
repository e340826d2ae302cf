// What a name resolves to, where HEAD points, a branch's upstream, and revision counts.
#include <limits>
#include <string>
#include <vector>

#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git::ops {
namespace {

// With --verify a revision that does not resolve is exit 1 (a peel to the wrong type may say
// why), and with --quiet a reflog entry past the end is exit 128 with nothing said; every real
// failure (a corrupt object, no repository) dies saying why.
Result<std::optional<std::string>> resolve(const GitContext& ctx,
                                           const std::vector<std::string>& args) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code == 0) return std::optional<std::string>(detail::trimmed_output(out));
  if (out.exit_code == 1 || (out.exit_code == 128 && stderr_tail(out.stderr_text).empty()))
    return std::optional<std::string>();
  return detail::unanswered_exit_error(args, out);
}

}  // namespace

Result<std::optional<std::string>> resolve_revision(const GitContext& ctx,
                                                    std::string_view revision) {
  return resolve(ctx, {"rev-parse", "--verify", "--quiet", "--end-of-options",
                       std::string(revision)});
}

Result<std::optional<std::string>> resolve_commit(const GitContext& ctx,
                                                  std::string_view revision) {
  return resolve_revision(ctx, std::string(revision) + "^{commit}");
}

Result<std::optional<std::string>> resolve_head(const GitContext& ctx) {
  return resolve(ctx, {"rev-parse", "--verify", "--quiet", "HEAD"});
}

Result<std::optional<std::string>> head_symbolic_ref(const GitContext& ctx) {
  return read_symbolic_ref(ctx, "HEAD");
}

Result<std::optional<std::string>> read_symbolic_ref(const GitContext& ctx, std::string_view name) {
  VNT_TRY(GitOutput out,
          run_git_answering(ctx, {"symbolic-ref", "--quiet", std::string(name)}, 1));
  if (out.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

Result<std::optional<UpstreamNames>> ref_upstream(const GitContext& ctx, std::string_view ref) {
  VNT_TRY(GitOutput out,
          run_git(ctx, {"for-each-ref", "--format=%(upstream) %(upstream:short)", std::string(ref)},
                  {}));
  const std::string line = detail::trimmed_output(out);
  const std::size_t blank = line.find(' ');
  if (blank == std::string::npos || blank == 0) return std::optional<UpstreamNames>();
  return std::optional<UpstreamNames>(UpstreamNames{line.substr(0, blank), line.substr(blank + 1)});
}

namespace {

Result<uint32_t> counted(const GitContext& ctx, const std::vector<std::string>& args) {
  VNT_TRY(GitOutput out, run_git(ctx, args, {}));
  VNT_TRY(const uint64_t count,
          detail::decimal_count(args, out, std::numeric_limits<uint32_t>::max()));
  return static_cast<uint32_t>(count);
}

}  // namespace

Result<uint32_t> count_revisions(const GitContext& ctx, std::string_view range) {
  return counted(ctx, {"rev-list", "--count", "--end-of-options", std::string(range)});
}

Result<uint32_t> count_reachable_commits(const GitContext& ctx) {
  return counted(ctx, {"rev-list", "--count", "--all"});
}

}  // namespace vnt::git::ops
