#include "vantorel/json/json.h"

#include <charconv>
#include <cmath>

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

// Printable ASCII with nothing to escape, the form of nearly every key and value.
bool needs_no_escaping(std::string_view text) {
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80 || detail::needs_escape(byte)) return false;
  }
  return true;
}

}  // namespace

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
