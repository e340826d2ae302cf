/*
 * Parses stash listings into entries, per-stash file counts and bare ids. An entry is a line of
 * fields parted by the byte 0x1f, while the counts come from NUL-separated chunks, each a header
 * line of object ids followed by one line per file. The three parsers share no state, and the
 * first two drop a record that lacks the expected shape instead of failing the whole listing.
 */
#include <string>
#include <string_view>
#include <vector>

#include "status_support.h"
#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/stashes.h"
#include "vantorel/git-native-adapter/state_token.h"

namespace vnt::git {
namespace {

// Splits "WIP on <branch>: <text>" and "On <branch>: <text>"; anything else is all message.
void split_subject(std::string_view subject, StashEntry& entry) {
  for (std::string_view prefix : {std::string_view("On "), std::string_view("WIP on ")}) {
    if (subject.size() < prefix.size() || subject.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = subject.substr(prefix.size());
    // Git allows no colon in a branch name, so the first ": " ends it: "WIP on main: 1a2b fix: x"
    // gives "main" and "1a2b fix: x".
    std::size_t colon = rest.find(": ");
    if (colon == std::string_view::npos) continue;
    entry.branch = std::string(rest.substr(0, colon));
    entry.message = std::string(rest.substr(colon + 2));
    return;
  }
  entry.message = std::string(subject);
}

uint32_t parse_selector_index(std::string_view selector) {
  // "stash@{3}" is cut to "3" and gives 3; a selector that does not parse gives 0, which callers
  // cannot tell from the newest stash.
  if (selector.substr(0, 7) == "stash@{") selector.remove_prefix(7);
  while (!selector.empty() && selector.back() == '}') selector.remove_suffix(1);
  return text::parse_unsigned<uint32_t>(selector).value_or(0);
}

}  // namespace

std::vector<StashEntry> parse_stash_entries(std::string_view output) {
  std::vector<StashEntry> entries;
  for (std::string_view line : text::split_lines(output)) {
    std::string_view fields[5];
    std::size_t count = 0;
    while (count < 5) {
      std::size_t sep = line.find('\x1f');
      fields[count++] = line.substr(0, sep);
      if (sep == std::string_view::npos) break;
      line.remove_prefix(sep + 1);
    }
    // Fewer than five fields drop the line; text after a fifth separator is ignored.
    if (count < 5) continue;

    StashEntry entry;
    entry.index = parse_selector_index(fields[0]);
    entry.oid = std::string(fields[1]);
    auto parents = status_support::split_words(fields[2]);
    if (!parents.empty()) entry.base_oid = std::string(parents.front());
    // A stash commit's parents are its base, the saved index and, when untracked files were
    // stashed, a third commit that holds them.
    entry.includes_untracked = parents.size() > 2;
    split_subject(fields[3], entry);
    entry.created_at = std::string(fields[4]);
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::unordered_map<std::string, StashFileCount> parse_stash_file_counts(
    std::string_view output) {
  std::unordered_map<std::string, StashFileCount> counts;
  status_support::NulPieces chunks(output);
  while (auto chunk = chunks.next()) {
    std::optional<std::vector<std::string_view>> header;
    StashFileCount count;
    for (std::string_view line : text::split_lines(*chunk)) {
      if (text::trim_unicode_whitespace(line).empty()) continue;
      if (!header) {
        header = status_support::split_words(line);
        continue;
      }
      ++count.files;
    }
    // The first non-blank line must open with a full id, or the chunk is dropped along with its
    // count.
    if (!header || header->empty() || !is_full_object_id(header->front())) continue;
    // Word 0 is the stash itself, so its third parent is word 3.
    if (header->size() >= 4 && is_full_object_id((*header)[3])) {
      count.third_parent = std::string((*header)[3]);
    }
    counts.insert_or_assign(std::string(header->front()), std::move(count));
  }
  return counts;
}

}  // namespace vnt::git

namespace vnt::git {

std::vector<std::string> parse_stash_ids(std::string_view output) {
  std::vector<std::string> ids;
  for (std::string_view line : text::split_lines(output)) {
    const std::string_view trimmed = text::trim_unicode_whitespace(line);
    if (!trimmed.empty()) ids.emplace_back(trimmed);
  }
  return ids;
}

}  // namespace vnt::git
