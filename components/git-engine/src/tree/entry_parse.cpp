// One entry of `git ls-tree -z [--long]`: "<mode> SP <type> SP <id>[ SP <size>] TAB <path>".
#include <array>

#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine::tree {
namespace {

VntError malformed_entry() {
  return git_command_failed_error("git ls-tree -z", std::nullopt,
                                  "a tree entry was not in the format Git documents");
}

bool is_separator(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r';
}

struct Words {
  std::array<std::string_view, 4> word;
  std::size_t count = 0;
};

// At most four words: the rest is never read.
Words leading_words(std::string_view text) {
  Words words;
  std::size_t i = 0;
  while (i < text.size() && words.count < words.word.size()) {
    while (i < text.size() && is_separator(text[i])) ++i;
    const std::size_t begin = i;
    while (i < text.size() && !is_separator(text[i])) ++i;
    if (i > begin) words.word[words.count++] = text.substr(begin, i - begin);
  }
  return words;
}

}  // namespace

Result<TreeEntry> parse_entry(std::string_view entry, uint64_t position, bool with_size) {
  const std::size_t tab = entry.find('\t');
  if (tab == std::string_view::npos || tab + 1 == entry.size()) return malformed_entry();
  const std::string_view head = entry.substr(0, tab);
  if (!text::is_valid_utf8(head)) return malformed_entry();
  const Words words = leading_words(head);
  if (words.count < 3 || !git::is_full_object_id(words.word[2])) return malformed_entry();

  TreeEntry parsed;
  const std::string_view mode = words.word[0];
  const std::string_view type = words.word[1];
  if (type == "tree")
    parsed.kind = TreeEntryKind::Dir;
  else if (type == "blob")
    parsed.kind = mode.ends_with("120000") ? TreeEntryKind::Symlink : TreeEntryKind::File;
  else if (type == "commit")
    parsed.kind = TreeEntryKind::Gitlink;
  else
    return malformed_entry();
  // Git prints "-" as the size of trees and gitlinks.
  if (with_size && words.count > 3) parsed.size = text::parse_unsigned<uint64_t>(words.word[3]);
  parsed.mode = std::string(mode);
  parsed.object_id = std::string(words.word[2]);
  parsed.path = std::string(entry.substr(tab + 1));
  parsed.position = position;
  return parsed;
}

}  // namespace vnt::engine::tree
