// `remote -v` listings: one remote URL per line.
#include <string>
#include <string_view>
#include <vector>

#include "vantorel/git-native-adapter/remotes.h"

namespace vnt::git {
namespace {

// The listing is split on these six ASCII characters alone, so the result does not depend on the
// locale.
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// The next field of `line` from `pos`, skipping the blanks before it.
std::string_view next_field(std::string_view line, std::size_t& pos) {
  while (pos < line.size() && is_blank(line[pos])) ++pos;
  const std::size_t start = pos;
  while (pos < line.size() && !is_blank(line[pos])) ++pos;
  return line.substr(start, pos - start);
}

}  // namespace

std::vector<RemoteUrlLine> parse_remote_url_lines(std::string_view text) {
  std::vector<RemoteUrlLine> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    // Without a line feed `end` is npos, which `substr` clamps, so an unterminated last line is
    // still read.
    std::string_view line = text.substr(0, end);
    // Adding one to npos would wrap to 0 and read the same text again for ever.
    text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    std::size_t pos = 0;
    const std::string_view name = next_field(line, pos);
    const std::string_view url = next_field(line, pos);
    // A blank line or a lone name leaves the URL empty and gives no record.
    if (url.empty()) continue;
    lines.push_back({std::string(name), std::string(url), line.ends_with("(push)")});
  }
  return lines;
}

}  // namespace vnt::git
