// The streaming reader over a JSON text. Its messages and the points at which it reports
// them are part of the system's stored and displayed texts, so the order of checks below
// is deliberate: a failure is located where reading stopped, in bytes of the current line.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "messages.h"
#include "vantorel/base/text.h"
#include "vantorel/json/json.h"

namespace vnt::json {

// The first failure wins; later ones are dropped, so callers may go on closing containers after
// it. The message has no position yet: fix_position adds one later, which lets a failure raised by
// a codec be located at the end of the record around it.
void Reader::fail(std::string message) {
  if (failed_) return;
  failed_ = true;
  positioned_ = false;
  message_ = std::move(message);
}

void Reader::fail_invalid_type(const Value& value, std::string_view expected) {
  fail(detail::invalid_type(found(value), expected));
}

void Reader::fail_missing_field(std::string_view key) {
  fail("missing field `" + std::string(key) + "`");
}

void Reader::fail_duplicate_field(std::string_view key) {
  fail("duplicate field `" + std::string(key) + "`");
}

void Reader::fail_invalid_length(std::size_t length, std::string_view expected) {
  fail("invalid length " + std::to_string(length) + ", expected " + std::string(expected));
}

namespace {

// Nesting deeper than this fails rather than exhausting the stack.
constexpr int kMaxDepth = kMaxNesting + 1;

bool is_digit(int c) { return c >= '0' && c <= '9'; }

int hex_value(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// `kind` says which of the three fields holds the number. parse_number uses Unsigned for integers
// from zero up, Signed for negative ones, and Float for the rest, including -0 and integers that
// fit neither 64-bit type. The range checks of read_unsigned and read_signed rely on this split.
struct Number {
  enum Kind { Unsigned, Signed, Float } kind = Unsigned;
  uint64_t u = 0;
  int64_t i = 0;
  double f = 0;

  std::string found() const {
    switch (kind) {
      case Unsigned: return detail::found_unsigned(u);
      case Signed: return detail::found_signed(i);
      case Float: return detail::found_float(f);
    }
    return {};
  }
  Value value() const {
    switch (kind) {
      case Unsigned: return Value(u);
      case Signed: return Value(i);
      case Float: return Value(f);
    }
    return {};
  }
};

// Reads forward through the text with one cursor, i_. A method that fails records the failure and
// returns false, -1 or Shape::Failed, and the cursor stays where reading stopped, since that place
// goes into the message. Each begin_ call that succeeds needs its matching end_ call, which gives
// back the nesting level and the first_ entry; one that fails has pushed no entry and must not be
// closed.
class TextReader final : public Reader {
 public:
  explicit TextReader(std::string_view text, ReadOptions options = {}) : s_(text) {
    options_ = options;
  }

  bool read_string(std::string& out) override { return read_str(out, "a string"); }
  bool read_bool(bool& out) override;
  bool read_unsigned(uint64_t& out, uint64_t max, std::string_view width) override;
  bool read_signed(int64_t& out, int64_t min, int64_t max, std::string_view width) override;
  bool read_double(double& out) override;
  bool read_value(Value& out) override;
  bool read_raw(std::string& out) override;
  bool read_enum(const std::string_view* texts, std::size_t count, std::size_t& index) override;
  int read_null() override;
  // The whole value is read into a tree before `read` sees it, so a syntax failure anywhere in the
  // value is reported before a failure of `read` itself.
  bool read_buffered(bool (*read)(Reader&, void*), void* out) override {
    Value value;
    if (!read_value(value)) return false;
    // A failure is passed on like any codec's own, located by the record or list around it.
    return read_inner(value, false, read, out);
  }

  Shape begin_struct(std::string_view name) override;
  // Returns 1 for a key, 0 at the closing brace and -1 on failure. The view points into key_,
  // which the next call overwrites, also one made for an object nested in this member; use the key
  // before reading the member's value.
  int next_key(std::string_view& key) override {
    int more = next_key_into(key_);
    key = key_;
    return more;
  }
  // After next_key, call either this and then read the value, or skip_member, which reads the
  // colon itself.
  bool begin_member() override { return parse_colon(); }
  bool skip_member() override { return parse_colon() && ignore_value(); }
  int next_element() override;
  // `shape` must be what begin_struct returned. The moves are an argument of close and so run
  // before it; that is why the bracket has been passed by the time close locates a failure.
  bool end_struct(Shape shape, bool ok) override {
    return close(ok, shape == Shape::Object ? end_map_moves(ok) : end_seq_moves(ok));
  }
  bool begin_seq() override { return open('[', "a sequence"); }
  bool end_seq(bool ok) override { return close(ok, end_seq_moves(ok)); }
  bool begin_map() override { return open('{', "a map"); }
  bool end_map(bool ok) override { return close(ok, end_map_moves(ok)); }

  // Only white space may follow the value.
  bool finish() {
    // peek_ws gives -1 at the end of the text; a byte here means that something follows the value,
    // as in `1 2`.
    if (peek_ws() >= 0) return peek_error("trailing characters");
    return true;
  }

  // A failure raised without a position is located where reading now stands.
  void fix_position() {
    if (failed_ && !positioned_) {
      message_ += suffix(i_);
      positioned_ = true;
    }
  }

  ReadError take_error() {
    // A read function may return false without having recorded a reason; the caller still gets a
    // message.
    if (!failed_) fail("invalid JSON");
    fix_position();
    return ReadError{message_};
  }

 private:
  // The cast to unsigned char keeps byte 0xFF at 255, apart from the -1 that means end of text.
  int peek() const { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_]) : -1; }
  int next() { return i_ < s_.size() ? static_cast<unsigned char>(s_[i_++]) : -1; }
  // Does not check the end, so call it only after peek or peek_ws has shown a byte.
  void eat() { ++i_; }
  int peek_ws() {
    while (i_ < s_.size()) {
      char c = s_[i_];
      if (c != ' ' && c != '\n' && c != '\t' && c != '\r') break;
      ++i_;
    }
    return peek();
  }

  std::string suffix(std::size_t at) const {
    std::size_t line_start = 0;
    std::size_t line = 1;
    for (std::size_t k = 0; k < at; ++k) {
      if (s_[k] == '\n') {
        ++line;
        line_start = k + 1;
      }
    }
    return " at line " + std::to_string(line) + " column " + std::to_string(at - line_start);
  }

  // Returns false in both cases so that callers can write `return error(...)`; a failure already
  // recorded keeps its text and position.
  bool error_at(std::size_t at, std::string_view message) {
    if (!failed_) {
      failed_ = true;
      positioned_ = true;
      message_ = std::string(message) + suffix(at);
    }
    return false;
  }
  // At the bytes read so far, or including the byte looked at next.
  bool error(std::string_view message) { return error_at(i_, message); }
  // Counts the byte at the cursor as read, without moving. At the end of the text there is no such
  // byte, and min keeps the position at the size.
  bool peek_error(std::string_view message) {
    return error_at(std::min(s_.size(), i_ + 1), message);
  }
  bool custom(std::string message) {
    fail(std::move(message));
    fix_position();
    return false;
  }

  // depth_ starts at kMaxNesting + 1 and fails on reaching 0, so kMaxNesting containers may be
  // open at once and the next one is refused. It is called before the bracket is eaten, because
  // peek_error adds that byte to the position itself.
  bool enter() {
    if (--depth_ == 0) return peek_error("recursion limit exceeded");
    return true;
  }

  bool open(char bracket, std::string_view expected) {
    int c = peek_ws();
    if (c < 0) return peek_error("EOF while parsing a value");
    if (c != bracket) return peek_invalid_type(expected);
    if (!enter()) return false;
    eat();
    first_.push_back(true);
    return true;
  }

  // Past the comma between members: the byte that starts the next member, or kEnd at
  // the closing bracket, or kFailed.
  static constexpr int kEnd = -2;
  // Both values lie below the -1 of peek and outside the bytes 0 to 255, so member_start can
  // return a byte or a mark in one int.
  static constexpr int kFailed = -3;
  int member_start(char close, std::string_view expected_comma, std::string_view eof);

  // Closing moves past the bracket even after a failure inside, which is where such a
  // failure is then located.
  bool close(bool ok, bool closed) {
    first_.pop_back();
    ++depth_;
    if (!ok) {
      fix_position();
      return false;
    }
    return closed;
  }
  // With `report` false a failure is already under way: the closing bracket is passed if it comes
  // next, but no new failure is recorded.
  bool end_map_moves(bool report);
  bool end_seq_moves(bool report);

  bool parse_colon() {
    int c = peek_ws();
    if (c == ':') {
      eat();
      return true;
    }
    if (c < 0) return peek_error("EOF while parsing an object");
    return peek_error("expected `:`");
  }
  bool parse_ident(std::string_view rest);
  // Moves to the next quotation mark, reverse solidus or control character.
  void skip_to_escape() {
    // Bytes of 0x80 and above do not stop the scan, so multi-byte characters stay inside a run;
    // parse_str checks their encoding at the end.
    while (i_ < s_.size()) {
      if (detail::needs_escape(static_cast<unsigned char>(s_[i_]))) break;
      ++i_;
    }
  }
  bool parse_str(std::string& out);
  int next_key_into(std::string& key);
  bool parse_escape(std::string& out);
  bool decode_hex_escape(uint32_t& n);
  bool parse_number(bool positive, Number& out);
  bool read_str(std::string& out, std::string_view expected);
  bool read_number(Number& n, std::string_view expected);
  bool peek_invalid_type(std::string_view expected);

  bool ignore_value();
  bool ignore_str();
  bool ignore_integer();
  bool ignore_decimal();
  bool ignore_exponent();

  // A view, not a copy: the text must outlive the reader.
  std::string_view s_;
  std::size_t i_ = 0;
  // Levels still available, plus one; enter takes one and close, read_enum or ignore_value gives
  // it back.
  int depth_ = kMaxDepth;
  // The text of a skipped string, checked and dropped.
  std::string skipped_;
  // The key of the member being read, handed out by next_key.
  std::string key_;
  // Tells member_start whether a comma must come before the next member. One entry per container
  // opened through begin_ or read_value; ignore_value and the object form of read_enum push none.
  std::vector<bool> first_;  // per open container: no member read yet
};

// `rest` is the literal without its first letter, which the caller has eaten. What follows the
// literal is not looked at: in `nullx` the x is refused by whatever is read next, such as finish
// or member_start.
bool TextReader::parse_ident(std::string_view rest) {
  for (char expected : rest) {
    int c = next();
    if (c < 0) return error("EOF while parsing a value");
    if (c != static_cast<unsigned char>(expected)) return error("expected ident");
  }
  return true;
}

bool TextReader::decode_hex_escape(uint32_t& n) {
  // Written as a subtraction because i_ is at most the size. With fewer than four bytes left, the
  // cursor goes to the end so that the failure is located there.
  if (s_.size() - i_ < 4) {
    i_ = s_.size();
    return error("EOF while parsing a string");
  }
  n = 0;
  // All four bytes are taken before judging, so a bad digit is located after the fourth, not at
  // the digit itself. Masking with 0xF keeps the -1 of hex_value from spreading into n.
  bool valid = true;
  for (int k = 0; k < 4; ++k) {
    int h = hex_value(static_cast<unsigned char>(s_[i_ + k]));
    if (h < 0) valid = false;
    n = (n << 4) | static_cast<uint32_t>(h & 0xF);
  }
  i_ += 4;
  if (!valid) return error("invalid escape");
  return true;
}

// Starts after the backslash and appends the decoded character to `out`.
bool TextReader::parse_escape(std::string& out) {
  int c = next();
  switch (c) {
    case -1: return error("EOF while parsing a string");
    case '"': out += '"'; return true;
    case '\\': out += '\\'; return true;
    case '/': out += '/'; return true;
    case 'b': out += '\b'; return true;
    case 'f': out += '\f'; return true;
    case 'n': out += '\n'; return true;
    case 'r': out += '\r'; return true;
    case 't': out += '\t'; return true;
    case 'u': break;
    default: return error("invalid escape");
  }
  uint32_t n = 0;
  if (!decode_hex_escape(n)) return false;
  // A trailing surrogate with no leading one before it names no character.
  if (n >= 0xDC00 && n <= 0xDFFF) return error("lone leading surrogate in hex escape");
  if (n < 0xD800 || n > 0xDBFF) {
    detail::append_utf8(out, n);
    return true;
  }
  // A leading surrogate must be followed by the escape of a trailing one.
  for (char expected : {'\\', 'u'}) {
    int p = peek();
    if (p < 0) return error("EOF while parsing a string");
    // Eaten before it is compared, so the position includes the unexpected byte.
    eat();
    if (p != expected) return error("unexpected end of hex escape");
  }
  uint32_t n2 = 0;
  if (!decode_hex_escape(n2)) return false;
  if (n2 < 0xDC00 || n2 > 0xDFFF) return error("lone leading surrogate in hex escape");
  detail::append_utf8(out, (((n - 0xD800) << 10) | (n2 - 0xDC00)) + 0x10000);
  return true;
}

// After the opening quotation mark.
bool TextReader::parse_str(std::string& out) {
  // `out` is replaced, not extended; after a failure it may hold part of the string.
  out.clear();
  std::size_t start = i_;
  for (;;) {
    skip_to_escape();
    if (i_ == s_.size()) return error("EOF while parsing a string");
    char c = s_[i_];
    // Copies the plain bytes since the last escape in one go, before the stopping byte is handled,
    // which keeps the output in order.
    out.append(s_.substr(start, i_ - start));
    ++i_;
    if (c == '"') {
      // The encoding is checked once, over the whole decoded text, so ill-formed bytes are located
      // after the closing quotation mark.
      if (!text::is_valid_utf8(out)) return error("invalid unicode code point");
      return true;
    }
    if (c != '\\') return error("control character (\\u0000-\\u001F) found while parsing a string");
    if (!parse_escape(out)) return false;
    // The next run starts behind the escape, whose decoded form is already in `out`.
    start = i_;
  }
}

// At the first digit, the minus sign (if any) already read.
bool TextReader::parse_number(bool positive, Number& out) {
  // from_chars needs the sign, so the literal starts at the minus that the caller has eaten.
  const std::size_t start = positive ? i_ : i_ - 1;
  int c = next();
  if (c < 0) return error("EOF while parsing a value");
  uint64_t significand = 0;
  bool too_long = false;  // more integer digits than 64 bits hold
  bool nonzero = false;
  if (c == '0') {
    // JSON allows no leading zeros: `0` may be followed by a point or an exponent, but `01` is
    // refused.
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (c >= '1' && c <= '9') {
    significand = static_cast<uint64_t>(c - '0');
    nonzero = true;
    while (is_digit(peek())) {
      auto digit = static_cast<uint64_t>(peek() - '0');
      // Tests whether significand * 10 + digit would exceed 64 bits, without computing it. With
      // 1844674407370955161 read so far, a 5 still fits (it gives the largest uint64_t), while a 6
      // sets too_long. The remaining digits are still eaten, since the double is later parsed from
      // the literal.
      if (!too_long && significand > (std::numeric_limits<uint64_t>::max() - digit) / 10)
        too_long = true;
      if (!too_long) significand = significand * 10 + digit;
      eat();
    }
  } else {
    return error("invalid number");
  }

  // An integer too long for 64 bits is read as a double rather than refused; read_unsigned and
  // read_signed then report it as a wrong type.
  bool is_float = too_long;
  if (peek() == '.') {
    is_float = true;
    eat();
    bool any_digit = false;
    while (is_digit(peek())) {
      // Needed for exponents beyond 32 bits, where zero stays zero however large the exponent is.
      nonzero = nonzero || peek() != '0';
      any_digit = true;
      eat();
    }
    if (!any_digit) {
      // A missing digit gets a different message when the text ends right after the point.
      if (peek() >= 0) return peek_error("invalid number");
      return peek_error("EOF while parsing a value");
    }
  }
  if (peek() == 'e' || peek() == 'E') {
    is_float = true;
    eat();
    bool negative_exponent = false;
    if (peek() == '+') {
      eat();
    } else if (peek() == '-') {
      eat();
      negative_exponent = true;
    }
    int d = next();
    if (d < 0) return error("EOF while parsing a value");
    if (!is_digit(d)) return error("invalid number");
    int32_t exponent = d - '0';
    while (is_digit(peek())) {
      int digit = peek() - '0';
      eat();
      // Checked before multiplying, so the int32_t cannot overflow. `1e99999999999` is refused,
      // whereas `0e99999999999` and `1e-99999999999` both become zero, with the sign kept.
      if (exponent > (std::numeric_limits<int32_t>::max() - digit) / 10) {
        // An exponent beyond 32 bits: infinity is refused, a vanishing value is zero.
        if (nonzero && !negative_exponent) return error("number out of range");
        while (is_digit(peek())) eat();
        out.kind = Number::Float;
        out.f = positive ? 0.0 : -0.0;
        return true;
      }
      exponent = exponent * 10 + digit;
    }
  }

  if (!is_float) {
    if (positive) {
      out.kind = Number::Unsigned;
      out.u = significand;
    } else if (significand == 0 || significand > (uint64_t{1} << 63)) {
      // -0 becomes a double because an integer would lose the sign; a magnitude above 2^63 does
      // not fit int64_t.
      out.kind = Number::Float;
      out.f = -static_cast<double>(significand);
    } else {
      out.kind = Number::Signed;
      // Negates in unsigned arithmetic, so that 2^63 turns into the smallest int64_t without a
      // signed overflow.
      out.i = static_cast<int64_t>(0 - significand);
    }
    return true;
  }

  std::string_view literal = s_.substr(start, i_ - start);
  double value = 0;
  auto res = std::from_chars(literal.data(), literal.data() + literal.size(), value);
  // from_chars uses the same code for too large and too small and leaves `value` unchanged, so the
  // two cases are told apart below.
  if (res.ec == std::errc::result_out_of_range) {
    // Tell overflow from underflow by the decimal magnitude of the literal.
    std::size_t pos = positive ? 0 : 1;
    long int_digits = 0, zeros_after_point = 0;
    bool in_fraction = false, seen_nonzero = false;
    for (; pos < literal.size() && literal[pos] != 'e' && literal[pos] != 'E'; ++pos) {
      char ch = literal[pos];
      if (ch == '.') {
        in_fraction = true;
        continue;
      }
      seen_nonzero = seen_nonzero || ch != '0';
      if (!in_fraction && seen_nonzero) ++int_digits;
      if (in_fraction && !seen_nonzero) ++zeros_after_point;
    }
    // The power of ten of the first nonzero digit, before the exponent: `123` gives 2, and `0.05`
    // has one zero after the point and gives -2.
    long magnitude = int_digits > 0 ? int_digits - 1 : -zeros_after_point - 1;
    if (pos < literal.size()) {
      long e = 0;
      // There is a digit after the `e` and its sign, as the scan above required it; from_chars
      // takes a minus but no plus.
      std::size_t digits = pos + 1 + (literal[pos + 1] == '+' ? 1 : 0);
      std::from_chars(literal.data() + digits, literal.data() + literal.size(), e);
      magnitude += e;
    }
    // `1e400` has magnitude 400 and is refused; `1e-400` has -400 and becomes a zero of the same
    // sign.
    if (magnitude > 0) return error("number out of range");
    value = positive ? 0.0 : -0.0;
  } else if (std::isinf(value)) {
    return error("number out of range");
  }
  out.kind = Number::Float;
  out.f = value;
  return true;
}

// Returns false in all cases. The wrong value is read to name it, so a scalar that is itself
// malformed is reported as a syntax failure instead: an unclosed string where a boolean is
// expected gives the EOF message. Arrays and objects are named by their bracket alone, which is
// left unread, so the position is the one before it.
bool TextReader::peek_invalid_type(std::string_view expected) {
  std::string found;
  int c = peek();
  if (c == 'n') {
    eat();
    if (!parse_ident("ull")) return false;
    found = "null";
  } else if (c == 't') {
    eat();
    if (!parse_ident("rue")) return false;
    found = "boolean `true`";
  } else if (c == 'f') {
    eat();
    if (!parse_ident("alse")) return false;
    found = "boolean `false`";
  } else if (c == '-' || is_digit(c)) {
    if (c == '-') eat();
    Number n;
    // c still holds the first byte, so `c != '-'` tells the sign after the cursor has moved on.
    if (!parse_number(c != '-', n)) return false;
    found = n.found();
  } else if (c == '"') {
    eat();
    std::string text;
    if (!parse_str(text)) return false;
    found = found_string(text);
  } else if (c == '[') {
    found = "sequence";
  } else if (c == '{') {
    found = "map";
  } else {
    return peek_error("expected value");
  }
  return custom(detail::invalid_type(found, expected));
}

// `expected` is used only in the message for a value of another type; read_enum passes its own
// wording.
bool TextReader::read_str(std::string& out, std::string_view expected) {
  int c = peek_ws();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c != '"') return peek_invalid_type(expected);
  eat();
  return parse_str(out);
}

bool TextReader::read_bool(bool& out) {
  int c = peek_ws();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c == 't') {
    eat();
    // Set before the rest of the word is checked, so `out` means something only when the call
    // returns true.
    out = true;
    return parse_ident("rue");
  }
  if (c == 'f') {
    eat();
    out = false;
    return parse_ident("alse");
  }
  return peek_invalid_type("a boolean");
}

bool TextReader::read_number(Number& n, std::string_view expected) {
  int c = peek_ws();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c == '-') {
    eat();
    return parse_number(false, n);
  }
  if (is_digit(c)) return parse_number(true, n);
  return peek_invalid_type(expected);
}

// `width` is the text that follows "expected" in the message. With max 255, 300 and -1 are invalid
// values, while 1.0 is an invalid type although it is whole. `out` is written only on success.
bool TextReader::read_unsigned(uint64_t& out, uint64_t max, std::string_view width) {
  Number n;
  if (!read_number(n, width)) return false;
  if (n.kind == Number::Float) return custom(detail::invalid_type(n.found(), width));
  if (n.kind == Number::Signed || n.u > max) return custom(detail::invalid_value(n.found(), width));
  out = n.u;
  return true;
}

bool TextReader::read_signed(int64_t& out, int64_t min, int64_t max, std::string_view width) {
  Number n;
  if (!read_number(n, width)) return false;
  if (n.kind == Number::Float) return custom(detail::invalid_type(n.found(), width));
  if (n.kind == Number::Unsigned) {
    // `max` must not be negative, or the cast would turn it into a huge bound. One bound is enough
    // per branch: a number from zero up is compared with max, a negative one with min.
    if (n.u > static_cast<uint64_t>(max)) return custom(detail::invalid_value(n.found(), width));
    out = static_cast<int64_t>(n.u);
    return true;
  }
  if (n.i < min) return custom(detail::invalid_value(n.found(), width));
  out = n.i;
  return true;
}

bool TextReader::read_double(double& out) {
  Number n;
  if (!read_number(n, "f64")) return false;
  // Integers are accepted as well; above 2^53 the conversion may round to a neighbouring double.
  out = n.kind == Number::Float      ? n.f
        : n.kind == Number::Unsigned ? static_cast<double>(n.u)
                                     : static_cast<double>(n.i);
  return true;
}

// Returns 1 when null was read, -1 for a malformed literal and 0 for anything else, including the
// end of the text. On 0 at most white space has been passed, so the caller can go on to read the
// value itself.
int TextReader::read_null() {
  if (peek_ws() != 'n') return 0;
  eat();
  return parse_ident("ull") ? 1 : -1;
}

bool TextReader::read_enum(const std::string_view* texts, std::size_t count, std::size_t& index) {
  // Shared by the plain form `"text"` and the object form. `index` is set only on a match; texts
  // are compared byte for byte, and the first equal one wins.
  auto variant = [&] {
    std::string text;
    if (!read_str(text, "variant identifier")) return false;
    for (std::size_t k = 0; k < count; ++k) {
      if (texts[k] == text) {
        index = k;
        return true;
      }
    }
    return custom(
        detail::unknown_variant(options_.redact_strings ? "<redacted>" : text, texts, count));
  };

  int c = peek_ws();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c == '"') return variant();
  if (c != '{') return peek_error("expected value");

  // The object form {"text":null}.
  if (!enter()) return false;
  eat();
  // The key of the object form is the variant's text, so an unknown one is reported before the
  // colon is looked at.
  if (!variant() || !parse_colon()) return false;
  c = peek_ws();
  if (c < 0) return peek_error("EOF while parsing a value");
  if (c != 'n') return peek_invalid_type("unit");
  eat();
  if (!parse_ident("ull")) return false;
  // Gives back the level by hand: this form pushed no first_ entry, so close must not be used.
  ++depth_;
  c = peek_ws();
  if (c == '}') {
    eat();
    return true;
  }
  // These two are located before the byte looked at, not after it as with peek_error.
  if (c < 0) return error("EOF while parsing an object");
  return error("expected value");
}

// A record may be written as an object or as an array. The returned shape tells the caller whether
// to go on with next_key or next_element, and it has to be handed back to end_struct.
Reader::Shape TextReader::begin_struct(std::string_view name) {
  int c = peek_ws();
  if (c < 0) {
    peek_error("EOF while parsing a value");
    return Shape::Failed;
  }
  if (c != '{' && c != '[') {
    peek_invalid_type("struct " + std::string(name));
    return Shape::Failed;
  }
  if (!enter()) return Shape::Failed;
  eat();
  first_.push_back(true);
  return c == '{' ? Shape::Object : Shape::Array;
}

// Leaves the first byte of the member unread. For `[1,2]` the first call clears the first_ flag
// and returns `1`, the second eats the comma and returns `2`, and the third returns kEnd.
int TextReader::member_start(char close, std::string_view expected_comma,
                             std::string_view eof) {
  int c = peek_ws();
  // Checked before the comma rules, so an empty container ends at once. The bracket stays unread
  // for end_map_moves or end_seq_moves.
  if (c == close) return kEnd;
  if (c == ',' && !first_.back()) {
    eat();
    c = peek_ws();
  } else if (c >= 0) {
    // The comma operator drops the bool of peek_error and returns the mark instead.
    if (!first_.back()) return (peek_error(expected_comma), kFailed);
    first_.back() = false;
  } else {
    return (peek_error(eof), kFailed);
  }
  // The comma has been eaten by now, so a closing bracket here means `[1,]`.
  if (c == close) return (peek_error("trailing comma"), kFailed);
  if (c < 0) return (peek_error("EOF while parsing a value"), kFailed);
  return c;
}

// Takes the string to fill, so next_key can use key_ while read_value passes one of its own.
int TextReader::next_key_into(std::string& key) {
  int c = member_start('}', "expected `,` or `}`", "EOF while parsing an object");
  if (c == kEnd) return 0;
  if (c == kFailed) return -1;
  if (c != '"') return (peek_error("key must be a string"), -1);
  eat();
  return parse_str(key) ? 1 : -1;
}

int TextReader::next_element() {
  int c = member_start(']', "expected `,` or `]`", "EOF while parsing a list");
  if (c == kEnd) return 0;
  return c == kFailed ? -1 : 1;
}

// After next_key has returned 0 the brace is next. The other cases arise when the caller stops
// before the end of the object.
bool TextReader::end_map_moves(bool report) {
  int c = peek_ws();
  if (c == '}') {
    eat();
    return true;
  }
  if (!report) return false;
  if (c == ',') return peek_error("trailing comma");
  if (c < 0) return peek_error("EOF while parsing an object");
  return peek_error("trailing characters");
}

bool TextReader::end_seq_moves(bool report) {
  int c = peek_ws();
  if (c == ']') {
    eat();
    return true;
  }
  // A caller that stops after two elements of `[1,2,3]` gets here: the comma is eaten, and the 3
  // is reported as trailing characters. The comma is passed even without `report`, which moves the
  // position of the earlier failure.
  if (c == ',') {
    eat();
    c = peek_ws();
    if (!report) return false;
    return peek_error(c == ']' ? "trailing comma" : "trailing characters");
  }
  if (!report) return false;
  if (c < 0) return peek_error("EOF while parsing a list");
  return peek_error("trailing characters");
}

// Calls itself for nested values; enter bounds that recursion. After a failure `out` may hold a
// partly built value.
bool TextReader::read_value(Value& out) {
  int c = peek_ws();
  switch (c) {
    case -1: return peek_error("EOF while parsing a value");
    case 'n':
      eat();
      out = Value();
      return parse_ident("ull");
    case 't':
      eat();
      out = Value(true);
      return parse_ident("rue");
    case 'f':
      eat();
      out = Value(false);
      return parse_ident("alse");
    case '"': {
      eat();
      std::string text;
      if (!parse_str(text)) return false;
      out = Value(std::move(text));
      return true;
    }
    case '[': {
      if (!enter()) return false;
      eat();
      first_.push_back(true);
      out = Value::array();
      bool ok = true;
      for (;;) {
        int more = next_element();
        // 0 is the regular end and -1 a failure; both go through close, so the depth and first_
        // are restored either way.
        if (more <= 0) {
          ok = more == 0;
          break;
        }
        Value element;
        if (!read_value(element)) {
          ok = false;
          break;
        }
        out.push_back(std::move(element));
      }
      return close(ok, end_seq_moves(ok));
    }
    case '{': {
      if (!enter()) return false;
      eat();
      first_.push_back(true);
      out = Value::object();
      bool ok = true;
      // Local to this call: a nested object read as the member's value would overwrite a shared
      // key before out.set uses it.
      std::string key;
      for (;;) {
        int more = next_key_into(key);
        if (more <= 0) {
          ok = more == 0;
          break;
        }
        Value member;
        if (!parse_colon() || !read_value(member)) {
          ok = false;
          break;
        }
        out.set(key, std::move(member));
      }
      return close(ok, end_map_moves(ok));
    }
    default:
      if (c == '-' || is_digit(c)) {
        if (c == '-') eat();
        Number n;
        if (!parse_number(c != '-', n)) return false;
        out = n.value();
        return true;
      }
      return peek_error("expected value");
  }
}

// Yields what dump writes for the value, not the bytes of the input, so white space and the
// spelling of escapes are not preserved.
bool TextReader::read_raw(std::string& out) {
  Value value;
  if (!read_value(value)) return false;
  out = value.dump();
  return true;
}

// Skipping checks the value as strictly as reading it, but keeps nothing and needs no
// stack of its own: the open brackets are kept in a list.
bool TextReader::ignore_value() {
  // The innermost container is held in `enclosing`, and those around it in `open`, outermost
  // first. In `[[1],2]` the second bracket moves the first one into `open`; closing the inner
  // array takes it back, and the next `]` finds `open` empty and ends the skip.
  std::string open;  // brackets of the enclosing containers
  std::optional<char> enclosing;
  for (;;) {
    int c = peek_ws();
    std::optional<char> frame;
    switch (c) {
      case -1: return peek_error("EOF while parsing a value");
      case 'n':
        eat();
        if (!parse_ident("ull")) return false;
        break;
      case 't':
        eat();
        if (!parse_ident("rue")) return false;
        break;
      case 'f':
        eat();
        if (!parse_ident("alse")) return false;
        break;
      case '"':
        eat();
        if (!ignore_str()) return false;
        break;
      case '[':
      case '{':
        // A skipped value counts towards the nesting limit like one that is read.
        if (!enter()) return false;
        if (enclosing) open += *enclosing;
        enclosing.reset();
        eat();
        frame = static_cast<char>(c);
        break;
      default:
        if (c == '-') {
          eat();
          if (!ignore_integer()) return false;
        } else if (is_digit(c)) {
          if (!ignore_integer()) return false;
        } else {
          return peek_error("expected value");
        }
    }

    bool accept_comma;
    char current;
    if (frame) {
      // Right after an opening bracket a comma is not allowed; either the container closes at once
      // or its first item follows.
      accept_comma = false;
      current = *frame;
    } else if (enclosing) {
      accept_comma = true;
      current = *enclosing;
      enclosing.reset();
    } else if (!open.empty()) {
      accept_comma = true;
      current = open.back();
      open.pop_back();
    } else {
      // A scalar with no container around it is the whole skipped value.
      return true;
    }

    for (;;) {
      int p = peek_ws();
      if (p == ',' && accept_comma) {
        eat();
        break;
      }
      bool closes = (p == ']' && current == '[') || (p == '}' && current == '{');
      if (!closes) {
        if (p < 0)
          return peek_error(current == '[' ? "EOF while parsing a list"
                                           : "EOF while parsing an object");
        if (accept_comma)
          return peek_error(current == '[' ? "expected `,` or `]`" : "expected `,` or `}`");
        // The first item of a container just opened; it is checked at the top of the outer loop
        // or, in an object, as a key below.
        break;
      }
      eat();
      // Matches the enter made for this bracket; without it, skipped siblings would use up the
      // nesting limit.
      ++depth_;
      if (open.empty()) return true;
      current = open.back();
      open.pop_back();
      // The container just closed is itself an item of the one around it, so a comma may follow.
      accept_comma = true;
    }

    // In an object the key and colon are read here, so the outer loop meets just the value.
    if (current == '{') {
      int p = peek_ws();
      if (p < 0) return peek_error("EOF while parsing an object");
      if (p != '"') return peek_error("key must be a string");
      eat();
      if (!ignore_str() || !parse_colon()) return false;
    }
    enclosing = current;
  }
}

// As strict as a string that is read: the same escapes, surrogate pairs and UTF-8.
bool TextReader::ignore_str() { return parse_str(skipped_); }

bool TextReader::ignore_integer() {
  // At the end of the text c is the number 0, not the digit `0`, so a lone minus gives "invalid
  // number".
  int c = i_ < s_.size() ? next() : 0;
  if (c == '0') {
    if (is_digit(peek())) return peek_error("invalid number");
  } else if (c >= '1' && c <= '9') {
    while (is_digit(peek())) eat();
  } else {
    return error("invalid number");
  }
  if (peek() == '.') return ignore_decimal();
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return true;
}

// Called with the cursor on the point; at least one digit must follow it.
bool TextReader::ignore_decimal() {
  eat();
  bool any_digit = false;
  while (is_digit(peek())) {
    eat();
    any_digit = true;
  }
  if (!any_digit) return peek_error("invalid number");
  if (peek() == 'e' || peek() == 'E') return ignore_exponent();
  return true;
}

// Called with the cursor on the `e`; one sign may follow, then at least one digit.
bool TextReader::ignore_exponent() {
  eat();
  if (peek() == '+' || peek() == '-') eat();
  int c = i_ < s_.size() ? next() : 0;
  if (!is_digit(c)) return error("invalid number");
  while (is_digit(peek())) eat();
  return true;
}

}  // namespace

namespace detail {

Expected<void, ReadError> read_text(std::string_view text, bool (*read)(Reader&, void*),
                                    void* out, ReadOptions options) {
  TextReader reader(text, options);
  // finish runs only when `read` succeeded; otherwise its "trailing characters" could stand in for
  // a failure that `read` left unrecorded.
  if (read(reader, out) && reader.finish()) return Ok{};
  return reader.take_error();
}

Value value_of_written(std::string text) {
  // parse takes a view, so `text` is still whole if it has to be moved into the fallback value.
  auto value = parse(text);
  // The writer's own output always parses; only a raw member holding something other
  // than JSON could break it, and that is kept as the string it is.
  if (!value) return Value(std::move(text));
  return std::move(value).value();
}

}  // namespace detail

// Accepts exactly one value with optional white space around it; empty text fails with the EOF
// message.
Expected<Value, ReadError> parse(std::string_view text) {
  TextReader reader(text);
  Value value;
  if (reader.read_value(value) && reader.finish()) return value;
  return reader.take_error();
}

// The result depends on the parsed value, not on the layout of the input: `[1, 2]` and `[1,2]`
// give the same text.
Expected<std::string, ReadError> canonical(std::string_view text) {
  VNT_TRY(Value value, parse(text));
  return value.dump();
}

}  // namespace vnt::json
