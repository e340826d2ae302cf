// Reader of Git's unified patch text.
#include "vantorel/git-native-adapter/diff.h"

#include <algorithm>
#include <cstring>

#include "parsers/diff_lines_store.h"
#include "parsers/diff_text.h"
#include "vantorel/base/text.h"
#include "vantorel/git-domain/path_bytes.h"

namespace vnt::git {
namespace {

bool starts_with(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && std::memcmp(s.data(), prefix.data(), prefix.size()) == 0;
}

// Cuts the patch into lines: at each line feed, a carriage return right before it going with
// it; `raw` keeps that carriage return so the line's bytes can be reproduced.
class LineCursor {
 public:
  explicit LineCursor(std::string_view text) : text_(text) {}

  bool next() {
    if (pos_ >= text_.size()) return false;
    const char* start = text_.data() + pos_;
    const void* lf = std::memchr(start, '\n', text_.size() - pos_);
    std::size_t end = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - text_.data())
                         : text_.size();
    raw_ = text_.substr(pos_, end - pos_);
    ended_by_lf_ = lf != nullptr;
    line_ = raw_;
    if (lf && !line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    pos_ = lf ? end + 1 : end;
    return true;
  }

  std::string_view line() const { return line_; }
  std::string_view raw() const { return raw_; }
  bool ended_by_lf() const { return ended_by_lf_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view line_;
  std::string_view raw_;
  bool ended_by_lf_ = false;
};

std::string_view strip_side_prefix(std::string_view p) {
  if (starts_with(p, "a/") || starts_with(p, "b/")) p.remove_prefix(2);
  return p;
}

void read_hunk_ranges(std::string_view header, DiffHunk& hunk) {
  const std::vector<std::string_view> tokens = detail::split_ascii_whitespace(header);
  // Tokens after the opening "@@" up to the closing one; the section heading never counts.
  for (std::size_t k = 1; k < tokens.size() && tokens[k] != "@@"; ++k) {
    if (tokens[k].front() == '-') {
      HunkRange r = parse_hunk_range(tokens[k].substr(1));
      hunk.old_start = r.start;
      hunk.old_lines = r.count;
    } else if (tokens[k].front() == '+') {
      HunkRange r = parse_hunk_range(tokens[k].substr(1));
      hunk.new_start = r.start;
      hunk.new_lines = r.count;
    }
  }
}

bool ends_body(std::string_view line) {
  return starts_with(line, "@@ ") || (line.size() >= 11 && starts_with(line, "diff --git "));
}

}  // namespace

HunkRange parse_hunk_range(std::string_view text) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {text::parse_unsigned<uint64_t>(text).value_or(0), 1};
  return {text::parse_unsigned<uint64_t>(text.substr(0, comma)).value_or(0),
          text::parse_unsigned<uint64_t>(text.substr(comma + 1)).value_or(0)};
}

std::string unquote_patch_path(std::string_view text) {
  if (text.empty() || text.front() != '"') {
    std::size_t tab = text.find('\t');
    return std::string(text.substr(0, tab));
  }
  std::string bytes;
  std::size_t i = 1;
  while (i < text.size()) {
    char c = text[i];
    if (c == '"') break;
    if (c != '\\') {
      bytes += c;
      ++i;
      continue;
    }
    if (i + 1 >= text.size()) {  // a backslash at the very end stays
      bytes += '\\';
      break;
    }
    char e = text[i + 1];
    i += 2;
    switch (e) {
      case 'a': bytes += '\a'; continue;
      case 'b': bytes += '\b'; continue;
      case 'f': bytes += '\f'; continue;
      case 'n': bytes += '\n'; continue;
      case 'r': bytes += '\r'; continue;
      case 't': bytes += '\t'; continue;
      case 'v': bytes += '\v'; continue;
      default: break;
    }
    if (e >= '0' && e <= '7') {
      unsigned value = static_cast<unsigned>(e - '0');
      for (int k = 0; k < 2 && i < text.size() && text[i] >= '0' && text[i] <= '7'; ++k, ++i)
        value = value * 8 + static_cast<unsigned>(text[i] - '0');
      bytes += value > 255 ? '?' : static_cast<char>(value);
      continue;
    }
    bytes += e;  // backslash, quote, or any other escaped character stands for itself
  }
  return bytes;
}

namespace {

// The type a mode stands for, in the words of a type change.
std::string type_of_mode(std::string_view mode) {
  if (mode == "120000") return "symlink";
  if (mode == "160000") return "submodule";
  if (mode == "100755") return "executable";
  return "file";
}

std::string mode_after(std::string_view line, std::size_t prefix) {
  return std::string(text::trim_unicode_whitespace(line.substr(prefix)));
}

// Hunk headers are the lines that begin with "@@ ": no body line does.
std::size_t count_hunk_headers(std::string_view patch) {
  std::size_t count = starts_with(patch, "@@ ") ? 1 : 0;
  for (std::size_t at = patch.find("\n@@ "); at != std::string_view::npos;
       at = patch.find("\n@@ ", at + 4))
    ++count;
  return count;
}

FileDiff parse_patch_text(std::string&& text, std::string_view fallback_path, bool staged) {
  FileDiff diff;
  std::optional<std::string> old_path;
  std::optional<std::string> new_path;
  // A type change is two sections of one path: the old side deleted, the new one added.
  std::optional<std::string> deleted_mode;
  std::optional<std::string> added_mode;
  // Every line but the headers becomes one offset: the line feeds bound their number.
  const auto line_feeds = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  std::shared_ptr<DiffLines::Store> store = DiffLinesAccess::new_store(std::move(text), line_feeds);
  const std::string_view patch = store->text;
  // Lines of a valid patch need no check of their own.
  const bool all_utf8 = text::is_valid_utf8(patch);
  // Sized records of the lines that cannot be read in place, which go after the patch once it
  // has been read.
  std::string sized;
  auto at_of = [&](std::string_view piece) {
    return static_cast<uint64_t>(piece.data() - patch.data());
  };
  diff.hunks.reserve(count_hunk_headers(patch));
  LineCursor cursor(patch);
  bool have_line = cursor.next();
  while (have_line) {
    std::string_view line = cursor.line();
    have_line = cursor.next();
    if (line.size() < 3) continue;
    if (starts_with(line, "@@ ")) {
      DiffHunk& hunk = diff.hunks.emplace_back();
      hunk.id = "h" + std::to_string(diff.hunks.size() - 1);
      hunk.header = text::lossy_utf8(line);
      hunk.staged = staged;
      read_hunk_ranges(line, hunk);
      DiffLinesAccess::start(hunk.lines, store, have_line ? at_of(cursor.raw()) : patch.size(),
                             hunk.old_start, hunk.new_start);
      DiffLines::Position position;
      for (; have_line && !ends_body(cursor.line()); have_line = cursor.next()) {
        std::string_view body = cursor.line();
        const bool cr_before_lf = cursor.raw().size() != body.size();
        if (body.empty()) {  // the line feed before it stands as its prefix
          DiffLinesAccess::add(hunk.lines, DiffLineKind::Context, at_of(cursor.raw()), position);
          continue;
        }
        const char prefix = body.front();
        DiffLineKind kind = DiffLineKind::Context;
        switch (prefix) {
          case '\\': kind = DiffLineKind::Meta; break;
          case '-': kind = DiffLineKind::Del; break;
          case '+': kind = DiffLineKind::Add; break;
          default: break;
        }
        body.remove_prefix(1);
        // Taking off a prefix that is the first byte of a character leaves a broken one.
        const bool repaired = (!all_utf8 || static_cast<unsigned char>(prefix) >= 0x80) &&
                              detail::diff_line_needs_repair(body);
        if (repaired || !cursor.ended_by_lf() || prefix != detail::diff_line_prefix(kind)) {
          const std::size_t at =
              detail::append_sized_line(sized, kind, body, cr_before_lf, repaired);
          DiffLinesAccess::add(hunk.lines, kind, patch.size() + at, position);
          continue;
        }
        DiffLinesAccess::add(hunk.lines, kind, at_of(body), position);
      }
      continue;
    }
    if (starts_with(line, "Binary files ") || starts_with(line, "GIT binary patch")) {
      diff.is_binary = true;
    } else if (starts_with(line, "new file mode")) {
      diff.kind = ChangeKind::Added;
      added_mode = mode_after(line, 13);
    } else if (starts_with(line, "deleted file mode")) {
      diff.kind = ChangeKind::Deleted;
      deleted_mode = mode_after(line, 17);
    } else if (starts_with(line, "old mode ")) {
      diff.old_mode = mode_after(line, 9);
    } else if (starts_with(line, "new mode ")) {
      diff.new_mode = mode_after(line, 9);
    } else if (starts_with(line, "similarity index ")) {
      std::string_view number = line.substr(17);
      if (number.ends_with('%')) number.remove_suffix(1);
      diff.similarity = text::parse_unsigned<uint32_t>(number);
    } else if (starts_with(line, "rename from ")) {
      old_path = unquote_patch_path(line.substr(12));
      diff.kind = ChangeKind::Renamed;
    } else if (starts_with(line, "rename to ")) {
      new_path = unquote_patch_path(line.substr(10));
      diff.kind = ChangeKind::Renamed;
    } else if (starts_with(line, "--- ")) {
      std::string p = unquote_patch_path(line.substr(4));
      if (p == "/dev/null")
        diff.kind = ChangeKind::Added;
      else if (!old_path)
        old_path = std::string(strip_side_prefix(p));
    } else if (starts_with(line, "+++ ")) {
      std::string p = unquote_patch_path(line.substr(4));
      if (p == "/dev/null")
        diff.kind = ChangeKind::Deleted;
      else
        new_path = std::string(strip_side_prefix(p));
    }
  }
  // Nothing reads the patch through `patch` any more: the text may grow now.
  store->text.append(sized);
  if (diff.kind == ChangeKind::Renamed)
    diff.old_path = std::move(old_path);
  else
    diff.similarity.reset();  // a copy's or a rewrite's index says nothing of a rename
  diff.path = new_path ? std::move(*new_path) : std::string(fallback_path);
  // Both sides of one type only are two patches of a file, not a type change.
  if (deleted_mode && added_mode && type_of_mode(*deleted_mode) != type_of_mode(*added_mode)) {
    diff.kind = ChangeKind::Typechange;
    diff.old_mode = std::move(deleted_mode);
    diff.new_mode = std::move(added_mode);
    diff.old_type = type_of_mode(*diff.old_mode);
    diff.new_type = type_of_mode(*diff.new_mode);
  } else if (deleted_mode) {
    diff.old_mode = std::move(deleted_mode);
  } else if (added_mode) {
    diff.new_mode = std::move(added_mode);
  }
  diff.raw_path = byte_form_where_needed(diff.path);
  if (diff.old_path) diff.raw_old_path = byte_form_where_needed(*diff.old_path);
  diff.language = language_for_path(diff.path);
  diff.is_image = is_image_path(diff.path);
  return diff;
}

}  // namespace

FileDiff parse_unified_diff(std::string_view patch, std::string_view fallback_path, bool staged) {
  return parse_patch_text(std::string(patch), fallback_path, staged);
}

FileDiff parse_unified_diff_owned(std::string&& patch, std::string_view fallback_path,
                                  bool staged) {
  return parse_patch_text(std::move(patch), fallback_path, staged);
}

}  // namespace vnt::git
