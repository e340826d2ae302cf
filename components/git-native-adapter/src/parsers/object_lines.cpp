// `cat-file --batch-check` answers.
#include <string>
#include <string_view>

#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/objects.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {

// Cuts the trimmed line at its first two spaces: a full id followed by " blob 42" gives the id and
// "blob", and the size is dropped. A line with one space, such as an id and "missing", gives
// nothing.
std::optional<ObjectInfo> parse_batch_check_line(std::string_view line) {
  line = text::trim_unicode_whitespace(line);
  const std::size_t first = line.find(' ');
  if (first == std::string_view::npos) return std::nullopt;
  const std::size_t second = line.find(' ', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const std::string_view id = line.substr(0, first);
  if (!is_full_object_id(id)) return std::nullopt;
  return ObjectInfo{std::string(id), std::string(line.substr(first + 1, second - first - 1))};
}

}  // namespace vnt::git
