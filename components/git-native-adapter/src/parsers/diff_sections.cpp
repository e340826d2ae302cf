/*
 * Cuts a patch into its "diff --git" sections and keeps those that name one given path.
 * sections_of_path finds where the sections start and asks names_path about them one by one.
 * names_path tries the names in the header line first, then the file name, rename and copy lines,
 * and stops at the first hunk. Names are compared unquoted and, where Git adds them, without their
 * "a/" or "b/" side.
 */
#include "parsers/diff_sections.h"

#include <optional>
#include <vector>

#include "vantorel/git-native-adapter/diff.h"

namespace vnt::git::detail {
namespace {

constexpr std::string_view kSection = "diff --git ";

std::string_view without_side(std::string_view p) {
  if (p.starts_with("a/") || p.starts_with("b/")) p.remove_prefix(2);
  return p;
}

// The end of a C-quoted token that starts at `at` (its opening quote), past the closing one.
std::size_t quoted_end(std::string_view text, std::size_t at) {
  // A backslash skips the character after it, so an escaped quote does not end the token. An
  // unclosed token runs to the end of the text.
  for (std::size_t i = at + 1; i < text.size(); ++i) {
    if (text[i] == '\\') {
      ++i;
      continue;
    }
    if (text[i] == '"') return i + 1;
  }
  return text.size();
}

// The two names of a "diff --git" header, when they can be told apart: quoted names always,
// unquoted ones when both sides name the same path (as they do but for a rename, whose
// "rename from/to" lines name it).
std::vector<std::string> header_paths(std::string_view rest) {
  if (!rest.empty() && rest.front() == '"') {
    const std::size_t end = quoted_end(rest, 0);
    std::vector<std::string> paths{std::string(without_side(unquote_patch_path(rest.substr(0, end))))};
    if (end + 1 < rest.size()) paths.emplace_back(without_side(unquote_patch_path(rest.substr(end + 1))));
    return paths;
  }
  // Two names of equal length and the space between them make an odd length. "a/x.c b/x.c" has 11
  // characters, so half is 5: the space sits at index 5 and both sides reduce to "x.c".
  if (rest.size() % 2 == 0) return {};
  const std::size_t half = (rest.size() - 1) / 2;
  const std::string_view left = rest.substr(0, half);
  const std::string_view right = rest.substr(half + 1);
  if (rest[half] != ' ' || without_side(left) != without_side(right)) return {};
  return {std::string(without_side(left))};
}

bool names_path(std::string_view section, std::string_view path) {
  std::size_t pos = 0;
  bool first = true;
  while (pos < section.size()) {
    std::size_t end = section.find('\n', pos);
    if (end == std::string_view::npos) end = section.size();
    std::string_view line = section.substr(pos, end - pos);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    pos = end + 1;
    if (first) {
      first = false;
      for (const std::string& p : header_paths(line.substr(kSection.size())))
        if (p == path) return true;
      continue;
    }
    // Stopping here keeps hunk content from being read as a header: a deleted line "-- x" appears
    // in the patch as "--- x".
    if (line.starts_with("@@ ")) break;
    std::optional<std::string> named;
    if (line.starts_with("--- ") || line.starts_with("+++ "))
      named = std::string(without_side(unquote_patch_path(line.substr(4))));
    else if (line.starts_with("rename from ") || line.starts_with("copy from "))
      named = unquote_patch_path(line.substr(line.find(" from ") + 6));
    else if (line.starts_with("rename to ") || line.starts_with("copy to "))
      named = unquote_patch_path(line.substr(line.find(" to ") + 4));
    if (named && *named == path) return true;
  }
  return false;
}

}  // namespace

std::string sections_of_path(std::string&& patch, std::string_view path) {
  const std::string_view text = patch;
  std::vector<std::size_t> starts;
  // The search below needs a line feed before the header, so a header at the very start is
  // recorded here.
  if (text.starts_with(kSection)) starts.push_back(0);
  for (std::size_t at = text.find("\ndiff --git "); at != std::string_view::npos;
       at = text.find("\ndiff --git ", at + 1))
    starts.push_back(at + 1);
  if (starts.empty()) return std::move(patch);
  std::string kept;
  bool dropped = false;
  for (std::size_t i = 0; i < starts.size(); ++i) {
    const std::size_t end = i + 1 < starts.size() ? starts[i + 1] : text.size();
    const std::string_view section = text.substr(starts[i], end - starts[i]);
    if (names_path(section, path))
      kept.append(section);
    else
      dropped = true;
  }
  // With nothing dropped, the patch is handed back whole, including any text before its first
  // header. Otherwise that text is left out, and the result is empty if no section names the path.
  if (!dropped) return std::move(patch);
  return kept;
}

}  // namespace vnt::git::detail
