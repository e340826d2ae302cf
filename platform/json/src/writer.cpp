#include "vantorel/json/json.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "messages.h"
#include "vantorel/base/text.h"

namespace vnt::json {

void Writer::unsigned_integer(uint64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::signed_integer(int64_t n) {
  char buf[24];
  auto res = std::to_chars(buf, buf + sizeof buf, n);
  out_.append(buf, res.ptr);
}

void Writer::floating(double d) {
  if (!std::isfinite(d)) {
    null();
    return;
  }
  out_ += detail::format_float(d);
}

namespace {

// Whether any of the eight bytes of `w` is a control character, a quotation mark, a reverse
// solidus or not ASCII. Each test flags the high bit of a byte that matches; a borrow can
// flag a byte above a true match too, which leaves the answer exact.
constexpr bool word_needs_care(uint64_t w) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL, kHigh = 0x8080808080808080ULL;
  const uint64_t quote = w ^ (kOnes * '"'), backslash = w ^ (kOnes * '\\');
  const uint64_t flagged = w | ((w - kOnes * 0x20) & ~w) | ((quote - kOnes) & ~quote) |
                           ((backslash - kOnes) & ~backslash);
  return (flagged & kHigh) != 0;
}

// Printable ASCII with nothing to escape, the form of nearly every key and value; looked at
// eight bytes at a time. The bytes short of a whole word are covered by loads that overlap
// bytes already looked at, so nothing outside the text is read.
bool needs_no_escaping(std::string_view text) {
  const char* at = text.data();
  const std::size_t size = text.size();
  uint64_t word = 0;
  if (size >= 8) {
    const char* last = at + size - 8;
    for (; at < last; at += 8) {
      std::memcpy(&word, at, 8);
      if (word_needs_care(word)) return false;
    }
    std::memcpy(&word, last, 8);
    return !word_needs_care(word);
  }
  if (size >= 4) {
    uint32_t low = 0, high = 0;
    std::memcpy(&low, at, 4);
    std::memcpy(&high, at + size - 4, 4);
    return !word_needs_care(low | (uint64_t{high} << 32));
  }
  if (size == 0) return true;
  // One to three bytes, the others spaces.
  const auto byte = [&](std::size_t i) { return uint64_t{static_cast<unsigned char>(at[i])}; };
  word = 0x2020202020000000ULL | byte(0) | byte(size / 2) << 8 | byte(size - 1) << 16;
  return !word_needs_care(word);
}

}  // namespace

bool is_plain_string(std::string_view text) { return needs_no_escaping(text); }

void Writer::string(std::string_view text) {
  if (needs_no_escaping(text)) {
    out_ += '"';
    out_ += text;
    out_ += '"';
    return;
  }
  // Writing cannot fail, and a text that could not be read back would lose the record:
  // ill-formed bytes are replaced rather than copied.
  if (text::is_valid_utf8(text)) {
    detail::append_quoted(out_, text);
    return;
  }
  detail::append_quoted(out_, text::lossy_utf8(text));
}

void Writer::value(const Value& v) {
  const bool container = v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object;
  if (container && depth_ >= kMaxNesting) {
    null();
    return;
  }
  switch (v.kind()) {
    case Value::Kind::Null: null(); return;
    case Value::Kind::Boolean: boolean(v.as_bool()); return;
    case Value::Kind::Unsigned: unsigned_integer(v.as_unsigned()); return;
    case Value::Kind::Signed: signed_integer(v.as_signed()); return;
    case Value::Kind::Float: floating(v.as_double()); return;
    case Value::Kind::String: string(v.as_string()); return;
    case Value::Kind::Array: {
      put('[');
      bool first = true;
      for (const Value& element : v.as_array()) {
        if (!first) put(',');
        first = false;
        value(element);
      }
      put(']');
      return;
    }
    case Value::Kind::Object: {
      put('{');
      bool first = true;
      for (const Member& member : v.as_object()) {
        if (!first) put(',');
        first = false;
        key(member.key);
        value(member.value);
      }
      put('}');
      return;
    }
  }
}

std::string quote(std::string_view text) {
  Writer w;
  w.string(text);
  return w.take();
}

}  // namespace vnt::json
