/*
 * Reads submodule status lines: a status character, an object id, a space and a path. The list
 * parser passes each line to the single-line parser and leaves out those it refuses.
 */
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/submodules.h"

namespace vnt::git {

std::optional<SubmoduleStatusLine> parse_submodule_status_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  const char status = line.front();
  if (status != ' ' && status != '+' && status != '-' && status != 'U') return std::nullopt;
  std::string_view rest = line.substr(1);
  std::size_t space = rest.find(' ');
  // Refuses a missing space, an empty id and an empty path, so `path.back()` below has a character
  // to read.
  if (space == std::string_view::npos || space == 0 || space + 1 == rest.size()) {
    return std::nullopt;
  }
  std::string_view oid = rest.substr(0, space);
  std::string_view path = rest.substr(space + 1);
  // Checked-out submodules may carry a describe suffix such as " (v1.0-3-gabc)".
  if (status == ' ' || status == '+') {
    // The last " (" is taken, so "lib (old) (v1.0)" keeps "lib (old)" as its path.
    std::size_t open = path.rfind(" (");
    if (open != std::string_view::npos && path.back() == ')') path = path.substr(0, open);
  }
  if (path.empty()) return std::nullopt;
  return SubmoduleStatusLine{status, std::string(oid), std::string(path)};
}

std::vector<SubmoduleStatusLine> parse_submodule_status(std::string_view output) {
  std::vector<SubmoduleStatusLine> lines;
  for (std::string_view line : text::split_lines(output)) {
    if (auto parsed = parse_submodule_status_line(line)) lines.push_back(std::move(*parsed));
  }
  return lines;
}

}  // namespace vnt::git
