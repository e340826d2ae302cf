// The configured remotes and their URLs.
#include "cli/answers.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git::ops {

Result<std::vector<RemoteUrlLine>> list_remote_urls(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git(ctx, {"remote", "-v"}, {}));
  return parse_remote_url_lines(lossy_utf8_string(out.stdout_bytes));
}

// An empty optional means that git ended with exit code 2, which is taken as "no such remote" on
// the code alone. remote_get_url also checks the wording of stderr.
Result<std::optional<std::string>> remote_url(const GitContext& ctx, std::string_view name,
                                              const RunOptions& options) {
  VNT_TRY(GitOutput out,
          run_git_answering(ctx, {"remote", "get-url", "--", std::string(name)}, 2, options));
  if (out.exit_code == 2) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

// The output is returned as raw bytes, neither trimmed nor converted to UTF-8, so the caller
// parses the lines itself.
Result<std::string> list_remote_refs(const GitContext& ctx, const std::vector<std::string>& args) {
  std::vector<std::string> full = {"ls-remote"};
  full.insert(full.end(), args.begin(), args.end());
  VNT_TRY(GitOutput out, run_git(ctx, full, {}));
  return std::move(out.stdout_bytes);
}

Result<std::optional<std::string>> remote_get_url(const GitContext& ctx, std::string_view name,
                                                  bool push) {
  // A kept URL answers without starting git. It is consulted for the fetch URL only, because a
  // remote can have a separate push URL.
  if (!push)
    if (auto kept = detail::kept_remote_url(ctx, name)) return std::move(*kept);
  std::vector<std::string> args = push ? std::vector<std::string>{"remote", "get-url", "--push"}
                                       : std::vector<std::string>{"remote", "get-url"};
  args.insert(args.end(), {"--end-of-options", std::string(name)});
  // Exit code 2 counts as a missing remote only together with this message, so the same code with
  // other text is not mistaken for one.
  return detail::answered_text(ctx, args, [](const GitOutput& out) {
    return out.exit_code == 2 && detail::stderr_said(out).starts_with("error: No such remote ");
  });
}

}  // namespace vnt::git::ops
