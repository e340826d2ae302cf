// The compact line list of a hunk: offsets into a shared text, numbered from sparse marks.
#include <cstring>
#include <stdexcept>

#include "parsers/diff_lines_store.h"
#include "vantorel/base/text.h"

namespace vnt::git {
namespace {

// A sized record's mark: bit 7 set (no prefix has it), the kind in the low three bits.
constexpr unsigned char kSizedMark = 0x80;
// Shares the mark byte with the kind (bits 0 to 2) and the sized bit (bit 7), so a new flag must
// keep clear of those.
constexpr unsigned char kCrMark = 0x08;
constexpr unsigned char kRepairedMark = 0x10;
constexpr unsigned char kKindBits = 0x07;

bool on_old_side(DiffLineKind kind) {
  return kind == DiffLineKind::Context || kind == DiffLineKind::Del;
}
bool on_new_side(DiffLineKind kind) {
  return kind == DiffLineKind::Context || kind == DiffLineKind::Add;
}

// A context line moves both counters, an added or deleted one moves its own side, and a meta line
// moves neither, so it takes up no line number.
void advance(DiffLines::Position& at, DiffLineKind kind) {
  if (on_old_side(kind)) ++at.old_index;
  if (on_new_side(kind)) ++at.new_index;
}

DiffLineKind kind_of_prefix(unsigned char prefix) {
  switch (prefix) {
    case '-': return DiffLineKind::Del;
    case '+': return DiffLineKind::Add;
    case '\\': return DiffLineKind::Meta;
    default: return DiffLineKind::Context;  // " ", or the line feed before an empty line
  }
}

// Copies the bytes in the machine's own order, which read_u32 reads back the same way. Both use
// memcpy because a record may start at an unaligned place in the text.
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

bool is_ascii(std::string_view s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

}  // namespace

namespace detail {

// The 0 for a hunk header tells append that no prefix exists, which forces a sized record.
char diff_line_prefix(DiffLineKind kind) {
  switch (kind) {
    case DiffLineKind::Context: return ' ';
    case DiffLineKind::Add: return '+';
    case DiffLineKind::Del: return '-';
    case DiffLineKind::Meta: return '\\';
    case DiffLineKind::HunkHeader: break;
  }
  return 0;
}

bool diff_line_needs_repair(std::string_view bytes) {
  return !is_ascii(bytes) && !text::is_valid_utf8(bytes);
}

// For the three bytes "a\nb" without repair this writes one mark byte, the sizes 3 and 3, then the
// bytes: 12 in all, with no closing line feed. With repair, the second size is that of the
// repaired copy, which follows the original bytes.
std::size_t append_sized_line(std::string& out, DiffLineKind kind, std::string_view bytes,
                              bool cr_before_lf, bool repaired) {
  const std::string content = repaired ? text::lossy_utf8(bytes) : std::string();
  out += static_cast<char>(kSizedMark | static_cast<unsigned char>(kind) |
                           (cr_before_lf ? kCrMark : 0) | (repaired ? kRepairedMark : 0));
  const std::size_t at = out.size();
  append_u32(out, static_cast<uint32_t>(bytes.size()));
  append_u32(out, static_cast<uint32_t>(repaired ? content.size() : bytes.size()));
  out.append(bytes);
  out.append(content);
  return at;
}

}  // namespace detail

std::shared_ptr<DiffLines::Store> DiffLinesAccess::new_store(std::string&& text,
                                                             std::size_t lines) {
  auto store = std::make_shared<DiffLines::Store>();
  store->text = std::move(text);
  store->offsets.reserve(lines);
  store->marks.reserve(lines / DiffLines::Store::kMarkEvery + 1);
  return store;
}

void DiffLinesAccess::start(DiffLines& lines, std::shared_ptr<DiffLines::Store> store,
                            uint64_t base, uint64_t old_start, uint64_t new_start) {
  lines = DiffLines(old_start, new_start);
  // Must be read before the store pointer is moved away on the next line.
  lines.first_ = static_cast<uint32_t>(store->offsets.size());
  lines.store_ = std::move(store);
  lines.base_ = base;
}

DiffLines::DiffLines(uint64_t old_start, uint64_t new_start)
    : old_start_(old_start), new_start_(new_start) {}

void DiffLines::add_offset(DiffLineKind kind, uint64_t offset, Position& at) {
  Store& store = *store_;
  // The test counts lines of the whole store, not of this list, so that a mark's index is the
  // store line divided by 16. It is taken before the position advances, and so holds the numbers
  // of this very line.
  if (store.offsets.size() % Store::kMarkEvery == 0) store.marks.push_back(at);
  store.offsets.push_back(static_cast<uint32_t>(offset));
  ++size_;
  advance(at, kind);
  moved_.add_line();
}

DiffLineKind DiffLines::kind_of(std::size_t k) const {
  const auto mark = static_cast<unsigned char>(
      store_->text[base_ + store_->offsets[first_ + k] - 1]);
  if (mark & kSizedMark) return static_cast<DiffLineKind>(mark & kKindBits);
  return kind_of_prefix(mark);
}

void DiffLines::step(std::size_t k, Position& at) const { advance(at, kind_of(k)); }

DiffLines::Position DiffLines::position_of(std::size_t k) const {
  const std::size_t line = first_ + k;
  const std::size_t marked = line - line % Store::kMarkEvery;
  Position at;
  std::size_t from = first_;
  if (marked >= first_) {
    at = store_->marks[marked / Store::kMarkEvery];
    from = marked;
  }
  for (; from < line; ++from) step(from - first_, at);
  return at;
}

// `at` must be the position of line k itself, as the line numbers are taken from it unchecked. The
// views in the result point into the store's text and hold only while that text stays unchanged.
DiffLine DiffLines::line_at(std::size_t k, Position at) const {
  const std::string& text = store_->text;
  const uint64_t where = base_ + store_->offsets[first_ + k];
  const auto mark = static_cast<unsigned char>(text[where - 1]);
  const char* bytes = text.data() + where;
  DiffLine line;
  if (mark & kSizedMark) {
    line.kind = static_cast<DiffLineKind>(mark & kKindBits);
    line.cr_before_lf = (mark & kCrMark) != 0;
    const uint32_t size = read_u32(bytes);
    const uint32_t content_size = read_u32(bytes + sizeof size);
    bytes += 2 * sizeof size;
    if (mark & kRepairedMark) {
      line.raw_bytes = std::string_view(bytes, size);
      line.content = std::string_view(bytes + size, content_size);
    } else {
      line.content = std::string_view(bytes, size);
    }
  } else {
    line.kind = kind_of_prefix(mark);
    const std::size_t room = text.size() - where;
    const void* lf = std::memchr(bytes, '\n', room);
    std::size_t span = lf ? static_cast<std::size_t>(static_cast<const char*>(lf) - bytes) : room;
    // A carriage return is split off only before a line feed: "a\r\n" reads as "a" with the flag
    // set, while "a\r" at the end of the text keeps its last byte.
    if (lf && span > 0 && bytes[span - 1] == '\r') {
      line.cr_before_lf = true;
      --span;
    }
    line.content = std::string_view(bytes, span);
  }
  if (on_old_side(line.kind)) line.old_line_no = old_start_ + at.old_index;
  if (on_new_side(line.kind)) line.new_line_no = new_start_ + at.new_index;
  if (const uint32_t id = moved_.at(k); id != 0) line.moved_block_id = id;
  return line;
}

DiffLine DiffLines::at(std::size_t k) const {
  if (k >= size()) throw std::out_of_range("DiffLines::at");
  return (*this)[k];
}

// The same lines, written again into a store of this list's own.
void DiffLines::take_own_store() {
  DiffLines own(old_start_, new_start_);
  own.store_ = std::make_shared<Store>();
  own.reserve(size_);
  Position at;
  for (std::size_t k = 0; k < size_; ++k) {
    const DiffLine line = line_at(k, at);
    // Passes the original bytes where the line has them, so that append makes the repair again
    // instead of taking the repaired text for the original.
    own.append(line.kind, line.raw_bytes.value_or(line.content), line.cr_before_lf);
    advance(at, line.kind);
  }
  // The appends gave the new list unmarked lines, so the block ids are carried over once all lines
  // are written.
  own.moved_ = std::move(moved_);
  *this = std::move(own);
}

void DiffLines::reserve(std::size_t n) {
  if (!store_) store_ = std::make_shared<Store>();
  // Skipped when the store is shared, since append will then move to a store of its own anyway.
  if (store_.use_count() == 1) store_->offsets.reserve(first_ + n);
}

void DiffLines::append(DiffLineKind kind, std::string_view bytes, bool cr_before_lf) {
  // Only a list alone with its store, holding the store's last lines, grows it in place:
  // any other would change lines that some other list or copy reads.
  if (!store_ || store_.use_count() != 1 || first_ + size_ != store_->offsets.size())
    take_own_store();
  // The new line's position is the last line's, moved on past that line; for an empty list it is
  // the start.
  Position end;
  if (size_ > 0) {
    end = position_of(size_ - 1);
    step(size_ - 1, end);
  }
  std::string& text = store_->text;
  const char prefix = detail::diff_line_prefix(kind);
  const bool repaired = detail::diff_line_needs_repair(bytes);
  uint64_t at = 0;
  // These are the lines that a scan for the next line feed would read back wrongly. For instance
  // "a\r" without the flag would come back as "a" with it.
  if (prefix == 0 || repaired || bytes.find('\n') != std::string_view::npos ||
      (!cr_before_lf && bytes.ends_with('\r'))) {
    at = detail::append_sized_line(text, kind, bytes, cr_before_lf, repaired);
  } else {
    text += prefix;
    // Taken after the prefix is written, because kind_of looks for the prefix at the offset minus
    // one.
    at = text.size();
    text.append(bytes);
    if (cr_before_lf) text += '\r';
    text += '\n';
  }
  add_offset(kind, at - base_, end);
}

void DiffLines::set_moved_block_id(std::size_t k, uint32_t id) { moved_.set(k, id, size_); }

bool operator==(const DiffLines& a, const DiffLines& b) {
  if (a.size() != b.size()) return false;
  for (auto i = a.begin(), j = b.begin(); i != a.end(); ++i, ++j)
    if (*i != *j) return false;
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

}  // namespace vnt::git
