// Reader of Git's unified patch text.
#include "vantorel/git-native-adapter/diff.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "parsers/diff_text.h"
#include "vantorel/base/text.h"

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
    line_ = raw_;
    if (lf && !line_.empty() && line_.back() == '\r') line_.remove_suffix(1);
    pos_ = lf ? end + 1 : end;
    return true;
  }

  std::string_view line() const { return line_; }
  std::string_view raw() const { return raw_; }

 private:
  std::string_view text_;
  std::size_t pos_ = 0;
  std::string_view line_;
  std::string_view raw_;
};

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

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

constexpr uint8_t kCrBeforeLf = 1;
// The line is a sized record (see DiffLines::Entry).
constexpr uint8_t kSized = 2;
// ... whose bytes were not UTF-8, so its content is their repaired copy.
constexpr uint8_t kRepaired = 4;

void append_u32(std::string& out, uint32_t value) {
  char bytes[sizeof value];
  std::memcpy(bytes, &value, sizeof value);
  out.append(bytes, sizeof value);
}

uint32_t read_u32(const char* at) {
  uint32_t value = 0;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// The record of a sized line: its bytes and, when they are not UTF-8, their repaired copy.
void append_sized(std::string& out, std::string_view bytes, bool repaired) {
  const std::string content = repaired ? text::lossy_utf8(bytes) : std::string();
  append_u32(out, static_cast<uint32_t>(bytes.size()));
  append_u32(out, static_cast<uint32_t>(repaired ? content.size() : bytes.size()));
  out.append(bytes);
  out.append(content);
}

bool needs_repair(std::string_view bytes) { return !is_ascii(bytes) && !text::is_valid_utf8(bytes); }

}  // namespace

// The patch reader's way in: lines that point into the patch text, which the list's text is.
struct DiffLinesAccess {
  static void start(DiffLines& lines, std::shared_ptr<std::string> text, uint64_t base,
                    uint64_t old_start, uint64_t new_start) {
    lines = DiffLines();
    lines.text_ = std::move(text);
    lines.base_ = base;
    lines.old_start_ = old_start;
    lines.new_start_ = new_start;
  }
  // A line whose bytes lie in the text at `at`; `stop` is where they end, line end included.
  static void add(DiffLines& lines, DiffLineKind kind, uint64_t at, uint64_t stop,
                  bool cr_before_lf) {
    lines.add_entry(kind, static_cast<uint32_t>(at - lines.base_),
                    cr_before_lf ? kCrBeforeLf : 0);
    lines.end_ = static_cast<uint32_t>(stop - lines.base_);
  }
  // A line whose repaired record lies in the text at `at`, once the reader has put it there.
  static void add_repaired(DiffLines& lines, DiffLineKind kind, uint64_t at, bool cr_before_lf) {
    lines.add_entry(kind, static_cast<uint32_t>(at - lines.base_),
                    static_cast<uint8_t>(kSized | kRepaired | (cr_before_lf ? kCrBeforeLf : 0)));
  }
};

DiffLines::DiffLines(std::shared_ptr<std::string> text, uint64_t old_start, uint64_t new_start)
    : text_(std::move(text)),
      base_(text_ ? text_->size() : 0),
      appendable_(true),
      old_start_(old_start),
      new_start_(new_start) {}

namespace {

bool on_old_side(DiffLineKind kind) {
  return kind == DiffLineKind::Context || kind == DiffLineKind::Del;
}
bool on_new_side(DiffLineKind kind) {
  return kind == DiffLineKind::Context || kind == DiffLineKind::Add;
}

}  // namespace

void DiffLines::add_entry(DiffLineKind kind, uint32_t offset, uint8_t flags) {
  Entry e;
  if (!entries_.empty()) {
    const Entry& last = entries_.back();
    e.old_index = last.old_index + (on_old_side(last.kind) ? 1 : 0);
    e.new_index = last.new_index + (on_new_side(last.kind) ? 1 : 0);
  }
  e.kind = kind;
  e.offset = offset;
  e.flags = flags;
  entries_.push_back(e);
  if (!moved_.empty()) moved_.push_back(0);
}

// The same lines, written again into a text of this list's own.
void DiffLines::take_own_text() {
  DiffLines own(std::make_shared<std::string>(), old_start_, new_start_);
  own.entries_.reserve(entries_.size());
  for (std::size_t k = 0; k < entries_.size(); ++k) {
    const DiffLine line = (*this)[k];
    own.append(line.kind, line.raw_bytes.value_or(line.content), line.cr_before_lf);
  }
  own.moved_ = std::move(moved_);
  *this = std::move(own);
}

void DiffLines::append(DiffLineKind kind, std::string_view bytes, bool cr_before_lf) {
  if (!text_ || !appendable_ || text_->size() != base_ + end_) take_own_text();
  const auto offset = static_cast<uint32_t>(text_->size() - base_);
  uint8_t flags = cr_before_lf ? kCrBeforeLf : 0;
  const bool repaired = needs_repair(bytes);
  if (repaired || bytes.find('\n') != std::string_view::npos) {
    flags |= kSized | (repaired ? kRepaired : 0);
    append_sized(*text_, bytes, repaired);
  } else {
    text_->append(bytes);
    if (cr_before_lf) *text_ += '\r';
    *text_ += '\n';
  }
  end_ = static_cast<uint32_t>(text_->size() - base_);
  add_entry(kind, offset, flags);
}

DiffLine DiffLines::operator[](std::size_t k) const {
  const Entry& e = entries_[k];
  DiffLine line;
  line.kind = e.kind;
  line.cr_before_lf = (e.flags & kCrBeforeLf) != 0;
  const char* bytes = text_->data() + base_ + e.offset;
  if (e.flags & kSized) {
    const uint32_t size = read_u32(bytes);
    const uint32_t content_size = read_u32(bytes + sizeof size);
    bytes += 2 * sizeof size;
    if (e.flags & kRepaired) {
      line.raw_bytes = std::string_view(bytes, size);
      line.content = std::string_view(bytes + size, content_size);
    } else {
      line.content = std::string_view(bytes, size);
    }
  } else {
    const std::size_t room = end_ - e.offset;
    const void* lf = std::memchr(bytes, '\n', room);
    std::size_t span = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : room;
    if (line.cr_before_lf && span > 0) --span;
    line.content = std::string_view(bytes, span);
  }
  if (on_old_side(e.kind)) line.old_line_no = old_start_ + e.old_index;
  if (on_new_side(e.kind)) line.new_line_no = new_start_ + e.new_index;
  if (!moved_.empty() && moved_[k] != 0) line.moved_block_id = moved_[k];
  return line;
}

DiffLine DiffLines::at(std::size_t k) const {
  if (k >= size()) throw std::out_of_range("DiffLines::at");
  return (*this)[k];
}

void DiffLines::set_moved_block_id(std::size_t k, uint32_t id) {
  if (moved_.empty()) moved_.assign(entries_.size(), 0);
  moved_[k] = id;
}

bool operator==(const DiffLines& a, const DiffLines& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) return false;
  return true;
}

std::string_view diff_line_kind_text(DiffLineKind kind) {
  switch (kind) {
    case DiffLineKind::Context: return "context";
    case DiffLineKind::Add: return "add";
    case DiffLineKind::Del: return "del";
    case DiffLineKind::HunkHeader: return "hunk-header";
    case DiffLineKind::Meta: return "meta";
  }
  return "context";
}

HunkRange parse_hunk_range(std::string_view text) {
  std::size_t comma = text.find(',');
  if (comma == std::string_view::npos) return {detail::parse_unsigned<uint64_t>(text).value_or(0), 1};
  return {detail::parse_unsigned<uint64_t>(text.substr(0, comma)).value_or(0),
          detail::parse_unsigned<uint64_t>(text.substr(comma + 1)).value_or(0)};
}

std::string unquote_patch_path(std::string_view text) {
  if (text.empty() || text.front() != '"') {
    std::size_t tab = text.find('\t');
    return text::lossy_utf8(text.substr(0, tab));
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
  return text::lossy_utf8(bytes);
}

namespace {

// Hunk headers are the lines that begin with "@@ ": no body line does.
std::size_t count_hunk_headers(std::string_view patch) {
  std::size_t count = starts_with(patch, "@@ ") ? 1 : 0;
  for (std::size_t at = patch.find("\n@@ "); at != std::string_view::npos;
       at = patch.find("\n@@ ", at + 4))
    ++count;
  return count;
}

FileDiff parse_patch_text(std::shared_ptr<std::string> text, std::string_view fallback_path,
                          bool staged) {
  FileDiff diff;
  std::optional<std::string> old_path;
  std::optional<std::string> new_path;
  const std::string_view patch = *text;
  // Lines of a valid patch need no check of their own.
  const bool all_utf8 = text::is_valid_utf8(patch);
  // Records of repaired lines, which go after the patch once it has been read.
  std::string repairs;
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
      DiffLinesAccess::start(hunk.lines, text, have_line ? at_of(cursor.raw()) : patch.size(),
                             hunk.old_start, hunk.new_start);
      // The header's counts bound the body of a well-formed hunk; they only size the list,
      // which is cut to its length once read (they over-count it by up to half).
      hunk.lines.reserve(static_cast<std::size_t>(
          std::min<uint64_t>(hunk.old_lines + hunk.new_lines, 1u << 16)));
      for (; have_line && !ends_body(cursor.line()); have_line = cursor.next()) {
        const std::string_view raw = cursor.raw();
        std::string_view body = cursor.line();
        const bool cr_before_lf = raw.size() != body.size();
        const uint64_t stop = at_of(raw) + raw.size();
        if (body.empty()) {
          DiffLinesAccess::add(hunk.lines, DiffLineKind::Context, at_of(raw), stop, cr_before_lf);
          continue;
        }
        DiffLineKind kind = DiffLineKind::Context;
        switch (body.front()) {
          case '\\': kind = DiffLineKind::Meta; break;
          case '-': kind = DiffLineKind::Del; break;
          case '+': kind = DiffLineKind::Add; break;
          default: break;
        }
        body.remove_prefix(1);
        if (!all_utf8 && needs_repair(body)) {
          DiffLinesAccess::add_repaired(hunk.lines, kind, patch.size() + repairs.size(),
                                        cr_before_lf);
          append_sized(repairs, body, true);
          continue;
        }
        DiffLinesAccess::add(hunk.lines, kind, at_of(body), stop, cr_before_lf);
      }
      hunk.lines.shrink_to_fit();
      continue;
    }
    if (starts_with(line, "Binary files ") || starts_with(line, "GIT binary patch")) {
      diff.is_binary = true;
    } else if (starts_with(line, "new file mode")) {
      diff.kind = ChangeKind::Added;
    } else if (starts_with(line, "deleted file mode")) {
      diff.kind = ChangeKind::Deleted;
    } else if (starts_with(line, "similarity index ")) {
      std::string_view number = line.substr(17);
      if (number.ends_with('%')) number.remove_suffix(1);
      diff.similarity = detail::parse_unsigned<uint32_t>(number);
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
  text->append(repairs);
  if (diff.kind == ChangeKind::Renamed)
    diff.old_path = std::move(old_path);
  else
    diff.similarity.reset();  // a copy's or a rewrite's index says nothing of a rename
  diff.path = new_path ? std::move(*new_path) : std::string(fallback_path);
  diff.language = language_for_path(diff.path);
  diff.is_image = is_image_path(diff.path);
  return diff;
}

}  // namespace

FileDiff parse_unified_diff(std::string_view patch, std::string_view fallback_path, bool staged) {
  return parse_patch_text(std::make_shared<std::string>(patch), fallback_path, staged);
}

FileDiff parse_unified_diff_owned(std::string&& patch, std::string_view fallback_path,
                                  bool staged) {
  return parse_patch_text(std::make_shared<std::string>(std::move(patch)), fallback_path, staged);
}

}  // namespace vnt::git
