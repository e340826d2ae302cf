/*
 * Writes a shell script named git that gives prepared answers to chosen argument lists and passes
 * other calls to the real git. Every start is first appended to a calls file, which calls() parses
 * back into argument lists. The script and record_of() must write the same record format, since
 * matching compares the two byte for byte.
 */
#include "vantorel/testing/scripted_git.h"

#include <sys/stat.h>

#include <sstream>

namespace vnt::testing {
namespace {

// A single quote cannot stand inside single quotes, so it closes them, adds an escaped quote and
// opens them again: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  out += '\'';
  return out;
}

// One start as the script records it: the argument count, then each argument, every field
// ended by a NUL byte, so any argument text (blanks, newlines) survives.
std::string record_of(const std::vector<std::string>& args) {
  std::string out = std::to_string(args.size());
  out += '\0';
  for (const std::string& arg : args) {
    out += arg;
    out += '\0';
  }
  return out;
}

}  // namespace

ScriptedGit::ScriptedGit(const std::vector<ScriptedAnswer>& answers) : program_(dir_ / "git") {
  const std::string calls = shell_quote((dir_ / "calls").string());
  // $$ stays outside the quotes so that the shell puts in its process id, which keeps starts
  // running at the same time apart.
  const std::string current = shell_quote(dir_.path().string() + "/start.") + "$$";
  std::ostringstream s;
  s << "#!/bin/sh\n"
    << "printf '%s\\0' \"$#\" \"$@\" > " << current << "\n"
    << "cat " << current << " >> " << calls << "\n";
  // Answers are tried in order and a match exits, so the first of two equal argument lists wins.
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const ScriptedAnswer& a = answers[i];
    const std::string n = std::to_string(i);
    // For {"log", "-1"} the fields are 2, log and -1.
    write_file(dir_ / ("args" + n), record_of(a.args));
    write_file(dir_ / ("out" + n), a.stdout_text);
    write_file(dir_ / ("err" + n), a.stderr_text);
    s << "if cmp -s " << current << " " << shell_quote((dir_ / ("args" + n)).string()) << "; then\n"
      << "  rm -f " << current << "\n"
      << "  cat " << shell_quote((dir_ / ("out" + n)).string()) << "\n";
    if (a.stdout_zero_bytes > 0) s << "  head -c " << a.stdout_zero_bytes << " /dev/zero\n";
    s << "  cat " << shell_quote((dir_ / ("err" + n)).string()) << " >&2\n"
      << "  exit " << a.exit_code << "\n"
      << "fi\n";
  }
  // No answer matched. exec looks git up on PATH, so this script's folder must not come first
  // there, or it would start itself.
  s << "rm -f " << current << "\n"
    << "exec git \"$@\"\n";
  write_file(program_, s.str());
  ::chmod(program_.c_str(), 0755);
}

std::vector<std::vector<std::string>> ScriptedGit::calls() const {
  std::vector<std::vector<std::string>> out;
  std::error_code ec;
  // No file means no start has been recorded since construction or the last clear_calls().
  if (!std::filesystem::exists(dir_ / "calls", ec)) return out;
  const std::string data = read_file(dir_ / "calls");
  std::size_t at = 0;
  auto next_field = [&](std::string& field) {
    const std::size_t end = data.find('\0', at);
    if (end == std::string::npos) return false;
    field.assign(data, at, end - at);
    at = end + 1;
    return true;
  };
  std::string field;
  while (next_field(field)) {
    // The leading count tells where a record ends; a record cut short is dropped.
    std::vector<std::string> args(std::stoul(field));
    for (std::string& arg : args)
      if (!next_field(arg)) return out;
    out.push_back(std::move(args));
  }
  return out;
}

void ScriptedGit::clear_calls() const {
  std::error_code ec;
  // The error code makes clearing an absent file harmless.
  std::filesystem::remove(dir_ / "calls", ec);
}

}  // namespace vnt::testing
