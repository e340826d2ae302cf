// One entry of `git ls-tree -z [--long]`: "<mode> SP <type> SP <id>[ SP <size>] TAB <path>".
#include <array>

#include "tree/entry_fields.h"
#include "vantorel/base/decimal.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/git-domain.h"
#include "vantorel/git-engine/tree.h"
#include "vantorel/git-native-adapter/git-native-adapter.h"

namespace vnt::engine::tree {
namespace {

// Reads a raw listing entry in two layers: entry_fields checks it and cuts it into views, and
// parse_entry copies those views into a TreeEntry and adds position and size. Both report a bad
// format with this one error.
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
  // Runs of separators yield no empty words, so a size padded with spaces is still the fourth
  // word. Slots from count on stay empty.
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

Result<TreeEntryFields> entry_fields(std::string_view entry) {
  // The first tab ends the head; later tabs belong to the path, which -z leaves unquoted.
  const std::size_t tab = entry.find('\t');
  if (tab == std::string_view::npos || tab + 1 == entry.size()) return malformed_entry();
  const std::string_view head = entry.substr(0, tab);
  // Only the head must be UTF-8, because a path may hold other bytes.
  if (!text::is_valid_utf8(head)) return malformed_entry();
  const Words words = leading_words(head);
  if (words.count < 3 || !git::is_full_object_id(words.word[2])) return malformed_entry();

  TreeEntryFields fields;
  fields.mode = words.word[0];
  const std::string_view type = words.word[1];
  // The type word decides the kind, and the mode only separates links from files: "120000 blob" is
  // a Symlink, "100644 blob" a File, "160000 commit" a Gitlink. Another type is refused.
  if (type == "tree")
    fields.kind = TreeEntryKind::Dir;
  else if (type == "blob")
    fields.kind = fields.mode.ends_with("120000") ? TreeEntryKind::Symlink : TreeEntryKind::File;
  else if (type == "commit")
    fields.kind = TreeEntryKind::Gitlink;
  else
    return malformed_entry();
  fields.object_id = words.word[2];
  if (words.count > 3) fields.size = words.word[3];
  fields.path = entry.substr(tab + 1);
  return fields;
}

Result<TreeEntry> parse_entry(std::string_view entry, uint64_t position, bool with_size) {
  VNT_TRY(const TreeEntryFields fields, entry_fields(entry));
  TreeEntry parsed;
  parsed.kind = fields.kind;
  // Git prints "-" as the size of trees and gitlinks.
  if (with_size && !fields.size.empty()) parsed.size = text::parse_unsigned<uint64_t>(fields.size);
  // Copied because the fields point into the entry, and a view from read_entry holds only until
  // the next read.
  parsed.mode = std::string(fields.mode);
  parsed.object_id = std::string(fields.object_id);
  parsed.path = std::string(fields.path);
  parsed.position = position;
  return parsed;
}

}  // namespace vnt::engine::tree
