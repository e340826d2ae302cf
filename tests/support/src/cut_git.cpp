/*
 * Generates a shell script named git that runs the action when the word is among its arguments and
 * the extra test holds, and otherwise becomes the git found on PATH.
 */
#include "vantorel/testing/cut_git.h"

#include <fstream>

namespace vnt::testing {

namespace fs = std::filesystem;

fs::path git_that(const TempDir& bin, std::string_view word, std::string_view action,
                  std::string_view also_when) {
  const ProcessResult real_git = run_process({"sh", "-c", "command -v git"});
  EXPECT_EQ(real_git.exit_code, 0);
  if (real_git.exit_code != 0) return {};
  std::string git = real_git.out;
  while (!git.empty() && (git.back() == '\n' || git.back() == '\r')) git.pop_back();
  const fs::path script = bin / "git";
  {
    // The scope closes the stream, so the whole script is on disk before it becomes executable.
    std::ofstream out(script);
    out << "#!/bin/sh\nGIT='" << git << "'\nhit=" << (word.empty() ? "1" : "0") << "\n"
        << "for a in \"$@\"; do\n  if [ \"$a\" = \"" << word << "\" ]; then hit=1; fi\ndone\n"
        << "if [ $hit = 1 ] && " << also_when << "; then " << action << "; fi\n"
        << "exec \"$GIT\" \"$@\"\n";
  }
  fs::permissions(script, fs::perms::owner_all);
  return script;
}

}  // namespace vnt::testing
