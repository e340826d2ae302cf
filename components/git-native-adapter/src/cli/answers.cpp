// Runs whose one non-zero exit is Git's own "no such thing"; every other failure stays one.
#include "cli/answers.h"

#include <string>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "cli/command.h"
#include "cli/repo_config_guard.h"
#include "vantorel/git-native-adapter/config.h"

namespace vnt::git {
namespace {

// The key as `config --list` prints it: section and variable name in lower case, a
// subsection as given. None for a text that is no key.
std::optional<std::string> listed_key(std::string_view key) {
  const std::size_t first = key.find('.');
  const std::size_t last = key.rfind('.');
  if (first == std::string_view::npos || first == 0 || last + 1 == key.size()) return std::nullopt;
  std::string listed = text::ascii_lowercase(key.substr(0, first));
  listed += key.substr(first, last - first + 1);
  listed += text::ascii_lowercase(key.substr(last + 1));
  return listed;
}

// A key whose value in a child is ours rather than the files': one the runs pin or always
// set, whatever the repository says.
bool set_by_the_runs(std::string_view key) {
  for (const PinnedKey& pin : pinned_keys())
    if (matches_pinned_key(pin.key, key)) return true;
  for (const bool hooks_off : {false, true})
    for (const auto& [name, value] : fixed_config_overrides(hooks_off))
      if (text::ascii_lowercase(name) == text::ascii_lowercase(key)) return true;
  return is_filter_relief(key);
}

// `config --get <key>` as the configuration the runs' guard read (and keeps while its files
// stay the same) answers it: the last value of the key, or not set. None where that reading
// could answer otherwise than the run: no reading kept, a key the runs set themselves, or a
// value kept empty (a key written without "=", which Git may print otherwise).
std::optional<std::optional<std::string>> kept_config_value(const GitContext& ctx,
                                                            std::string_view key) {
  const std::optional<std::string> listed = listed_key(key);
  if (!listed || set_by_the_runs(*listed)) return std::nullopt;
  const std::optional<KeptReading> kept = kept_reading_for(ctx, "git config --get");
  if (!kept || !kept->configuration) return std::nullopt;
  const std::string* value = nullptr;
  for (const auto& [name, text] : *kept->configuration)
    if (name == *listed) value = &text;
  if (!value) return std::optional<std::string>();
  if (value->empty()) return std::nullopt;
  return std::optional<std::string>(
      std::string(text::trim_unicode_whitespace(lossy_utf8_string(*value))));
}

}  // namespace

namespace detail {

std::optional<std::optional<std::string>> kept_remote_url(const GitContext& ctx,
                                                          std::string_view name) {
  if (name.empty()) return std::nullopt;
  const std::string key = "remote." + std::string(name) + ".url";
  if (set_by_the_runs(key)) return std::nullopt;
  const std::optional<KeptReading> kept = kept_reading_for(ctx, "git remote get-url");
  if (!kept || !kept->configuration) return std::nullopt;
  const std::string* first = nullptr;
  for (const auto& [listed, value] : *kept->configuration) {
    // A rewrite rule changes what Git prints; an empty URL clears the ones before it.
    if (listed.starts_with("url.") && listed.ends_with(".insteadof")) return std::nullopt;
    if (listed != key) continue;
    if (value.empty()) return std::nullopt;
    if (!first) first = &value;
  }
  // No URL in the configuration: a remote of the remotes or branches folder, or none, which
  // Git tells apart.
  if (!first) return std::nullopt;
  std::string url(text::trim_unicode_whitespace(lossy_utf8_string(*first)));
  if (url.empty()) return std::nullopt;
  return std::optional<std::string>(std::move(url));
}

std::string trimmed_output(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

VntError unanswered_exit_error(const std::vector<std::string>& args, const GitOutput& out) {
  return git_command_failed_error(command_display_text(args), out.exit_code,
                                  stderr_tail(out.stderr_text));
}

std::string_view stderr_said(const GitOutput& out) {
  return text::trim_unicode_whitespace(out.stderr_text);
}

Result<std::optional<std::string>> answered_text(const GitContext& ctx,
                                                 const std::vector<std::string>& args,
                                                 bool (*says_absent)(const GitOutput&)) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  VNT_TRY(GitOutput out, run_git(ctx, args, options));
  if (out.exit_code == 0) {
    std::string text = trimmed_output(out);
    if (text.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
  }
  if (out.stdout_bytes.empty() && says_absent(out)) return std::optional<std::string>();
  return unanswered_exit_error(args, out);
}

Result<uint64_t> decimal_count(const std::vector<std::string>& args, const GitOutput& out,
                               uint64_t max) {
  const std::string text = trimmed_output(out);
  uint64_t count = 0;
  bool decimal = !text.empty() && text.size() <= 20;
  for (const char c : text) {
    if (c < '0' || c > '9') decimal = false;
    if (!decimal) break;
    const auto digit = static_cast<uint64_t>(c - '0');
    if (count > (max - digit) / 10) decimal = false;
    if (decimal) count = count * 10 + digit;
  }
  if (!decimal)
    return git_command_failed_error(command_display_text(args), out.exit_code,
                                    "unexpected count \"" + text + "\"");
  return count;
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
  if (auto kept = kept_config_value(ctx, key)) return std::move(*kept);
  VNT_TRY(GitOutput out, run_git_answering(ctx, {"config", "--get", std::string(key)}, 1));
  if (out.exit_code == 1) return std::optional<std::string>();
  return std::optional<std::string>(detail::trimmed_output(out));
}

}  // namespace vnt::git
