/*
 * Checks, repairs, measures, trims, cuts and splits UTF-8 text byte by byte, without any locale.
 * Validation, repair and white-space tests share one strict decoder, which reports either a
 * sequence's length or how many bytes to skip. Counting and cutting only look for bytes that are
 * not continuation bytes, so they rely on the caller passing valid UTF-8. Functions that return
 * views point into the caller's text, which must outlive them; those that return strings own their
 * copy. Nothing here keeps state between calls.
 */
#include "vantorel/base/text.h"
#include "vantorel/base/truncate.h"

#include <cstdint>
#include <cstring>
#include <utility>

namespace vnt::text {
namespace {

// Length of the well-formed UTF-8 sequence at the start of `s`, or 0 when ill-formed;
// `bad_len` receives the length of the maximal ill-formed prefix to replace.
std::size_t well_formed_length(std::string_view s, std::size_t& bad_len, char32_t* out) {
  // Reads the first byte unchecked, so callers must pass a non-empty view.
  const auto b0 = static_cast<unsigned char>(s[0]);
  bad_len = 1;
  if (b0 < 0x80) {
    if (out) *out = b0;
    return 1;
  }
  std::size_t need;
  char32_t cp;
  // These bounds apply to the second byte only; some lead bytes narrow them below.
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    need = 1;
    cp = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    need = 2;
    cp = b0 & 0x0F;
    // After 0xE0 a second byte under 0xA0 would be an overlong form of a two-byte character; after
    // 0xED one above 0x9F would encode a surrogate.
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    need = 3;
    cp = b0 & 0x07;
    // 0xF0 needs at least 0x90 to avoid overlong forms, and 0xF4 at most 0x8F to stay within
    // U+10FFFF.
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    // Covers stray continuation bytes, 0xC0, 0xC1 and 0xF5 upward, none of which can begin a
    // sequence; bad_len stays 1.
    return 0;
  }
  for (std::size_t i = 1; i <= need; ++i) {
    if (i >= s.size()) return 0;
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < lo || b > hi) return 0;
    // From the third byte on, the full continuation range holds again.
    lo = 0x80;
    hi = 0xBF;
    cp = (cp << 6) | (b & 0x3F);
    // Counts the bytes accepted so far: for E2 82 followed by "z" it ends at 2, so both bytes
    // become one replacement and "z" is kept.
    bad_len = i + 1;
  }
  if (out) *out = cp;
  return need + 1;
}

// Decodes the scalar value that ends at `end` in valid UTF-8; returns its start.
std::size_t previous_char(std::string_view s, std::size_t end, char32_t& cp) {
  // Needs end > 0, or the subtraction wraps around.
  std::size_t start = end - 1;
  while (start > 0 && (static_cast<unsigned char>(s[start]) & 0xC0) == 0x80) --start;
  std::size_t bad;
  // Should the bytes not form exactly one sequence, U+FFFD stands in; it is not white space, so
  // trimming stops there.
  if (well_formed_length(s.substr(start, end - start), bad, &cp) != end - start) cp = 0xFFFD;
  return start;
}

}  // namespace

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    // Fast path over ASCII runs.
    std::size_t j = i;
    while (j < bytes.size() && static_cast<unsigned char>(bytes[j]) < 0x80) ++j;
    out.append(bytes.data() + i, j - i);
    i = j;
    if (i >= bytes.size()) break;
    std::size_t bad;
    std::size_t len = well_formed_length(bytes.substr(i), bad, nullptr);
    if (len) {
      out.append(bytes.data() + i, len);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      // The skip is at least one byte, so the loop always moves forward.
      i += bad;
    }
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  // Long texts (whole log files) are nearly all ASCII: from an ASCII byte on, 32 and then
  // eight bytes at a time while none has its high bit set.
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  // Words beyond `count` stay zero and cannot affect the test; memcpy allows reading at any
  // alignment.
  const auto ascii_words = [&](std::size_t at, std::size_t count) {
    std::uint64_t words[4] = {};
    std::memcpy(words, bytes.data() + at, count * 8);
    return ((words[0] | words[1] | words[2] | words[3]) & kHighBits) == 0;
  };
  std::size_t i = 0;
  while (i < bytes.size()) {
    if (static_cast<unsigned char>(bytes[i]) < 0x80) {
      while (i + 32 <= bytes.size() && ascii_words(i, 4)) i += 32;
      while (i + 8 <= bytes.size() && ascii_words(i, 1)) i += 8;
      // Steps over a single ASCII byte when fewer than eight remain or a non-ASCII byte lies
      // within the next eight; otherwise the outer loop decodes what is at `i`.
      if (i < bytes.size() && static_cast<unsigned char>(bytes[i]) < 0x80) ++i;
      continue;
    }
    std::size_t bad;
    std::size_t len = well_formed_length(bytes.substr(i), bad, nullptr);
    if (!len) return false;
    i += len;
  }
  return true;
}

std::size_t char_count(std::string_view utf8) {
  std::size_t n = 0;
  // Each character has exactly one byte that is not of the form 10xxxxxx, so "caf\xC3\xA9" counts
  // 4 from 5 bytes.
  for (char c : utf8)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

bool is_unicode_whitespace(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

std::string_view trim_end_unicode_whitespace(std::string_view s) {
  std::size_t end = s.size();
  while (end > 0) {
    char32_t cp;
    std::size_t start = previous_char(s, end, cp);
    if (!is_unicode_whitespace(cp)) break;
    end = start;
  }
  return s.substr(0, end);
}

std::string_view trim_unicode_whitespace(std::string_view s) {
  std::size_t begin = 0;
  while (begin < s.size()) {
    char32_t cp = 0xFFFD;
    std::size_t bad;
    std::size_t len = well_formed_length(s.substr(begin), bad, &cp);
    // An ill-formed byte ends the trimming just as a visible character does.
    if (!len || !is_unicode_whitespace(cp)) break;
    begin += len;
  }
  // For text that is all white space, `begin` equals the size and the remainder is a valid empty
  // view.
  return trim_end_unicode_whitespace(s.substr(begin));
}

std::string_view trim_ascii_whitespace(std::string_view s) {
  auto is_space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

bool contains_unicode_whitespace(std::string_view s) {
  std::size_t at = 0;
  while (at < s.size()) {
    char32_t cp = 0xFFFD;
    std::size_t bad = 1;
    const std::size_t len = well_formed_length(s.substr(at), bad, &cp);
    if (len == 0) {
      // Ill-formed bytes are skipped, not treated as a match, so white space after them is still
      // found.
      at += bad;
      continue;
    }
    if (is_unicode_whitespace(cp)) return true;
    at += len;
  }
  return false;
}

std::optional<std::size_t> find_byte(char byte, std::string_view bytes) {
  // The library's search (memchr) already reads a machine word or more at a time.
  const std::size_t at = bytes.find(byte);
  if (at == std::string_view::npos) return std::nullopt;
  return at;
}

bool contains_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    const auto b = static_cast<unsigned char>(s[i]);
    // Safe to test byte by byte, because every byte of a multi-byte sequence is 0x80 or above.
    if (b < 0x20 || b == 0x7F) return true;
    // 0xC2 only ever leads a sequence, so a following 0x80..0x9F is always U+0080..U+009F.
    if (b == 0xC2 && i + 1 < s.size()) {
      const auto next = static_cast<unsigned char>(s[i + 1]);
      if (next >= 0x80 && next <= 0x9F) return true;
    }
  }
  return false;
}

namespace {

// The byte length of the first `max_chars` scalar values, or npos when the text has no more.
std::size_t prefix_bytes(std::string_view utf8, std::size_t max_chars) {
  std::size_t chars = 0;
  std::size_t i = 0;
  while (i < utf8.size() && chars < max_chars) {
    ++i;
    while (i < utf8.size() && (static_cast<unsigned char>(utf8[i]) & 0xC0) == 0x80) ++i;
    ++chars;
  }
  // Reaching the end means nothing was left over: with a bound of 4, "abcd" gives npos and "abcde"
  // gives 4. A bound of 0 gives 0 for any non-empty text.
  return i >= utf8.size() ? std::string_view::npos : i;
}

constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

}  // namespace

std::string truncate_chars_with_ellipsis(std::string_view utf8, std::size_t max_chars) {
  const std::size_t cut = prefix_bytes(utf8, max_chars);
  if (cut == std::string_view::npos) return std::string(utf8);
  // Trimming follows the cut, so "abc de" at 4 becomes "abc" plus the ellipsis, which is added on
  // top of the bound.
  std::string out(trim_end_unicode_whitespace(utf8.substr(0, cut)));
  out += kEllipsis;
  return out;
}

TruncatedText truncate_chars(std::string_view utf8, std::size_t max_chars) {
  const std::size_t cut = prefix_bytes(utf8, max_chars);
  if (cut == std::string_view::npos) return {std::string(utf8), false};
  std::string out(utf8.substr(0, cut));
  out += kEllipsis;
  return {std::move(out), true};
}

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    std::size_t nl = text.find('\n');
    std::string_view line = text.substr(0, nl);
    // A "\r" at the very end without "\n" stays part of the line.
    if (nl != std::string_view::npos && line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (nl == std::string_view::npos) break;
    // Text ending in "\n" is now empty, so no extra blank line is added; "a\n" gives one line.
    text.remove_prefix(nl + 1);
  }
  return lines;
}

std::string ascii_lowercase(std::string_view text) {
  // Bytes of multi-byte characters fall outside A to Z, so the copy keeps its length and its
  // non-ASCII text.
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace vnt::text
