#include "vantorel/json/pretty.h"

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

}  // namespace vnt::json
