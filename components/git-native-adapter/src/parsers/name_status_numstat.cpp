// The changed-file listings that Git prints with "--name-status -z" and "--numstat -z".
#include <string>

#include "commit_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-native-adapter/commit.h"

namespace vnt::git {
namespace {

// Hands out the NUL-separated tokens of a listing as Git's bytes (the paths among them need
// not be UTF-8; the counts and letters are ASCII).
class Tokens {
 public:
  explicit Tokens(std::string_view bytes) : rest_(bytes) {}

  // The first token of the next entry: empty tokens between entries are skipped.
  std::optional<std::string> next_entry_start() {
    while (auto token = next()) {
      if (!token->empty()) return token;
    }
    return std::nullopt;
  }

  // A token inside an entry, taken as it comes (it may be empty).
  std::optional<std::string> next() {
    if (done_) return std::nullopt;
    const std::size_t cut = rest_.find('\0');
    std::string token(rest_.substr(0, cut));
    if (cut == std::string_view::npos) {
      done_ = true;
    } else {
      rest_.remove_prefix(cut + 1);
    }
    return token;
  }

 private:
  std::string_view rest_;
  bool done_ = false;
};

// Fills path and old_path of a rename or copy from the next two tokens; false ends the
// listing or drops the entry.
bool take_two_paths(Tokens& tokens, DiffstatEntry& entry) {
  auto old_path = tokens.next();
  if (!old_path) return false;
  auto new_path = tokens.next();
  if (!new_path || new_path->empty()) return false;
  entry.path = std::move(*new_path);
  if (!old_path->empty()) entry.old_path = std::move(*old_path);
  return true;
}

// The change kind of a name-status letter; a score may follow ("R100").
std::optional<std::string> kind_of_letter(char letter) {
  switch (letter) {
    case 'A': return "added";
    case 'M': return "modified";
    case 'D': return "deleted";
    case 'R': return "renamed";
    case 'C': return "copied";
    case 'T': return "type-change";
    default: return std::nullopt;
  }
}

}  // namespace

std::vector<DiffstatEntry> parse_name_status_z(std::string_view bytes) {
  std::vector<DiffstatEntry> entries;
  Tokens tokens(bytes);
  while (auto status = tokens.next_entry_start()) {
    DiffstatEntry entry;
    if (status->front() == 'R' || status->front() == 'C') {
      if (!take_two_paths(tokens, entry)) continue;
    } else {
      auto path = tokens.next();
      if (!path || path->empty()) continue;
      entry.path = std::move(*path);
    }
    entry.change_kind = kind_of_letter(status->front());
    entries.push_back(std::move(entry));
  }
  return entries;
}

std::vector<DiffstatEntry> parse_numstat_z(std::string_view bytes) {
  std::vector<DiffstatEntry> entries;
  Tokens tokens(bytes);
  while (auto first = tokens.next_entry_start()) {
    const std::size_t tab1 = first->find('\t');
    const std::size_t tab2 = tab1 == std::string::npos ? tab1 : first->find('\t', tab1 + 1);
    if (tab2 == std::string::npos) continue;
    const std::string_view token = *first;
    DiffstatEntry entry;
    entry.additions = text::parse_unsigned<uint64_t>(token.substr(0, tab1));
    entry.deletions = text::parse_unsigned<uint64_t>(token.substr(tab1 + 1, tab2 - tab1 - 1));
    const std::string_view rest = token.substr(tab2 + 1);
    if (!rest.empty()) {
      entry.path = std::string(rest);
    } else if (!take_two_paths(tokens, entry)) {
      continue;
    }
    entries.push_back(std::move(entry));
  }
  return entries;
}

}  // namespace vnt::git
