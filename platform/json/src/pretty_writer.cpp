#include "vantorel/json/pretty.h"

#include "vantorel/json/value.h"

namespace vnt::json {
namespace {

bool is_json_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void new_line(std::string& out, std::size_t depth) {
  out += '\n';
  out.append(depth * 2, ' ');
}

// The next character after `i` that is not white space, or 0 at the end.
char next_significant(std::string_view text, std::size_t i) {
  for (++i; i < text.size(); ++i)
    if (!is_json_space(text[i])) return text[i];
  return '\0';
}

}  // namespace

Expected<std::string, ReadError> pretty_print(std::string_view json_text) {
  if (auto valid = parse(json_text); !valid) return std::move(valid).error();
  return indent_json(json_text);
}

std::string indent_json(std::string_view json_text) {
  std::string out;
  out.reserve(json_text.size() + json_text.size() / 2);
  std::size_t depth = 0;
  for (std::size_t i = 0; i < json_text.size(); ++i) {
    const char c = json_text[i];
    if (is_json_space(c)) continue;
    switch (c) {
      case '"': {
        // Copy the string with its escapes; a backslash always escapes the next byte.
        const std::size_t start = i;
        for (++i; i < json_text.size() && json_text[i] != '"'; ++i)
          if (json_text[i] == '\\') ++i;
        out.append(json_text.substr(start, i - start + 1));
        break;
      }
      case '{':
      case '[': {
        const char close = c == '{' ? '}' : ']';
        out += c;
        if (next_significant(json_text, i) == close) {
          out += close;
          while (json_text[++i] != close) {
          }
          break;
        }
        new_line(out, ++depth);
        break;
      }
      case '}':
      case ']':
        new_line(out, --depth);
        out += c;
        break;
      case ',':
        out += ',';
        new_line(out, depth);
        break;
      case ':':
        out += ": ";
        break;
      default:
        out += c;
    }
  }
  return out;
}

namespace {

// The indented writer: structure laid out here, scalars and escaping left to the compact
// writer, so that both forms hold the same texts.
class PrettyDump {
 public:
  explicit PrettyDump(const StringMap& map_string) : map_string_(map_string) {}

  void value(const Value& v, int depth) {
    const bool holds_values = v.kind() == Value::Kind::Array || v.kind() == Value::Kind::Object;
    if (holds_values && depth >= kMaxNesting) {
      writer_.null();
      return;
    }
    switch (v.kind()) {
      case Value::Kind::String:
        if (map_string_) writer_.string(map_string_(v.as_string()));
        else writer_.string(v.as_string());
        return;
      case Value::Kind::Array:
        container(v.as_array(), '[', ']', depth, [&](const Value& element) { value(element, depth + 1); });
        return;
      case Value::Kind::Object:
        container(v.as_object(), '{', '}', depth, [&](const Member& member) {
          writer_.string(member.key);
          writer_.raw(": ");
          value(member.value, depth + 1);
        });
        return;
      default:
        writer_.value(v);
        return;
    }
  }

  std::string take() { return writer_.take(); }

 private:
  // An array or object at `depth`: empty as its two brackets, else each item on a line of
  // its own one level deeper.
  template <class Items, class WriteItem>
  void container(const Items& items, char open, char close, int depth, const WriteItem& write_item) {
    writer_.text() += open;
    if (items.empty()) {
      writer_.text() += close;
      return;
    }
    bool first = true;
    for (const auto& item : items) {
      if (!first) writer_.text() += ',';
      first = false;
      new_line(depth + 1);
      write_item(item);
    }
    new_line(depth);
    writer_.text() += close;
  }

  void new_line(int depth) {
    writer_.text() += '\n';
    writer_.text().append(static_cast<std::size_t>(depth) * 2, ' ');
  }

  const StringMap& map_string_;
  Writer writer_;
};

}  // namespace

std::string pretty_dump(const Value& value, const StringMap& map_string) {
  PrettyDump dump(map_string);
  dump.value(value, 0);
  return dump.take();
}

}  // namespace vnt::json
