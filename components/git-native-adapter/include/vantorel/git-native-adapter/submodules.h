// The submodules of a repository: where they are, what the superproject records for them,
// what is checked out, and whether they have changes.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-native-adapter/context.h"
#include "vantorel/git-native-adapter/status_records.h"

namespace vnt::git {

// One line of `git submodule status`: ' ' checked out at the recorded commit, '+' at
// another commit, '-' not initialized, 'U' merge conflicts.
struct SubmoduleStatusLine {
  char status = ' ';
  std::string oid;
  std::string path;  // without the describe suffix

  friend bool operator==(const SubmoduleStatusLine&, const SubmoduleStatusLine&) = default;
};

std::optional<SubmoduleStatusLine> parse_submodule_status_line(std::string_view line);
// The lines that parse_submodule_status_line accepts, in order.
std::vector<SubmoduleStatusLine> parse_submodule_status(std::string_view output);

namespace ops {

// Submodules in the order of the recursive submodule status, with URLs from ".gitmodules"
// (credentials removed), recorded commits from the status lines or, for submodules at
// another commit or in conflict, from the index (read 128 paths per Git run), and
// one status run inside each initialized submodule. A submodule status or index reading
// that fails (a broken ".gitmodules" included) is an error, and so are a failure to run the
// ".gitmodules" reading and an initialized submodule whose own status fails; a Git whose
// helper lacks the status command is asked through `git submodule status`.
Result<std::vector<SubmoduleInfo>> list_submodules(const GitContext& ctx);

}  // namespace ops
}  // namespace vnt::git
