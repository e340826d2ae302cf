/*
 * Finds the default branch in symref output, reading a line such as "ref: refs/heads/main", a tab,
 * "HEAD".
 */
#include "vantorel/git-native-adapter/remotes.h"

#include "vantorel/base/text.h"

namespace vnt::git {

std::optional<std::string> parse_symref_default_branch(std::string_view text) {
  constexpr std::string_view kRef = "ref: ";
  for (std::string_view line : text::split_lines(text)) {
    if (!line.starts_with(kRef)) continue;
    const std::size_t tab = line.find('\t');
    if (tab == std::string_view::npos) continue;
    if (text::trim_unicode_whitespace(line.substr(tab + 1)) != "HEAD") continue;
    // In that line the tab is at offset 20, so 15 characters from offset 5 remain:
    // "refs/heads/main", returned with its prefix.
    std::string_view target = line.substr(kRef.size(), tab - kRef.size());
    if (target.starts_with("refs/heads/")) return std::string(target);
  }
  return std::nullopt;
}

}  // namespace vnt::git
