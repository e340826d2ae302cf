// `git config` runs in the scope a caller names.
#include <string>
#include <vector>

#include "cli/answers.h"
#include "vantorel/base/text.h"
#include "cli/cli.h"
#include "vantorel/git-native-adapter/config.h"

namespace vnt::git::ops {
namespace {

// Keeps the order Git expects: subcommand, scope, then action and operands. Scope "--global" with
// {"--get", "user.name"} gives config --global --get user.name; without a scope the action follows
// "config" directly and Git applies its own default.
std::vector<std::string> config_args(const ConfigAccess& access,
                                     std::initializer_list<std::string_view> rest) {
  std::vector<std::string> args{"config"};
  if (access.scope) args.push_back(*access.scope);
  for (std::string_view arg : rest) args.emplace_back(arg);
  return args;
}

// The run's output where Git answered (exit 0, or exit 1 when `not_set_answers`); the worded
// or plain error otherwise.
Result<GitOutput> run_config(const GitContext& ctx, const std::vector<std::string>& args,
                             const ConfigAccess& access, bool not_set_answers) {
  // Works on a copy of the caller's options and forces non-zero exits through, because the exit
  // code has to reach the tests below before it can be told apart as "not set" or a failure.
  RunOptions options = access.options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  // A caller that passes true for not_set_answers gets exit 1 back as success, so it must test
  // exit_code itself before it reads the output.
  if (out.exit_code == 0 || (not_set_answers && out.exit_code == 1)) return out;
  if (access.word_failure) return access.word_failure(out.exit_code, out.stderr_text);
  return detail::unanswered_exit_error(args, out);
}

// Trims each line and drops the blank ones, so a key set to an empty value adds nothing to the
// list.
std::vector<std::string> trimmed_values(const GitOutput& out) {
  std::vector<std::string> values;
  // The loop works on views, so the decoded text needs a named owner that outlives it.
  const std::string decoded = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(decoded)) {
    const std::string_view value = text::trim_unicode_whitespace(line);
    if (!value.empty()) values.emplace_back(value);
  }
  return values;
}

// The lines of the output as lossy UTF-8, a carriage return before each line feed removed.
std::vector<std::string> output_lines(const GitOutput& out) {
  std::vector<std::string> lines;
  const std::string decoded = lossy_utf8_string(out.stdout_bytes);
  for (std::string_view line : text::split_lines(decoded)) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
  }
  return lines;
}

}  // namespace

// Unlike the getters, this does not turn a non-zero exit into an error result: whatever Git
// printed is kept and cut_short carries the error beside it. It calls run_git directly, so the
// caller's word_failure is not consulted.
Result<ConfigListing> config_list(const GitContext& ctx, const ConfigAccess& access) {
  const std::vector<std::string> args = config_args(access, {"--list"});
  RunOptions options = access.options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  ConfigListing listing;
  // Has to come before the move below, since the error is built from the same output object.
  if (out.exit_code != 0) listing.cut_short = detail::unanswered_exit_error(args, out);
  listing.text = std::move(out.stdout_bytes);
  return listing;
}

// An unset key gives an empty optional, while a key set to an empty value still gives an optional
// that holds a string.
Result<std::optional<std::string>> config_get(const GitContext& ctx, std::string_view key,
                                              const ConfigAccess& access) {
  VNT_TRY(GitOutput out, run_config(ctx, config_args(access, {"--get", key}), access, true));
  if (out.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

Result<std::vector<std::string>> config_get_all(const GitContext& ctx, std::string_view key,
                                                const ConfigAccess& access) {
  VNT_TRY(GitOutput out, run_config(ctx, config_args(access, {"--get-all", key}), access, true));
  if (out.exit_code == 1) return std::vector<std::string>();
  return trimmed_values(out);
}

// Returns the first non-blank line. A blank answer counts as not set here, which differs from
// config_get.
Result<std::optional<std::string>> config_get_urlmatch(const GitContext& ctx,
                                                       std::string_view key, std::string_view url,
                                                       const ConfigAccess& access) {
  VNT_TRY(GitOutput out,
          run_config(ctx, config_args(access, {"--get-urlmatch", key, url}), access, true));
  if (out.exit_code == 1) return std::optional<std::string>();
  std::vector<std::string> values = trimmed_values(out);
  if (values.empty()) return std::optional<std::string>();
  return std::optional<std::string>(std::move(values.front()));
}

Result<std::vector<ConfigEntry>> config_get_regexp(const GitContext& ctx, std::string_view pattern,
                                                   const ConfigAccess& access) {
  VNT_TRY(GitOutput out, run_config(ctx, config_args(access, {"--get-regexp", pattern}), access, true));
  std::vector<ConfigEntry> entries;
  if (out.exit_code == 1) return entries;
  for (const std::string& line : output_lines(out)) {
    // Splits at the first space so that later spaces stay in the value: "alias.st status -s" gives
    // key "alias.st" and value "status -s".
    const std::size_t space = line.find(' ');
    // Git prints a key written without "=" as the bare name, which becomes nullopt. A key with an
    // empty value is printed with a trailing space and becomes an empty string; output_lines keeps
    // that space, where trimming would merge the two cases.
    if (space == std::string::npos) {
      entries.push_back({line, std::nullopt});
      continue;
    }
    entries.push_back({line.substr(0, space), line.substr(space + 1)});
  }
  return entries;
}

// Returns the lines unsplit, so the scope and origin columns that Git puts before each key are
// still in the text for the caller to separate.
Result<std::vector<ScopedConfigLine>> config_get_regexp_scoped(const GitContext& ctx,
                                                               std::string_view pattern,
                                                               const ConfigAccess& access) {
  VNT_TRY(GitOutput out,
          run_config(ctx,
                     config_args(access, {"--show-origin", "--show-scope", "--get-regexp", pattern}),
                     access, true));
  if (out.exit_code == 1) return std::vector<ScopedConfigLine>();
  return output_lines(out);
}

// The arguments are built without config_args because "git var" takes no scope; access supplies
// just the run options and the failure wording. Exit 1 is an error here.
Result<std::string> git_var(const GitContext& ctx, std::string_view name,
                            const ConfigAccess& access) {
  VNT_TRY(GitOutput out, run_config(ctx, {"var", std::string(name)}, access, false));
  return detail::trimmed_output(out);
}

// Leaves the key with a single value even if it had several. Exit 1 is not accepted as an answer,
// because for a write it means that nothing was stored.
Result<void> config_replace_all(const GitContext& ctx, std::string_view key,
                                std::string_view value, const ConfigAccess& access) {
  VNT_TRY_VOID(run_config(ctx, config_args(access, {"--replace-all", key, value}), access, false));
  return Ok{};
}

}  // namespace vnt::git::ops
