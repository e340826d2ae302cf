#include "remote_scripted_git.h"

#include <sys/stat.h>

#include "vantorel/base/text.h"

namespace vnt::git::testing {

ScriptedGit::ScriptedGit(const std::vector<ScriptedAnswer>& answers)
    : program_(dir_ / "git") {
  const std::string dir = dir_.path().string();
  std::string script = "#!/bin/sh\nprintf '%s\\n' \"$*\" >> '" + dir + "/calls'\ncase \"$*\" in\n";
  for (std::size_t i = 0; i < answers.size(); ++i) {
    const ScriptedAnswer& a = answers[i];
    const std::string n = std::to_string(i);
    vnt::testing::write_file(dir_ / ("out" + n), a.stdout_text);
    vnt::testing::write_file(dir_ / ("err" + n), a.stderr_text);
    script += "  '" + a.args + "')\n    cat '" + dir + "/out" + n + "'\n";
    if (a.stdout_zero_bytes > 0) {
      script += "    head -c " + std::to_string(a.stdout_zero_bytes) + " /dev/zero\n";
    }
    script += "    cat '" + dir + "/err" + n + "' >&2\n    exit " + std::to_string(a.exit_code) +
              " ;;\n";
  }
  script += "esac\nexec git \"$@\"\n";
  vnt::testing::write_file(program_, script);
  ::chmod(program_.c_str(), 0755);
}

std::vector<std::string> ScriptedGit::calls() const {
  std::vector<std::string> out;
  std::error_code ec;
  if (!std::filesystem::exists(dir_ / "calls", ec)) return out;
  const std::string all = vnt::testing::read_file(dir_ / "calls");
  for (std::string_view line : text::split_lines(all)) out.emplace_back(line);
  return out;
}

}  // namespace vnt::git::testing
