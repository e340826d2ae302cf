// Runs whose one non-zero exit is Git's own "no such thing"; every other failure stays one.
#include "cli/answers.h"

#include <string>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/cli.h"

namespace vnt::git {

namespace detail {

std::string trimmed_output(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

VntError unanswered_exit_error(const std::vector<std::string>& args, const GitOutput& out) {
  return git_command_failed_error(command_display_text(args), out.exit_code,
                                  stderr_tail(out.stderr_text));
}

}  // namespace detail

Result<GitOutput> run_git_answering(const GitContext& ctx, const std::vector<std::string>& args,
                                    int answer_code, RunOptions options) {
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code != 0 && out.exit_code != answer_code) {
    return detail::unanswered_exit_error(args, out);
  }
  return out;
}

Result<std::optional<std::string>> read_config_value(const GitContext& ctx, std::string_view key) {
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"config", "--get", std::string(key)}, 1));
  if (out.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

}  // namespace vnt::git
