// The commits a reflog listing names, one per line.
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/refs.h"

namespace vnt::git {
namespace {

}  // namespace

std::vector<ReflogSighting> parse_reflog_sightings(std::string_view text) {
  std::vector<ReflogSighting> sightings;
  for (std::string_view line : text::split_lines(text)) {
    const std::size_t first = line.find('\x1f');
    if (first == std::string_view::npos) continue;
    const std::size_t second = line.find('\x1f', first + 1);
    if (second == std::string_view::npos) continue;
    const std::string_view oid = line.substr(0, first);
    if (oid.size() < 7 || !text::is_hex(oid)) continue;
    std::string_view date = line.substr(second + 1);
    // A fourth field, if Git ever wrote one, is not part of the date.
    date = date.substr(0, date.find('\x1f'));
    sightings.push_back({std::string(oid), std::string(line.substr(first + 1, second - first - 1)),
                         std::string(date)});
  }
  return sightings;
}

}  // namespace vnt::git
