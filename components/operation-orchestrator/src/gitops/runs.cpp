/*
 * Runs Git and turns its raw output into values that the probes can use. Some runners reduce a
 * failed run to an empty optional, while run_answer keeps the failure as an error and tells it
 * apart from Git's own "no". Exit code and output text are judged in one place, clean_exit and
 * output_text, which the readers here share. The splitters copy their pieces into strings, so
 * their results outlive the bytes they came from. Nothing is remembered between calls.
 */
#include "gitops/runs.h"

#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"

namespace vnt::orchestrator::gitops::detail {

std::optional<git::GitOutput> run_tolerant(const git::GitContext& ctx,
                                           const std::vector<std::string>& args) {
  auto output = git::run_git_unchecked(ctx, args);
  // The reason for the failure is dropped here; use run_answer where the caller has to report it.
  if (!output) return std::nullopt;
  return std::move(output).value();
}

std::optional<git::GitOutput> run_strict(const git::GitContext& ctx,
                                         const std::vector<std::string>& args) {
  auto output = git::run_git_checked(ctx, args);
  if (!output) return std::nullopt;
  return std::move(output).value();
}

VntError unexpected_exit_error(const std::vector<std::string>& args, const git::GitOutput& output) {
  return git_command_failed_error(git::command_display_text(args), output.exit_code,
                                  git::stderr_tail(output.stderr_text));
}

std::string_view stderr_text(const git::GitOutput& output) {
  // The result is a view into the given output, so that output must outlive it.
  return text::trim_unicode_whitespace(output.stderr_text);
}

Result<std::optional<std::string>> run_answer(
    const git::GitContext& ctx, const std::vector<std::string>& args,
    const std::function<bool(const git::GitOutput&)>& says_absent) {
  // A run ended by a signal, timed out or cut at its cap is already an error here.
  VNT_TRY(git::GitOutput output, git::run_git_unchecked(ctx, args));
  if (clean_exit(output)) {
    std::string text = output_text(output);
    if (text.empty()) return std::optional<std::string>();
    return std::optional<std::string>(std::move(text));
  }
  // A run that printed something is not taken for a "no", whatever its standard error says;
  // says_absent is asked only when standard output is empty.
  if (output.stdout_bytes.empty() && says_absent(output)) return std::optional<std::string>();
  return unexpected_exit_error(args, output);
}

bool clean_exit(const git::GitOutput& output) {
  return output.exit_code.has_value() && *output.exit_code == 0;
}

std::string output_text(const git::GitOutput& output) {
  // The trimmed view points into a temporary that dies at the end of this statement, so it is
  // copied into a string at once.
  return std::string(text::trim_unicode_whitespace(git::lossy_utf8_string(output.stdout_bytes)));
}

std::optional<std::string> clean_output_text(const std::optional<git::GitOutput>& output) {
  if (!output || !clean_exit(*output)) return std::nullopt;
  std::string text = output_text(*output);
  if (text.empty()) return std::nullopt;
  return text;
}

std::vector<std::string> nul_entries(std::string_view bytes) {
  std::vector<std::string> entries;
  std::size_t start = 0;
  while (start < bytes.size()) {
    std::size_t end = bytes.find('\0', start);
    // The last entry may lack its NUL. "a", NUL, NUL, "b" gives "a" and "b", the empty piece
    // between the NULs being dropped.
    if (end == std::string_view::npos) end = bytes.size();
    if (end > start) entries.push_back(git::lossy_utf8_string(bytes.substr(start, end - start)));
    start = end + 1;
  }
  return entries;
}

std::vector<std::string> split_at_whitespace(std::string_view text) {
  std::vector<std::string> pieces;
  std::string_view rest = text::trim_unicode_whitespace(text);
  while (!rest.empty()) {
    // A white-space character starts at `end` exactly when trimming the rest moves its start.
    std::size_t end = 0;
    // The rest is trimmed, so its first byte is not white space and each round takes at least one
    // byte. For "a  b" the scan stops at end 1, keeps "a" and goes on with "b".
    while (end < rest.size()) {
      std::string_view tail = text::trim_unicode_whitespace(rest.substr(end));
      if (tail.data() != rest.data() + end) break;
      ++end;
    }
    pieces.emplace_back(rest.substr(0, end));
    rest = text::trim_unicode_whitespace(rest.substr(end));
  }
  return pieces;
}

std::vector<CommitLine> commit_lines(std::string_view bytes, std::size_t limit) {
  const std::string text = git::lossy_utf8_string(bytes);
  std::vector<CommitLine> commits;
  std::size_t seen = 0;
  for (std::string_view line : text::split_lines(text)) {
    // Skipped lines use up the limit too. With limit 2 the third line ends the loop, and with
    // limit 0 the first one does.
    if (seen++ == limit) break;
    // The first separator splits the line, so a later one stays in the subject.
    const std::size_t separator = line.find('\x1f');
    if (separator == std::string_view::npos) continue;
    commits.push_back(
        {std::string(line.substr(0, separator)), std::string(line.substr(separator + 1))});
  }
  return commits;
}

}  // namespace vnt::orchestrator::gitops::detail
