/*
 * Turns a FakeGitBehaviour into a shell script and reads back the files that script leaves in the
 * temporary folder. A recorded start overwrites the argv and env files, so the accessors describe
 * the latest one. Both files end each entry with a NUL byte, which no argument or variable can
 * contain, and split_nul takes them apart again.
 */
#include "vantorel/testing/fake_git.h"

#include <sys/stat.h>

#include <sstream>

namespace vnt::testing {
namespace {

// Inside single quotes the shell expands nothing. A quote in the text closes the string, adds an
// escaped quote and opens a new string, so it's becomes 'it'\''s'.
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

std::vector<std::string> split_nul(const std::string& data) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  // NUL ends a part and does not separate two: "a", NUL, NUL gives "a" and an empty argument, with
  // nothing after the last NUL.
  while (start < data.size()) {
    std::size_t end = data.find('\0', start);
    if (end == std::string::npos) end = data.size();
    parts.push_back(data.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

}  // namespace

FakeGit::FakeGit(FakeGitBehaviour b) : program_(dir_ / "git") {
  const std::string argv_file = shell_quote((dir_ / "argv").string());
  const std::string env_file = shell_quote((dir_ / "env").string());
  const std::string stdin_file = shell_quote((dir_ / "stdin").string());
  std::ostringstream s;
  // The fake holds no repository: the runner's configuration probe before a read-only run
  // hears Git's own answer for that, and the probe leaves no record.
  s << "#!/bin/sh\n"
    << "case \"$*\" in *'rev-parse --path-format=absolute --git-dir --git-common-dir'*)\n"
    << "  echo 'fatal: not a git repository (or any of the parent directories): .git' >&2\n"
    << "  exit 128;;\nesac\n"
    << ": > " << argv_file << "\n"
    << "for a in \"$@\"; do printf '%s\\0' \"$a\" >> " << argv_file << "; done\n"
    << "env -0 > " << env_file << "\n";
  if (b.background_sleep)
    s << "sleep 600 &\n" << "echo $! > " << shell_quote((dir_ / "background").string()) << "\n";
  if (b.read_stdin) s << "cat > " << stdin_file << "\n";
  if (!b.stdout_text.empty()) s << "printf '%s' " << shell_quote(b.stdout_text) << "\n";
  if (b.stdout_zero_bytes) s << "head -c " << b.stdout_zero_bytes << " /dev/zero\n";
  if (!b.stderr_text.empty()) s << "printf '%s' " << shell_quote(b.stderr_text) << " >&2\n";
  if (b.sleep_seconds > 0) s << "sleep " << b.sleep_seconds << "\n";
  if (b.kill_self_signal) s << "kill -" << b.kill_self_signal << " $$\n";
  s << "exit " << b.exit_code << "\n";
  write_file(program_, s.str());
  ::chmod(program_.c_str(), 0755);
}

std::vector<std::string> FakeGit::argv() const { return split_nul(read_file(dir_ / "argv")); }

std::map<std::string, std::string> FakeGit::env() const {
  std::map<std::string, std::string> env;
  for (const std::string& entry : split_nul(read_file(dir_ / "env"))) {
    // Splits at the first equals sign, so A=b=c gives A the value b=c.
    auto eq = entry.find('=');
    if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  return env;
}

std::string FakeGit::stdin_bytes() const { return read_file(dir_ / "stdin"); }

int FakeGit::background_pid() const {
  const std::string text = read_file(dir_ / "background");
  return text.empty() ? 0 : std::stoi(text);
}

// The env file is created after the arguments are recorded, and the configuration probe exits
// before either, so a probe does not count as a start.
bool FakeGit::started() const { return std::filesystem::exists(dir_ / "env"); }

}  // namespace vnt::testing
