#include "vantorel/git-native-adapter/probe.h"

#include <optional>
#include <string_view>
#include <vector>

#include "redact/whitespace.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "cli/cli.h"
#include "cli/repo_config_guard.h"

namespace vnt::git {
namespace {

constexpr std::string_view kVersionPrefix = "git version ";

std::string trimmed_stdout(const GitOutput& out) {
  return std::string(text::trim_unicode_whitespace(lossy_utf8_string(out.stdout_bytes)));
}

// The answer's bytes as Git printed them, line end dropped: a path whose name is not valid
// UTF-8 must stay the path it is.
Result<std::string> rev_parse(const GitContext& ctx, const char* option) {
  VNT_TRY(GitOutput out, run_git_checked(ctx, {"rev-parse", option}));
  std::string answer = std::move(out.stdout_bytes);
  while (!answer.empty() && (answer.back() == '\n' || answer.back() == '\r')) answer.pop_back();
  return answer;
}

std::filesystem::path canonical_or_same(const std::filesystem::path& path) {
  std::error_code ec;
  auto canonical = std::filesystem::canonical(path, ec);
  return ec ? path : canonical;
}

}  // namespace

std::optional<std::string> parse_git_version(std::string_view output) {
  const std::string_view trimmed = text::trim_unicode_whitespace(output);
  if (trimmed.size() < kVersionPrefix.size() || !trimmed.starts_with(kVersionPrefix))
    return std::nullopt;
  const std::string_view rest =
      text::trim_unicode_whitespace(trimmed.substr(kVersionPrefix.size()));
  const std::string_view word = rest.substr(0, find_whitespace(rest, 0));
  if (word.empty() || word[0] < '0' || word[0] > '9') return std::nullopt;
  return std::string(word);
}

Result<std::string> detect_git_version(const std::filesystem::path& git_executable) {
  std::error_code ec;
  GitContext ctx{git_executable, std::filesystem::temp_directory_path(ec), false};
  if (ec) ctx.working_dir = "/tmp";
  VNT_TRY(GitOutput out, run_git_checked(ctx, {"--version"}));
  const std::string trimmed = trimmed_stdout(out);
  if (auto version = parse_git_version(trimmed)) return *version;
  return git_version_unrecognized_error(trimmed);
}

Result<std::string> detect_context_git_version(const GitContext& ctx) {
  return detect_git_version(ctx.git_executable);
}

namespace {

// The four answers of a working tree from one run, each a line as Git printed it. None where
// that run cannot give them so (a bare repository, whose top level Git refuses; a path with a
// line feed in it; any failure): the probe then asks one question at a time.
std::optional<std::vector<std::string>> working_tree_answers(const GitContext& ctx) {
  RunOptions options;
  options.allow_nonzero_exit = true;
  auto out = run_git(ctx,
                     {"rev-parse", "--absolute-git-dir", "--git-common-dir",
                      "--is-bare-repository", "--show-toplevel"},
                     options);
  if (!out || out->exit_code != 0) return std::nullopt;
  std::vector<std::string> lines;
  std::string_view rest = out->stdout_bytes;
  while (!rest.empty()) {
    const std::size_t end = rest.find('\n');
    if (end == std::string_view::npos) return std::nullopt;
    std::string line(rest.substr(0, end));
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    rest.remove_prefix(end + 1);
  }
  if (lines.size() != 4 || lines[2] != "false") return std::nullopt;
  return lines;
}

}  // namespace

Result<RepositoryLayout> probe_repository_layout(const GitContext& ctx) {
  // A run that is guarded anyway has asked Git this already.
  if (std::optional<KeptFolders> kept = kept_top_level_folders(ctx, "git rev-parse")) {
    RepositoryLayout layout;
    layout.git_dir = canonical_or_same(kept->git_dir);
    layout.common_dir = canonical_or_same(kept->common_dir);
    layout.top_level = canonical_or_same(kept->top_level);
    return layout;
  }
  if (const auto answers = working_tree_answers(ctx)) {
    RepositoryLayout layout;
    std::filesystem::path common((*answers)[1]);
    if (common.is_relative()) common = ctx.working_dir / common;
    layout.git_dir = canonical_or_same((*answers)[0]);
    layout.common_dir = canonical_or_same(common);
    layout.top_level = canonical_or_same((*answers)[3]);
    return layout;
  }
  VNT_TRY(std::string git_dir, rev_parse(ctx, "--absolute-git-dir"));
  VNT_TRY(std::string common_dir, rev_parse(ctx, "--git-common-dir"));
  VNT_TRY(std::string bare, rev_parse(ctx, "--is-bare-repository"));
  RepositoryLayout layout;
  layout.is_bare = bare == "true";
  if (!layout.is_bare) {
    VNT_TRY(std::string top, rev_parse(ctx, "--show-toplevel"));
    layout.top_level = canonical_or_same(top);
  }
  std::filesystem::path common(common_dir);
  if (common.is_relative()) common = ctx.working_dir / common;
  layout.git_dir = canonical_or_same(git_dir);
  layout.common_dir = canonical_or_same(common);
  return layout;
}

Result<std::string> show_toplevel(const GitContext& ctx) {
  VNT_TRY(GitOutput out, run_git_checked(ctx, {"rev-parse", "--show-toplevel"}));
  return trimmed_stdout(out);
}

Result<std::filesystem::path> resolve_git_dir(const GitContext& ctx) {
  // The guard asked Git the same ("--path-format=absolute --git-dir" prints the real path
  // "--absolute-git-dir" does) for every guarded run of this context.
  if (std::optional<KeptFolders> kept = kept_top_level_folders(ctx, "git rev-parse --absolute-git-dir"))
    return std::move(kept->git_dir);
  VNT_TRY(std::string git_dir, rev_parse(ctx, "--absolute-git-dir"));
  return std::filesystem::path(git_dir);
}

}  // namespace vnt::git
