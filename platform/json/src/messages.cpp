/*
 * Words the failures of reading and formats floats, JSON strings and UTF-8. A message is made in
 * two steps: a `found_` function describes the value that was met, then invalid_type or
 * invalid_value joins that text to what was expected, while unknown_variant does both at once.
 * found_value picks the describer by kind, and found_float leans on format_float for its digits.
 * The functions keep no state: they return a new string or append to the caller's, and they add no
 * line or column.
 */
#include "messages.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "vantorel/json/json.h"

namespace vnt::json::detail {
namespace {

// Decodes one scalar value of well-formed UTF-8 at `i`; ill-formed bytes give U+FFFD.
char32_t decode_utf8(std::string_view s, std::size_t& i) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b = byte(i);
  // The high bits of the first byte give the length; 0 stands for a byte that cannot start a
  // sequence, such as a continuation byte.
  std::size_t len = b < 0x80 ? 1 : (b >> 5) == 0x6 ? 2 : (b >> 4) == 0xE ? 3 : (b >> 3) == 0x1E ? 4 : 0;
  if (len == 0 || i + len > s.size()) {
    // Steps over one byte rather than the whole claimed length, so the bytes after it are decoded
    // afresh and the caller's loop still advances.
    ++i;
    return 0xFFFD;
  }
  // The mask keeps the payload bits of the first byte. For C3 A9, len is 2, the mask 0x1F and cp
  // starts as 3; the loop then gives (3 << 6) | 0x29 = 0xE9.
  char32_t cp = len == 1 ? b : b & (0xFF >> (len + 1));
  for (std::size_t k = 1; k < len; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  i += len;
  return cp;
}

}  // namespace

// Expects a code point up to 0x10FFFF and does not check for surrogates; parse_escape joins
// surrogate pairs before calling. U+20AC takes the three-byte branch and becomes E2 82 AC.
void append_utf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

struct Range {
  char32_t first, last;
};

// Both ends of a range are included. The scan is linear because the tables are not kept in
// ascending order, so a binary search would miss entries.
bool in_ranges(char32_t cp, const Range* ranges, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i)
    if (cp >= ranges[i].first && cp <= ranges[i].last) return true;
  return false;
}

// Combining marks that a debug-quoted text shows as escapes rather than letting them
// join the quotation mark (the common blocks; not the whole Unicode property).
constexpr Range kGraphemeExtend[] = {
    {0x300, 0x36F},   {0x483, 0x489},   {0x591, 0x5BD},   {0x610, 0x61A},
    {0x64B, 0x65F},   {0x200C, 0x200C}, {0x20D0, 0x20F0}, {0x1AB0, 0x1AFF},
    {0x1DC0, 0x1DFF}, {0xFE00, 0xFE0F}, {0xFE20, 0xFE2F}, {0xE0020, 0xE007F},
    {0xE0100, 0xE01EF},
};

// Controls, format characters, separators other than the space, private use and
// non-characters: shown as escapes.
constexpr Range kNotPrintable[] = {
    {0x0, 0x1F},      {0x7F, 0xA0},     {0xAD, 0xAD},       {0x600, 0x605},
    {0x61C, 0x61C},   {0x6DD, 0x6DD},   {0x70F, 0x70F},     {0x1680, 0x1680},
    {0x180E, 0x180E}, {0x2000, 0x200F}, {0x2028, 0x202F},   {0x205F, 0x2064},
    {0x2066, 0x206F}, {0x3000, 0x3000}, {0xD800, 0xF8FF},   {0xFEFF, 0xFEFF},
    {0xFFF9, 0xFFFB}, {0xFFFE, 0xFFFF}, {0x1D173, 0x1D17A}, {0xF0000, 0x10FFFF},
};

std::string backquoted(std::string_view prefix, std::string_view body) {
  std::string out(prefix);
  out += '`';
  out += body;
  out += '`';
  return out;
}

}  // namespace

std::string format_float(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? "NaN" : value < 0 ? "-inf" : "inf";
  std::string out;
  // The sign is taken from the sign bit, not from a comparison, so negative zero comes out as
  // `-0.0`.
  if (std::signbit(value)) out += '-';
  value = std::fabs(value);
  if (value == 0) return out + "0.0";

  // Shortest round-trip digits, then laid out as the system writes floats.
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<std::size_t>(res.ptr - buf));
  std::size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  int exp10 = 0;
  // from_chars accepts no leading plus, hence the skip. Going through an int also drops the zero
  // padding of the exponent: `1e-07` is later written as `1e-7`.
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+' ? 1 : 0), sci.data() + sci.size(),
                  exp10);
  const int length = static_cast<int>(digits.size());
  const int k = exp10 - (length - 1);  // value = digits * 10^k
  const int kk = length + k;           // 10^(kk-1) <= value < 10^kk

  // Whole numbers below 10^16. 1500 has digits `15`, k = 2 and kk = 4, giving `1500.0`; 1e16 has
  // kk = 17 and falls through to the exponent form.
  if (k >= 0 && kk <= 16) {
    out += digits;
    out.append(static_cast<std::size_t>(k), '0');
    out += ".0";
  } else if (kk > 0 && kk <= 16) {
    // The point falls inside the digits: 12.5 has digits `125` and kk = 2.
    out += digits.substr(0, static_cast<std::size_t>(kk));
    out += '.';
    out += digits.substr(static_cast<std::size_t>(kk));
  } else if (kk > -5 && kk <= 0) {
    // Small fractions down to 0.00001. 0.001 has digits `1` and kk = -2, so two zeros follow the
    // point; 1e-6 has kk = -5 and takes the exponent form.
    out += "0.";
    out.append(static_cast<std::size_t>(-kk), '0');
    out += digits;
  } else {
    out += digits[0];
    if (length > 1) {
      out += '.';
      out += digits.substr(1);
    }
    out += 'e';
    out += std::to_string(kk - 1);
  }
  return out;
}

void append_quoted(std::string& out, std::string_view text) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;  // start of the bytes not yet copied
  for (std::size_t i = 0; i < text.size(); ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Unescaped bytes are left in place and copied as one run when an escape or the end is
    // reached, so UTF-8 sequences pass through whole.
    if (!needs_escape(c)) continue;
    const char* escape = nullptr;
    switch (c) {
      case '"': escape = "\\\""; break;
      case '\\': escape = "\\\\"; break;
      case '\b': escape = "\\b"; break;
      case '\f': escape = "\\f"; break;
      case '\n': escape = "\\n"; break;
      case '\r': escape = "\\r"; break;
      case '\t': escape = "\\t"; break;
      default: break;
    }
    out.append(text.substr(run, i - run));
    run = i + 1;
    if (escape) {
      out += escape;
    } else {
      out += "\\u00";
      out += kHex[c >> 4];
      out += kHex[c & 0xF];
    }
  }
  out.append(text.substr(run));
  out += '"';
}

std::string found_string(std::string_view text) {
  std::string out = "string \"";
  for (std::size_t i = 0; i < text.size();) {
    char32_t cp = decode_utf8(text, i);
    switch (cp) {
      // `continue` goes on with the for loop, not the switch; decode_utf8 has already moved i.
      case '\t': out += "\\t"; continue;
      case '\r': out += "\\r"; continue;
      case '\n': out += "\\n"; continue;
      case '\\': out += "\\\\"; continue;
      case '"': out += "\\\""; continue;
      default: break;
    }
    if (in_ranges(cp, kGraphemeExtend, std::size(kGraphemeExtend)) ||
        in_ranges(cp, kNotPrintable, std::size(kNotPrintable))) {
      char hex[16];
      auto res = std::to_chars(hex, hex + sizeof hex, static_cast<uint32_t>(cp), 16);
      out += "\\u{";
      out.append(hex, res.ptr);
      out += '}';
    } else {
      append_utf8(out, cp);
    }
  }
  out += '"';
  return out;
}

std::string found_unsigned(uint64_t n) { return backquoted("integer ", std::to_string(n)); }
std::string found_signed(int64_t n) { return backquoted("integer ", std::to_string(n)); }
std::string found_float(double d) { return backquoted("floating point ", format_float(d)); }

std::string found_value(const Value& value) {
  switch (value.kind()) {
    case Value::Kind::Null: return "null";
    case Value::Kind::Boolean: return value.as_bool() ? "boolean `true`" : "boolean `false`";
    case Value::Kind::Unsigned: return found_unsigned(value.as_unsigned());
    case Value::Kind::Signed: return found_signed(value.as_signed());
    case Value::Kind::Float: return found_float(value.as_double());
    case Value::Kind::String: return found_string(value.as_string());
    case Value::Kind::Array: return "sequence";
    case Value::Kind::Object: return "map";
  }
  return "value";
}

namespace {
std::string described(std::string_view kind, std::string_view found, std::string_view expected) {
  std::string out(kind);
  out += found;
  out += ", expected ";
  out += expected;
  return out;
}
}  // namespace

std::string invalid_type(std::string_view found, std::string_view expected) {
  return described("invalid type: ", found, expected);
}

// For a value of the right kind but outside the accepted range; a wrong kind goes to invalid_type.
// TextReader reports 1.5 for an integer as a type and -1 for an unsigned integer as a value.
std::string invalid_value(std::string_view found, std::string_view expected) {
  return described("invalid value: ", found, expected);
}

// The wording follows the count: two texts read "expected `a` or `b`", three read "expected one of
// `a`, `b`, `c`". `texts` is not touched when count is 0.
std::string unknown_variant(std::string_view text, const std::string_view* texts,
                            std::size_t count) {
  std::string out = backquoted("unknown variant ", text);
  if (count == 0) return out + ", there are no variants";
  out += ", expected ";
  if (count == 1) return out + backquoted("", texts[0]);
  if (count == 2) return out + backquoted("", texts[0]) + " or " + backquoted("", texts[1]);
  out += "one of ";
  for (std::size_t i = 0; i < count; ++i) {
    if (i > 0) out += ", ";
    out += backquoted("", texts[i]);
  }
  return out;
}

}  // namespace vnt::json::detail
