// Validation commands: a narrow, allow-listed form of build-tool commands, started by their
// absolute path without a shell, with a cleared environment and a time limit, their output
// redacted and cut short before anyone sees it.
#include <cstdlib>

#include "composer_text.h"
#include "vantorel/base/text.h"
#include "vantorel/files/files.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"
#include "vantorel/process/process.h"
#include "vantorel/semantic-composer/semantic-composer.h"

namespace vnt::semantic_composer {
namespace {

constexpr std::size_t kOutputChars = 400;
// Kept of each stream before redaction: far more than the reported text needs, so a secret
// is redacted whole; the rest is read and dropped so the child never blocks.
constexpr std::size_t kStreamKeep = 1 << 20;

// One scalar value of well-formed UTF-8 at `at`, and its length; a stray byte counts as one
// value that is no white space.
std::pair<char32_t, std::size_t> decode_at(std::string_view text, std::size_t at) {
  const auto lead = static_cast<unsigned char>(text[at]);
  std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return {0xFFFD, 1};
  char32_t value = length == 1 ? lead : lead & (0xFF >> (length + 1));
  for (std::size_t k = 1; k < length; ++k) {
    const auto next = static_cast<unsigned char>(text[at + k]);
    if ((next & 0xC0) != 0x80) return {0xFFFD, 1};
    value = (value << 6) | (next & 0x3F);
  }
  return {value, length};
}

std::vector<std::string> split_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  for (std::size_t at = 0; at < text.size();) {
    const auto [value, length] = decode_at(text, at);
    if (text::is_unicode_whitespace(value)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word.append(text.substr(at, length));
    }
    at += length;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// Only PATH and HOME, spelled exactly so, reach the child.
std::vector<std::pair<std::string, std::string>> keep_path_and_home() {
  std::vector<std::pair<std::string, std::string>> env;
  for (const char* name : {"PATH", "HOME"})
    if (const char* value = std::getenv(name)) env.emplace_back(name, value);
  return env;
}

std::string reported_output(const process::PumpOutcome& outcome) {
  std::string joined = text::lossy_utf8(outcome.out);
  // Output cut at the keep limit already fills the report; the error text would only follow
  // a stream that is not whole.
  if (outcome.out.size() < kStreamKeep) joined += text::lossy_utf8(outcome.err);
  return first_scalars(git::redact_command_text(joined), kOutputChars);
}

std::string timed_out_text(std::chrono::nanoseconds limit) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(limit).count();
  return "validation command timed out after " + std::to_string(seconds) + " seconds";
}

}  // namespace

std::string unlisted_command_text(std::string_view text) {
  return "validation command " + quoted_command(text) +
         " is not one the composer proposes; only \"cargo test -q\" and \"pnpm test "
         "--if-present\" run, as proposed for their group";
}

std::string quoted_command(std::string_view text) {
  constexpr std::size_t kShownChars = 80;
  std::string shown = first_scalars(text::lossy_utf8(text), kShownChars);
  for (char& c : shown)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return "\"" + shown + (text::char_count(text::lossy_utf8(text)) > kShownChars ? "…" : "") + "\"";
}

Result<std::vector<std::string>> parse_validation_command(std::string_view text) {
  std::vector<std::string> words = split_words(text);
  if (words.empty()) return invalid_request_error("empty validation command");
  bool known = false;
  for (std::string_view form : kValidationForms) known = known || split_words(form) == words;
  if (!known) return invalid_request_error(unlisted_command_text(text));
  const std::string& program = words.front();
  VNT_TRY(const std::filesystem::path found, find_tool_on_path(program));
  words.front() = text::lossy_utf8(found.string());
  return words;
}

Result<ValidationRun> run_validation_command(const std::filesystem::path& working_dir,
                                             const std::vector<std::string>& command,
                                             std::chrono::nanoseconds time_limit) {
  if (command.empty() || !std::filesystem::path(command.front()).is_absolute())
    return invalid_request_error(
        "a validation command must be an absolute program path; use parse_validation_command");
  process::ProcessSpec spec;
  spec.program = command.front();
  spec.args.assign(command.begin() + 1, command.end());
  spec.working_dir = working_dir;
  spec.env = keep_path_and_home();
  // A build tool runs the repository's scripts, which may start more programs: none of
  // them outlives this program.
  spec.end_with_parent = true;
  auto ran = process::run(spec, {time_limit, kStreamKeep, kStreamKeep});
  if (!ran) {
    const process::RunFailure failure = ran.error();
    switch (failure.kind) {
      case process::RunFailure::Kind::StartFailed:
        return git_operation_error("validation", "cannot start " + command.front() + ": " +
                                                     files::error_text(failure.error));
      case process::RunFailure::Kind::WaitFailed:
        return git_operation_error("validation", "cannot wait for " + command.front() + ": " +
                                                     files::error_text(failure.error));
      case process::RunFailure::Kind::TimedOut:
        return ValidationRun{command, false, timed_out_text(time_limit)};
    }
  }
  const bool ok = ran->exit_code && *ran->exit_code == 0;
  return ValidationRun{command, ok, reported_output(*ran)};
}

}  // namespace vnt::semantic_composer
